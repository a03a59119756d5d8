// The search engine against units on the lab's unit side. The units are this
// executable run again with "--responder" inside the unit namespace: it listens
// on port 8000, reports every datagram it gets on stdout, and answers the
// search request with one reply per configured unit.
#include "logcapture.h"
#include "networkinterfacemonitor.h"
#include "searchreplybuilder.h"
#include "utilitysearch.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QSocketNotifier>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>

#include <unistd.h>

namespace {
// What a unit expects on the wire, written out here on its own.
const QByteArray Request
    = "UENFZGl0AgAAAAAAAAAAAAAAAAAAAAAAAAIAAAAAAAACAAAAAAAAAAACAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";

const QString MacA = QStringLiteral("00:1a:2b:3c:4d:01");
const QString MacB = QStringLiteral("00:1a:2b:3c:4d:02");
const QString MacC = QStringLiteral("00:1a:2b:3c:4d:03");

// Stdin: "unit <index> <mac> <ip> <product> <model> <from>" sets a unit; it
// answers from the address <from> (its own, or a forger's), and, like a unit
// on a LAN, only requests sent from inside that address's /24.
// "datagram <from> <to> <base64 payload>" sends one datagram from <from> to
// port 8022 of <to> (a broadcast address too).
// Stdout: "ready", "set <index>" per unit set, "got <ip> <port> <destination>
// <base64 payload>" per datagram heard on the wildcard socket.
int runResponder()
{
    QUdpSocket socket;
    const auto share = QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint;
    if (!socket.bind(QHostAddress::AnyIPv4, 8000, share)) {
        std::fprintf(stderr, "responder: bind 8000: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    struct Unit
    {
        QByteArray reply;
        QHostAddress from;
    };
    QMap<int, Unit> units;
    QMap<QString, QUdpSocket *> senders; // one socket per answering address
    auto senderFor = [&](const QHostAddress &from) {
        QUdpSocket *&s = senders[from.toString()];
        if (!s) {
            s = new QUdpSocket(&socket);
            if (!s->bind(from, 8000, share))
                std::fprintf(stderr, "responder: bind %s: %s\n", qPrintable(from.toString()),
                    qPrintable(s->errorString()));
        }
        return s;
    };
    QObject::connect(&socket, &QUdpSocket::readyRead, [&] {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram();
            const QHostAddress from = d.senderAddress();
            const quint16 port = quint16(d.senderPort());
            std::printf("got %s %u %s %s\n", qPrintable(from.toString()), port,
                qPrintable(d.destinationAddress().toString()), d.data().toBase64().constData());
            std::fflush(stdout);
            if (d.data() == Request) {
                // Noise first: nothing but a 253-byte datagram is a reply.
                for (int size : { 0, 252, 254 })
                    socket.writeDatagram(QByteArray(size, 'x'), from, port);
                for (const Unit &unit : qAsConst(units)) {
                    if (from.isInSubnet(unit.from, 24))
                        senderFor(unit.from)->writeDatagram(unit.reply, from, port);
                }
            } else if (d.data().startsWith("fence")) {
                socket.writeDatagram(d.data(), from, port);
            }
        }
    });
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, int(n));
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> f = pending.left(end).split(' ');
            pending.remove(0, end + 1);
            if (f.size() == 7 && f[0] == "unit") {
                units[f[1].toInt()]
                    = { buildSearchReply(QString::fromLatin1(f[2]), QString::fromLatin1(f[3]), f[4], f[5]),
                          QHostAddress(QString::fromLatin1(f[6])) };
                std::printf("set %s\n", f[1].constData());
                std::fflush(stdout);
            } else if (f.size() == 4 && f[0] == "datagram") {
                senderFor(QHostAddress(QString::fromLatin1(f[1])))
                    ->writeDatagram(
                        QByteArray::fromBase64(f[3]), QHostAddress(QString::fromLatin1(f[2])), 8022);
            }
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// An engine of its own on a monitor of its own, reading the lab's addresses
// unless it is given others.
struct OwnMonitor
{
    explicit OwnMonitor(NetworkInterfaceMonitor::AddressSource source)
        : ownMonitor(std::move(source))
    { }
    NetworkInterfaceMonitor ownMonitor;
};

class LabSearch : private OwnMonitor, public UtilitySearch
{
public:
    explicit LabSearch(NetworkInterfaceMonitor::AddressSource source = {})
        : OwnMonitor(std::move(source))
        , UtilitySearch(&ownMonitor)
    { }
    using UtilitySearch::sendTimer;

    void call(const char *slot) { QVERIFY(QMetaObject::invokeMethod(this, slot)); }
    QList<QUdpSocket *> sockets() const { return findChildren<QUdpSocket *>(); }
    bool nothingWaiting() const
    {
        const QList<QUdpSocket *> all = sockets();
        return std::none_of(all.begin(), all.end(), [](QUdpSocket *s) { return s->hasPendingDatagrams(); });
    }
    QStringList rows() const
    {
        QList<SearchDeviceInfo> list;
        getDeviceList(list);
        QStringList out;
        for (const SearchDeviceInfo &d : list)
            out << d.macAddress + QLatin1Char(' ') + d.productName + QLatin1Char(' ') + d.ipAddress;
        return out;
    }
};

struct Got
{
    QString from;
    quint16 port;
    QString to;
    QByteArray payload;
};
}

class TestDiscoveryLab : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void requestOnTheWire_data();
    void requestOnTheWire();
    void findsUnitsAndFollowsAMove();
    void repliesHeardAfterABroadcastToTheSearchPort();

private:
    // A unit answering from its own address, unless from names another.
    void setUnit(int index, const QString &mac, const QString &ip, const QByteArray &product,
        const QString &from = QString());
    void takeUntilFence(QList<Got> &got);

    QProcess m_responder;
    QByteArray m_output;
    int m_fences = 0;
};

void TestDiscoveryLab::initTestCase()
{
    if (qgetenv("RDCP_LAB") != "1")
        QSKIP("needs the lab namespace (broadcasts to port 8000 from port 8022): run ./rdcp test");
    const QByteArray unitSide = qgetenv("RDCP_LAB_UNITNS_PID");
    QVERIFY2(!unitSide.isEmpty(), "RDCP_LAB_UNITNS_PID is not set");

    connect(&m_responder, &QProcess::readyReadStandardOutput, this,
        [this] { m_output += m_responder.readAllStandardOutput(); });
    m_responder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_responder.start(QStringLiteral("nsenter"),
        { QStringLiteral("-t"), QString::fromLatin1(unitSide), QStringLiteral("-n"), QStringLiteral("--"),
            QCoreApplication::applicationFilePath(), QStringLiteral("--responder") });
    QVERIFY2(m_responder.waitForStarted(5000), qPrintable(m_responder.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(m_output.contains("ready\n"), 10000);
    m_output.clear();
}

void TestDiscoveryLab::cleanupTestCase()
{
    if (m_responder.state() == QProcess::NotRunning)
        return;
    m_responder.closeWriteChannel(); // the responder ends at the end of its input
    if (!m_responder.waitForFinished(5000))
        m_responder.kill();
}

void TestDiscoveryLab::setUnit(
    int index, const QString &mac, const QString &ip, const QByteArray &product, const QString &from)
{
    m_responder.write("unit " + QByteArray::number(index) + ' ' + mac.toLatin1() + ' ' + ip.toLatin1() + ' '
        + product + " Model" + QByteArray::number(index) + ' ' + (from.isEmpty() ? ip : from).toLatin1()
        + '\n');
    // The unit must be set before the engine sends; the responder says when it is.
    const QByteArray ack = "set " + QByteArray::number(index) + '\n';
    QTRY_VERIFY_WITH_TIMEOUT(m_output.contains(ack), 5000);
    m_output.remove(m_output.indexOf(ack), ack.size());
}

// Everything the responder got up to a fence sent now, on each of the two
// links. A datagram sent before the fence and its echo are in order on the
// same link, so once both echoes are back every earlier reply is waiting on
// the engine's sockets too.
void TestDiscoveryLab::takeUntilFence(QList<Got> &got)
{
    got.clear();
    int cut = 0, cutEnd = 0;
    for (const char *net : { "10.77.0.", "10.78.0." }) {
        QUdpSocket fence;
        QVERIFY(fence.bind(QHostAddress(QLatin1String(net) + QLatin1Char('1')), 0));
        const QByteArray mark = "fence" + QByteArray::number(++m_fences);
        // An address no unit answers from, so that the wildcard socket hears it.
        fence.writeDatagram(mark, QHostAddress(QLatin1String(net) + QStringLiteral("29")), 8000);
        QTRY_VERIFY_WITH_TIMEOUT(fence.hasPendingDatagrams(), 5000);
        const QByteArray markLine = ' ' + mark.toBase64() + '\n';
        QTRY_VERIFY_WITH_TIMEOUT(m_output.contains(markLine), 5000);
        const int at = m_output.indexOf(markLine);
        if (at >= cut) {
            cut = at;
            cutEnd = at + markLine.size();
        }
    }
    const QList<QByteArray> lines = m_output.left(cut).split('\n');
    m_output.remove(0, cutEnd);
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() >= 5 && f[0] == "got" && !QByteArray::fromBase64(f[4]).startsWith("fence"))
            got.append({ QString::fromLatin1(f[1]), quint16(f[2].toUInt()), QString::fromLatin1(f[3]),
                QByteArray::fromBase64(f[4]) });
    }
}

void TestDiscoveryLab::requestOnTheWire_data()
{
    QTest::addColumn<QStringList>("addresses"); // empty: the lab's own (10.77.0.1 and 10.78.0.1)
    QTest::addColumn<QStringList>("perSend"); // "from to" of each datagram one send puts on the wire

    // The limited broadcast from every socket, as it always was (it leaves by
    // the default route's adapter only), and the broadcast of each network
    // once, from the socket of that network's address.
    QTest::newRow("two networks") << QStringList()
                                  << QStringList { "10.77.0.1 10.77.0.255", "10.77.0.1 255.255.255.255",
                                         "10.77.0.1 255.255.255.255", "10.78.0.1 10.78.0.255" };
    QTest::newRow("one network") << QStringList { "10.77.0.1" }
                                 << QStringList { "10.77.0.1 10.77.0.255", "10.77.0.1 255.255.255.255" };
}

void TestDiscoveryLab::requestOnTheWire()
{
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, perSend);
    NetworkInterfaceMonitor::AddressSource source;
    if (!addresses.isEmpty()) {
        source = [addresses] {
            QList<QHostAddress> list;
            for (const QString &a : addresses)
                list << QHostAddress(a);
            return list;
        };
    }
    LabSearch search(source);
    const QList<QUdpSocket *> sockets = search.sockets();
    QCOMPARE(sockets.size(), addresses.isEmpty() ? 2 : addresses.size()); // loopback does not count
    for (QUdpSocket *s : sockets) {
        QCOMPARE(s->state(), QAbstractSocket::BoundState);
        QCOMPARE(s->localPort(), quint16(8022));
    }
    QList<Got> got;
    takeUntilFence(got);
    QCOMPARE(got.size(), 0); // the engine sends nothing until it is started

    // The start-up rhythm: one send from startSearch, two from restartSearch.
    search.startSearch();
    search.restartSearch();
    takeUntilFence(got);
    QStringList seen;
    for (const Got &g : got) {
        QCOMPARE(g.payload, Request);
        QCOMPARE(g.port, quint16(8022));
        seen << g.from + QLatin1Char(' ') + g.to;
    }
    seen.sort();
    QStringList expected = perSend + perSend + perSend;
    expected.sort();
    QCOMPARE(seen, expected);
}

void TestDiscoveryLab::findsUnitsAndFollowsAMove()
{
    setUnit(0, MacA, QStringLiteral("10.77.0.10"), "RD210");
    // Only on the second network: the limited broadcast never reaches it.
    setUnit(1, MacB, QStringLiteral("10.78.0.11"), "RD210");
    setUnit(2, MacC, QStringLiteral("10.77.0.12"), "OtherCam");
    // Another host claims that unit A now lives at its neighbour's address.
    setUnit(3, MacA, QStringLiteral("10.77.0.13"), "RD210", QStringLiteral("10.77.0.14"));

    LabSearch search;
    LogCapture log;
    search.startSearch();
    search.restartSearch();
    // Which network answers first is up to the links; the list keeps that order.
    auto sorted = [](QStringList rows) {
        rows.sort();
        return rows;
    };
    const QString a = MacA + QStringLiteral(" RD210 10.77.0.10");
    const QStringList expected { a, MacB + QStringLiteral(" RD210 10.78.0.11"),
        MacC + QStringLiteral(" OtherCam 10.77.0.12") };
    QTRY_COMPARE_WITH_TIMEOUT(sorted(search.rows()), expected, 5000);
    // Three sends of four datagrams, answered by each unit on the network they
    // reached, with the noise before the answers, all read: still each unit
    // once, and the forged answers moved nothing.
    QList<Got> got;
    takeUntilFence(got);
    QCOMPARE(got.size(), 3 * 4);
    QTRY_VERIFY_WITH_TIMEOUT(search.nothingWaiting(), 5000);
    const QStringList heard = search.rows();
    QCOMPARE(sorted(heard), expected);
    QVERIFY(log.contains(QStringLiteral("\"10.77.0.13\" dropped: it came from \"10.77.0.14\"")));

    // Unit A turns up at a new address; a socket rebuild sends and hears it
    // there, and it keeps its place in the list.
    setUnit(0, MacA, QStringLiteral("10.77.0.20"), "RD210");
    const QList<QUdpSocket *> before = search.sockets();
    search.call("networkInterfaceChanged");
    QCOMPARE(search.sockets().size(), 2);
    for (QUdpSocket *s : search.sockets())
        QVERIFY(!before.contains(s));
    QStringList moved = heard;
    moved[heard.indexOf(a)] = MacA + QStringLiteral(" RD210 10.77.0.20");
    QTRY_COMPARE_WITH_TIMEOUT(search.rows(), moved, 5000);
    takeUntilFence(got);
    QCOMPARE(got.size(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(search.nothingWaiting(), 5000);
    QCOMPARE(search.rows(), moved);
}

// A datagram broadcast to port 8022 wakes every search socket at once, while a
// unit's answer to a request reaches only one of them (the last one bound):
// that one must not have gone deaf from the broadcast.
void TestDiscoveryLab::repliesHeardAfterABroadcastToTheSearchPort()
{
    LabSearch search;
    QCOMPARE(search.sockets().size(), 2);
    const QString broadcaster = QStringLiteral("00:1a:2b:3c:4d:04");
    m_responder.write("datagram 10.77.0.16 10.77.0.255 "
        + buildSearchReply(broadcaster, QStringLiteral("10.77.0.16"), "RD210", "ModelB").toBase64() + '\n');
    const QString b = broadcaster + QStringLiteral(" RD210 10.77.0.16");
    QTRY_COMPARE_WITH_TIMEOUT(search.rows(), QStringList { b }, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(search.nothingWaiting(), 5000);

    const QString mac = QStringLiteral("00:1a:2b:3c:4d:05");
    setUnit(4, mac, QStringLiteral("10.77.0.15"), "RD210");
    search.call("utilitySearchBrcSendFunc");
    const QString unit = mac + QStringLiteral(" RD210 10.77.0.15");
    QTRY_VERIFY_WITH_TIMEOUT(search.rows().contains(unit), 5000);
    QCOMPARE(search.rows().first(), b);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--responder") == 0)
        return runResponder();
    TestDiscoveryLab tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_discovery_lab.moc"
