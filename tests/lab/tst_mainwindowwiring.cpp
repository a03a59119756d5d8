// How the main window is put together: the objects it makes in their order,
// every connection into it in the order made, the timers, the start settings,
// the teardown, and a window without a tray.
#include "confirmdialog.h"
#include "hook.h"
#include "logcapture.h"
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "testmain.h"

#include <QAction>
#include <QGuiApplication>
#include <QLocalServer>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// The framework's own account of an object's connections.
QStringList objectInfo(QObject *object)
{
    LogCapture log;
    object->dumpObjectInfo();
    return log.lines();
}

// "<sender class>::<sender name> <slot>" for each connection into `object`,
// oldest first (the framework lists the newest first).
QStringList incoming(QObject *object)
{
    QStringList out;
    bool in = false;
    for (const QString &line : objectInfo(object)) {
        if (line.trimmed() == QLatin1String("SIGNALS IN")) {
            in = true;
            continue;
        }
        if (in && line.trimmed().startsWith(QLatin1String("<-- ")))
            out.prepend(line.trimmed().mid(4));
    }
    return out;
}

// "<signal> -> <receiver>" for each connection out of `object`.
QStringList outgoing(QObject *object)
{
    QStringList out;
    QString signal;
    for (const QString &raw : objectInfo(object)) {
        const QString line = raw.trimmed();
        if (line == QLatin1String("SIGNALS IN"))
            break;
        if (line.startsWith(QLatin1String("signal: ")))
            signal = line.mid(8);
        else if (line.startsWith(QLatin1String("--> ")))
            out << signal + QStringLiteral(" -> ") + line.mid(4);
        else if (line.startsWith(QLatin1String("<functor")))
            out << signal + QStringLiteral(" -> functor");
    }
    return out;
}

// One line per object the constructor made as the window's child.
QString describe(QObject *child)
{
    if (auto *action = qobject_cast<QAction *>(child))
        return QStringLiteral("QAction ") + action->text();
    if (auto *timer = qobject_cast<QTimer *>(child)) {
        QString slot;
        for (const QString &c : outgoing(timer)) {
            if (c.startsWith(QLatin1String("timeout()")))
                slot = c.section(QLatin1Char(' '), -1);
        }
        return QStringLiteral("QTimer %1 %2 %3 %4")
            .arg(timer->interval())
            .arg(timer->isSingleShot() ? QStringLiteral("single-shot") : QStringLiteral("repeating"))
            .arg(timer->isActive() ? QStringLiteral("running") : QStringLiteral("stopped"), slot);
    }
    if (auto *button = qobject_cast<QPushButton *>(child))
        return QStringLiteral("QPushButton %1x%2%3")
            .arg(button->minimumWidth())
            .arg(button->maximumHeight())
            .arg(button->isHidden() ? QStringLiteral(" hidden") : QString());
    return QString::fromLatin1(child->metaObject()->className());
}

void writeSetting(const QString &key, const QString &value)
{
    QSettings ini(PairedDeviceStore::settingsPath(), QSettings::IniFormat);
    if (value.isNull())
        ini.remove(key);
    else
        ini.setValue(key, value);
}

QWebEngineView *view(MainWindow &window, const char *page)
{
    QWidget *parent = window.findChild<QWidget *>(QLatin1String(page));
    return parent ? parent->findChild<QWebEngineView *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

class TestMainWindowWiring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void objectsInOrder();
    void connectionsInOrder();
    void functorConnections();
    void startSettings_data();
    void startSettings();
    void teardownOrder();
    void firstSearchAfterEarlyExit();
    void withoutTray();
};

void TestMainWindowWiring::initTestCase()
{
    RDCP_REQUIRE_LAB();
}

void TestMainWindowWiring::init()
{
    writeSetting(QStringLiteral("enable_hotKey"), QString());
    writeSetting(QStringLiteral("key_launch_device_language"), QString());
}

// The window's own children after the form's, in the order the constructor
// makes them; the six member timers are all stopped.
void TestMainWindowWiring::objectsInOrder()
{
    MainWindow window;
    QStringList made;
    for (QObject *child : window.children()) {
        const QString name = child->objectName();
        if (name == QLatin1String("_layout") || name == QLatin1String("centralwidget")
            || name == QLatin1String("menubar"))
            continue;
        // The web engine hangs a plain object of its own on the window the
        // first time a view loads with a fresh cache folder.
        if (child->metaObject() == &QObject::staticMetaObject)
            continue;
        made << describe(child);
    }
    QStringList expected { "QAction Open RD Control Panel", "QAction Enable global hotkeys",
                           "QAction Launch on startup", "QAction Exit", "SupportReportEntry" };
    if (window.trayIcon())
        expected << "QSystemTrayIcon";
    else
        // Looks for a tray that starts later: on X11 a tray announces itself,
        // elsewhere it is asked for.
        expected << (QGuiApplication::platformName() == QLatin1String("xcb")
                ? "QTimer 2000 single-shot stopped functor"
                : "QTimer 2000 repeating running functor");
    expected << "ConfirmDialog"
             << "QTimer 10000 repeating stopped checkNetworkAndDeviceConnection()"
             << "QTimer 60000 repeating stopped recordUsedTime()"
             << "QPushButton 35x35 hidden"
             << "QTimer 3000 single-shot stopped postTimeout()"
             << "QNetworkConfigurationManager"
             << "QTimer 400 repeating stopped setProgressStep()"
             << "QTimer 500 repeating stopped setReconnectProgressStep()"
             << "QTimer 1600 single-shot stopped openAutoTab()"
             << "QTranslator";
    for (int i = 0; i < qMax(made.size(), expected.size()); ++i)
        QCOMPARE(made.value(i), expected.value(i));
}

void TestMainWindowWiring::connectionsInOrder()
{
    MainWindow window;
    const QString page = QStringLiteral("WebEngineViewObj::webView ");
    const QString local = QStringLiteral("WebEngineViewObj::localWebView ");
    QStringList expected {
        // the form, by name
        "QPushButton::btnRefresh on_btnRefresh_clicked()",
        "QToolButton::btnPair on_btnPair_clicked()",
        "QLineEdit::lineEditInputIp on_lineEditInputIp_textChanged(QString)",
        "QToolButton::btnRetryConnect on_btnRetryConnect_clicked()",
        // the hook, and the program's focus for it
        "Hook::unnamed receiveKeyValue(int,bool,bool,bool)",
        "QApplication::unnamed <unknown>",
        // the tray menu
        "QAction::unnamed showOriginWindow()",
        "QAction::unnamed handleHotkeyAction()",
        "QAction::unnamed handleStartAction()",
        "QAction::unnamed showConfirmDialog()",
        "QMenu::unnamed menuAboutToShow()",
        "QMenu::unnamed <unknown>",
        "QMenu::unnamed <unknown>",
    };
    if (window.trayIcon())
        expected << "QSystemTrayIcon::unnamed iconActive(QSystemTrayIcon::ActivationReason)";
    else
        expected << "QTimer::unnamed <unknown>";
    expected << "DataProtector::unnamed <unknown>" // a password the key store could not keep
             << "ClickableLabel::lbAuto tabAutoClicked()"
             << "ClickableLabel::lbManual tabManualClicked()"
             << "ClickableLabel::lbAuto lbAutoSetEnterState()"
             << "ClickableLabel::lbAuto lbAutoSetLeaveState()"
             << "ClickableLabel::lbManual lbManualSetEnterState()"
             << "ClickableLabel::lbManual lbManualSetLeaveState()"
             << "ConfirmDialog::ConfirmDialog closeApplication()"
             << "ConfirmDialog::ConfirmDialog prepareUnpair()"
             << "ConfirmDialog::ConfirmDialog doSwitch()"
             << "ConfirmDialog::ConfirmDialog doReset()"
             << "ConfirmDialog::ConfirmDialog restoreSelectedIdx()"
             // newPageUrlChanged -> openUrl, connected by member pointer
             << "BriselWebEnginePage::unnamed <unknown>"
             << "QTimer::unnamed checkNetworkAndDeviceConnection()"
             << "QTimer::unnamed recordUsedTime()"
             // downloads: the profile is the process-wide one, so the window is the context
             << "QWebEngineProfile::unnamed <unknown>";
    for (const char *slot : { "showPairDevicePage(QString,bool,bool)", "showPairDevicePage(QString,bool)",
                              "handleUnpairDevice(QString,QString,bool)", "handleSwitchPairDevice(QString)",
                              "handleLoginFail()", "refreshSysPage()", "autoLoginReady()", "updateLangString(int)",
                              "backToPairPage()", "handleReboot()" })
        expected << page + QLatin1String(slot);
    expected << "QPushButton::btnSetting btnSettingClicked()"
             << "QPushButton::btnClose btnCloseClicked()"
             << "QPushButton::unnamed btnCloseUMClicked()";
    for (const char *slot : { "showPairDevicePage(QString,bool,bool)", "showPairDevicePage(QString,bool)",
                              "showOfflinePairDevicePage(QString,bool)", "handleUnpairDevice(QString,QString,bool)",
                              "handleSwitchPairDevice(QString)", "handleLoginFail()", "refreshSysPage()",
                              "showSettingPage()", "handleReconnect()", "closeCurrentPage()",
                              "updateLangString(int)" })
        expected << local + QLatin1String(slot);
    // The offline page's "Connect anyway" and "use it" for another network.
    expected << local + QLatin1String("<unknown>") << local + QLatin1String("<unknown>");
    expected << "QTimer::unnamed postTimeout()"
             << "QNetworkConfigurationManager::unnamed onlineStateChanged(bool)"
             // an address change first forgets what was proved on the old networks
             << "NetworkInterfaceMonitor::unnamed <unknown>"
             << "NetworkInterfaceMonitor::unnamed startShowPage()"
             << "QListWidget::listWidget onListItemClicked(QListWidgetItem*)"
             << "QListWidget::listWidget currentItemChanged(QListWidgetItem*,QListWidgetItem*)"
             << "QTimer::unnamed setProgressStep()"
             << "QTimer::unnamed setReconnectProgressStep()"
             << "QTimer::unnamed openAutoTab()";
    const QStringList made = incoming(&window);
    // Side by side, so a difference shows where it starts.
    for (int i = 0; i < qMax(made.size(), expected.size()); ++i)
        QCOMPARE(made.value(i), expected.value(i));
}

// The handlers connected with their own sender as context (the download
// handler is among the window's own, above).
void TestMainWindowWiring::functorConnections()
{
    MainWindow window;
    const QStringList socket = outgoing(&window.hotkeySocket());
    QVERIFY2(socket.contains(QStringLiteral("connected() -> functor")), qPrintable(socket.join(QLatin1Char('\n'))));
    QVERIFY(socket.contains(QStringLiteral("disconnected() -> functor")));

    QWebEngineView *device = view(window, "pageWeb");
    QWebEngineView *local = view(window, "pageLocalWeb");
    QVERIFY(device && local);
    QVERIFY(outgoing(device).contains(QStringLiteral("loadFinished(bool) -> functor")));
    QVERIFY(outgoing(local).contains(QStringLiteral("loadFinished(bool) -> functor")));
}

void TestMainWindowWiring::startSettings_data()
{
    QTest::addColumn<QString>("hotkeys"); // null: not in the file
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("hotkeysOn");
    QTest::addColumn<QString>("openEntry");
    QTest::newRow("fresh account") << QString() << QString() << true << "Open RD Control Panel";
    QTest::newRow("hotkeys 0") << "0" << "0" << false << "Open RD Control Panel";
    QTest::newRow("hotkeys 1") << "1" << "0" << true << "Open RD Control Panel";
    QTest::newRow("hotkeys 7") << "7" << "0" << true << "Open RD Control Panel";
    QTest::newRow("hotkeys -1") << "-1" << "0" << true << "Open RD Control Panel";
    QTest::newRow("hotkeys not a number") << "yes" << "0" << false << "Open RD Control Panel";
    QTest::newRow("japanese") << "1" << "2" << true << QString::fromUtf8("開く RD Control Panel");
    QTest::newRow("traditional chinese") << "1" << "1" << true << QString::fromUtf8("開啟 RD Control Panel");
    QTest::newRow("korean: default file") << "1" << "7" << true << "Open RD Control Panel";
}

void TestMainWindowWiring::startSettings()
{
    QFETCH(QString, hotkeys);
    QFETCH(QString, language);
    QFETCH(bool, hotkeysOn);
    QFETCH(QString, openEntry);
    writeSetting(QStringLiteral("enable_hotKey"), hotkeys);
    writeSetting(QStringLiteral("key_launch_device_language"), language);

    MainWindow window;
    QCOMPARE(window.hotkeyEnabled(), hotkeysOn);
    QCOMPARE(window.hook()->isInstalled(), hotkeysOn); // never shown, so never ours
    const QList<QAction *> entries = window.trayMenu()->actions();
    QCOMPARE(entries.at(0)->text(), openEntry);
    QCOMPARE(entries.at(2)->isIconVisibleInMenu(), hotkeysOn);
    // Reading the settings writes none of them back, the device id aside.
    QSettings ini(PairedDeviceStore::settingsPath(), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("enable_hotKey")).toString(), hotkeys);
    QCOMPARE(window.form().stackedWidget_2->currentIndex(), 4);
    // The language applied at start loads nothing into the local view: its
    // settings page waits until the view is first shown.
    QCOMPARE(window.localPage(), 1);
    QTest::qWait(300);
    QCOMPARE(view(window, "pageLocalWeb")->page()->requestedUrl(), QUrl());
}

// The hook goes first, in the destructor itself; the views go with their page
// widgets, then the local server with the window; the device page, whose
// profile the views used, at the next deferred-delete pass.
void TestMainWindowWiring::teardownOrder()
{
    // A child of each object notes when it goes (the destructor drops the
    // objects' connections first, so destroyed() is not seen).
    struct Sentinel : QObject
    {
        Sentinel(QObject *parent, QString name, QStringList *gone)
            : QObject(parent), m_name(std::move(name)), m_gone(gone)
        { }
        ~Sentinel() override { *m_gone << m_name; }
        QString m_name;
        QStringList *m_gone;
    };
    QStringList gone;
    auto record = [&gone](QObject *object, const QString &name) { new Sentinel(object, name, &gone); };
    auto window = std::make_unique<MainWindow>();
    window->startInstanceServer();
    QWebEngineView *device = view(*window, "pageWeb");
    record(window->hook(), QStringLiteral("hook"));
    record(device->page(), QStringLiteral("device page"));
    record(device, QStringLiteral("device view"));
    record(view(*window, "pageLocalWeb"), QStringLiteral("local view"));
    record(window->localServer(), QStringLiteral("local server"));
    record(window->confirmDialog(), QStringLiteral("window's children"));
    const QPointer<QMenu> menu = window->trayMenu();

    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The two views go in the form's order, which says nothing.
    QCOMPARE(gone.size(), 6);
    QCOMPARE(gone.first(), QStringLiteral("hook"));
    QCOMPARE(QSet<QString>({ gone.at(1), gone.at(2) }), QSet<QString>({ "device view", "local view" }));
    QCOMPARE(gone.mid(3), QStringList({ "window's children", "local server", "device page" }));
    // The menu belongs to the desktop, not to the window.
    QVERIFY(!menu.isNull());
    delete menu.data();
}

// The first search runs a second after construction; a copy that exits
// sooner (a second start hands over and quits) must not run it on a dead window.
void TestMainWindowWiring::firstSearchAfterEarlyExit()
{
    {
        MainWindow window;
    }
    LogCapture log;
    QTest::qWait(1500);
    QVERIFY(!log.contains(QStringLiteral("searchDevice()")));

    MainWindow window;
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("searchDevice()")), 5000);
}

// The lab's display has no tray: the window works all the same.
void TestMainWindowWiring::withoutTray()
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("this display has a system tray");
    MainWindow window;
    QVERIFY(!window.trayIcon());
    QCOMPARE(window.trayMenu()->actions().size(), 9);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Nothing could bring a hidden window back: closing asks to exit.
    QVERIFY(!window.close());
    QTRY_VERIFY_WITH_TIMEOUT(window.confirmDialog()->isVisible(), 5000);
    window.confirmDialog()->form().CancelButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.confirmDialog()->isVisible(), 5000);
    QVERIFY(window.isVisible());
    window.showOriginWindow();
    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000);
    window.handleHotkeyAction();
    QVERIFY(!window.hotkeyEnabled());
    window.handleHotkeyAction();
    QVERIFY(window.hotkeyEnabled());
    window.showConfirmDialog();
    QTRY_VERIFY_WITH_TIMEOUT(window.confirmDialog()->isVisible(), 5000);
    window.confirmDialog()->form().CancelButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.confirmDialog()->isVisible(), 5000);
    QVERIFY(window.isVisible());
}

RDCP_TEST_MAIN(TestMainWindowWiring)
#include "tst_mainwindowwiring.moc"
