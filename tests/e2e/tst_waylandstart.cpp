// The program as a native Wayland client under a compositor with a panel
// (weston's desktop shell, on its headless output): on laptop-sized outputs a
// maximized window gets less than the output, and the window must take what
// it is given or the compositor ends the program. It shows its window and
// keeps running. A second start cannot bring the window forward there, and
// the desktop's notifications say that the program already runs.
// RDCP_SCREENSHOT_DIR=... keeps a screenshot of each start.
#include "apprunner.h"
#include "testmain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// A weston of its own: headless output of the given size and scale, the
// desktop shell (its panel along the top), and its screenshooter allowed.
class Weston
{
public:
    bool start(const QSize &size, int scale, QString *error)
    {
        if (!m_dir.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_socket = m_dir.filePath(QStringLiteral("wayland-rdcp"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("weston"),
            { QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
                QStringLiteral("--width=%1").arg(size.width()),
                QStringLiteral("--height=%1").arg(size.height()), QStringLiteral("--scale=%1").arg(scale),
                QStringLiteral("--shell=desktop-shell.so"), QStringLiteral("--socket=wayland-rdcp"),
                QStringLiteral("--idle-time=0"),
                // The screenshooter is allowed to debugging clients only.
                QStringLiteral("--debug") });
        if (!m_process.waitForStarted(5000)) {
            *error = QStringLiteral("weston does not start: ") + m_process.errorString();
            return false;
        }
        // The shell is up once a screenshot shows more than one colour (the panel).
        QImage shot;
        for (int i = 0; i < 100 && m_process.state() == QProcess::Running; ++i) {
            shot = screenshot();
            if (!shot.isNull() && shot.pixel(5, 5) != shot.pixel(shot.width() / 2, shot.height() / 2))
                return true;
            QTest::qWait(100);
        }
        *error = QStringLiteral("weston's desktop shell did not come up: ")
            + QString::fromLocal8Bit(m_process.readAll()).right(2000);
        return false;
    }

    ~Weston()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

    // An absolute WAYLAND_DISPLAY: clients need no runtime folder of weston's.
    QString socket() const { return m_socket; }

    QImage screenshot()
    {
        QTemporaryDir out;
        QProcess shooter;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
        shooter.setProcessEnvironment(env);
        shooter.setWorkingDirectory(out.path());
        shooter.start(QStringLiteral("weston-screenshooter"), QStringList());
        if (!shooter.waitForFinished(10000) || shooter.exitCode() != 0)
            return QImage();
        const QStringList files = QDir(out.path()).entryList({ QStringLiteral("*.png") });
        return files.isEmpty() ? QImage() : QImage(out.filePath(files.first()));
    }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_process;
};

// The share of pixels below the panel that differ between two screenshots.
double changedBelowPanel(const QImage &before, const QImage &after, int panel)
{
    if (before.size() != after.size() || before.height() <= panel)
        return 0;
    qint64 changed = 0;
    qint64 all = 0;
    for (int y = panel; y < after.height(); y += 4) {
        for (int x = 0; x < after.width(); x += 4) {
            ++all;
            changed += before.pixel(x, y) != after.pixel(x, y);
        }
    }
    return double(changed) / double(all);
}

// The desktop's notification service, as far as a notice needs it.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    bool registerOnBus()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.registerObject(
                   QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots)
            && bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~FakeNotifications() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
    QStringList notices;

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
        const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        Q_UNUSED(appName)
        Q_UNUSED(replacesId)
        Q_UNUSED(icon)
        Q_UNUSED(actions)
        Q_UNUSED(hints)
        Q_UNUSED(timeout)
        notices << summary + QStringLiteral(": ") + body;
        return uint(notices.size());
    }
};

} // namespace

class TestWaylandStart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void start_data();
    void start();
    void secondStart();
};

void TestWaylandStart::initTestCase()
{
    RDCP_REQUIRE_LAB();
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
        QSKIP("weston is not installed (./rdcp deps --test installs it)");
    if (!QFile::exists(QLibraryInfo::location(QLibraryInfo::PluginsPath)
            + QStringLiteral("/platforms/libqwayland-generic.so")))
        QSKIP("Qt's Wayland platform plugin is not installed (qtwayland5; ./rdcp deps --test installs it)");
}

void TestWaylandStart::start_data()
{
    QTest::addColumn<QSize>("output");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("language");
    QTest::newRow("1366x768 en") << QSize(1366, 768) << 1 << 0;
    QTest::newRow("1366x768 ja") << QSize(1366, 768) << 1 << 2;
    QTest::newRow("1280x800 en") << QSize(1280, 800) << 1 << 0;
    QTest::newRow("1280x800 zh") << QSize(1280, 800) << 1 << 1;
    QTest::newRow("1920x1080 en") << QSize(1920, 1080) << 1 << 0;
    // 960x540 logical: the smallest output the program starts on.
    QTest::newRow("1920x1080 at 200% ja") << QSize(1920, 1080) << 2 << 2;
}

void TestWaylandStart::start()
{
    QFETCH(QSize, output);
    QFETCH(int, scale);
    QFETCH(int, language);

    Weston weston;
    QString error;
    if (!weston.start(output, scale, &error))
        QSKIP(qPrintable(QStringLiteral("no weston in the lab: ") + error));
    const QImage desktop = weston.screenshot();
    QVERIFY(!desktop.isNull());

    AppRunner app;
    {
        QSettings ini(app.dataDir() + QStringLiteral("/RD Control Panel/settings.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("key_launch_device_language"), language);
    }
    app.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    app.setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), weston.socket());
    app.start();
    // The window comes 2 s after the splash; then it must stay.
    QTest::qWait(7000);
    QVERIFY2(app.process().state() == QProcess::Running,
        qPrintable(QStringLiteral("the program ended (exit %1):\n%2")
                       .arg(app.process().exitCode())
                       .arg(app.log().right(3000))));
    const QImage shown = weston.screenshot();
    QVERIFY(!shown.isNull());
    const QString dir = qEnvironmentVariable("RDCP_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        shown.save(QStringLiteral("%1/wayland_%2.png")
                       .arg(dir,
                           QString::fromLatin1(QTest::currentDataTag())
                               .replace(QLatin1Char(' '), QLatin1Char('_'))
                               .remove(QLatin1Char('%'))));
    // The maximized window covers the output below the panel (32 px at 100 %).
    const double changed = changedBelowPanel(desktop, shown, 40 * scale);
    QVERIFY2(changed > 0.9,
        qPrintable(QStringLiteral("only %1 of the output below the panel changed").arg(changed)));
    QTest::qWait(2000);
    QVERIFY2(app.process().state() == QProcess::Running, qPrintable(app.log().right(3000)));
    QVERIFY2(!app.log().contains(QStringLiteral("Protocol error")), qPrintable(app.log().right(3000)));
}

// The window is shown: a second start reaches the running copy (exit 1), which
// cannot come forward under Wayland and says so in a notification.
void TestWaylandStart::secondStart()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus in the lab");
    Weston weston;
    QString error;
    if (!weston.start(QSize(1366, 768), 1, &error))
        QSKIP(qPrintable(QStringLiteral("no weston in the lab: ") + error));
    FakeNotifications notifications;
    QVERIFY2(notifications.registerOnBus(), "the notification service is taken on the lab's bus");

    AppRunner first;
    first.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    first.setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), weston.socket());
    first.start();
    QVERIFY(first.waitForLog(QStringLiteral("updateRecordInfo()"), 15000));
    QTest::qWait(3000); // the window comes with the splash's end

    AppRunner second;
    second.shareFoldersWith(first);
    second.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    second.setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), weston.socket());
    second.start();
    QVERIFY(second.waitForExit(30000));
    QCOMPARE(second.process().exitCode(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(notifications.notices,
        QStringList { QStringLiteral("RD Control Panel: RD Control Panel is already running.") }, 10000);
    QVERIFY(first.log().contains(QStringLiteral("Already running: told by a desktop notification")));
    QCOMPARE(first.process().state(), QProcess::Running);
}

RDCP_TEST_MAIN(TestWaylandStart)
#include "tst_waylandstart.moc"
