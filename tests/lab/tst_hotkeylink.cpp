// The main window's hotkey link against simulated units: what a key press
// sends, when a dropped link comes back, and when keys are forwarded at all.
#include "confirmdialog.h"
#include "hook.h"
#include "hotkeymessage.h"
#include "linkidentity.h"
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "simclient.h"
#include "testmain.h"
#include "typekeys.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>

#include <memory>

// After the Qt headers: Xlib defines macros (None, Bool, KeyPress) that clash with Qt names.
#include <X11/Xlib.h>

namespace {

const QString unitA = QStringLiteral("10.77.0.10");
const QString unitB = QStringLiteral("10.77.0.11");
const QString MacA = QStringLiteral("02:52:44:00:00:10");
const QString MacB = QStringLiteral("02:52:44:00:00:11");
const QString ctrlDown
    = QStringLiteral(R"(ACTION_SET_LOCAL_KEYPRESS/p{"keycode":29,"ctrl":1,"shift":0,"alt":0})");
const QString ctrlC
    = QStringLiteral(R"(ACTION_SET_LOCAL_KEYPRESS/p{"keycode":46,"ctrl":1,"shift":0,"alt":0})");
const QString escape
    = QStringLiteral(R"(ACTION_SET_LOCAL_KEYPRESS/p{"keycode":1,"ctrl":0,"shift":0,"alt":0})");

// A top-level window of another X client: for our window, another program.
class PlainXWindow
{
public:
    PlainXWindow()
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 300, 200, 0, 0, 0);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
    }
    ~PlainXWindow()
    {
        if (!m_display)
            return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    PlainXWindow(const PlainXWindow &) = delete;
    PlainXWindow &operator=(const PlainXWindow &) = delete;

    bool isViewable() const
    {
        XWindowAttributes attributes;
        return m_display && XGetWindowAttributes(m_display, m_window, &attributes)
            && attributes.map_state == IsViewable;
    }
    void focus() { giveFocusTo(m_window); }
    // As a window manager would on a click: our own activateWindow() carries the
    // last time our client saw, which loses to this client's later focus change.
    void giveFocusTo(unsigned long window)
    {
        XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }

private:
    Display *m_display = nullptr;
    ::Window m_window = 0;
};

QString storedHotkeySetting()
{
    QFile file(PairedDeviceStore::settingsPath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(?m)^enable_hotKey=(.*)$"))
                                          .match(QString::fromUtf8(file.readAll()));
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

QAction *hotkeyEntry(MainWindow &window)
{
    for (QAction *action : window.trayMenu()->actions()) {
        if (action->text() == QLatin1String("Enable global hotkeys"))
            return action;
    }
    return nullptr;
}

// Whether the link's TCP socket sends small frames at once (no Nagle delay).
bool linkHasLowDelay(MainWindow &window)
{
    for (QTcpSocket *tcp : window.hotkeySocket().findChildren<QTcpSocket *>()) {
        if (tcp->state() == QAbstractSocket::ConnectedState)
            return tcp->socketOption(QAbstractSocket::LowDelayOption).toInt() == 1;
    }
    return false;
}

void pressKey(MainWindow &window, int code, bool ctrl = false)
{
    emit window.hook()->sendKeyValue(code, ctrl, false, false);
}

} // namespace

class TestHotkeyLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void noLinkWithoutDevicePage();
    void sendsAndReconnects_data();
    void sendsAndReconnects();
    void reopenReplacesLink();
    void switchStoresSettingAndMovesHook();
    void switchToSilentUnitSendsNowhere();
    void disabledAtStartInstallsNoHook();
    void typedKeysOnlyWhileInactive();
    void keysStayInOurDialogAndMenu();

private:
    void connectLink(MainWindow &window, const QString &unit);
    void proveLaunchUnit(MainWindow &window, const QString &unit);
    QStringList texts(const QString &unit);

    std::unique_ptr<SimClient> m_sim;
};

void TestHotkeyLink::initTestCase()
{
    RDCP_REQUIRE_LAB();
    QVERIFY2(
        !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is not installed");
    m_sim
        = std::make_unique<SimClient>(QList<QJsonObject> { SimClient::unit(unitA, { { "mac", MacA } }),
            SimClient::unit(unitB, { { "mac", MacB } }) });
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
}

void TestHotkeyLink::init()
{
    QVERIFY(m_sim->clearFaults(unitA) && m_sim->clearFaults(unitB));
    QVERIFY(m_sim->clearRecord());
    {
        QSettings ini(PairedDeviceStore::settingsPath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("enable_hotKey"), 1);
    }
    PairedDeviceStore store;
    store.saveDevice(1, QStringLiteral("RD210"), unitA, MacA);
    store.saveDevice(2, QStringLiteral("RD210"), unitB, MacB);
    store.setLaunchIndex(1);
}

void TestHotkeyLink::cleanupTestCase()
{
    m_sim.reset();
}

// The unit's page would have been a contact with it: the launch unit is
// proved at its address from that, as the program does.
void TestHotkeyLink::proveLaunchUnit(MainWindow &window, const QString &unit)
{
    LinkIdentity::reach({ unit }, 1500);
    QVERIFY(window.proveSlot(window.pairStore()->launchIndex(), unit));
    QVERIFY(window.slotTrusted(window.pairStore()->launchIndex(), unit));
}

void TestHotkeyLink::connectLink(MainWindow &window, const QString &unit)
{
    window.m_deviceOnline = true;
    proveLaunchUnit(window, unit);
    window.openHotkeyLink();
    QTRY_COMPARE_WITH_TIMEOUT(window.hotkeySocket().state(), QAbstractSocket::ConnectedState, 5000);
    QVERIFY(m_sim->waitForRecord(unit, QStringLiteral("wsOpen")));
}

QStringList TestHotkeyLink::texts(const QString &unit)
{
    QStringList out;
    for (const QJsonValue &entry : m_sim->record(unit, QStringLiteral("ws")))
        out << entry.toObject().value(QLatin1String("text")).toString();
    return out;
}

void TestHotkeyLink::noLinkWithoutDevicePage()
{
    MainWindow window;
    pressKey(window, 30);
    // open() would have left the socket connecting at once.
    QCOMPARE(window.hotkeySocket().state(), QAbstractSocket::UnconnectedState);

    // After a login failure a dropped link stays down too.
    connectLink(window, unitA);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_sim->setFault(unitA, QStringLiteral("wsDrop")));
    QTRY_COMPARE_WITH_TIMEOUT(window.hotkeySocket().state(), QAbstractSocket::UnconnectedState, 5000);
    QVERIFY(m_sim->setFault(unitA, QStringLiteral("wsDrop"), false));
    window.m_deviceOnline = false;
    pressKey(window, 30);
    QCOMPARE(window.hotkeySocket().state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(m_sim->record(unitA, QStringLiteral("wsOpen")).size(), 1);
    QVERIFY(texts(unitA).isEmpty());
}

void TestHotkeyLink::sendsAndReconnects_data()
{
    QTest::addColumn<int>("launchAfterDrop");
    QTest::addColumn<QString>("reconnectUnit");
    QTest::newRow("same slot") << 1 << unitA;
    QTest::newRow("switched slot") << 2 << unitB;
}

void TestHotkeyLink::sendsAndReconnects()
{
    QFETCH(int, launchAfterDrop);
    QFETCH(QString, reconnectUnit);

    MainWindow window;
    connectLink(window, unitA);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(linkHasLowDelay(window));
    pressKey(window, 29, true);
    pressKey(window, 46, true);
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("ws"), 2));
    QCOMPARE(texts(unitA), QStringList({ ctrlDown, ctrlC }));

    QVERIFY(m_sim->setFault(unitA, QStringLiteral("wsDrop")));
    QTRY_COMPARE_WITH_TIMEOUT(window.hotkeySocket().state(), QAbstractSocket::UnconnectedState, 5000);
    QVERIFY(m_sim->setFault(unitA, QStringLiteral("wsDrop"), false));
    QVERIFY(m_sim->clearRecord());
    window.pairStore()->setLaunchIndex(launchAfterDrop);
    proveLaunchUnit(window, reconnectUnit);

    // The press that finds the link down reopens it and is lost.
    QTest::ignoreMessage(QtDebugMsg, "webSocket disconnect, reconnect..");
    QTest::ignoreMessage(
        QtDebugMsg, qPrintable(QStringLiteral("serverUrl = ws://%1/PTZWebSocketServer").arg(reconnectUnit)));
    pressKey(window, 30);
    QCOMPARE(window.hotkeySocket().state(), QAbstractSocket::ConnectingState);
    QTRY_COMPARE_WITH_TIMEOUT(window.hotkeySocket().state(), QAbstractSocket::ConnectedState, 5000);
    QVERIFY(linkHasLowDelay(window)); // also on the new socket, with the old one not yet deleted
    pressKey(window, 48);
    QVERIFY(m_sim->waitForRecord(reconnectUnit, QStringLiteral("ws")));
    QCOMPARE(texts(reconnectUnit), QStringList({ HotkeyMessage::keyPress(48, false, false, false) }));
    QCOMPARE(m_sim->record(reconnectUnit, QStringLiteral("wsOpen")).size(), 1);
    if (reconnectUnit != unitA)
        QVERIFY(m_sim->record(unitA, QStringLiteral("wsOpen")).isEmpty());
}

// Each load of the device's live or settings page opens the link again.
void TestHotkeyLink::reopenReplacesLink()
{
    MainWindow window;
    connectLink(window, unitA);
    if (QTest::currentTestFailed())
        return;
    window.openHotkeyLink();
    QCOMPARE(window.hotkeySocket().state(), QAbstractSocket::ConnectingState);
    QTRY_COMPARE_WITH_TIMEOUT(window.hotkeySocket().state(), QAbstractSocket::ConnectedState, 5000);
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("wsOpen"), 2));
    QVERIFY(linkHasLowDelay(window));
    pressKey(window, 29, true);
    pressKey(window, 46, true);
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("ws"), 2));
    QCOMPARE(texts(unitA), QStringList({ ctrlDown, ctrlC }));
}

void TestHotkeyLink::switchStoresSettingAndMovesHook()
{
    MainWindow window; // never shown, so never active: the constructor's hook stays
    QAction *entry = hotkeyEntry(window);
    QVERIFY(entry);
    QVERIFY(window.hotkeyEnabled());
    QVERIFY(window.hook()->isInstalled());
    connectLink(window, unitA);
    if (QTest::currentTestFailed())
        return;

    window.handleHotkeyAction();
    QVERIFY(!window.hotkeyEnabled());
    QCOMPARE(storedHotkeySetting(), QStringLiteral("0"));
    QVERIFY(!window.hook()->isInstalled());
    QVERIFY(!entry->isIconVisibleInMenu());
    QVERIFY(typeKeys(QStringLiteral("key a")));

    window.handleHotkeyAction();
    QVERIFY(window.hotkeyEnabled());
    QCOMPARE(storedHotkeySetting(), QStringLiteral("1"));
    QVERIFY(window.hook()->isInstalled());
    QVERIFY(entry->isIconVisibleInMenu());
    // The Escape that comes through shows that the "a" typed while off did not.
    QVERIFY(typeKeys(QStringLiteral("key Escape")));
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("ws")));
    QCOMPARE(texts(unitA), QStringList({ escape }));
}

// A switch to a unit that does not answer: the link to the unit switched
// from closes at once, and keys typed in another program meanwhile reach no
// unit. Once the new unit's page has loaded (its contact proves the unit),
// they reach it.
void TestHotkeyLink::switchToSilentUnitSendsNowhere()
{
    MainWindow window;
    connectLink(window, unitA);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_sim->setFault(unitB, QStringLiteral("silent")));
    QVERIFY(m_sim->clearRecord());
    window.handleSwitchPairDevice(QStringLiteral("2"));
    window.confirmDialog()->hide();
    window.doSwitch();
    QCOMPARE(window.hotkeySocket().state(), QAbstractSocket::UnconnectedState);
    QVERIFY(typeKeys(QStringLiteral("key a key b")));
    QTest::qWait(1500);
    QCOMPARE(window.hotkeySocket().state(), QAbstractSocket::UnconnectedState);
    for (const QString &unit : { unitA, unitB }) {
        QVERIFY2(texts(unit).isEmpty(), qPrintable(unit));
        QVERIFY2(m_sim->record(unit, QStringLiteral("wsOpen")).isEmpty(), qPrintable(unit));
    }

    QVERIFY(m_sim->setFault(unitB, QStringLiteral("silent"), false));
    proveLaunchUnit(window, unitB);
    QVERIFY(typeKeys(QStringLiteral("key a"))); // finds the link down: reopens it, and is lost
    QTRY_COMPARE_WITH_TIMEOUT(window.hotkeySocket().state(), QAbstractSocket::ConnectedState, 5000);
    QVERIFY(typeKeys(QStringLiteral("key Escape")));
    QVERIFY(m_sim->waitForRecord(unitB, QStringLiteral("ws")));
    QCOMPARE(texts(unitB), QStringList({ escape }));
    QVERIFY(texts(unitA).isEmpty());
}

void TestHotkeyLink::disabledAtStartInstallsNoHook()
{
    {
        QSettings ini(PairedDeviceStore::settingsPath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("enable_hotKey"), 0);
    }
    auto owned = std::make_unique<MainWindow>();
    MainWindow &window = *owned;
    const QPointer<Hook> hook = window.hook();
    QVERIFY(!window.hotkeyEnabled());
    QVERIFY(!window.hook()->isInstalled());
    QVERIFY(!hotkeyEntry(window)->isIconVisibleInMenu());

    // Losing the focus to another program installs nothing while hotkeys are off.
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    PlainXWindow other;
    QTRY_VERIFY_WITH_TIMEOUT(other.isViewable(), 5000);
    other.focus();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isActiveWindow(), 5000);
    QVERIFY(!window.hook()->isInstalled());

    connectLink(window, unitA);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(typeKeys(QStringLiteral("key a")));
    window.handleHotkeyAction();
    QCOMPARE(storedHotkeySetting(), QStringLiteral("1"));
    QVERIFY(typeKeys(QStringLiteral("key Escape")));
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("ws")));
    QCOMPARE(texts(unitA), QStringList({ escape }));

    // Switched off again before exit: the hook object still goes with the window.
    window.handleHotkeyAction();
    owned.reset();
    QVERIFY(hook.isNull());
}

void TestHotkeyLink::typedKeysOnlyWhileInactive()
{
    MainWindow window;
    connectLink(window, unitA);
    if (QTest::currentTestFailed())
        return;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(!window.hook()->isInstalled());

    PlainXWindow other;
    QTRY_VERIFY_WITH_TIMEOUT(other.isViewable(), 5000);
    other.focus();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isActiveWindow(), 5000);
    QVERIFY(window.hook()->isInstalled());
    QVERIFY(typeKeys(QStringLiteral("key ctrl+c Escape")));
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("ws"), 3));
    QCOMPARE(texts(unitA), QStringList({ ctrlDown, ctrlC, escape }));

    // Keys typed into our own window stay there.
    QVERIFY(m_sim->clearRecord(unitA));
    other.giveFocusTo(window.winId());
    QTRY_VERIFY_WITH_TIMEOUT(window.isActiveWindow(), 5000);
    QVERIFY(!window.hook()->isInstalled());
    QVERIFY(typeKeys(QStringLiteral("key ctrl+c")));
    other.focus();
    QTRY_VERIFY_WITH_TIMEOUT(window.hook()->isInstalled(), 5000);
    QVERIFY(typeKeys(QStringLiteral("key Escape")));
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("ws")));
    QCOMPARE(texts(unitA), QStringList({ escape }));
}

// The confirmation dialog is a window of its own: while it has the keyboard
// the program is still the one typed into, and so is the open tray menu.
void TestHotkeyLink::keysStayInOurDialogAndMenu()
{
    MainWindow window;
    connectLink(window, unitA);
    if (QTest::currentTestFailed())
        return;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    PlainXWindow other;
    QTRY_VERIFY_WITH_TIMEOUT(other.isViewable(), 5000);
    window.showConfirmDialog();
    ConfirmDialog *dialog = window.confirmDialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    other.giveFocusTo(dialog->winId()); // as a window manager does with a new dialog
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget *>(dialog), 5000);
    QVERIFY(!window.hook()->isInstalled());
    // Escape answers the dialog (Cancel) and must not reach the unit too.
    QVERIFY(typeKeys(QStringLiteral("key ctrl+c a Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 5000);
    QVERIFY(!window.hook()->isInstalled());

    // The tray menu takes the keyboard without making the program active.
    other.focus();
    QTRY_VERIFY_WITH_TIMEOUT(window.hook()->isInstalled(), 5000);
    window.trayMenu()->popup(QPoint(10, 10));
    QTRY_VERIFY_WITH_TIMEOUT(window.trayMenu()->isVisible(), 5000);
    QVERIFY(!window.hook()->isInstalled());
    QVERIFY(typeKeys(QStringLiteral("key Down Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(!window.trayMenu()->isVisible(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(window.hook()->isInstalled(), 5000);

    // Typed into the other program: this one goes to the unit, alone.
    QVERIFY(typeKeys(QStringLiteral("key Escape")));
    QVERIFY(m_sim->waitForRecord(unitA, QStringLiteral("ws")));
    QCOMPARE(texts(unitA), QStringList({ escape }));
}

RDCP_TEST_MAIN(TestHotkeyLink)
#include "tst_hotkeylink.moc"
