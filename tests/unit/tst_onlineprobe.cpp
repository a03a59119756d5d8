#include "onlineprobe.h"

#include <QtTest>

Q_DECLARE_METATYPE(QList<InterfaceFacts>)

namespace {
InterfaceFacts iface(const char *name, bool up, bool running, bool loopback, bool ipv4)
{
    InterfaceFacts f;
    f.name = QString::fromLatin1(name);
    f.up = up;
    f.running = running;
    f.loopback = loopback;
    f.hasIpv4 = ipv4;
    return f;
}
} // namespace

class TestOnlineProbe : public QObject
{
    Q_OBJECT
private slots:
    void byInterfaces_data();
    void byInterfaces();
};

void TestOnlineProbe::byInterfaces_data()
{
    QTest::addColumn<QList<InterfaceFacts>>("interfaces");
    QTest::addColumn<bool>("online");

    const InterfaceFacts lo = iface("lo", true, true, true, true);
    QTest::newRow("none at all") << QList<InterfaceFacts> {} << false;
    QTest::newRow("loopback only") << QList<InterfaceFacts> { lo } << false;
    QTest::newRow("ethernet up with IPv4") << QList<InterfaceFacts> { lo, iface("eth0", true, true, false, true) } << true;
    QTest::newRow("cable out: up, not running") << QList<InterfaceFacts> { lo, iface("eth0", true, false, false, true) } << false;
    QTest::newRow("down") << QList<InterfaceFacts> { lo, iface("eth0", false, false, false, true) } << false;
    QTest::newRow("IPv6 only") << QList<InterfaceFacts> { lo, iface("eth0", true, true, false, false) } << false;
    QTest::newRow("one of several") << QList<InterfaceFacts> {
        iface("wlan0", true, false, false, false), iface("eth1", true, true, false, true), lo } << true;
}

void TestOnlineProbe::byInterfaces()
{
    QFETCH(QList<InterfaceFacts>, interfaces);
    QFETCH(bool, online);
    QCOMPARE(OnlineProbe::anyInterfaceOnline(interfaces), online);
}

QTEST_APPLESS_MAIN(TestOnlineProbe)
#include "tst_onlineprobe.moc"
