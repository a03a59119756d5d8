// A desktop without a tray (openbox alone): closing asks to exit, minimizing
// minimizes, and a tray that starts later gets the icon and its rules.
#include "confirmdialog.h"
#include "mainwindow.h"
#include "testmain.h"
#include "windowmanager.h"
#include "xdesktop.h"

#include <QStandardPaths>

#include <memory>

using namespace XDesktop;

class TestNoTray : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void closeAsksToExit();
    void minimizeMinimizes();
    void trayStartsLater(); // last: the tray stays
    void cleanupTestCase();

private:
    std::unique_ptr<Desktop> m_desktop;
    QString m_appName;
};

void TestNoTray::initTestCase()
{
    RDCP_REQUIRE_LAB();
    for (const char *tool : { "openbox", "trayer", "xwininfo" })
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
            qPrintable(QLatin1String(tool) + QStringLiteral(" is not installed (./rdcp deps)")));
    m_desktop = std::make_unique<Desktop>();
    QString error;
    QVERIFY2(m_desktop->start(&error, false), qPrintable(error));
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    // The desktop helpers know our windows by their class, the application name.
    m_appName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("RD Control Panel"));
}

void TestNoTray::cleanupTestCase()
{
    QCoreApplication::setApplicationName(m_appName);
    m_desktop.reset();
}

void TestNoTray::closeAsksToExit()
{
    MainWindow window;
    window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.trayIcon());

    QVERIFY(!window.close());
    ConfirmDialog *dialog = window.confirmDialog();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 5000);
    QVERIFY(dialog->form().label->text().contains(QStringLiteral("Are you sure you want to exit?")));
    QVERIFY(window.isVisible());
    dialog->form().CancelButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 5000);
    QTest::qWait(400); // past the exit delay
    QVERIFY(window.isVisible());
}

void TestNoTray::minimizeMinimizes()
{
    MainWindow window;
    window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(isIconicWindow(window.winId()), 5000);
    QTest::qWait(500); // a withdraw would have come by now
    QVERIFY(isIconicWindow(window.winId()));
    QVERIFY(!window.isHidden());

    window.showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!isIconicWindow(window.winId()) && window.isVisible(), 5000);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

void TestNoTray::trayStartsLater()
{
    MainWindow window;
    window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.trayIcon());

    QString error;
    QVERIFY2(m_desktop->startTray(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(window.trayIcon() && window.trayIcon()->isVisible(), 10000);
    QCOMPARE(window.trayIcon()->contextMenu(), window.trayMenu());
    QVERIFY(waitFor([] { return trayIcon().isValid(); }, 10000));

    // The tray's rules from now on: closing hides, the icon brings it back.
    QVERIFY(!window.close());
    QVERIFY(window.isHidden());
    QVERIFY(!window.confirmDialog()->isVisible());
    window.iconActive(QSystemTrayIcon::DoubleClick);
    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000);
}

RDCP_TEST_MAIN(TestNoTray)
#include "tst_notray.moc"
