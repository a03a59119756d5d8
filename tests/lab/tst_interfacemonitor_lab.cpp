// The interface monitor on the system's own news, in the lab's namespace: an
// interface of the test's own gets addresses, loses them and goes down and up,
// and each change is reported within a deadline; between changes the monitor
// runs no timer.
#include "addresschangesource.h"
#include "monitorprobe.h"
#include "networkinterfacemonitor.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QtTest>

namespace {
const QString Link = QStringLiteral("rdmon0");
const QString Peer = QStringLiteral("rdmon1");

bool run(const QString &command, QString *error = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("sh"), { QStringLiteral("-c"), command });
    const bool ok = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && error)
        *error = command + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll());
    return ok;
}
} // namespace

class TestInterfaceMonitorLab : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstListAtOnce();
    void followsTheSystem_data();
    void followsTheSystem();
    void noTimerRunsWhileIdle();
    void newsLostInAStormIsAChange();

private:
    std::unique_ptr<NetworkInterfaceMonitor> m_monitor;
    QString m_peer; // sets the other end of the link: ip link set <it> ...
};

void TestInterfaceMonitorLab::initTestCase()
{
    if (qgetenv("RDCP_LAB") != "1")
        QSKIP("needs the lab namespace (it adds and removes addresses): run ./rdcp test");
    run(QStringLiteral("ip link del ") + Link);
    QString error;
    // One end of a veth pair, with the other end on the lab's unit side: the
    // link has a carrier while that end is up, and news of that end stays
    // there, so that the carrier is all that changes here.
    const QByteArray unitSide = qgetenv("RDCP_LAB_UNITNS_PID");
    QVERIFY2(!unitSide.isEmpty(), "RDCP_LAB_UNITNS_PID is not set");
    m_peer = QStringLiteral("nsenter -t %1 -n -- ip link set %2").arg(QString::fromLatin1(unitSide), Peer);
    QVERIFY2(run(QStringLiteral("ip link add %1 type veth peer name %2 netns %3 && ip link set %1 up")
                     .arg(Link, Peer, QString::fromLatin1(unitSide)),
                 &error),
        qPrintable(error));
    m_monitor = std::make_unique<NetworkInterfaceMonitor>();
    QVERIFY2(run(m_peer + QStringLiteral(" up"), &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(run(QStringLiteral("ip link show %1 | grep -q LOWER_UP").arg(Link)), 5000);
    QVERIFY2(m_monitor->findChild<AddressChangeSource *>(), "the lab's kernel gives no address news");
}

void TestInterfaceMonitorLab::cleanupTestCase()
{
    m_monitor.reset();
    if (qgetenv("RDCP_LAB") == "1")
        run(QStringLiteral("ip link del ") + Link);
}

void TestInterfaceMonitorLab::firstListAtOnce()
{
    NetworkInterfaceMonitor monitor;
    const QStringList list = listedAddresses(monitor);
    QVERIFY2(list.contains(QStringLiteral("10.77.0.1")) && list.contains(QStringLiteral("10.78.0.1")),
        qPrintable(list.join(QLatin1Char(' '))));
    QVERIFY(!list.contains(QStringLiteral("127.0.0.1")));
}

void TestInterfaceMonitorLab::followsTheSystem_data()
{
    QTest::addColumn<QString>("command"); // %1: the test's interface; %2: "ip link set" for the other end
    QTest::addColumn<bool>("signalled");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    const QString a = QStringLiteral("10.79.0.1"), b = QStringLiteral("10.79.0.2");
    // The rows run in order, each on the state the one before left.
    QTest::newRow("address added") << "ip addr add 10.79.0.1/24 dev %1" << true << QStringList { a }
                                   << QStringList { b };
    QTest::newRow("second address") << "ip addr add 10.79.0.2/24 dev %1" << true << QStringList { a, b }
                                    << QStringList();
    QTest::newRow("link news only: mtu")
        << "ip link set %1 mtu 1400" << false << QStringList { a, b } << QStringList();
    QTest::newRow("ipv6 only") << "ip -6 addr add fd00:79::1/64 dev %1 nodad" << false << QStringList { a, b }
                               << QStringList();
    // The addresses stay on the interface, but the system's list leaves them out.
    QTest::newRow("link down") << "ip link set %1 down" << true << QStringList() << QStringList { a, b };
    QTest::newRow("link up") << "ip link set %1 up" << true << QStringList { a, b } << QStringList();
    QTest::newRow("carrier lost") << "%2 down" << true << QStringList() << QStringList { a, b };
    QTest::newRow("carrier back") << "%2 up" << true << QStringList { a, b } << QStringList();
    QTest::newRow("address removed") << "ip addr del 10.79.0.2/24 dev %1" << true << QStringList { a }
                                     << QStringList { b };
    // One process, so that the kernel's news of all three comes in one burst.
    QTest::newRow("three in one go") << "printf 'addr del 10.79.0.1/24 dev %1\\naddr add 10.79.0.3/24 dev "
                                        "%1\\naddr add 10.79.0.4/24 dev %1\\n'"
                                        " | ip -batch -"
                                     << true
                                     << QStringList { QStringLiteral("10.79.0.3"),
                                            QStringLiteral("10.79.0.4") }
                                     << QStringList { a };
    QTest::newRow("interface removed")
        << "ip link del %1" << true << QStringList()
        << QStringList { QStringLiteral("10.79.0.3"), QStringLiteral("10.79.0.4") };
}

void TestInterfaceMonitorLab::followsTheSystem()
{
    QFETCH(QString, command);
    QFETCH(bool, signalled);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    NetworkInterfaceMonitor &monitor = *m_monitor;
    QSignalSpy spy(&monitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged);
    QSignalSpy news(monitor.findChild<AddressChangeSource *>(), &AddressChangeSource::mayHaveChanged);

    QElapsedTimer clock;
    clock.start();
    QString error;
    QVERIFY2(run(command.replace(QLatin1String("%1"), Link).replace(QLatin1String("%2"), m_peer), &error),
        qPrintable(error));
    if (signalled) {
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 1, 3000);
        qInfo("reported %lld ms after the command", qint64(clock.elapsed()));
        QVERIFY(!spy.wait(3 * NetworkInterfaceMonitor::SettleMs));
        QCOMPARE(spy.count(), 1);
    } else {
        // The kernel's news is on its way at once; none of it should come.
        QVERIFY(!spy.wait(500));
        QCOMPARE(news.count(), 0);
    }
    const QStringList list = listedAddresses(monitor);
    for (const QString &address : present)
        QVERIFY2(list.contains(address),
            qPrintable(address + QStringLiteral(" missing: ") + list.join(QLatin1Char(' '))));
    for (const QString &address : absent)
        QVERIFY2(!list.contains(address),
            qPrintable(address + QStringLiteral(" listed: ") + list.join(QLatin1Char(' '))));
    QVERIFY(list.contains(QStringLiteral("10.77.0.1")));
}

void TestInterfaceMonitorLab::noTimerRunsWhileIdle()
{
    NetworkInterfaceMonitor monitor;
    QCOMPARE(timerEventsWhile(3000), 0);
    QCOMPARE(timerEventsWhile(0), 0);
}

// While this thread is busy, a storm of link news that changes nothing (the
// interface's alias) fills the socket's queue, and the kernel drops what
// comes next: one address added in the middle. That the queue ran over is all
// that tells of it, and it must count as a change.
void TestInterfaceMonitorLab::newsLostInAStormIsAChange()
{
    NetworkInterfaceMonitor monitor;
    const QString dev = QStringLiteral("rdpc1");
    // The monitor learns the interface's state first: news of an interface it
    // has not seen yet would count as a change of its own.
    QVERIFY(run(QStringLiteral("ip link set %1 alias calm").arg(dev)));
    QTest::qWait(3 * NetworkInterfaceMonitor::SettleMs);
    QSignalSpy spy(&monitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged);
    const QString added = QStringLiteral("10.78.0.77");
    QString storm;
    for (int i = 0; i < 4000; ++i) {
        storm += QStringLiteral("link set %1 alias storm%2\n").arg(dev).arg(i);
        if (i == 3000)
            storm += QStringLiteral("addr add %1/24 dev %2\n").arg(added, dev);
    }
    QTemporaryFile batch;
    QVERIFY(batch.open());
    batch.write(storm.toLatin1());
    batch.close();
    QString error;
    // Waited for without the event loop: nothing is read until it is over.
    const bool ran = run(QStringLiteral("ip -batch ") + batch.fileName(), &error);
    auto cleanup = qScopeGuard(
        [&] { run(QStringLiteral("ip addr del %1/24 dev %2; ip link set %2 alias ''").arg(added, dev)); });
    QVERIFY2(ran, qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 1, 5000);
    QVERIFY2(listedAddresses(monitor).contains(added),
        qPrintable(listedAddresses(monitor).join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(TestInterfaceMonitorLab)
#include "tst_interfacemonitor_lab.moc"
