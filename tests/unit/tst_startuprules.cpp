#include "localqueuefiller.h"
#include "loginnotice.h"
#include "startup.h"

#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A plain listening Unix socket standing in for a running copy whose event
// loop accepts nothing: the kernel completes connections into its queue.
class Listener
{
public:
    Listener(const QString &path, int backlog)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        qstrncpy(addr.sun_path, QFile::encodeName(path).constData(), sizeof(addr.sun_path));
        m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0
            && ::listen(m_fd, backlog) == 0;
    }
    ~Listener() { close(); }
    bool ok() const { return m_ok; }
    int fd() const { return m_fd; }
    // The copy dies: its socket file stays behind.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    bool m_ok = false;
};

} // namespace

class TestStartupRules : public QObject
{
    Q_OBJECT
private slots:
    void backgroundArgument_data();
    void backgroundArgument();
    void loginNotice_data();
    void loginNotice();
    void probe_data();
    void probe();
    void probeWaitsForRoomInTheQueue();
};

void TestStartupRules::backgroundArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("background");
    const QString app = QStringLiteral("/opt/rd/RD Control Panel");
    QTest::newRow("none") << QStringList { app } << false;
    QTest::newRow("exact") << QStringList { app, "-another" } << true;
    QTest::newRow("after others") << QStringList { app, "-x", "-another" } << true;
    QTest::newRow("upper case") << QStringList { app, "-ANOTHER" } << false;
    QTest::newRow("mixed case") << QStringList { app, "-Another" } << false;
    QTest::newRow("no hyphen") << QStringList { app, "another" } << false;
    QTest::newRow("double hyphen") << QStringList { app, "--another" } << false;
    QTest::newRow("autostart hide") << QStringList { app, "-hide" } << false;
}

void TestStartupRules::backgroundArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, background);
    QCOMPARE(Startup::isBackgroundStart(arguments), background);
}

void TestStartupRules::loginNotice_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("loopback notice") << "127.0.0.1" << QByteArray("ANOTHER_LOGIN") << true;
    QTest::newRow("other loopback") << "127.0.0.5" << QByteArray("ANOTHER_LOGIN") << true;
    QTest::newRow("ipv6 loopback") << "::1" << QByteArray("ANOTHER_LOGIN") << true;
    QTest::newRow("lan sender") << "10.77.0.1" << QByteArray("ANOTHER_LOGIN") << false;
    QTest::newRow("terminated") << "127.0.0.1" << QByteArray("ANOTHER_LOGIN\0", 14) << false;
    QTest::newRow("lower case") << "127.0.0.1" << QByteArray("another_login") << false;
    QTest::newRow("prefix") << "127.0.0.1" << QByteArray("ANOTHER_LOG") << false;
    QTest::newRow("empty") << "127.0.0.1" << QByteArray() << false;
}

void TestStartupRules::loginNotice()
{
    QFETCH(QString, sender);
    QFETCH(QByteArray, datagram);
    QFETCH(bool, accepted);
    QCOMPARE(LoginNotice::accepts(QHostAddress(sender), datagram), accepted);
}

void TestStartupRules::probe_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("answer");
    QTest::newRow("no file") << "none" << int(Startup::InstanceAnswer::Absent);
    QTest::newRow("file of a copy that died") << "died" << int(Startup::InstanceAnswer::Absent);
    QTest::newRow("a copy that does not accept") << "stalled" << int(Startup::InstanceAnswer::Answered);
    QTest::newRow("a copy whose queue is full") << "full" << int(Startup::InstanceAnswer::Busy);
}

void TestStartupRules::probe()
{
    QFETCH(QString, server);
    QFETCH(int, answer);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("instance"));
    Listener listener(server == QLatin1String("none") ? dir.filePath(QStringLiteral("other")) : name, 0);
    QVERIFY(listener.ok());
    if (server == QLatin1String("died"))
        listener.close();
    LocalQueueFiller filler(name);
    if (server == QLatin1String("full"))
        QVERIFY(filler.fill());
    QCOMPARE(int(Startup::probeInstance(name, 100)), answer);
}

// A busy copy that accepts again within the wait is found running.
void TestStartupRules::probeWaitsForRoomInTheQueue()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("instance"));
    Listener listener(name, 0);
    QVERIFY(listener.ok());
    LocalQueueFiller filler(name);
    QVERIFY(filler.fill());
    std::thread busyCopy([fd = listener.fd()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150)); // its event loop is stalled this long
        ::close(::accept(fd, nullptr, nullptr));
    });
    const Startup::InstanceAnswer answer = Startup::probeInstance(name, 2000);
    busyCopy.join();
    QCOMPARE(answer, Startup::InstanceAnswer::Answered);
}

QTEST_GUILESS_MAIN(TestStartupRules)
#include "tst_startuprules.moc"
