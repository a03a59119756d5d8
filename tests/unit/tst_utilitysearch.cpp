#include "logcapture.h"
#include "networkinterfacemonitor.h"
#include "searchreplybuilder.h"
#include "utilitysearch.h"

#include <QtTest>

namespace {
// A monitor that sees no address; a base class, so it exists before the engine.
struct NoAddresses
{
    NetworkInterfaceMonitor quietMonitor { [] { return QList<QHostAddress>(); } };
};

// An engine without sockets: every reply comes from the test, and sends go nowhere.
class QuietSearch : private NoAddresses, public UtilitySearch
{
public:
    QuietSearch()
        : UtilitySearch(&quietMonitor)
    { }
    using UtilitySearch::handleSearchDatagram;
    using UtilitySearch::handleSearchReply;
    using UtilitySearch::restartTimer;
    using UtilitySearch::sendTimer;

    void tick() { QVERIFY(QMetaObject::invokeMethod(this, "utilitySearchBrcSendFuncWithTimer")); }
    void hear(
        const QString &mac, const QByteArray &product, const QString &ip, const QByteArray &model = "RD210")
    {
        handleSearchReply(buildSearchReply(mac, ip, product, model));
    }
    // "mac product ip model age" per entry, in list order.
    QStringList rows() const
    {
        QList<SearchDeviceInfo> list;
        getDeviceList(list);
        QStringList out;
        for (const SearchDeviceInfo &d : list)
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(d.macAddress, d.productName, d.ipAddress, d.modelName)
                       .arg(d.age);
        return out;
    }
};

const QString A = QStringLiteral("00:1a:2b:3c:4d:5e");
const QString B = QStringLiteral("00:1a:2b:3c:4d:5f");
const QString C = QStringLiteral("00:1a:2b:3c:4d:60");

struct Heard
{
    QString mac;
    QByteArray product;
    QString ip;
    QByteArray model;
};
}
Q_DECLARE_METATYPE(QList<Heard>)

class TestUtilitySearch : public QObject
{
    Q_OBJECT
private slots:
    void merge_data();
    void merge();
    void ageing();
    void droppedUnitReturnsAtTheEnd();
    void startSearchConnectsOnce();
    void restartSearchNeedsRunningSendTimer();
    void deviceListIsASnapshot();
    void replyMustComeFromTheUnit_data();
    void replyMustComeFromTheUnit();
    void foreignRepliesLoggedOncePerCycle();
    void listIsCapped();
    void directedBroadcast_data();
    void directedBroadcast();
    void directedBroadcastsPerSocket_data();
    void directedBroadcastsPerSocket();
};

void TestUtilitySearch::merge_data()
{
    QTest::addColumn<QList<Heard>>("heard");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("merge/same unit twice") << QList<Heard> { { A, "RD210", "10.0.0.5", "M" },
        { A, "RD210", "10.0.0.5", "M" } } << QStringList { A + " RD210 10.0.0.5 M 1" };
    QTest::newRow("merge/product differs in case only") << QList<Heard> { { A, "RD210", "10.0.0.5", "Old" },
        { A, "rd210", "10.0.0.5", "New" } } << QStringList { A + " RD210 10.0.0.5 New 1" };
    QTest::newRow("merge/same mac other product") << QList<Heard> { { A, "RD210", "10.0.0.5", "M" },
        { A, "Cam", "10.0.0.5", "M" } } << QStringList { A + " RD210 10.0.0.5 M 1", A + " Cam 10.0.0.5 M 1" };
    QTest::newRow("merge/line feed in product") << QList<Heard> { { A, "RD210", "10.0.0.5", "M" },
        { A, "RD210\n", "10.0.0.6", "M\n" } } << QStringList { A + " RD210 10.0.0.6 M 1" };
    QTest::newRow("order/first heard")
        << QList<Heard> { { B, "RD210", "10.0.0.6", "M" }, { A, "RD210", "10.0.0.5", "M" },
               { C, "Cam", "10.0.0.7", "M" }, { A, "RD210", "10.0.0.5", "M" } }
        << QStringList { B + " RD210 10.0.0.6 M 1", A + " RD210 10.0.0.5 M 1", C + " Cam 10.0.0.7 M 1" };
    QTest::newRow("order/moved unit stays in place") << QList<Heard> {
        { A, "RD210", "10.0.0.5", "M" }, { B, "RD210", "10.0.0.6", "M" }, { A, "RD210", "10.0.0.9", "M" }
    } << QStringList { A + " RD210 10.0.0.9 M 1", B + " RD210 10.0.0.6 M 1" };
}

void TestUtilitySearch::merge()
{
    QFETCH(QList<Heard>, heard);
    QuietSearch search;
    for (const Heard &h : heard)
        search.hear(h.mac, h.product, h.ip, h.model);
    QTEST(search.rows(), "expected");
}

void TestUtilitySearch::ageing()
{
    QuietSearch search;
    search.hear(A, "RD210", "10.0.0.5");
    search.hear(B, "RD210", "10.0.0.6");
    search.tick();
    search.hear(B, "RD210", "10.0.0.6"); // B answers again, A stays silent
    search.tick();
    QCOMPARE(search.rows(), (QStringList { A + " RD210 10.0.0.5 RD210 3", B + " RD210 10.0.0.6 RD210 2" }));
    search.tick(); // third tick since A's reply
    QCOMPARE(search.rows(), QStringList { B + " RD210 10.0.0.6 RD210 3" });
    search.tick();
    QCOMPARE(search.rows(), QStringList());
    QList<SearchDeviceInfo> out;
    QVERIFY(!search.getDeviceList(out));
}

void TestUtilitySearch::droppedUnitReturnsAtTheEnd()
{
    QuietSearch search;
    search.hear(A, "RD210", "10.0.0.5");
    search.hear(B, "RD210", "10.0.0.6");
    search.tick();
    search.tick();
    search.hear(B, "RD210", "10.0.0.6");
    search.tick();
    search.hear(A, "RD210", "10.0.0.5");
    QCOMPARE(search.rows(), (QStringList { B + " RD210 10.0.0.6 RD210 2", A + " RD210 10.0.0.5 RD210 1" }));
}

void TestUtilitySearch::startSearchConnectsOnce()
{
    QuietSearch search;
    search.startSearch();
    search.startSearch();
    QVERIFY(search.sendTimer().isActive());
    QVERIFY(search.sendTimer().isSingleShot());
    QCOMPARE(search.sendTimer().interval(), 20000);
    QVERIFY(search.restartTimer().isActive());
    QVERIFY(search.restartTimer().isSingleShot());
    QCOMPARE(search.restartTimer().interval(), 30000);

    // A doubled connection would age the unit twice on one timeout.
    search.hear(A, "RD210", "10.0.0.5");
    QVERIFY(QMetaObject::invokeMethod(&search.sendTimer(), "timeout"));
    QCOMPARE(search.rows(), QStringList { A + " RD210 10.0.0.5 RD210 2" });
    QVERIFY(search.sendTimer().isActive()); // re-armed by its own tick
}

void TestUtilitySearch::restartSearchNeedsRunningSendTimer()
{
    QuietSearch search;
    search.hear(A, "RD210", "10.0.0.5");
    search.sendTimer().stop();
    search.restartTimer().stop();
    search.restartSearch();
    QVERIFY(!search.restartTimer().isActive());

    search.sendTimer().start();
    search.restartSearch();
    QVERIFY(search.restartTimer().isActive());
    // Rebuilding the sockets leaves the list alone.
    QCOMPARE(search.rows(), QStringList { A + " RD210 10.0.0.5 RD210 1" });
}

void TestUtilitySearch::deviceListIsASnapshot()
{
    QuietSearch search;
    QList<SearchDeviceInfo> out { SearchDeviceInfo() };
    out[0].macAddress = QStringLiteral("kept");
    QVERIFY(!search.getDeviceList(out));
    QCOMPARE(out.size(), 1);
    QCOMPARE(out[0].macAddress, QStringLiteral("kept"));

    search.hear(A, "RD210", "10.0.0.5");
    QVERIFY(search.getDeviceList(out));
    QCOMPARE(out.size(), 1); // replaced, not appended
    QCOMPARE(out[0].macAddress, A);

    search.hear(A, "RD210", "10.0.0.9");
    search.hear(B, "RD210", "10.0.0.6");
    search.tick();
    QCOMPARE(out.size(), 1);
    QCOMPARE(out[0].ipAddress, QStringLiteral("10.0.0.5"));
    QCOMPARE(out[0].age, 1);
}

void TestUtilitySearch::replyMustComeFromTheUnit_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("listed");

    const QByteArray reply = buildSearchReply(A, QStringLiteral("10.0.0.5"), "RD210", "M");
    QTest::newRow("taken/from its own address") << reply << "10.0.0.5" << true;
    QTest::newRow("taken/v4-mapped sender") << reply << "::ffff:10.0.0.5" << true;
    QTest::newRow("dropped/another host") << reply << "10.0.0.66" << false;
    QTest::newRow("dropped/IPv6 sender") << reply << "fe80::5" << false;
    QTest::newRow("dropped/no sender") << reply << "" << false;
    QTest::newRow("dropped/claims 0.0.0.0")
        << buildSearchReply(A, QStringLiteral("0.0.0.0"), "RD210", "M") << "" << false;
    QTest::newRow("dropped/not a reply") << reply.left(252) << "10.0.0.5" << false;
}

void TestUtilitySearch::replyMustComeFromTheUnit()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, sender);
    QFETCH(bool, listed);
    QuietSearch search;
    search.handleSearchDatagram(datagram, QHostAddress(sender));
    QCOMPARE(search.rows().size(), listed ? 1 : 0);
}

// A listed unit is not moved by a forged reply for it, and a flood of forged
// replies leaves one log line per send cycle.
void TestUtilitySearch::foreignRepliesLoggedOncePerCycle()
{
    QuietSearch search;
    const QHostAddress own(QStringLiteral("10.0.0.5"));
    search.handleSearchDatagram(buildSearchReply(A, own.toString(), "RD210", "M"), own);
    LogCapture log;
    auto dropLines = [&] { return log.lines().filter(QStringLiteral("handleSearchDatagram()")).size(); };
    for (int i = 0; i < 3; ++i)
        search.handleSearchDatagram(
            buildSearchReply(A, QStringLiteral("10.0.0.99"), "RD210", "M"), QHostAddress("10.0.0.66"));
    QCOMPARE(search.rows(), QStringList { A + " RD210 10.0.0.5 M 1" });
    QCOMPARE(dropLines(), 1);
    QVERIFY(log.contains(QStringLiteral("\"10.0.0.99\" dropped: it came from \"10.0.0.66\"")));
    search.tick();
    search.handleSearchDatagram(
        buildSearchReply(B, QStringLiteral("10.0.0.7"), "RD210", "M"), QHostAddress("10.0.0.66"));
    QCOMPARE(dropLines(), 2);
}

void TestUtilitySearch::listIsCapped()
{
    auto macOf = [](int i) { return QString::asprintf("02:00:00:00:%02x:%02x", i >> 8, i & 0xff); };
    auto hear = [&](QuietSearch &search, int i) {
        search.hear(macOf(i), "RD210", QStringLiteral("10.1.%1.%2").arg(i >> 8).arg(i & 0xff));
    };
    QuietSearch search;
    for (int i = 0; i < UtilitySearch::MaxDevices; ++i)
        hear(search, i);
    QCOMPARE(search.rows().size(), UtilitySearch::MaxDevices);

    LogCapture log;
    const int full = UtilitySearch::MaxDevices;
    hear(search, full);
    hear(search, full + 1);
    QStringList rows = search.rows();
    QCOMPARE(rows.size(), UtilitySearch::MaxDevices);
    QVERIFY(!rows.join('\n').contains(macOf(full)));
    QCOMPARE(log.lines().filter(QStringLiteral("list full at 512 units")).size(), 1);

    // Listed units are still refreshed.
    search.hear(macOf(3), "RD210", QStringLiteral("10.9.9.9"));
    QVERIFY(search.rows().at(3).contains(QLatin1String("10.9.9.9 RD210 1")));

    // Unit 0 goes silent and ages out; then the next new unit takes its place at the end.
    for (int tick = 0; tick < 3; ++tick) {
        search.tick();
        for (int i = 1; i < UtilitySearch::MaxDevices; ++i)
            hear(search, i);
    }
    rows = search.rows();
    QCOMPARE(rows.size(), UtilitySearch::MaxDevices - 1);
    QVERIFY(!rows.first().startsWith(macOf(0)));
    hear(search, full);
    QVERIFY(search.rows().last().startsWith(macOf(full)));
    hear(search, full + 1);
    QCOMPARE(search.rows().size(), UtilitySearch::MaxDevices);
    QCOMPARE(log.lines().filter(QStringLiteral("list full at 512 units")).size(), 2);
}

namespace {
// "ip/prefix" with the broadcast address given, or none when it is empty.
QNetworkAddressEntry entry(const QString &network, const QString &broadcast)
{
    QNetworkAddressEntry e;
    const QPair<QHostAddress, int> parsed = QHostAddress::parseSubnet(network);
    e.setIp(QHostAddress(network.section(QLatin1Char('/'), 0, 0)));
    e.setPrefixLength(parsed.second);
    if (!broadcast.isEmpty())
        e.setBroadcast(QHostAddress(broadcast));
    return e;
}

QStringList texts(const QList<QHostAddress> &addresses)
{
    QStringList out;
    for (const QHostAddress &a : addresses)
        out << (a.isNull() ? QStringLiteral("-") : a.toString());
    return out;
}
}

void TestUtilitySearch::directedBroadcast_data()
{
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("broadcast");
    QTest::addColumn<QString>("sentTo");

    QTest::newRow("/24") << "192.168.1.7/24"
                         << "192.168.1.255"
                         << "192.168.1.255";
    QTest::newRow("/16") << "10.5.3.2/16"
                         << "10.5.255.255"
                         << "10.5.255.255";
    QTest::newRow("/30") << "10.9.0.1/30"
                         << "10.9.0.3"
                         << "10.9.0.3";
    QTest::newRow("/31: its broadcast is the peer") << "10.9.0.0/31"
                                                    << "10.9.0.1"
                                                    << "";
    QTest::newRow("/32 without broadcast") << "10.9.0.5/32"
                                           << ""
                                           << "";
    QTest::newRow("/32 with its own address as broadcast") << "10.9.0.5/32"
                                                           << "10.9.0.5"
                                                           << "";
    QTest::newRow("point-to-point: no broadcast") << "172.16.0.2/24"
                                                  << ""
                                                  << "";
    QTest::newRow("255.255.255.255: sent already") << "10.0.0.1/8"
                                                   << "255.255.255.255"
                                                   << "";
    QTest::newRow("IPv6") << "fd00::5/64"
                          << ""
                          << "";
}

void TestUtilitySearch::directedBroadcast()
{
    QFETCH(QString, network);
    QFETCH(QString, broadcast);
    QFETCH(QString, sentTo);
    const QHostAddress to = UtilitySearch::directedBroadcast(entry(network, broadcast));
    QCOMPARE(to.isNull() ? QString() : to.toString(), sentTo);
}

void TestUtilitySearch::directedBroadcastsPerSocket_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("sentTo");

    QTest::newRow("one network") << QStringList { "10.77.0.1" } << QStringList { "10.77.0.255" };
    QTest::newRow("two networks") << QStringList { "10.77.0.1", "10.78.0.1" }
                                  << QStringList { "10.77.0.255", "10.78.0.255" };
    QTest::newRow("two addresses on one network: sent once") << QStringList { "10.77.0.1", "10.77.0.2",
        "10.78.0.1" } << QStringList { "10.77.0.255", "-", "10.78.0.255" };
    QTest::newRow("point-to-point link adds nothing")
        << QStringList { "172.16.0.2", "10.77.0.1" } << QStringList { "-", "10.77.0.255" };
    QTest::newRow("address without an entry")
        << QStringList { "192.0.2.9", "10.78.0.1" } << QStringList { "-", "10.78.0.255" };
    QTest::newRow("no address") << QStringList() << QStringList();
}

void TestUtilitySearch::directedBroadcastsPerSocket()
{
    QFETCH(QStringList, addresses);
    const QList<QNetworkAddressEntry> entries { entry("10.77.0.1/24", "10.77.0.255"),
        entry("10.77.0.2/24", "10.77.0.255"), entry("10.78.0.1/24", "10.78.0.255"),
        entry("172.16.0.2/32", ""), entry("fd00::5/64", "") };
    QList<QHostAddress> local;
    for (const QString &a : addresses)
        local << QHostAddress(a);
    QTEST(texts(UtilitySearch::directedBroadcasts(local, entries)), "sentTo");
}

QTEST_GUILESS_MAIN(TestUtilitySearch)
#include "tst_utilitysearch.moc"
