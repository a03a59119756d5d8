// The main window's frame: form, page stacks, start state, hide-on-close and
// the single-instance knock, in-process on the lab's display.
#include "confirmdialog.h"
#include "mainwindow.h"
#include "windowimages.h"
#include "paireddevicestore.h"
#include "testmain.h"
#include "xdesktop.h"

#include <QCloseEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QUuid>
#include <QStandardPaths>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void formWidgets_data();
    void formWidgets();
    void pageStacks();
    void startState();
    void deviceIdIsMadeOnceAndKept();
    void closeAndMinimizeOnlyHide();
    void knockOnLocalServerBringsWindowBack();
    void serverIsPerUserOnly();
    void trayMenuEntries();
    void launchOnStartup();
    void languages_data();
    void languages();
    void pageBackgrounds_data();
    void pageBackgrounds();
    void picturesLetGoWhenNotDrawn();
};

void TestMainWindow::initTestCase()
{
    RDCP_REQUIRE_LAB();
}

void TestMainWindow::formWidgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::newRow("title") << "label" << "QLabel" << "Pair your RD210";
    QTest::newRow("auto tab") << "lbAuto" << "ClickableLabel" << "Auto Search";
    QTest::newRow("ip tab") << "lbManual" << "ClickableLabel" << "IP Search";
    QTest::newRow("list caption") << "label_5" << "QLabel" << "RD210 online list";
    QTest::newRow("ip caption") << "label_3" << "QLabel" << "Input your RD210 IP address";
    QTest::newRow("scanning") << "label_7" << "QLabel" << "Scanning";
    QTest::newRow("pair") << "btnPair" << "QToolButton" << "Start Pairing";
    QTest::newRow("retry") << "btnRetryConnect" << "QToolButton" << "Retry Connection";
    QTest::newRow("reconnect") << "label_10" << "QLabel" << "Reconnecting...";
    QTest::newRow("ip field") << "lineEditInputIp" << "QLineEdit" << "";
    QTest::newRow("list") << "listWidget" << "QListWidget" << "";
    QTest::newRow("refresh") << "btnRefresh" << "QPushButton" << "";
    QTest::newRow("setting") << "btnSetting" << "QPushButton" << "";
    QTest::newRow("close") << "btnClose" << "QPushButton" << "";
    QTest::newRow("progress") << "progressBar" << "QProgressBar" << "";
    QTest::newRow("reconnect bar") << "reconnectProgressBar" << "QProgressBar" << "";
    QTest::newRow("illustration") << "widget" << "QWidget" << "";
}

void TestMainWindow::formWidgets()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    MainWindow window;
    QWidget *w = window.findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    if (!text.isEmpty())
        QCOMPARE(w->property("text").toString(), text);
}

void TestMainWindow::pageStacks()
{
    MainWindow window;
    Ui::MainWindow &ui = window.form();
    const QStringList mainPages { "pageHome", "pageWeb", "pageLocalWeb", "pageNoInternet", "pageBackground",
                                  "pageReconnect" };
    QCOMPARE(ui.stackedWidget_2->count(), mainPages.size());
    for (int i = 0; i < mainPages.size(); ++i)
        QCOMPARE(ui.stackedWidget_2->widget(i)->objectName(), mainPages[i]);
    const QStringList searchPages { "pageAuto", "pageManual", "pageProgress" };
    for (int i = 0; i < searchPages.size(); ++i)
        QCOMPARE(ui.stackedWidget->widget(i)->objectName(), searchPages[i]);
    QCOMPARE(ui.stackedWidget_3->widget(0)->objectName(), QStringLiteral("page_3"));
    QCOMPARE(ui.stackedWidget_3->widget(1)->objectName(), QStringLiteral("page_4"));
    QCOMPARE(ui.stackedWidget_4->widget(0)->objectName(), QStringLiteral("page"));
    QCOMPARE(ui.stackedWidget_4->widget(1)->objectName(), QStringLiteral("page_2"));
    QCOMPARE(ui.stackedWidget->currentIndex(), 2);
    QCOMPARE(ui.stackedWidget_3->currentIndex(), 0);
    QCOMPARE(ui.stackedWidget_4->currentIndex(), 0);
}

void TestMainWindow::startState()
{
    MainWindow window;
    QVERIFY(window.isHidden());
    QVERIFY(window.windowState() & Qt::WindowMaximized);
    QCOMPARE(window.minimumSize(), QSize(1200, 900));
    QVERIFY(window.windowTitle().isEmpty());
    // The lab counts as online, so the background page stays until the first decision.
    QCOMPARE(window.form().stackedWidget_2->currentIndex(), 4);
    QVERIFY(window.form().lbErrorMsg->isHidden());
    QVERIFY(!window.form().btnPair->isEnabled());
}

void TestMainWindow::deviceIdIsMadeOnceAndKept()
{
    QString first;
    {
        MainWindow window;
        first = window.deviceId();
    }
    QVERIFY(!QUuid(first).isNull());
    QVERIFY(first.startsWith(QLatin1Char('{')) && first.endsWith(QLatin1Char('}')));
    QSettings ini(PairedDeviceStore::settingsPath(), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("key_device_id")).toString(), first);
    MainWindow again;
    QCOMPARE(again.deviceId(), first);
}

void TestMainWindow::closeAndMinimizeOnlyHide()
{
    // Closing hides the window only where a tray can bring it back.
    XDesktop::Desktop desktop;
    QString error;
    QVERIFY2(desktop.start(&error), qPrintable(error));
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.close()); // refused: only hidden
    QVERIFY(window.isHidden());

    // A minimize reaches the window as a hide; the lab has no window manager
    // to turn showMinimized() into one, so the hide event is sent directly.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QHideEvent hideEvent;
    QCoreApplication::sendEvent(&window, &hideEvent);
    QVERIFY(window.isHidden());
}

void TestMainWindow::knockOnLocalServerBringsWindowBack()
{
    MainWindow window;
    window.startInstanceServer();
    QVERIFY(window.localServer() && window.localServer()->isListening());
    QVERIFY(window.checkInstanceRunning());
    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000); // the probe itself is the knock
    QVERIFY(window.windowState() & Qt::WindowActive);
    window.hide();

    QLocalSocket knock;
    knock.connectToServer(MainWindow::instanceServerName());
    QVERIFY(knock.waitForConnected(2000));
    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000);
}

void TestMainWindow::serverIsPerUserOnly()
{
    MainWindow window;
    window.startInstanceServer();
    const QFileInfo socket(window.localServer()->fullServerName());
    QVERIFY(socket.exists());
    QVERIFY(socket.permission(QFile::ReadUser | QFile::WriteUser));
    QVERIFY(!socket.permission(QFile::WriteGroup) && !socket.permission(QFile::WriteOther));
    // A copy that answers keeps its name: a second server does not take it.
    MainWindow next;
    next.startInstanceServer();
    QVERIFY(!next.localServer()->isListening());
    QVERIFY(window.localServer()->isListening());
    QLocalSocket knock;
    knock.connectToServer(MainWindow::instanceServerName());
    QVERIFY(knock.waitForConnected(2000));
    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000);
    QVERIFY(next.isHidden());
}

void TestMainWindow::trayMenuEntries()
{
    MainWindow window;
    QVERIFY(window.trayMenu());
    QStringList texts;
    for (QAction *a : window.trayMenu()->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(texts, QStringList({ "Open RD Control Panel", "-", "Enable global hotkeys", "-", "Launch on startup", "-",
                                  "Copy support report", "-", "Exit" }));
}

void TestMainWindow::launchOnStartup()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                        + QStringLiteral("/autostart");
    const QString own = dir + QStringLiteral("/RD Control Panel.desktop");
    // The entry is named by the application name, the executable's base name.
    const QString testName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("RD Control Panel"));
    auto restore = qScopeGuard([&] { QCoreApplication::setApplicationName(testName); });
    MainWindow window;
    QAction *entry = window.trayMenu()->actions().at(4);
    QCOMPARE(entry->text(), QStringLiteral("Launch on startup"));
    QVERIFY(!window.isAutoStart());

    entry->trigger();
    QVERIFY(window.isAutoStart());
    QFile file(own);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(file.readAll()).contains(QStringLiteral("\" -hide")));
    file.close();
    entry->trigger();
    QVERIFY(!window.isAutoStart());
    QVERIFY(!QFile::exists(own));

    // An entry made elsewhere whose name contains ours counts; ours alone is removed.
    QDir().mkpath(dir);
    const QString other = dir + QStringLiteral("/Old RD Control Panel copy.desktop");
    QFile made(other);
    QVERIFY(made.open(QIODevice::WriteOnly));
    made.close();
    QMetaObject::invokeMethod(window.trayMenu(), "aboutToShow");
    QVERIFY(window.isAutoStart());
    entry->trigger();
    QVERIFY(QFile::exists(other));
    QFile::remove(other);
}

void TestMainWindow::languages_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("pairButton");
    QTest::addColumn<QString>("openEntry");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("traditional chinese") << 1 << QString::fromUtf8("開始配對") << QString::fromUtf8("開啟 RD Control Panel")
                                         << "langLoaded zh-TW";
    QTest::newRow("japanese") << 2 << QString::fromUtf8("ペアリング開始") << QString::fromUtf8("RD Control Panel を開く")
                              << "langLoaded ja-JP";
    QTest::newRow("german: default file") << 5 << "Start Pairing" << "Open RD Control Panel" << "langLoaded default";
    QTest::newRow("unknown: default file") << 42 << "Start Pairing" << "Open RD Control Panel" << "langLoaded default";
}

void TestMainWindow::languages()
{
    QFETCH(int, index);
    QFETCH(QString, pairButton);
    QFETCH(QString, openEntry);
    QFETCH(QString, logLine);
    MainWindow window;
    QTest::ignoreMessage(QtDebugMsg, qPrintable(logLine));
    window.updateLangString(index);
    QCOMPARE(window.form().btnPair->text(), pairButton);
    QCOMPARE(window.trayMenu()->actions().first()->text(), openEntry);
    QVERIFY(window.confirmDialog()->form().CancelButton->text() != QString());

    // The index already applied changes nothing, not even the texts set since.
    window.form().btnPair->setText(QStringLiteral("changed"));
    window.updateLangString(index);
    QCOMPARE(window.form().btnPair->text(), QStringLiteral("changed"));
    window.updateLangString(0);
}

void TestMainWindow::pageBackgrounds_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("drawn");
    QTest::addColumn<QString>("picture");
    const QString background = QStringLiteral(":/resource/image_background.png");
    QTest::newRow("pairing, maximized") << "pageHome" << QSize() << "pageHome" << background;
    QTest::newRow("no internet, maximized") << "pageNoInternet" << QSize() << "pageNoInternet" << background;
    const QSize smallest(1200, 900);
    QTest::newRow("background, smallest") << "pageBackground" << smallest << "pageBackground" << background;
    QTest::newRow("reconnect, smallest") << "pageReconnect" << smallest << "pageReconnect" << background;
    const QString illustration = QStringLiteral(":/resource/pair_rd_pc.png");
    QTest::newRow("illustration, maximized") << "pageHome" << QSize() << "widget" << illustration;
    QTest::newRow("illustration, smallest") << "pageHome" << smallest << "widget" << illustration;
}

// Each page of the outer stack shows the background picture stretched over
// all of it, and the pairing page its illustration, as a style sheet's
// border-image draws them. Neither stays decoded once nothing draws it.
void TestMainWindow::pageBackgrounds()
{
    QFETCH(QString, page);
    QFETCH(QSize, size);
    QFETCH(QString, drawn);
    QFETCH(QString, picture);
    MainWindow window;
    if (size.isValid()) {
        window.showNormal();
        window.resize(size);
    } else {
        window.showMaximized();
    }
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *shown = window.findChild<QWidget *>(page);
    QVERIFY(shown);
    window.form().stackedWidget_2->setCurrentWidget(shown);
    QTest::qWait(300);
    if (size.isValid())
        QTRY_COMPARE_WITH_TIMEOUT(window.size(), size, 3000);

    // The same picture on a bare widget of the same size, drawn by a style sheet.
    QWidget reference;
    reference.setObjectName(QStringLiteral("reference"));
    reference.setAttribute(Qt::WA_StyledBackground);
    reference.setStyleSheet(QStringLiteral("QWidget#reference{\nborder-image:url(%1);\n}").arg(picture));
    auto *target = drawn == page ? shown : shown->findChild<QWidget *>(drawn);
    QVERIFY(target);
    reference.resize(target->size());
    // Both on black, since the illustration lets through what is under it.
    QImage expected(target->size(), QImage::Format_RGB32);
    expected.fill(Qt::black);
    reference.render(&expected, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // Children aside (labels, buttons): the widget alone, as a style sheet paints it.
    QImage image(target->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    target->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    QCOMPARE(image.size(), expected.size());
    // Scaled with another filter, sharp edges may differ by a shade: one sampled
    // pixel in fifty, where a picture out of place or size differs in most.
    int off = 0, sampled = 0;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7, ++sampled) {
            const QRgb a = image.pixel(x, y), b = expected.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) > 8 || qAbs(qGreen(a) - qGreen(b)) > 8 || qAbs(qBlue(a) - qBlue(b)) > 8)
                ++off;
        }
    }
    QVERIFY2(off <= sampled / 50,
        qPrintable(QStringLiteral("%1 of %2 sampled pixels differ").arg(off).arg(sampled)));

    const QString dir = qEnvironmentVariable("RDCP_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QProcess::execute(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"),
                                                        dir + QLatin1Char('/') + drawn + QStringLiteral(".png") });
    }
}

// The large pictures stay decoded only while something draws them: most of
// the time the unit's page covers them, and the idle window holds neither.
void TestMainWindow::picturesLetGoWhenNotDrawn()
{
    MainWindow window;
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *pairing = window.findChild<QWidget *>(QStringLiteral("pageHome"));
    auto *plain = window.findChild<QWidget *>(QStringLiteral("pageBackground"));
    QVERIFY(pairing && plain);
    window.form().stackedWidget_2->setCurrentWidget(pairing);
    // Both: the background at the page's size and the illustration at its own.
    const auto kib = [](QSize s) { return int(qint64(s.width()) * s.height() * 4 / 1024); };
    auto *illustration = pairing->findChild<QWidget *>(QStringLiteral("widget"));
    QVERIFY(illustration);
    const int both = kib(pairing->size()) + kib(illustration->size());
    QTRY_VERIFY_WITH_TIMEOUT(drawnPicturesKiB() >= both * 9 / 10, 3000);

    window.form().stackedWidget_2->setCurrentWidget(plain);
    QTRY_COMPARE_WITH_TIMEOUT(drawnPicturesKiB(), 0, DrawnPictureKeepMs + 3000);
    // Drawn again when asked to.
    plain->update();
    QTRY_VERIFY_WITH_TIMEOUT(drawnPicturesKiB() >= kib(plain->size()) * 9 / 10, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(drawnPicturesKiB() < kib(plain->size()) * 11 / 10, 3000);
}

RDCP_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
