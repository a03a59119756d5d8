// The program as a native Wayland client (a weston of the test's own) with
// hotkeys from the keyboard devices: a FIFO named by RDCP_INPUT_DEVICES stands
// in for the keyboard, and a logind stand-in says the session is in front.
// Ctrl+C reaches the unit as the same two frames as on X11, and nothing while
// the program's window has the keyboard.
#include "apprunner.h"
#include "dataprotection.h"
#include "fakeinputdevice.h"
#include "logindstandin.h"
#include "paireddevicestore.h"
#include "simclient.h"
#include "testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLibraryInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <linux/input.h>

namespace {

const QString unitA = QStringLiteral("10.77.0.10");
const QString ctrlDown
    = QStringLiteral(R"(ACTION_SET_LOCAL_KEYPRESS/p{"keycode":29,"ctrl":1,"shift":0,"alt":0})");
const QString ctrlC
    = QStringLiteral(R"(ACTION_SET_LOCAL_KEYPRESS/p{"keycode":46,"ctrl":1,"shift":0,"alt":0})");

// A weston nested on the lab's X display (its X backend brings a seat with a
// keyboard, which the headless one lacks), with the desktop shell, which
// gives the keyboard to each new window.
class Weston
{
public:
    QString start()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_socket = m_dir.filePath(QStringLiteral("wayland-rdcp"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("weston"),
            { QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--use-pixman"),
                QStringLiteral("--width=1920"), QStringLiteral("--height=1080"),
                QStringLiteral("--shell=desktop-shell.so"), QStringLiteral("--socket=wayland-rdcp"),
                QStringLiteral("--idle-time=0") });
        if (!m_process.waitForStarted(5000))
            return QStringLiteral("weston does not start: ") + m_process.errorString();
        for (int i = 0; i < 100 && !QFileInfo::exists(m_socket) && m_process.state() == QProcess::Running;
             ++i)
            QTest::qWait(100);
        if (!QFileInfo::exists(m_socket))
            return QStringLiteral("weston made no socket: ") + QString::fromLocal8Bit(m_process.readAll());
        return QString();
    }
    ~Weston()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    QString socket() const { return m_socket; }

    // Another Wayland program, which takes the keyboard when its window maps.
    bool startOther(QProcess &other) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
        other.setProcessEnvironment(env);
        other.start(QStringLiteral("weston-flower"), QStringList());
        return other.waitForStarted(5000);
    }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_process;
};

// Whether process pid has path open.
bool holdsOpen(qint64 pid, const QString &path)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == path)
            return true;
    }
    return false;
}

QByteArray ctrlCRecords()
{
    return FakeInputDevice::key(KEY_LEFTCTRL, 1) + FakeInputDevice::key(KEY_C, 1)
        + FakeInputDevice::key(KEY_C, 0) + FakeInputDevice::key(KEY_LEFTCTRL, 0);
}

} // namespace

class TestWaylandHotkeys : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keysFromDevices();
};

void TestWaylandHotkeys::initTestCase()
{
    RDCP_REQUIRE_LAB();
    for (const char *tool : { "weston", "weston-flower" }) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP("weston is not installed (./rdcp deps --test installs it)");
    }
    if (!QFile::exists(QLibraryInfo::location(QLibraryInfo::PluginsPath)
            + QStringLiteral("/platforms/libqwayland-generic.so")))
        QSKIP("Qt's Wayland platform plugin is not installed (qtwayland5; ./rdcp deps --test installs it)");
}

void TestWaylandHotkeys::keysFromDevices()
{
    Weston weston;
    const QString westonError = weston.start();
    QVERIFY2(westonError.isEmpty(), qPrintable(westonError));
    LogindStandIn logind;
    const QString logindError = logind.start();
    QVERIFY2(logindError.isEmpty(), qPrintable(logindError));
    QVERIFY(logind.addSession(QStringLiteral("c1"), true));
    SimClient sim({ SimClient::unit(
        unitA, { { "account", "op" }, { "password", "s3cret" }, { "mac", "02:52:44:00:00:10" } }) });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir dir;
    FakeInputDevice keyboard(dir.filePath(QStringLiteral("event-kbd")));
    QVERIFY(keyboard.isOpen());

    AppRunner app;
    DataProtector *protector = DataProtector::platform();
    protector->fetchKey();
    QTRY_COMPARE_WITH_TIMEOUT(protector->keyState(), DataProtector::KeyState::Ready, 10000);
    {
        const QString ini = app.dataDir() + QStringLiteral("/RD Control Panel/settings.ini");
        PairedDeviceStore store(ini, protector);
        store.saveDevice(1, QStringLiteral("RD210"), unitA, QStringLiteral("02:52:44:00:00:10"));
        store.setLoginAuth(1, QStringLiteral("op"), QStringLiteral("s3cret"));
        store.setLaunchIndex(1);
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(QStringLiteral("enable_hotKey"), 1);
        settings.setValue(QStringLiteral("enable_hotKey_devices"), 1);
    }
    // The program's environment is this one's: a Wayland session without X.
    const QByteArray display = qgetenv("DISPLAY");
    auto restore = qScopeGuard([&display] {
        qputenv("DISPLAY", display);
        for (const char *name : { "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "RDCP_INPUT_DEVICES",
                 "DBUS_SYSTEM_BUS_ADDRESS", "XDG_SESSION_ID" })
            qunsetenv(name);
    });
    qunsetenv("DISPLAY");
    qputenv("WAYLAND_DISPLAY", weston.socket().toUtf8());
    qputenv("XDG_SESSION_TYPE", "wayland"); // Qt takes its Wayland platform then
    qputenv("RDCP_INPUT_DEVICES", keyboard.path().toUtf8());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", logind.address().toUtf8());
    qputenv("XDG_SESSION_ID", "c1");
    app.start();
    qputenv("DISPLAY", display);
    auto report = qScopeGuard([&app] {
        if (QTest::currentTestFailed())
            qDebug().noquote() << "the program (" << app.process().state() << app.process().exitStatus()
                               << app.process().exitCode() << "), its last lines:" << app.log().right(3000);
    });

    // The unit's page loaded and the hotkey link is up; the new window has the keyboard.
    QVERIFY(sim.waitForRecord(unitA, QStringLiteral("wsOpen"), 1, 30000));
    QVERIFY(app.waitForLog(QStringLiteral("keys from the input devices pass")));
    const qint64 pid = app.process().processId();
    // A program that read on here would send what is typed into its own window.
    QTRY_VERIFY_WITH_TIMEOUT(!holdsOpen(pid, keyboard.path()), 10000);
    QVERIFY(keyboard.write(ctrlCRecords()));
    QTest::qWait(1000); // frames would have arrived by now
    QCOMPARE(sim.record(unitA, QStringLiteral("ws")).size(), 0);
    keyboard.drain();

    // Another program takes the keyboard: the devices are read.
    QProcess other;
    QVERIFY(weston.startOther(other));
    auto closeOther = qScopeGuard([&other] {
        other.kill();
        other.waitForFinished(5000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(holdsOpen(pid, keyboard.path()), 10000);
    QVERIFY(keyboard.write(ctrlCRecords()));
    QVERIFY(sim.waitForRecord(unitA, QStringLiteral("ws"), 2));
    QTest::qWait(300); // no third frame
    QStringList texts;
    for (const QJsonValue &entry : sim.record(unitA, QStringLiteral("ws")))
        texts << entry.toObject().value(QLatin1String("text")).toString();
    QCOMPARE(texts, QStringList({ ctrlDown, ctrlC }));
    QVERIFY(app.process().state() == QProcess::Running);
}

RDCP_TEST_MAIN(TestWaylandHotkeys)
#include "tst_waylandhotkeys.moc"
