#include "addresschangesource.h"
#include "logcapture.h"
#include "monitorprobe.h"
#include "networkinterfacemonitor.h"

#include <QtTest>

namespace {
QList<QHostAddress> toAddresses(const QStringList &texts)
{
    QList<QHostAddress> out;
    for (const QString &t : texts)
        out << QHostAddress(t);
    return out;
}

// The system's list as a test sets it, counting how often it is read.
struct FakeSystem
{
    QList<QHostAddress> addresses;
    int reads = 0;
    NetworkInterfaceMonitor::AddressSource source()
    {
        return [this] {
            ++reads;
            return addresses;
        };
    }
};

class FakeChanges : public AddressChangeSource
{
public:
    void news(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            emit mayHaveChanged();
    }
    void end() { emit stopped(); }
};
} // namespace

class TestNetworkInterfaceMonitor : public QObject
{
    Q_OBJECT
private slots:
    void changeRules_data();
    void changeRules();
    void burstGivesOneReading_data();
    void burstGivesOneReading();
    void noTimerRunsWhileIdle();
    void pollsEverySecondWithoutNews();
    void pollsOnceTheNewsStops();
    void sharedInstanceIsCounted();
};

void TestNetworkInterfaceMonitor::changeRules_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("signalled");
    QTest::addColumn<QStringList>("listedAfter");

    const QString a = QStringLiteral("10.0.0.5"), b = QStringLiteral("192.168.1.7"),
                  c = QStringLiteral("10.0.0.6");
    const QString lo = QStringLiteral("127.0.0.1");

    QTest::newRow("same/nothing") << QStringList { a, b } << QStringList { a, b } << false
                                  << QStringList { a, b };
    QTest::newRow("same/other order")
        << QStringList { a, b } << QStringList { b, a } << false << QStringList { a, b };
    QTest::newRow("same/only ipv6 changes")
        << QStringList { a, QStringLiteral("fe80::1") } << QStringList { a, QStringLiteral("fe80::2") }
        << false << QStringList { a };
    QTest::newRow("same/loopback appears")
        << QStringList { a } << QStringList { a, lo } << false << QStringList { a };
    QTest::newRow("same/loopback goes")
        << QStringList { lo, a } << QStringList { a } << false << QStringList { a };
    QTest::newRow("change/one of two goes")
        << QStringList { a, b } << QStringList { b } << true << QStringList { b };
    QTest::newRow("change/one added")
        << QStringList { a } << QStringList { a, b } << true << QStringList { a, b };
    QTest::newRow("change/replaced") << QStringList { a, b } << QStringList { a, c } << true
                                     << QStringList { a, c };
    QTest::newRow("change/other 127 address counts")
        << QStringList { a } << QStringList { a, QStringLiteral("127.0.0.2") } << true
        << QStringList { a, QStringLiteral("127.0.0.2") };
    QTest::newRow("change/first address after none")
        << QStringList { QStringLiteral("::1") } << QStringList { b } << true << QStringList { b };
    QTest::newRow("gone/all addresses")
        << QStringList { a, b } << QStringList { lo, QStringLiteral("::1") } << false << QStringList();
}

// The rules the system's news is judged by, read once on news.
void TestNetworkInterfaceMonitor::changeRules()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);

    FakeSystem system { toAddresses(before) };
    auto *changes = new FakeChanges;
    NetworkInterfaceMonitor monitor(changes, system.source());
    QSignalSpy spy(&monitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged);
    // The first list is there at once, with nothing announced for it.
    QStringList counted;
    for (const QHostAddress &address : toAddresses(before)) {
        if (NetworkInterfaceMonitor::addressCounts(address))
            counted << address.toString();
    }
    QCOMPARE(listedAddresses(monitor), counted);
    QCOMPARE(system.reads, 1);

    system.addresses = toAddresses(after);
    changes->news();
    QTRY_COMPARE_WITH_TIMEOUT(system.reads, 2, 2000);
    QTEST(spy.count() == 1, "signalled");
    QTEST(listedAddresses(monitor), "listedAfter");

    QList<QHostAddress> untouched { QHostAddress(QStringLiteral("1.2.3.4")) };
    const bool any = monitor.getAddressList(untouched);
    QCOMPARE(any, !listedAddresses(monitor).isEmpty());
    if (!any)
        QCOMPARE(untouched.size(), 1);
}

void TestNetworkInterfaceMonitor::burstGivesOneReading_data()
{
    QTest::addColumn<int>("burst");
    QTest::newRow("one") << 1;
    QTest::newRow("ten") << 10;
}

// The system tells of one change several times (an address and its link, a
// configuration tool's steps): one reading, one signal.
void TestNetworkInterfaceMonitor::burstGivesOneReading()
{
    QFETCH(int, burst);
    FakeSystem system { toAddresses({ QStringLiteral("10.0.0.5") }) };
    auto *changes = new FakeChanges;
    NetworkInterfaceMonitor monitor(changes, system.source());
    QSignalSpy spy(&monitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged);

    system.addresses = toAddresses({ QStringLiteral("10.0.0.6") });
    changes->news(burst);
    QCOMPARE(system.reads, 1); // never read inside the news itself
    QVERIFY(spy.wait(2000));
    QVERIFY(!spy.wait(3 * NetworkInterfaceMonitor::SettleMs));
    QCOMPARE(system.reads, 2);
    QCOMPARE(spy.count(), 1);

    // News after the reading is read again.
    system.addresses = toAddresses({ QStringLiteral("10.0.0.7") });
    changes->news(burst);
    QVERIFY(spy.wait(2000));
    QCOMPARE(system.reads, 3);
    QCOMPARE(listedAddresses(monitor), QStringList { QStringLiteral("10.0.0.7") });
}

// With news from the system the monitor waits for it and runs no timer.
void TestNetworkInterfaceMonitor::noTimerRunsWhileIdle()
{
    FakeSystem system { toAddresses({ QStringLiteral("10.0.0.5") }) };
    auto *changes = new FakeChanges;
    NetworkInterfaceMonitor monitor(changes, system.source());
    QCOMPARE(timerEventsWhile(2500), 0);
    QCOMPARE(system.reads, 1);

    // After a reading too.
    changes->news(3);
    QTRY_COMPARE_WITH_TIMEOUT(system.reads, 2, 2000);
    QCOMPARE(timerEventsWhile(2500), 0);
    QCOMPARE(system.reads, 2);
}

// Where the system gives no news the monitor polls, as it always did.
void TestNetworkInterfaceMonitor::pollsEverySecondWithoutNews()
{
    LogCapture log;
    FakeSystem system { toAddresses({ QStringLiteral("10.0.0.5") }) };
    FakeSystem other;
    NetworkInterfaceMonitor monitor(nullptr, system.source());
    NetworkInterfaceMonitor another(nullptr, other.source());
    QSignalSpy spy(&monitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged);
    QVERIFY(!spy.wait(1500)); // nothing is announced for the first state
    QVERIFY(system.reads >= 2);

    system.addresses = toAddresses({ QStringLiteral("10.0.0.6") });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(spy.wait(3000));
    QVERIFY2(clock.elapsed() <= 2000, qPrintable(QString::number(clock.elapsed())));
    system.addresses = toAddresses({ QStringLiteral("10.0.0.7") }); // the timer is re-armed
    QVERIFY(spy.wait(3000));
    QCOMPARE(listedAddresses(monitor), QStringList { QStringLiteral("10.0.0.7") });

    // Said once, however many monitors poll.
    const QStringList said = log.lines().filter(QStringLiteral("no address change news"));
    QCOMPARE(said.size(), 1);
}

void TestNetworkInterfaceMonitor::pollsOnceTheNewsStops()
{
    FakeSystem system { toAddresses({ QStringLiteral("10.0.0.5") }) };
    auto *changes = new FakeChanges;
    QPointer<FakeChanges> watch(changes);
    NetworkInterfaceMonitor monitor(changes, system.source());
    QSignalSpy spy(&monitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged);

    changes->end();
    system.addresses = toAddresses({ QStringLiteral("10.0.0.6") });
    QVERIFY(spy.wait(3000)); // without any news
    QTRY_VERIFY(!watch);
    QCOMPARE(listedAddresses(monitor), QStringList { QStringLiteral("10.0.0.6") });
}

void TestNetworkInterfaceMonitor::sharedInstanceIsCounted()
{
    NetworkInterfaceMonitor *first = NetworkInterfaceMonitor::getInstance();
    QCOMPARE(NetworkInterfaceMonitor::getInstance(), first);
    QPointer<NetworkInterfaceMonitor> watch(first);
    NetworkInterfaceMonitor::releaseInstance();
    QVERIFY(watch);
    NetworkInterfaceMonitor::releaseInstance();
    QVERIFY(!watch);
}

QTEST_GUILESS_MAIN(TestNetworkInterfaceMonitor)
#include "tst_networkinterfacemonitor.moc"
