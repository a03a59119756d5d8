// The single-instance lock: only this user can make or hold it, and a start
// waits for it only while a start of the same user holds it, and not for ever.
#include "apprunner.h"
#include "instancelock.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSystemSemaphore>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kLockName = QStringLiteral("rd-control-panel.lock");

// An open file, locked: what a process that opened the lock file holds.
struct HeldFile
{
    int fd = -1;
    explicit HeldFile(const QString &path)
        : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~HeldFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Whether someone holds a lock on this file (a test's flock would fail).
bool isHeld(const QString &path)
{
    return QFileInfo::exists(path) && HeldFile(path).fd < 0;
}

int mode(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Sets an environment variable for one test, and puts it back.
class EnvScope
{
public:
    explicit EnvScope(const char *name)
        : m_name(name)
        , m_was(qEnvironmentVariableIsSet(name))
        , m_value(qgetenv(name))
    { }
    ~EnvScope()
    {
        if (m_was)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }
    void set(const QString &value) { qputenv(m_name, QFile::encodeName(value)); }
    void unset() { qunsetenv(m_name); }

private:
    const char *m_name;
    bool m_was;
    QByteArray m_value;
};
}

class TestInstanceLock : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lockLivesInAFolderOnlyThisUserCanWrite_data();
    void lockLivesInAFolderOnlyThisUserCanWrite();
    void fileOthersCouldHaveOpenedIsReplaced_data();
    void fileOthersCouldHaveOpenedIsReplaced();
    void holderOfTheSameUserDelaysAStartOnlySoLong();
    void semaphoreTakenByAnotherUserDoesNotStopAStart();
    void startWaitsForTheSameUsersCheck_data();
    void startWaitsForTheSameUsersCheck();
};

void TestInstanceLock::init()
{
    RDCP_REQUIRE_LAB();
    AppRunner::killBackgroundCopies();
}

void TestInstanceLock::cleanup()
{
    AppRunner::killBackgroundCopies();
}

void TestInstanceLock::lockLivesInAFolderOnlyThisUserCanWrite_data()
{
    QTest::addColumn<int>("runtimeMode"); // -1: no XDG_RUNTIME_DIR; 0: set, but missing
    QTest::addColumn<bool>("inRuntime");
    QTest::newRow("runtime folder 0700") << 0700 << true;
    QTest::newRow("runtime folder others may write") << 0777 << false;
    QTest::newRow("runtime folder others may read") << 0755 << false;
    QTest::newRow("runtime folder missing") << 0 << false;
    QTest::newRow("no runtime folder") << -1 << false;
}

void TestInstanceLock::lockLivesInAFolderOnlyThisUserCanWrite()
{
    QFETCH(int, runtimeMode);
    QFETCH(bool, inRuntime);
    QTemporaryDir dir;
    EnvScope runtimeEnv("XDG_RUNTIME_DIR");
    EnvScope cacheEnv("XDG_CACHE_HOME");
    const QString runtime = dir.path() + QStringLiteral("/runtime");
    cacheEnv.set(dir.path() + QStringLiteral("/cache"));
    if (runtimeMode < 0) {
        runtimeEnv.unset();
    } else {
        runtimeEnv.set(runtime);
        if (runtimeMode > 0) {
            QVERIFY(QDir().mkpath(runtime));
            QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), mode_t(runtimeMode)), 0);
        }
    }
    // Made the way any of the program's folders is made: open to others to read.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QVERIFY(QDir().mkpath(cache));
    QCOMPARE(::chmod(QFile::encodeName(cache).constData(), 0755), 0);

    InstanceLock lock;
    QVERIFY(lock.acquire(0));
    QCOMPARE(isHeld(runtime + QLatin1Char('/') + kLockName), inRuntime);
    QCOMPARE(isHeld(cache + QLatin1Char('/') + kLockName), !inRuntime);
    if (!inRuntime)
        QCOMPARE(mode(cache), 0700);
    lock.release();
    QCOMPARE(isHeld(cache + QLatin1Char('/') + kLockName), false);
}

void TestInstanceLock::fileOthersCouldHaveOpenedIsReplaced_data()
{
    QTest::addColumn<bool>("asLink");
    QTest::addColumn<int>("fileMode");
    QTest::newRow("file open to all") << false << 0666;
    QTest::newRow("link to a file elsewhere") << true << 0600;
}

// Another user opened the lock file, or the file a link leads to, and holds it.
void TestInstanceLock::fileOthersCouldHaveOpenedIsReplaced()
{
    QFETCH(bool, asLink);
    QFETCH(int, fileMode);
    QTemporaryDir dir;
    EnvScope runtimeEnv("XDG_RUNTIME_DIR");
    const QString runtime = dir.path() + QStringLiteral("/runtime");
    QVERIFY(QDir().mkpath(runtime));
    QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    runtimeEnv.set(runtime);
    const QString path = runtime + QLatin1Char('/') + kLockName;
    const QString foreign = asLink ? dir.path() + QStringLiteral("/elsewhere") : path;
    {
        QFile f(foreign);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("theirs");
    }
    QCOMPARE(::chmod(QFile::encodeName(foreign).constData(), mode_t(fileMode)), 0);
    if (asLink)
        QVERIFY(QFile::link(foreign, path));
    const HeldFile theirs(foreign);
    QVERIFY(theirs.fd >= 0);

    QElapsedTimer took;
    took.start();
    InstanceLock lock;
    QVERIFY(lock.acquire(2000));
    QVERIFY(took.elapsed() < 1000);
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(mode(path), 0600);
    QVERIFY(isHeld(path));
    if (asLink) {
        QFile f(foreign);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("theirs"));
    }
}

void TestInstanceLock::holderOfTheSameUserDelaysAStartOnlySoLong()
{
    InstanceLock first;
    InstanceLock second;
    QVERIFY(first.acquire(0));
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!second.acquire(300));
    QVERIFY(waited.elapsed() >= 300);
    first.release();
    QVERIFY(second.acquire(0));
    QVERIFY(!first.acquire(0));
}

// What anyone on the machine can do before a user starts the program: make
// the System V semaphore that the name "BTSemap" leads to, with nothing left
// to take. A private temporary folder gives it a key of this test's own.
void TestInstanceLock::semaphoreTakenByAnotherUserDoesNotStopAStart()
{
    // Their folders made first: under the private folder the server name would be too long.
    AppRunner app;
    AppRunner second;
    second.shareFoldersWith(app);
    QTemporaryDir tmp;
    EnvScope tmpEnv("TMPDIR");
    tmpEnv.set(tmp.path());
    QSystemSemaphore taken(QStringLiteral("BTSemap"), 0, QSystemSemaphore::Create);
    QCOMPARE(taken.error(), QSystemSemaphore::NoError);

    app.start();
    QTRY_VERIFY_WITH_TIMEOUT(AppRunner::visibleWindows(1200) == 1, 20000);
    QVERIFY(!app.log().contains(QStringLiteral("Instance lock not taken")));

    second.start(); // the check is still made: the second start hands over
    QVERIFY(second.waitForExit(30000));
    QCOMPARE(second.process().exitCode(), 1); // the running copy answered
    QCOMPARE(app.process().state(), QProcess::Running);
}

void TestInstanceLock::startWaitsForTheSameUsersCheck_data()
{
    QTest::addColumn<bool>("releasedInTime");
    QTest::newRow("released within the wait") << true;
    QTest::newRow("held past the wait") << false;
}

// A start of the same user holds the lock (in the runtime folder the program
// shares with this test) while the program starts.
void TestInstanceLock::startWaitsForTheSameUsersCheck()
{
    QFETCH(bool, releasedInTime);
    InstanceLock held;
    QVERIFY(held.acquire(0));

    AppRunner app;
    app.start();
    QVERIFY(
        app.waitForLog(QStringLiteral("QNetworkSession"), 20000)); // the window is made; the lock comes next
    QTest::qWait(1000);
    QVERIFY(app.serverSocket().isEmpty());
    if (releasedInTime) {
        held.release();
        QTRY_VERIFY_WITH_TIMEOUT(!app.serverSocket().isEmpty(), 1500);
    }
    QTRY_VERIFY_WITH_TIMEOUT(AppRunner::visibleWindows(1200) == 1, 20000);
    QCOMPARE(app.log().contains(QStringLiteral("Instance lock not taken")), !releasedInTime);
    QVERIFY(!app.log().contains(QStringLiteral("Application is alerady opened")));
}

RDCP_TEST_MAIN(TestInstanceLock)
#include "tst_instancelock.moc"
