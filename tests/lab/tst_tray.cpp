// The tray menu's marks, bringing the window back from the tray, and the
// confirmed exit, in-process on the lab's display.
#include "confirmdialog.h"
#include "mainwindow.h"
#include "testmain.h"
#include "xdesktop.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace {

QString autostartDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart");
}

void openMenu(MainWindow &window)
{
    QMetaObject::invokeMethod(window.trayMenu(), "aboutToShow");
}

QAction *entry(MainWindow &window, int i)
{
    return window.trayMenu()->actions().at(i);
}

QTimer *usedTimeTimer(MainWindow &window)
{
    return window.usedTimeTimer();
}

// The notification on screen: the tray host's balloon of ours.
QString balloonText()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && QByteArray(w->metaObject()->className()) == "QBalloonTip") {
            QStringList texts;
            for (QLabel *label : w->findChildren<QLabel *>())
                texts << label->text();
            return texts.join(QLatin1Char('|'));
        }
    }
    return QString();
}

void closeBalloon()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (QByteArray(w->metaObject()->className()) == "QBalloonTip")
            w->hide();
    }
}

} // namespace

class TestTray : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void marks();
    void bringBack_data();
    void bringBack();
    void unitNews();
    void unitNewsInEachLanguage_data();
    void unitNewsInEachLanguage();
    void exitCancelled();
    void exitConfirmed(); // last: the application's quit ends every later event loop
    void cleanupTestCase();

private:
    QString m_appName;
    std::unique_ptr<XDesktop::Desktop> m_desktop;
};

void TestTray::initTestCase()
{
    RDCP_REQUIRE_LAB();
    // Closing hides the window only where a tray can bring it back.
    m_desktop = std::make_unique<XDesktop::Desktop>();
    QString error;
    QVERIFY2(m_desktop->start(&error), qPrintable(error));
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    // The entry is named by the application name, the executable's base name.
    m_appName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("RD Control Panel"));
}

void TestTray::cleanupTestCase()
{
    QCoreApplication::setApplicationName(m_appName);
    QDir(autostartDir()).removeRecursively();
    m_desktop.reset();
}

void TestTray::init()
{
    QDir(autostartDir()).removeRecursively();
}

void TestTray::marks()
{
    MainWindow window;
    const QIcon none = entry(window, 0)->icon();
    QVERIFY(none.isNull());
    QVERIFY(entry(window, 6)->icon().isNull()); // the support report
    QVERIFY(entry(window, 8)->icon().isNull()); // exit
    QVERIFY(!entry(window, 2)->icon().isNull());
    QCOMPARE(entry(window, 2)->icon().cacheKey(), entry(window, 4)->icon().cacheKey());
    for (int i : { 0, 2, 4, 6, 8 })
        QVERIFY(!entry(window, i)->isCheckable());
    QVERIFY(entry(window, 2)->isIconVisibleInMenu()); // hotkeys on
    QVERIFY(!entry(window, 4)->isIconVisibleInMenu()); // no login entry

    // The startup mark follows the entries when the menu opens, not before.
    entry(window, 4)->trigger();
    QVERIFY(!entry(window, 4)->isIconVisibleInMenu());
    openMenu(window);
    QVERIFY(entry(window, 4)->isIconVisibleInMenu());
    // Removed by someone else while the program runs.
    QVERIFY(QFile::remove(autostartDir() + QStringLiteral("/RD Control Panel.desktop")));
    openMenu(window);
    QVERIFY(!entry(window, 4)->isIconVisibleInMenu());

    // Opening the menu leaves the hotkey mark to the hotkey switch.
    entry(window, 2)->setIconVisibleInMenu(false);
    openMenu(window);
    QVERIFY(!entry(window, 2)->isIconVisibleInMenu());
}

void TestTray::bringBack_data()
{
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<int>("how"); // an activation reason, or -1 for the "Open" entry
    QTest::addColumn<bool>("shown");
    QTest::newRow("maximized: double-click") << true << int(QSystemTrayIcon::DoubleClick) << true;
    QTest::newRow("normal: double-click") << false << int(QSystemTrayIcon::DoubleClick) << true;
    QTest::newRow("maximized: open entry") << true << -1 << true;
    QTest::newRow("normal: open entry") << false << -1 << true;
    QTest::newRow("single click: nothing") << true << int(QSystemTrayIcon::Trigger) << false;
    QTest::newRow("middle click: nothing") << true << int(QSystemTrayIcon::MiddleClick) << false;
    QTest::newRow("context: nothing") << true << int(QSystemTrayIcon::Context) << false;
}

void TestTray::bringBack()
{
    QFETCH(bool, maximized);
    QFETCH(int, how);
    QFETCH(bool, shown);
    MainWindow window;
    if (maximized)
        window.showMaximized();
    else
        window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.close()); // hidden only
    QVERIFY(window.isHidden());

    if (how < 0)
        entry(window, 0)->trigger();
    else
        window.iconActive(QSystemTrayIcon::ActivationReason(how));
    if (!shown) {
        QTest::qWait(100);
        QVERIFY(window.isHidden());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000);
    QCOMPARE(window.isMaximized(), maximized);
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

void TestTray::unitNews()
{
    MainWindow window;
    window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString unit = QStringLiteral("RD210 Studio");
    auto quiet = [] {
        QTest::qWait(300);
        return balloonText().isEmpty();
    };

    // Shown: the tool tip follows, no notification.
    window.reportUnitToTray(unit, false);
    QVERIFY(window.trayIcon()->toolTip().contains(QStringLiteral("RD210 Studio is not reachable")));
    QVERIFY(quiet());
    window.reportUnitToTray(unit, true);
    QVERIFY(window.trayIcon()->toolTip().contains(QStringLiteral("RD210 Studio is connected")));
    QVERIFY(quiet());

    // Hidden: once per change.
    QVERIFY(!window.close());
    QVERIFY(window.isHidden());
    window.reportUnitToTray(unit, true);
    QVERIFY(quiet());
    window.reportUnitToTray(unit, false);
    QTRY_VERIFY_WITH_TIMEOUT(balloonText().contains(QStringLiteral("RD210 Studio is not reachable")), 5000);
    closeBalloon();
    window.reportUnitToTray(unit, false);
    QVERIFY(quiet());
    window.reportUnitToTray(unit, true);
    QTRY_VERIFY_WITH_TIMEOUT(balloonText().contains(QStringLiteral("RD210 Studio is connected")), 5000);
    closeBalloon();

    // Minimized counts as hidden. Asked once the window manager has the
    // window in hand: a window it is still placing may be given back.
    window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.reportUnitToTray(unit, true);
    // Asked again while it is not minimized: a request may be dropped.
    QElapsedTimer asking;
    asking.start();
    while (!window.isMinimized() && asking.elapsed() < 10000) {
        window.showMinimized();
        if (QTest::qWaitFor([&] { return window.isMinimized(); }, 500))
            break;
    }
    QVERIFY(window.isMinimized());
    window.reportUnitToTray(unit, false);
    QTRY_VERIFY_WITH_TIMEOUT(balloonText().contains(QStringLiteral("RD210 Studio is not reachable")), 5000);
    closeBalloon();
}

void TestTray::unitNewsInEachLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("lost");
    QTest::addColumn<QString>("back");
    QTest::newRow("English") << 0 << "RD210 Studio is not reachable" << "RD210 Studio is connected";
    QTest::newRow("Traditional Chinese") << 1 << QStringLiteral("無法連線到 RD210 Studio")
                                         << QStringLiteral("RD210 Studio 已連線");
    QTest::newRow("Japanese") << 2 << QStringLiteral("RD210 Studio に接続できません")
                              << QStringLiteral("RD210 Studio に接続しました");
}

// The notification and the tool tip speak the language chosen; the notice of
// a loss is pictured beside the build for a look.
void TestTray::unitNewsInEachLanguage()
{
    QFETCH(int, language);
    QFETCH(QString, lost);
    QFETCH(QString, back);
    MainWindow window;
    window.updateLangString(language);
    const QString unit = QStringLiteral("RD210 Studio");
    window.reportUnitToTray(unit, true);
    QVERIFY(window.trayIcon()->toolTip().contains(back));
    window.hide();
    window.reportUnitToTray(unit, false);
    QVERIFY(window.trayIcon()->toolTip().contains(lost));
    QTRY_VERIFY_WITH_TIMEOUT(balloonText().contains(lost), 5000);
    QTest::qWait(200); // its first frame drawn
    QDir().mkpath(QStringLiteral(RDCP_BINARY_DIR "/shots"));
    XDesktop::screenshot(QStringLiteral(RDCP_BINARY_DIR "/shots/tray-lost-%1.png").arg(language));
    closeBalloon();
}

void TestTray::exitCancelled()
{
    MainWindow window;
    usedTimeTimer(window)->start();
    entry(window, 8)->trigger(); // exit
    ConfirmDialog *dialog = window.confirmDialog();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 5000);
    QVERIFY(window.isVisible()); // brought up under the dialog
    QVERIFY(dialog->isModal());
    QVERIFY(dialog->form().label->text().contains(QStringLiteral("Are you sure you want to exit?")));
    dialog->form().CancelButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 5000);
    QTest::qWait(400); // past the exit delay
    QVERIFY(usedTimeTimer(window)->isActive());
    QVERIFY(window.isVisible());
}

void TestTray::exitConfirmed()
{
    MainWindow window;
    usedTimeTimer(window)->start();
    entry(window, 8)->trigger(); // exit
    QTRY_VERIFY_WITH_TIMEOUT(window.confirmDialog()->isVisible(), 5000);

    QEventLoop loop; // the application's quit ends it
    QElapsedTimer clock;
    QTimer::singleShot(0, window.confirmDialog()->form().OkButton, &QAbstractButton::click);
    QTimer::singleShot(10000, &loop, [&loop] { loop.exit(1); });
    clock.start();
    QCOMPARE(loop.exec(), 0);
    QVERIFY2(clock.elapsed() >= 150, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!usedTimeTimer(window)->isActive());
}

RDCP_TEST_MAIN(TestTray)
#include "tst_tray.moc"
