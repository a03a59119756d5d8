// What a neighbour entry read after a contact proves about the host at a
// slot's address, which of the computer's networks an address is on, and the
// kept result the login, the hotkey link and the bridge read.
#include "logcapture.h"
#include "slotproof.h"

#include <QHostAddress>
#include <QtTest>

Q_DECLARE_METATYPE(SlotProof::State)

namespace {
const QString Paired = QStringLiteral("02:52:44:00:00:0a");
const QString Other = QStringLiteral("02:66:66:00:00:0f");
const QString UnitIp = QStringLiteral("10.77.0.10");

SlotProof::Network network(const char *name, const char *base, int prefix, bool arp = true)
{
    SlotProof::Network n;
    n.interfaceName = QString::fromLatin1(name);
    n.base = QHostAddress(QString::fromLatin1(base)).toIPv4Address();
    n.prefix = prefix;
    n.arp = arp;
    return n;
}

// Two LANs, a VPN tunnel and loopback, as the lab and a laptop have them.
QList<SlotProof::Network> networks()
{
    return { network("rdpc0", "10.77.0.0", 24), network("rdpc1", "10.78.0.0", 24),
        network("tun0", "10.8.0.0", 24, false), network("lo", "127.0.0.0", 8, false),
        network("wlan0", "192.168.0.0", 16), network("eth9", "192.168.1.0", 24) };
}
} // namespace

class TestSlotProof : public QObject
{
    Q_OBJECT
private slots:
    void judge_data();
    void judge();
    void sameNetwork_data();
    void sameNetwork();
    void keptPerSlotAndAddress();
    void saysOnce();
};

void TestSlotProof::judge_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("pairedMac");
    QTest::addColumn<QString>("acceptedMac");
    QTest::addColumn<QString>("seenMac");
    QTest::addColumn<SlotProof::State>("state");
    using S = SlotProof::State;
    QTest::newRow("the paired unit") << UnitIp << Paired << ""
                                     << "02-52-44-00-00-0A" << S::Proven;
    QTest::newRow("another host") << UnitIp << Paired << "" << Other << S::OtherHost;
    QTest::newRow("no entry after the contact") << UnitIp << Paired << ""
                                                << "" << S::Unproved;
    QTest::newRow("bridge MAC the user accepted") << UnitIp << Paired << Other << Other << S::Proven;
    QTest::newRow("accepted, now a third MAC")
        << UnitIp << Paired << Other << "02:77:00:00:00:01" << S::OtherHost;
    QTest::newRow("accepted, the unit itself back") << UnitIp << Paired << Other << Paired << S::Proven;
    QTest::newRow("no MAC stored") << UnitIp << ""
                                   << "" << Other << S::AddressOnly;
    QTest::newRow("through a router") << "172.16.5.5" << Paired << "" << Other << S::AddressOnly;
    QTest::newRow("tunnel, no entry") << "10.8.0.7" << Paired << ""
                                      << "" << S::AddressOnly;
    QTest::newRow("loopback") << "127.0.0.1" << Paired << ""
                              << "" << S::AddressOnly;
    QTest::newRow("not an IPv4 address") << "fe80::1" << Paired << ""
                                         << "" << S::AddressOnly;
}

void TestSlotProof::judge()
{
    QFETCH(QString, ip);
    QFETCH(QString, pairedMac);
    QFETCH(QString, acceptedMac);
    QFETCH(QString, seenMac);
    QFETCH(SlotProof::State, state);
    const SlotProof::Result r = SlotProof::judge(ip, pairedMac, acceptedMac, seenMac, networks());
    QCOMPARE(r.state, state);
    QCOMPARE(r.ip, ip);
    QCOMPARE(r.reason.isEmpty(), state != SlotProof::State::AddressOnly);
}

void TestSlotProof::sameNetwork_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("one subnet") << UnitIp << "10.77.0.21" << true;
    QTest::newRow("the second network") << UnitIp << "10.78.0.10" << false;
    QTest::newRow("through a router") << UnitIp << "172.16.5.5" << false;
    QTest::newRow("both through a router") << "172.16.5.5"
                                           << "172.16.5.6" << false;
    // The narrower network is the one an address is on.
    QTest::newRow("inner subnet and the wider one") << "192.168.1.5"
                                                    << "192.168.2.5" << false;
    QTest::newRow("inside the inner subnet") << "192.168.1.5"
                                             << "192.168.1.6" << true;
}

void TestSlotProof::sameNetwork()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(SlotProof::sameNetwork(a, b, networks()), same);
    QCOMPARE(SlotProof::sameNetwork(b, a, networks()), same);
}

// The result holds for the slot and the address it was read for, until cleared.
void TestSlotProof::keptPerSlotAndAddress()
{
    SlotProof proof;
    QString entry = Paired;
    QStringList asked;
    proof.setNetworks(networks);
    proof.setLookup([&](const QString &ip) {
        asked << ip;
        return entry;
    });
    QVERIFY(!proof.allows(1, UnitIp));
    QCOMPARE(proof.prove(1, UnitIp, Paired, QString()).state, SlotProof::State::Proven);
    QVERIFY(proof.allows(1, UnitIp));
    QVERIFY(!proof.allows(2, UnitIp));
    QVERIFY(!proof.allows(1, QStringLiteral("10.77.0.21")));

    entry = Other;
    QCOMPARE(proof.prove(2, UnitIp, Paired, QString()).state, SlotProof::State::OtherHost);
    QVERIFY(!proof.allows(2, UnitIp));
    QCOMPARE(proof.result(2).seenMac, Other);
    QVERIFY(proof.allows(1, UnitIp)); // another slot's contact changes nothing here

    proof.clear(1);
    QVERIFY(!proof.allows(1, UnitIp));
    QCOMPARE(proof.result(1).state, SlotProof::State::Unproved);

    // Off the computer's networks the table would hold a router's entry: not read.
    QCOMPARE(
        proof.prove(3, QStringLiteral("172.16.5.5"), Paired, QString()).state, SlotProof::State::AddressOnly);
    QVERIFY(proof.allows(3, QStringLiteral("172.16.5.5")));
    QCOMPARE(asked, QStringList({ UnitIp, UnitIp }));
    proof.clearAll();
    QVERIFY(!proof.allows(2, UnitIp) && !proof.allows(3, QStringLiteral("172.16.5.5")));
}

// Each answered check proves again; the log says a thing once, not every 10 s.
void TestSlotProof::saysOnce()
{
    SlotProof proof;
    proof.setNetworks(networks);
    proof.setLookup([](const QString &) { return Other; });
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        proof.prove(1, UnitIp, Paired, QString());
        proof.prove(2, QStringLiteral("172.16.5.5"), Paired, QString());
        proof.prove(2, QStringLiteral("172.16.5.6"), Paired, QString());
    }
    const QString other
        = QStringLiteral("slot 1: another device answers at %1: its link-layer MAC %2 is not the "
                         "paired MAC %3")
              .arg(UnitIp, Other, Paired);
    QCOMPARE(log.lines().count(other), 1);
    QCOMPARE(log.lines().filter(QStringLiteral("slot 2: the unit at")).size(), 1);
    QVERIFY(log.contains(QStringLiteral("is trusted by its address alone")));
}

QTEST_APPLESS_MAIN(TestSlotProof)
#include "tst_slotproof.moc"
