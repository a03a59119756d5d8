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

QStringList listed(const NetworkInterfaceMonitor &monitor)
{
    QList<QHostAddress> list;
    monitor.getAddressList(list);
    QStringList out;
    for (const QHostAddress &a : list)
        out << a.toString();
    return out;
}
}

class TestNetworkInterfaceMonitor : public QObject
{
    Q_OBJECT
private slots:
    void changeRules_data();
    void changeRules();
    void pollsEverySecond();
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

void TestNetworkInterfaceMonitor::changeRules()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);

    QList<QHostAddress> system = toAddresses(before);
    NetworkInterfaceMonitor monitor([&system] { return system; });
    QSignalSpy spy(&monitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged);

    system = toAddresses(after);
    QVERIFY(QMetaObject::invokeMethod(&monitor, "networkInterfaceMonitorFunc"));
    QTEST(spy.count() == 1, "signalled");
    QTEST(listed(monitor), "listedAfter");

    QList<QHostAddress> untouched { QHostAddress(QStringLiteral("1.2.3.4")) };
    const bool any = monitor.getAddressList(untouched);
    QCOMPARE(any, !listed(monitor).isEmpty());
    if (!any)
        QCOMPARE(untouched.size(), 1);
}

void TestNetworkInterfaceMonitor::pollsEverySecond()
{
    QList<QHostAddress> system = toAddresses({ QStringLiteral("10.0.0.5") });
    NetworkInterfaceMonitor monitor([&system] { return system; });
    QSignalSpy spy(&monitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged);
    QVERIFY(!spy.wait(1500)); // nothing is announced for the first state

    system = toAddresses({ QStringLiteral("10.0.0.6") });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(spy.wait(3000));
    QVERIFY2(clock.elapsed() <= 2000, qPrintable(QString::number(clock.elapsed())));
    system = toAddresses({ QStringLiteral("10.0.0.7") }); // the timer is re-armed
    QVERIFY(spy.wait(3000));
    QCOMPARE(listed(monitor), QStringList { QStringLiteral("10.0.0.7") });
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
