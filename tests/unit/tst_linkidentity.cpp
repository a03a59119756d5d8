// The rules by which a paired unit is known at the link layer: the MAC forms
// the neighbour table and the units write, the kernel's table text, and which
// claim of a unit at another address is followed.
#include "linkidentity.h"
#include "neighbourtable.h"

#include <QTcpServer>
#include <QtTest>

using LinkIdentity::Seen;
using LinkIdentity::Verdict;

Q_DECLARE_METATYPE(LinkIdentity::Verdict)
Q_DECLARE_METATYPE(LinkIdentity::Seen)

namespace {
const QByteArray ArpHeading = "IP address       HW type     Flags       HW address            Mask     Device\n";
const QString Paired = QStringLiteral("02:52:44:00:00:0a");

Seen seen(bool answered, const QString &mac)
{
    Seen s;
    s.answered = answered;
    s.mac = mac;
    return s;
}
} // namespace

class TestLinkIdentity : public QObject
{
    Q_OBJECT
private slots:
    void macForms_data();
    void macForms();
    void procArp_data();
    void procArp();
    void verdict_data();
    void verdict();
    void reachCountsARefusalAsAnAnswer_data();
    void reachCountsARefusalAsAnAnswer();
};

void TestLinkIdentity::macForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normal"); // "" = not a usable MAC

    QTest::newRow("colons, lower") << "02:52:44:00:00:0a" << "02:52:44:00:00:0a";
    QTest::newRow("colons, upper") << "02:52:44:00:00:0A" << "02:52:44:00:00:0a";
    QTest::newRow("dashes") << "02-52-44-00-00-0A" << "02:52:44:00:00:0a";
    QTest::newRow("dotted") << "0252.4400.000a" << "02:52:44:00:00:0a";
    QTest::newRow("bare") << "02524400000A" << "02:52:44:00:00:0a";
    QTest::newRow("blanks around") << " 02:52:44:00:00:0a\n" << "02:52:44:00:00:0a";

    QTest::newRow("all zeros") << "00:00:00:00:00:00" << "";
    QTest::newRow("five bytes") << "02:52:44:00:00" << "";
    QTest::newRow("seven bytes") << "02:52:44:00:00:0a:0b" << "";
    QTest::newRow("not hex") << "02:52:44:00:00:0g" << "";
    QTest::newRow("full-width digit") << QString::fromUtf8("02:52:44:00:00:0\uFF11") << "";
    QTest::newRow("empty") << "" << "";
}

void TestLinkIdentity::macForms()
{
    QFETCH(QString, text);
    QFETCH(QString, normal);
    QCOMPARE(NeighbourTable::normalizedMac(text), normal);
    QCOMPARE(NeighbourTable::sameMac(text, QStringLiteral("02-52-44-00-00-0A")), !normal.isEmpty());
}

void TestLinkIdentity::procArp_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("mac");

    const QByteArray a = "10.77.0.10       0x1         0x2         02:52:44:00:00:0a     *        rdpc0\n";
    const QByteArray b = "10.77.0.15       0x1         0x2         02:52:44:00:00:0f     *        rdpc0\n";
    QTest::newRow("complete entry") << ArpHeading + b + a << Paired;
    QTest::newRow("permanent entry") << ArpHeading
            + "10.77.0.10       0x1         0x6         02:52:44:00:00:0A     *        rdpc0\n"
                                     << Paired;
    QTest::newRow("no entry") << ArpHeading + b << "";
    QTest::newRow("empty table") << ArpHeading << "";
    QTest::newRow("incomplete entry") << ArpHeading
            + "10.77.0.10       0x1         0x0         00:00:00:00:00:00     *        rdpc0\n"
                                      << "";
    QTest::newRow("failed entry keeps its old MAC") << ArpHeading
            + "10.77.0.10       0x1         0x0         02:52:44:00:00:0a     *        rdpc0\n"
                                                    << "";
    // 10.77.0.100 must not be taken for 10.77.0.10.
    QTest::newRow("longer address") << ArpHeading
            + "10.77.0.100      0x1         0x2         02:52:44:00:00:64     *        rdpc0\n"
                                    << "";
    QTest::newRow("heading only matches nothing") << QByteArray("IP address HW type Flags HW address Mask Device") << "";
    QTest::newRow("truncated line") << ArpHeading + "10.77.0.10 0x1 0x2" << "";
    QTest::newRow("no heading: first line skipped") << a << "";
}

void TestLinkIdentity::procArp()
{
    QFETCH(QByteArray, table);
    QFETCH(QString, mac);
    QCOMPARE(NeighbourTable::macFromProcArp(table, QStringLiteral("10.77.0.10")), mac);
}

void TestLinkIdentity::verdict_data()
{
    QTest::addColumn<Seen>("candidate");
    QTest::addColumn<Seen>("stored");
    QTest::addColumn<Verdict>("verdict");

    const QString other = QStringLiteral("02:66:66:00:00:01");
    const Seen silent;
    QTest::newRow("moved: old address silent") << seen(true, Paired) << silent << Verdict::Follow;
    QTest::newRow("moved: old address is another host") << seen(true, "02-52-44-00-00-0A") << seen(true, other)
                                                        << Verdict::Follow;
    QTest::newRow("moved: old entry left, no answer") << seen(true, Paired) << seen(false, Paired) << Verdict::Follow;
    QTest::newRow("impostor: own MAC") << seen(true, other) << silent << Verdict::OtherHost;
    QTest::newRow("impostor: unit still there") << seen(true, other) << seen(true, Paired) << Verdict::OtherHost;
    QTest::newRow("impostor: no entry") << seen(true, QString()) << silent << Verdict::OtherHost;
    QTest::newRow("no answer, entry left") << seen(false, Paired) << silent << Verdict::NoAnswer;
    QTest::newRow("same MAC twice, unit still there") << seen(true, Paired) << seen(true, Paired)
                                                      << Verdict::StillThere;
}

void TestLinkIdentity::verdict()
{
    QFETCH(Seen, candidate);
    QFETCH(Seen, stored);
    QFETCH(Verdict, verdict);
    QCOMPARE(LinkIdentity::judge(QStringLiteral("02:52:44:00:00:0A"), candidate, stored), verdict);
}

// A host that refuses the connection has answered all the same: its entry is
// read. One that never answers is not asked about.
void TestLinkIdentity::reachCountsARefusalAsAnAnswer_data()
{
    QTest::addColumn<bool>("listening");
    QTest::newRow("refused") << false;
    QTest::newRow("accepted") << true;
}

void TestLinkIdentity::reachCountsARefusalAsAnAnswer()
{
    QFETCH(bool, listening);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    if (!listening)
        server.close();
    QStringList asked;
    const auto lookup = [&asked](const QString &ip) {
        asked << ip;
        return QStringLiteral("02-52-44-00-00-0A");
    };
    const QHash<QString, Seen> seen
        = LinkIdentity::reach({ QStringLiteral("127.0.0.1") }, 5000, lookup, port);
    QVERIFY(seen.value(QStringLiteral("127.0.0.1")).answered);
    QCOMPARE(seen.value(QStringLiteral("127.0.0.1")).mac, Paired);
    QCOMPARE(asked, QStringList { QStringLiteral("127.0.0.1") });
}

QTEST_GUILESS_MAIN(TestLinkIdentity)
#include "tst_linkidentity.moc"
