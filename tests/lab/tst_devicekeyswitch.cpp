// The tray's switch for hotkeys from the keyboard devices: shown on a Wayland
// session only, stored in settings.ini, and the hook's source follows it.
#include "fakeinputdevice.h"
#include "hook.h"
#include "hookreports.h"
#include "logcapture.h"
#include "logindstandin.h"
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "testmain.h"
#include "typekeys.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <linux/input.h>

namespace {

const QString devicesEntry = QStringLiteral("Hotkeys in all programs (reads the keyboard devices)");

QStringList entries(MainWindow &window)
{
    QStringList out;
    for (QAction *action : window.trayMenu()->actions()) {
        if (!action->isSeparator())
            out << action->text();
    }
    return out;
}

QAction *entry(MainWindow &window, const QString &text)
{
    for (QAction *action : window.trayMenu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Keys pass once logind's answer and the layout are in.
bool sourceReady(const LogCapture &log)
{
    return log.contains(QStringLiteral("keys from the input devices pass"))
        && log.contains(QStringLiteral("keyboard layout for the input devices"));
}

// How many of this process's file descriptors are open on path.
int openCount(const QString &path)
{
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
        n += QFileInfo(fds.filePath(fd)).symLinkTarget() == path;
    return n;
}

QVariant storedChoice()
{
    QSettings ini(PairedDeviceStore::settingsPath(), QSettings::IniFormat);
    return ini.value(QStringLiteral("enable_hotKey_devices"));
}

} // namespace

class TestDeviceKeySwitch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void noEntryOutsideWayland();
    void switchStoresChoiceAndMovesSource();
    void storedChoiceUsedAtStart();
    void accessNoticeSaysWhatItCosts();

private:
    std::unique_ptr<LogindStandIn> m_logind;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeInputDevice> m_keyboard;
};

void TestDeviceKeySwitch::initTestCase()
{
    RDCP_REQUIRE_LAB();
    m_logind = std::make_unique<LogindStandIn>();
    const QString error = m_logind->start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(m_logind->addSession(QStringLiteral("c1"), true));
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_logind->address().toUtf8());
    qputenv("XDG_SESSION_ID", "c1");
}

void TestDeviceKeySwitch::init()
{
    QFile::remove(PairedDeviceStore::settingsPath());
    m_dir = std::make_unique<QTemporaryDir>();
    m_keyboard = std::make_unique<FakeInputDevice>(m_dir->filePath(QStringLiteral("kbd")));
    QVERIFY(m_keyboard->isOpen());
    qputenv("RDCP_INPUT_DEVICES", m_keyboard->path().toUtf8());
    qputenv("XDG_SESSION_TYPE", "wayland");
}

void TestDeviceKeySwitch::cleanup()
{
    qunsetenv("XDG_SESSION_TYPE");
    qunsetenv("RDCP_INPUT_DEVICES");
    m_keyboard.reset();
    m_dir.reset();
}

void TestDeviceKeySwitch::noEntryOutsideWayland()
{
    qputenv("XDG_SESSION_TYPE", "x11");
    MainWindow window;
    QVERIFY(!window.deviceKeysAction());
    QCOMPARE(entries(window).mid(0, 3),
        QStringList({ "Open RD Control Panel", "Enable global hotkeys", "Launch on startup" }));
}

void TestDeviceKeySwitch::switchStoresChoiceAndMovesSource()
{
    LogCapture log;
    MainWindow window;
    QVERIFY(window.hook()->isInstalled());
    QCOMPARE(entries(window).mid(0, 4),
        QStringList({ "Open RD Control Panel", "Enable global hotkeys (X programs only)", devicesEntry,
            "Launch on startup" }));
    QAction *devices = entry(window, devicesEntry);
    QVERIFY(devices);
    QVERIFY(!devices->isIconVisibleInMenu());
    QVERIFY(!storedChoice().isValid());
    QSignalSpy spy(window.hook(), &Hook::sendKeyValue);

    devices->trigger();
    QCOMPARE(storedChoice().toInt(), 1);
    QVERIFY(devices->isIconVisibleInMenu());
    QVERIFY(window.deviceKeysInUse());
    QVERIFY(window.hook()->isInstalled());
    QCOMPARE(openCount(m_keyboard->path()), 2);
    QVERIFY(entry(window, QStringLiteral("Enable global hotkeys (all programs)")));
    QTRY_VERIFY_WITH_TIMEOUT(sourceReady(log), 5000);
    // The X source is stopped: a key typed on the X display does not come twice.
    QVERIFY(typeKeys(QStringLiteral("key a")));
    QVERIFY(m_keyboard->write(FakeInputDevice::key(KEY_A, 1) + FakeInputDevice::key(KEY_A, 0)
        + FakeInputDevice::key(KEY_LEFTCTRL, 1) + FakeInputDevice::key(KEY_C, 1)));
    QTRY_COMPARE_WITH_TIMEOUT(hookReports(spy), QStringList({ "30 ...", "29 c..", "46 c.." }), 5000);
    QTest::qWait(300); // a report from the X display would have come by now
    QCOMPARE(hookReports(spy), QStringList({ "30 ...", "29 c..", "46 c.." }));

    devices->trigger();
    QCOMPARE(storedChoice().toInt(), 0);
    QVERIFY(!devices->isIconVisibleInMenu());
    QVERIFY(!window.deviceKeysInUse());
    QVERIFY(entry(window, QStringLiteral("Enable global hotkeys (X programs only)")));
    // The device is closed: only the test's own end is open.
    QCOMPARE(openCount(m_keyboard->path()), 1);
    // And the X source is back.
    spy.clear();
    QVERIFY(typeKeys(QStringLiteral("key b")));
    QTRY_COMPARE_WITH_TIMEOUT(hookReports(spy), QStringList({ "48 ..." }), 5000);
}

void TestDeviceKeySwitch::storedChoiceUsedAtStart()
{
    {
        QSettings ini(PairedDeviceStore::settingsPath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("enable_hotKey_devices"), 1);
    }
    LogCapture log;
    MainWindow window;
    QVERIFY(window.deviceKeysInUse());
    QTRY_VERIFY_WITH_TIMEOUT(sourceReady(log), 5000);
    QVERIFY(entry(window, devicesEntry)->isIconVisibleInMenu());
    QSignalSpy spy(window.hook(), &Hook::sendKeyValue);
    QVERIFY(m_keyboard->write(FakeInputDevice::key(KEY_ESC, 1)));
    QTRY_COMPARE_WITH_TIMEOUT(hookReports(spy), QStringList({ "1 ..." }), 5000);
}

// The notice is shown beside the window, which goes on working.
void TestDeviceKeySwitch::accessNoticeSaysWhatItCosts()
{
    MainWindow window;
    window.show();
    window.explainDeviceAccess();
    auto *notice = window.findChild<QMessageBox *>(QStringLiteral("deviceAccessNotice"));
    QVERIFY(notice);
    QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 5000);
    QVERIFY(notice->text().contains(QLatin1String("\"input\" group")));
    QVERIFY(notice->text().contains(QLatin1String("read every keystroke")));
    QCOMPARE(QApplication::activeModalWidget(), notice); // window-modal, not a nested loop
    QTimer::singleShot(0, notice, [notice] { notice->accept(); });
    QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<QMessageBox *>(QStringLiteral("deviceAccessNotice")), 5000);
}

RDCP_TEST_MAIN(TestDeviceKeySwitch)
#include "tst_devicekeyswitch.moc"
