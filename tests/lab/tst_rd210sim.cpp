#include "simclient.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <QWebSocket>
#include <QtEndian>

#include <arpa/inet.h>
#include <functional>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray Request = QByteArrayLiteral("UENFZGl0AgAAAAAAAAAAAAAAAAAAAAAAAAIAAAAAAAACAAAAAAAAAAACAAAAAAA"
                                             "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                                             "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                                             "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
const QByteArray LongProduct = "RD210-ABCDEFGHIJKLMNOPQRSTUVWXYZ"; // exactly the 32-byte field

struct HttpAnswer
{
    int status = -1; // -1: no answer
    QByteArray head;
    QByteArray body;
};

// Sends raw bytes to port 80 and reads one answer (Content-Length framed).
HttpAnswer rawHttp(const QString &ip, const QByteArray &request, int timeoutMs = 3000)
{
    HttpAnswer a;
    QTcpSocket s;
    s.connectToHost(ip, 80);
    if (!s.waitForConnected(timeoutMs))
        return a;
    s.write(request);
    QByteArray data;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        const int end = data.indexOf("\r\n\r\n");
        if (end >= 0) {
            a.head = data.left(end);
            int length = 0;
            for (const QByteArray &line : a.head.split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toInt();
            }
            if (data.size() >= end + 4 + length) {
                a.status = a.head.mid(9, 3).toInt();
                a.body = data.mid(end + 4, length);
                return a;
            }
        }
        if (!s.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - t.elapsed()))))
            break;
        data += s.readAll();
    }
    return a;
}

QByteArray get(const QByteArray &target, const QByteArray &headers = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: unit\r\n" + headers + "\r\n";
}

QByteArray basic(const QByteArray &pair)
{
    return "Authorization: Basic " + pair.toBase64() + "\r\n";
}

// Broadcasts the search from a host-side address and collects the replies.
QList<QNetworkDatagram> search(const QString &from, const QByteArray &request, int expected,
    const QHostAddress &to = QHostAddress::Broadcast)
{
    QList<QNetworkDatagram> replies;
    QUdpSocket s;
    if (!s.bind(QHostAddress(from), 0))
        return replies;
    QSignalSpy ready(&s, &QUdpSocket::readyRead);
    s.writeDatagram(request, to, 8000);
    auto drain = [&] {
        while (s.hasPendingDatagrams())
            replies << s.receiveDatagram(2048);
    };
    QElapsedTimer t;
    t.start();
    while (replies.size() < expected && t.elapsed() < 3000) {
        ready.wait(100);
        drain();
    }
    // Anything beyond the expected replies would come right behind them.
    ready.wait(300);
    drain();
    return replies;
}

QNetworkDatagram replyFrom(const QList<QNetworkDatagram> &replies, const QString &ip)
{
    for (const QNetworkDatagram &d : replies) {
        if (d.senderAddress() == QHostAddress(ip))
            return d;
    }
    return {};
}

QByteArray field(const QByteArray &text)
{
    return text + QByteArray(32 - text.size(), '\0');
}

QByteArray ipBytes(const QString &ip)
{
    const quint32 a = QHostAddress(ip).toIPv4Address();
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(a >> (24 - 8 * i));
    return bytes;
}

// An address of the lab device of ip's subnet that no unit here takes.
QString spareOf(const QString &ip)
{
    return QHostAddress((QHostAddress(ip).toIPv4Address() & 0xffffff00u) | 28u).toString();
}

// Connects to port 80 (a refusal does as well as an answer) and returns the MAC that the
// neighbour table then holds for ip.
QString linkMacOf(const QString &ip)
{
    QTcpSocket s;
    s.connectToHost(ip, 80);
    s.waitForConnected(2000);
    return SimClient::neighbourMac(ip);
}

// The source MACs of the IPv4 frames from each address that reach the host side's rdpc0 while
// traffic() runs.
QHash<QString, QSet<QString>> frameSources(const std::function<void()> &traffic)
{
    QHash<QString, QSet<QString>> sources;
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_IP));
    if (fd < 0)
        return sources;
    sockaddr_ll at {};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(ETH_P_IP);
    at.sll_ifindex = int(if_nametoindex("rdpc0"));
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&at), sizeof at) == 0) {
        traffic();
        uchar frame[2048];
        for (ssize_t n; (n = ::recv(fd, frame, sizeof frame, 0)) > 0;) {
            if (n < 34)
                continue;
            const QString from = QHostAddress(qFromBigEndian<quint32>(frame + 26)).toString();
            sources[from].insert(
                QString::fromLatin1(QByteArray(reinterpret_cast<char *>(frame + 6), 6).toHex(':')));
        }
    }
    ::close(fd);
    return sources;
}

// The link-layer addresses of the unit side's macvlan devices.
QStringList unitSideDevices()
{
    QProcess ip;
    ip.start(QStringLiteral("nsenter"),
        { QStringLiteral("-t"), QString::fromLatin1(qgetenv("RDCP_LAB_UNITNS_PID")), QStringLiteral("-n"),
            QStringLiteral("--"), QStringLiteral("ip"), QStringLiteral("-j"), QStringLiteral("link"),
            QStringLiteral("show"), QStringLiteral("type"), QStringLiteral("macvlan") });
    if (!ip.waitForFinished(5000) || ip.exitCode() != 0)
        return { QStringLiteral("(ip failed)") };
    QStringList macs;
    for (const QJsonValue &v : QJsonDocument::fromJson(ip.readAllStandardOutput()).array())
        macs << v.toObject().value(QLatin1String("address")).toString();
    return macs;
}

} // namespace

class TestRd210Sim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void discoveryReply_data();
    void discoveryReply();
    void discoveryPerSubnet_data();
    void discoveryPerSubnet();
    void discoveryAnswersOnlyTheRequest_data();
    void discoveryAnswersOnlyTheRequest();

    void httpAnswers_data();
    void httpAnswers();
    void httpAsTheProgramAsks();
    void httpRecord();
    void webSocketRecord();
    void webSocketOtherPathRefused();

    void faultSilent();
    void faultSlow();
    void faultWrongModelAndOldFirmware();
    void faultHttpError();
    void faultWebSocketDropped();
    void faultReboot_data();
    void faultReboot();
    void faultAddressChange_data();
    void faultAddressChange();
    void faultGone();
    void faultHostileBody_data();
    void faultHostileBody();
    void faultEndlessHead_data();
    void faultEndlessHead();
    void faultHostileWebSocket();
    void controlRejects_data();
    void controlRejects();
    void addAndRemoveUnit();

    void linkAddress_data();
    void linkAddress();
    void impostor();
    void sharedLinkAddress();
    void exitGivesAddressesBack_data();
    void exitGivesAddressesBack();
    void sharedDeviceWithoutTheLab();

private:
    std::unique_ptr<SimClient> m_sim;
};

void TestRd210Sim::initTestCase()
{
    if (qgetenv("RDCP_LAB") != "1")
        QSKIP("needs the lab namespace (run through tools/lab/lab)");
    m_sim = std::make_unique<SimClient>(QList<QJsonObject> {
        SimClient::unit(QStringLiteral("10.77.0.10"),
            { { "id", "rd" }, { "mac", "00:1a:2b:3c:4d:5e" }, { "rebootSeconds", 2 } }),
        SimClient::unit(QStringLiteral("10.77.0.11"),
            { { "id", "long" }, { "mac", "00:00:00:00:00:ff" },
                { "product", QString::fromLatin1(LongProduct) }, { "model", "RD210 Pro" },
                { "firmware", "old" }, { "account", "op" }, { "password", "p:w'd" } }),
        SimClient::unit(QStringLiteral("10.77.0.12"),
            { { "id", "other" }, { "mac", "ab:cd:ef:01:02:03" }, { "product", "XY100 Camera" },
                { "model", "XY100" } }),
        SimClient::unit(QStringLiteral("10.78.0.10"), { { "id", "far" }, { "model", "RD210 B" } }),
    });
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
}

void TestRd210Sim::cleanup()
{
    if (!m_sim)
        return;
    const QStringList fixture { "rd", "long", "other", "far" };
    for (const QString &id : fixture)
        QVERIFY2(m_sim->clearFaults(id), qPrintable(m_sim->errorString()));
    // Units that a failed test added would change the counts of the next ones.
    for (const QJsonValue &u : m_sim->units()) {
        if (!fixture.contains(u.toObject().value("id").toString()))
            QVERIFY(m_sim->removeUnit(u.toObject().value("id").toString()));
    }
    QVERIFY(m_sim->isRunning());
}

void TestRd210Sim::discoveryReply_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QByteArray>("ipBytes");
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QByteArray>("product");
    QTest::addColumn<QByteArray>("model");

    QTest::newRow("rd210") << "10.77.0.1"
                           << "10.77.0.10" << QByteArray::fromHex("0a4d000a")
                           << QByteArray::fromHex("001a2b3c4d5e") << field("RD210") << field("RD210");
    QTest::newRow("product/32 bytes")
        << "10.77.0.1"
        << "10.77.0.11" << QByteArray::fromHex("0a4d000b") << QByteArray::fromHex("0000000000ff")
        << LongProduct << field("RD210 Pro");
    QTest::newRow("product/other") << "10.77.0.1"
                                   << "10.77.0.12" << QByteArray::fromHex("0a4d000c")
                                   << QByteArray::fromHex("abcdef010203") << field("XY100 Camera")
                                   << field("XY100");
    QTest::newRow("subnet/78") << "10.78.0.1"
                               << "10.78.0.10" << QByteArray::fromHex("0a4e000a")
                               << QByteArray::fromHex("0252444e000a") << field("RD210") << field("RD210 B");
}

void TestRd210Sim::discoveryReply()
{
    QFETCH(QString, from);
    QFETCH(QString, ip);
    QFETCH(QByteArray, ipBytes);
    QFETCH(QByteArray, mac);
    QFETCH(QByteArray, product);
    QFETCH(QByteArray, model);

    const QNetworkDatagram d
        = replyFrom(search(from, Request, from == QLatin1String("10.77.0.1") ? 3 : 1), ip);
    QVERIFY2(d.isValid(), "no reply from the unit");
    const QByteArray r = d.data();
    QCOMPARE(r.size(), 253);
    QCOMPARE(d.senderPort(), 8000);
    QCOMPARE(r.mid(10, 4), ipBytes);
    QCOMPARE(r.mid(14, 6), mac);
    QCOMPARE(r.mid(41, 32), product);
    QCOMPARE(r.mid(73, 32), model);
    QVERIFY(r.mid(105).contains('\0'));
}

void TestRd210Sim::discoveryPerSubnet_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("units");
    const QStringList units77 { "10.77.0.10", "10.77.0.11", "10.77.0.12" };
    QTest::newRow("77/all") << "10.77.0.1"
                            << "255.255.255.255" << units77;
    QTest::newRow("77/subnet") << "10.77.0.1"
                               << "10.77.0.255" << units77;
    QTest::newRow("78/all") << "10.78.0.1"
                            << "255.255.255.255" << QStringList { "10.78.0.10" };
    QTest::newRow("78/subnet") << "10.78.0.1"
                               << "10.78.0.255" << QStringList { "10.78.0.10" };
}

void TestRd210Sim::discoveryPerSubnet()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, units);
    QVERIFY(m_sim->clearRecord());
    const QList<QNetworkDatagram> replies = search(from, Request, units.size(), QHostAddress(to));
    QStringList senders;
    for (const QNetworkDatagram &d : replies)
        senders << d.senderAddress().toString();
    // One reply per unit of that subnet, none from the other, in the order the units were added.
    QCOMPARE(senders, units);
    // Every device on the link gets its copy of a broadcast; a unit answers it once.
    for (const QString &ip : qAsConst(units))
        QCOMPARE(m_sim->record(ip, QStringLiteral("discovery")).size(), 1);
    QCOMPARE(m_sim->record({}, QStringLiteral("discovery")).size(), units.size());
}

void TestRd210Sim::discoveryAnswersOnlyTheRequest_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("replies");
    QByteArray altered = Request;
    altered[100] = 'B';
    QTest::newRow("exact") << Request << 3;
    QTest::newRow("short") << Request.left(239) << 0;
    QTest::newRow("terminated") << Request + '\0' << 0;
    QTest::newRow("altered") << altered << 0;
    QTest::newRow("decoded") << QByteArray::fromBase64(Request) << 0;
    QTest::newRow("empty") << QByteArray() << 0;
}

void TestRd210Sim::discoveryAnswersOnlyTheRequest()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, replies);
    QCOMPARE(search(QStringLiteral("10.77.0.1"), datagram, replies).size(), replies);
}

void TestRd210Sim::httpAnswers_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contains");
    QTest::addColumn<QByteArray>("lacks");

    const QString rd = QStringLiteral("10.77.0.10");
    const QString old = QStringLiteral("10.77.0.11");
    const QByteArray script = "/res/js/system.webapp.js";
    const QByteArray mac = "/cgi-bin?GetString=net_mac";
    const QByteArray programHeaders = "User-Agent: Test\r\nConnection: keep-alive\r\n";

    QTest::newRow("model") << rd << get("/model") << 200 << QByteArray("sys_name=\"RD210\"")
                           << QByteArray("mac");
    QTest::newRow("model/other product")
        << "10.77.0.12" << get("/model") << 200 << QByteArray("sys_name=\"XY100\"") << QByteArray("mac");
    QTest::newRow("script/current") << rd << get(script, programHeaders) << 200 << QByteArray("webViewObj")
                                    << QByteArray();
    QTest::newRow("script/old") << old << get(script, programHeaders) << 200 << QByteArray("RDWebApp")
                                << QByteArray("webViewObj");
    QTest::newRow("mac/login pair") << rd << get(mac, basic("admin:admin")) << 200
                                    << QByteArray("net_mac=\"00:1a:2b:3c:4d:5e\"") << QByteArray();
    QTest::newRow("mac/colon in password") << old << get(mac, basic("op:p:w'd")) << 200
                                           << QByteArray("net_mac=\"00:00:00:00:00:ff\"") << QByteArray();
    QTest::newRow("mac/wrong password")
        << rd << get(mac, basic("admin:nope")) << 401 << QByteArray() << QByteArray("net_mac");
    QTest::newRow("mac/other unit's pair")
        << old << get(mac, basic("admin:admin")) << 401 << QByteArray() << QByteArray("net_mac");
    QTest::newRow("mac/empty pair") << rd << get(mac, basic(":")) << 401 << QByteArray()
                                    << QByteArray("net_mac");
    QTest::newRow("mac/no auth") << rd << get(mac) << 401 << QByteArray() << QByteArray("net_mac");
    QTest::newRow("mac/not basic") << rd << get(mac, "Authorization: Bearer YWRtaW46YWRtaW4=\r\n") << 401
                                   << QByteArray() << QByteArray("net_mac");
    QTest::newRow("post/root") << rd
                               << QByteArray(
                                      "POST / HTTP/1.1\r\nHost: u\r\nContent-Type: "
                                      "application/x-www-form-urlencoded\r\nContent-Length: 4\r\n\r\ntest")
                               << 200 << QByteArray() << QByteArray();
    QTest::newRow("page/login") << rd << get("/") << 200 << QByteArray("/res/js/login.js")
                                << QByteArray("{{");
    QTest::newRow("page/login script")
        << rd << get("/res/js/login.js") << 200 << QByteArray("function autoLogin(") << QByteArray();
    QTest::newRow("page/live") << rd << get("/res/html/live.html") << 200 << QByteArray("/res/js/page.js")
                               << QByteArray("{{");
    QTest::newRow("page/setting") << rd << get("/res/html/setting.html") << 200
                                  << QByteArray("00:1a:2b:3c:4d:5e") << QByteArray("{{");
    QTest::newRow("unknown/path") << rd << get("/nothing") << 404 << QByteArray() << QByteArray();
    QTest::newRow("unknown/res") << rd << get("/res/js/nothing.js") << 404 << QByteArray() << QByteArray();
    QTest::newRow("unknown/dotdot") << rd << get("/res/../old/system.webapp.js") << 404 << QByteArray()
                                    << QByteArray();
    QTest::newRow("unknown/getstring") << rd << get("/cgi-bin?GetString=nothing", basic("admin:admin")) << 404
                                       << QByteArray() << QByteArray();
    QTest::newRow("method/delete") << rd << QByteArray("DELETE /model HTTP/1.1\r\n\r\n") << 405
                                   << QByteArray() << QByteArray();
    QTest::newRow("bad/request line")
        << rd << QByteArray("GARBAGE\r\n\r\n") << 400 << QByteArray() << QByteArray();
    QTest::newRow("bad/version") << rd << QByteArray("GET / HTTP/2.0\r\n\r\n") << 400 << QByteArray()
                                 << QByteArray();
    QTest::newRow("bad/target") << rd << QByteArray("GET model HTTP/1.1\r\n\r\n") << 400 << QByteArray()
                                << QByteArray();
    QTest::newRow("bad/header") << rd << QByteArray("GET / HTTP/1.1\r\nNoColon\r\n\r\n") << 400
                                << QByteArray() << QByteArray();
    QTest::newRow("bad/bare LF") << rd << QByteArray("GET / HTTP/1.1\nHost: u\n\r\n\r\n") << 400
                                 << QByteArray() << QByteArray();
    QTest::newRow("bad/length") << rd << QByteArray("POST / HTTP/1.1\r\nContent-Length: x\r\n\r\n") << 400
                                << QByteArray() << QByteArray();
    QTest::newRow("bad/chunked") << rd
                                 << QByteArray(
                                        "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                                 << 400 << QByteArray() << QByteArray();
    QTest::newRow("big/header") << rd << get("/model", "X-Big: " + QByteArray(20000, 'a') + "\r\n") << 431
                                << QByteArray() << QByteArray();
    QTest::newRow("big/body") << rd << QByteArray("POST / HTTP/1.1\r\nContent-Length: 100000\r\n\r\n") << 413
                              << QByteArray() << QByteArray();
}

void TestRd210Sim::httpAnswers()
{
    QFETCH(QString, ip);
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, contains);
    QFETCH(QByteArray, lacks);

    const HttpAnswer a = rawHttp(ip, request);
    QCOMPARE(a.status, status);
    if (!contains.isEmpty())
        QVERIFY2(a.body.contains(contains), a.body.constData());
    if (!lacks.isEmpty())
        QVERIFY2(!a.body.contains(lacks), a.body.constData());
    if (status == 401)
        QVERIFY(a.head.contains("WWW-Authenticate: Basic"));
    // Whatever came in, the unit still answers.
    QCOMPARE(rawHttp(ip, get("/model")).status, 200);
}

void TestRd210Sim::httpAsTheProgramAsks()
{
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    auto run = [&nam](QNetworkReply *reply) {
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            done.wait(3000);
        reply->deleteLater();
        return reply;
    };
    // One manager, several requests: the connection is kept alive between them.
    QNetworkReply *model = run(nam.get(QNetworkRequest(QUrl(QStringLiteral("http://10.77.0.10/model")))));
    QCOMPARE(model->error(), QNetworkReply::NoError);
    QVERIFY(model->readAll().contains("sys_name=\"RD210\""));

    QNetworkRequest mac(QUrl(QStringLiteral("http://10.77.0.10/cgi-bin?GetString=net_mac")));
    mac.setRawHeader("Authorization", "Basic " + QByteArray("admin:admin").toBase64());
    QNetworkReply *macReply = run(nam.get(mac));
    QCOMPARE(macReply->error(), QNetworkReply::NoError);
    QVERIFY(macReply->readAll().contains("net_mac=\"00:1a:2b:3c:4d:5e\""));

    QNetworkRequest post(QUrl(QStringLiteral("http://10.77.0.10")));
    post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *alive = run(nam.post(post, QByteArray("test")));
    QCOMPARE(alive->error(), QNetworkReply::NoError);
    QCOMPARE(alive->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

    const QJsonArray posts = m_sim->record(QStringLiteral("rd"), QStringLiteral("http"));
    QVERIFY(!posts.isEmpty());
    const QJsonObject last = posts.last().toObject();
    QCOMPARE(last.value("method").toString(), QStringLiteral("POST"));
    QCOMPARE(last.value("path").toString(), QStringLiteral("/"));
    QCOMPARE(last.value("body").toString(), QStringLiteral("test"));
}

void TestRd210Sim::httpRecord()
{
    QVERIFY(m_sim->clearRecord());
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(rawHttp(QStringLiteral("10.77.0.10"),
                 get("/cgi-bin?GetString=net_mac", "User-Agent: Test\r\n" + basic("admin:s3:cr\xc3\xa9t")))
                 .status,
        401);
    const QJsonArray http = m_sim->record(QStringLiteral("10.77.0.10"), QStringLiteral("http"));
    QCOMPARE(http.size(), 1);
    const QJsonObject e = http.first().toObject();
    QCOMPARE(e.value("unit").toString(), QStringLiteral("rd"));
    QCOMPARE(e.value("method").toString(), QStringLiteral("GET"));
    QCOMPARE(e.value("path").toString(), QStringLiteral("/cgi-bin"));
    QCOMPARE(e.value("query").toString(), QStringLiteral("GetString=net_mac"));
    QCOMPARE(e.value("headers").toObject().value("User-Agent").toString(), QStringLiteral("Test"));
    QCOMPARE(e.value("auth").toObject().value("account").toString(), QStringLiteral("admin"));
    QCOMPARE(e.value("auth").toObject().value("password").toString(), QString::fromUtf8("s3:cr\xc3\xa9t"));
    QCOMPARE(e.value("status").toInt(), 401);
    QVERIFY(e.value("time").toDouble() >= double(before));
    QVERIFY(m_sim->record(QStringLiteral("long"), QStringLiteral("http")).isEmpty());
}

void TestRd210Sim::webSocketRecord()
{
    QVERIFY(m_sim->clearRecord(QStringLiteral("rd")));
    QWebSocket ws(QString(), QWebSocketProtocol::Version13);
    QSignalSpy connected(&ws, &QWebSocket::connected);
    QSignalSpy text(&ws, &QWebSocket::textMessageReceived);
    ws.open(QUrl(QStringLiteral("ws://10.77.0.10/PTZWebSocketServer")));
    QVERIFY(connected.wait(3000));
    QVERIFY(!text.isEmpty() || text.wait(3000)); // the unit's own status text, which a client may ignore

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString ctrlC
        = QStringLiteral("ACTION_SET_LOCAL_KEYPRESS/p{\"keycode\":46,\"ctrl\":1,\"shift\":0,\"alt\":0}");
    ws.sendTextMessage(
        QStringLiteral("ACTION_SET_LOCAL_KEYPRESS/p{\"keycode\":29,\"ctrl\":1,\"shift\":0,\"alt\":0}"));
    ws.sendTextMessage(ctrlC);
    QVERIFY(m_sim->waitForRecord(QStringLiteral("rd"), QStringLiteral("ws"), 2));
    const QJsonArray frames = m_sim->record(QStringLiteral("rd"), QStringLiteral("ws"));
    QCOMPARE(frames.size(), 2);
    QVERIFY(frames.at(0).toObject().value("text").toString().contains("\"keycode\":29"));
    QCOMPARE(frames.at(1).toObject().value("text").toString(), ctrlC);
    QVERIFY(frames.at(0).toObject().value("time").toDouble() >= double(before));
    QVERIFY(
        frames.at(1).toObject().value("time").toDouble() >= frames.at(0).toObject().value("time").toDouble());
    const QJsonArray opened = m_sim->record(QStringLiteral("rd"), QStringLiteral("wsOpen"));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().toObject().value("path").toString(), QStringLiteral("/PTZWebSocketServer"));

    const int before2 = text.size();
    QCOMPARE(m_sim->sendWebSocketText(QStringLiteral("rd"), QStringLiteral("ACTION_PING/p{}")), 1);
    QTRY_COMPARE_WITH_TIMEOUT(text.size(), before2 + 1, 3000);
    QCOMPARE(text.last().first().toString(), QStringLiteral("ACTION_PING/p{}"));

    ws.close();
    QVERIFY(m_sim->waitForRecord(QStringLiteral("rd"), QStringLiteral("wsClose")));
}

void TestRd210Sim::webSocketOtherPathRefused()
{
    QVERIFY(m_sim->clearRecord(QStringLiteral("rd")));
    QWebSocket ws;
    QSignalSpy connected(&ws, &QWebSocket::connected);
    QSignalSpy failed(&ws, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error));
    ws.open(QUrl(QStringLiteral("ws://10.77.0.10/elsewhere")));
    QVERIFY(failed.wait(3000));
    QCOMPARE(connected.size(), 0);
    QVERIFY(m_sim->record(QStringLiteral("rd"), QStringLiteral("wsOpen")).isEmpty());
}

void TestRd210Sim::faultSilent()
{
    QVERIFY(m_sim->setFault(QStringLiteral("rd"), QStringLiteral("silent")));
    QTcpSocket s;
    s.connectToHost(QStringLiteral("10.77.0.10"), 80);
    QVERIFY2(s.waitForConnected(2000), "a silent unit still accepts connections");
    s.write(get("/model"));
    QVERIFY(!s.waitForReadyRead(1000));
    QCOMPARE(s.state(), QAbstractSocket::ConnectedState);
    QVERIFY(
        !replyFrom(search(QStringLiteral("10.77.0.1"), Request, 3), QStringLiteral("10.77.0.10")).isValid());

    QVERIFY(m_sim->setFault(QStringLiteral("rd"), QStringLiteral("silent"), false));
    QCOMPARE(rawHttp(QStringLiteral("10.77.0.10"), get("/model")).status, 200);
    QVERIFY(
        replyFrom(search(QStringLiteral("10.77.0.1"), Request, 3), QStringLiteral("10.77.0.10")).isValid());
}

void TestRd210Sim::faultSlow()
{
    QVERIFY(m_sim->setFault(QStringLiteral("rd"), QStringLiteral("slow"), 700));
    QElapsedTimer t;
    t.start();
    QCOMPARE(rawHttp(QStringLiteral("10.77.0.10"), get("/model")).status, 200);
    QVERIFY2(t.elapsed() >= 650, qPrintable(QString::number(t.elapsed())));

    t.restart();
    QVERIFY(
        replyFrom(search(QStringLiteral("10.77.0.1"), Request, 3), QStringLiteral("10.77.0.10")).isValid());
    QVERIFY(t.elapsed() >= 650);

    // A client that gives up after 300 ms, as the program's checks do with their own limits, gets nothing.
    QCOMPARE(rawHttp(QStringLiteral("10.77.0.10"), get("/model"), 300).status, -1);
}

void TestRd210Sim::faultWrongModelAndOldFirmware()
{
    QVERIFY(m_sim->setFault(QStringLiteral("rd"), QStringLiteral("wrongModel"), QStringLiteral("AB500")));
    QVERIFY(m_sim->setFault(QStringLiteral("rd"), QStringLiteral("oldFirmware")));
    QVERIFY(rawHttp(QStringLiteral("10.77.0.10"), get("/model")).body.contains("sys_name=\"AB500\""));
    const HttpAnswer script = rawHttp(QStringLiteral("10.77.0.10"), get("/res/js/system.webapp.js"));
    QCOMPARE(script.status, 200);
    QVERIFY(!script.body.contains("webViewObj"));

    QVERIFY(m_sim->setFault(QStringLiteral("rd"), QStringLiteral("wrongModel"), true));
    QVERIFY(rawHttp(QStringLiteral("10.77.0.10"), get("/model")).body.contains("sys_name=\"XY100\""));

    QVERIFY(m_sim->clearFaults(QStringLiteral("rd")));
    QVERIFY(rawHttp(QStringLiteral("10.77.0.10"), get("/model")).body.contains("sys_name=\"RD210\""));
    QVERIFY(
        rawHttp(QStringLiteral("10.77.0.10"), get("/res/js/system.webapp.js")).body.contains("webViewObj"));
}

void TestRd210Sim::faultHttpError()
{
    QVERIFY(m_sim->setFault(QStringLiteral("rd"), QStringLiteral("httpError"), 500));
    const HttpAnswer model = rawHttp(QStringLiteral("10.77.0.10"), get("/model"));
    QCOMPARE(model.status, 500);
    QVERIFY(!model.body.contains("sys_name"));
    QCOMPARE(
        rawHttp(QStringLiteral("10.77.0.10"), QByteArray("POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\ntest"))
            .status,
        500);
    QCOMPARE(
        rawHttp(QStringLiteral("10.77.0.10"), get("/cgi-bin?GetString=net_mac", basic("admin:admin"))).status,
        500);
    QCOMPARE(rawHttp(QStringLiteral("10.77.0.11"), get("/model")).status, 200); // other units unaffected
}

void TestRd210Sim::faultWebSocketDropped()
{
    QWebSocket ws;
    QSignalSpy connected(&ws, &QWebSocket::connected);
    QSignalSpy disconnected(&ws, &QWebSocket::disconnected);
    ws.open(QUrl(QStringLiteral("ws://10.77.0.10/PTZWebSocketServer")));
    QVERIFY(connected.wait(3000));

    QVERIFY(m_sim->setFault(QStringLiteral("rd"), QStringLiteral("wsDrop")));
    QVERIFY(disconnected.wait(3000));
    ws.open(QUrl(QStringLiteral("ws://10.77.0.10/PTZWebSocketServer")));
    QVERIFY(disconnected.wait(3000));
    QCOMPARE(connected.size(), 1);
    QVERIFY(m_sim->waitForRecord(QStringLiteral("rd"), QStringLiteral("wsRefused")));

    QVERIFY(m_sim->setFault(QStringLiteral("rd"), QStringLiteral("wsDrop"), false));
    ws.open(QUrl(QStringLiteral("ws://10.77.0.10/PTZWebSocketServer")));
    QVERIFY(connected.wait(3000));
}

void TestRd210Sim::faultReboot_data()
{
    QTest::addColumn<bool>("fromPage");
    QTest::newRow("control") << false;
    QTest::newRow("page request") << true;
}

void TestRd210Sim::faultReboot()
{
    QFETCH(bool, fromPage);
    QWebSocket ws;
    QSignalSpy connected(&ws, &QWebSocket::connected);
    QSignalSpy disconnected(&ws, &QWebSocket::disconnected);
    ws.open(QUrl(QStringLiteral("ws://10.77.0.10/PTZWebSocketServer")));
    QVERIFY(connected.wait(3000));

    if (fromPage)
        QCOMPARE(
            rawHttp(QStringLiteral("10.77.0.10"), QByteArray("POST /cgi-bin/reboot HTTP/1.1\r\n\r\n")).status,
            200);
    else
        QVERIFY(m_sim->setFault(QStringLiteral("rd"), QStringLiteral("reboot"), 2));
    QVERIFY(m_sim->waitForRecord(QStringLiteral("rd"), QStringLiteral("reboot")));
    QVERIFY(disconnected.size() == 1 || disconnected.wait(3000));
    QCOMPARE(rawHttp(QStringLiteral("10.77.0.10"), get("/model"), 500).status, -1);
    QVERIFY(
        !replyFrom(search(QStringLiteral("10.77.0.1"), Request, 3), QStringLiteral("10.77.0.10")).isValid());
    // Back after its reboot time (2 s for this unit).
    QTRY_COMPARE_WITH_TIMEOUT(rawHttp(QStringLiteral("10.77.0.10"), get("/model"), 500).status, 200, 6000);
    QVERIFY(
        replyFrom(search(QStringLiteral("10.77.0.1"), Request, 3), QStringLiteral("10.77.0.10")).isValid());
    QVERIFY(m_sim->clearRecord(QStringLiteral("rd")));
}

void TestRd210Sim::faultAddressChange_data()
{
    QTest::addColumn<QString>("to");
    QTest::newRow("same subnet") << "10.77.0.20";
    QTest::newRow("other subnet") << "10.78.0.20";
}

void TestRd210Sim::faultAddressChange()
{
    QFETCH(QString, to);
    const QString rdMac = QStringLiteral("00:1a:2b:3c:4d:5e");
    const QString from = QHostAddress((QHostAddress(to).toIPv4Address() & 0xffffff00u) | 1u).toString();
    QWebSocket ws;
    QSignalSpy connected(&ws, &QWebSocket::connected);
    QSignalSpy disconnected(&ws, &QWebSocket::disconnected);
    ws.open(QUrl(QStringLiteral("ws://10.77.0.10/PTZWebSocketServer")));
    QVERIFY(connected.wait(3000));

    QVERIFY2(m_sim->moveUnit(QStringLiteral("rd"), to), qPrintable(m_sim->errorString()));
    QVERIFY(disconnected.size() == 1 || disconnected.wait(3000)); // the old address is gone, and its links
    QVERIFY(
        !replyFrom(search(QStringLiteral("10.77.0.1"), Request, 2), QStringLiteral("10.77.0.10")).isValid());
    const QNetworkDatagram moved
        = replyFrom(search(from, Request, from == QLatin1String("10.77.0.1") ? 3 : 2), to);
    QVERIFY(moved.isValid());
    QCOMPARE(moved.data().mid(10, 4), ipBytes(to));
    QCOMPARE(moved.data().mid(14, 6), QByteArray::fromHex("001a2b3c4d5e")); // same unit, same MAC
    QCOMPARE(rawHttp(to, get("/model")).status, 200);
    QCOMPARE(SimClient::neighbourMac(to), rdMac); // and the same host on the link
    QCOMPARE(rawHttp(QStringLiteral("10.77.0.10"), get("/model"), 1000).status, -1);
    QCOMPARE(linkMacOf(QStringLiteral("10.77.0.10")), linkMacOf(spareOf(QStringLiteral("10.77.0.10"))));
    QVERIFY(!m_sim->moveUnit(QStringLiteral("rd"), QStringLiteral("10.77.0.11"))); // taken by another unit

    QVERIFY(m_sim->moveUnit(to, QStringLiteral("10.77.0.10")));
    QCOMPARE(rawHttp(QStringLiteral("10.77.0.10"), get("/model")).status, 200);
    QCOMPARE(SimClient::neighbourMac(QStringLiteral("10.77.0.10")), rdMac);
    QCOMPARE(linkMacOf(to), linkMacOf(spareOf(to)));
    QCOMPARE(unitSideDevices().count(rdMac), 1);
    ws.open(QUrl(QStringLiteral("ws://10.77.0.10/PTZWebSocketServer")));
    QVERIFY(connected.wait(3000));
}

void TestRd210Sim::faultGone()
{
    QVERIFY(m_sim->setFault(QStringLiteral("rd"), QStringLiteral("gone")));
    const QList<QNetworkDatagram> replies = search(QStringLiteral("10.77.0.1"), Request, 2);
    QCOMPARE(replies.size(), 2);
    QVERIFY(!replyFrom(replies, QStringLiteral("10.77.0.10")).isValid());
    QCOMPARE(rawHttp(QStringLiteral("10.77.0.10"), get("/model")).status, 200);
}

void TestRd210Sim::faultEndlessHead_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("start"); // the answer's first bytes
    QTest::addColumn<char>("filler"); // what follows them, without end; 0: a plain answer

    const QByteArray post = "POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\ntest";
    const QByteArray status = "HTTP/1.1 200 OK\r\nServer: rd210-httpd\r\n";
    QTest::newRow("endlessHeaders, model")
        << "endlessHeaders" << get("/model") << status + "X-Filler: x" << 'x';
    QTest::newRow("endlessHeaders, POST") << "endlessHeaders" << post << status + "X-Filler: x" << 'x';
    QTest::newRow("endlessHeaderLine, model")
        << "endlessHeaderLine" << get("/model") << status + "X-Filler: x" << 'x';
    QTest::newRow("endlessChunkSize, POST")
        << "endlessChunkSize" << post << status + "Transfer-Encoding: chunked\r\n\r\n0" << '0';
    QTest::newRow("endlessChunkSize:model, POST answered")
        << "endlessChunkSize:model" << post << QByteArray("HTTP/1.1 ") << char(0);
}

// The head keeps coming while the client reads: no empty line ends it, nor a
// line end the one line or the chunk size.
void TestRd210Sim::faultEndlessHead()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, start);
    QFETCH(char, filler);

    QVERIFY(m_sim->setFault(QStringLiteral("rd"), QStringLiteral("hostile"), mode));
    QTcpSocket s;
    s.connectToHost(QStringLiteral("10.77.0.10"), 80);
    QVERIFY(s.waitForConnected(3000));
    s.write(request);
    QByteArray got;
    const int want = 4 * 1024 * 1024;
    QElapsedTimer t;
    t.start();
    while (got.size() < want && t.elapsed() < 10000 && (s.bytesAvailable() || s.waitForReadyRead(3000)))
        got += s.readAll();
    QVERIFY2(got.startsWith(start), got.left(200).constData());
    if (!filler) {
        QVERIFY(got.contains("\r\n\r\n"));
        QVERIFY(got.size() < want);
        return;
    }
    QVERIFY2(got.size() >= want, qPrintable(QString::number(got.size())));
    QVERIFY(!got.contains("\r\n\r\n") || mode.startsWith(QLatin1String("endlessChunkSize")));
    if (mode == QLatin1String("endlessHeaders")) {
        QVERIFY(got.count("\r\nX-Filler: ") > 10000);
    } else {
        const QByteArray tail = got.mid(start.size());
        QCOMPARE(tail.count(filler), tail.size());
    }
    QVERIFY(m_sim->setFault(QStringLiteral("rd"), QStringLiteral("hostile"), false));
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(3000))
        s.readAll();
    QCOMPARE(s.state(), QAbstractSocket::UnconnectedState);
}

void TestRd210Sim::faultHostileBody_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("framing"); // a header line of the answer
    QTest::addColumn<qint64>("length"); // -1: without end

    const QByteArray post = "POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\ntest";
    QTest::newRow("endlessModel") << "endlessModel" << get("/model")
                                  << QByteArray("Transfer-Encoding: chunked") << qint64(-1);
    QTest::newRow("endlessModel:close")
        << "endlessModel:close" << get("/model") << QByteArray("Connection: close") << qint64(-1);
    QTest::newRow("hugeModel:3000000")
        << "hugeModel:3000000" << get("/model") << QByteArray("Content-Length: 3000000") << qint64(3000000);
    QTest::newRow("endlessPost") << "endlessPost" << post << QByteArray("Transfer-Encoding: chunked")
                                 << qint64(-1);
}

// The body keeps coming while the client reads; switching the mode off ends it.
void TestRd210Sim::faultHostileBody()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, framing);
    QFETCH(qint64, length);

    QVERIFY(m_sim->setFault(QStringLiteral("rd"), QStringLiteral("hostile"), mode));
    QVERIFY(m_sim->clearRecord(QStringLiteral("rd")));
    QTcpSocket s;
    s.connectToHost(QStringLiteral("10.77.0.10"), 80);
    QVERIFY(s.waitForConnected(3000));
    s.write(request);
    QByteArray head;
    QByteArray start; // the head and what follows it, until the body's first bytes are in
    qint64 body = 0;
    const qint64 want = length < 0 ? 8 * 1024 * 1024 : length;
    QElapsedTimer t;
    t.start();
    while (body < want && t.elapsed() < 10000 && (s.bytesAvailable() || s.waitForReadyRead(3000))) {
        const QByteArray data = s.readAll();
        if (!head.isEmpty()) {
            body += data.size();
            continue;
        }
        start += data;
        const int end = start.indexOf("\r\n\r\n");
        if (end >= 0 && start.size() >= end + 4 + 64) {
            head = start.left(end + 4);
            body = start.size() - head.size();
            QVERIFY2(
                start.mid(end + 4).startsWith(mode.endsWith("Post") ? "<html><body>OK" : "sys_name=\"RD210\"")
                    || start.mid(end + 4).contains("\r\nsys_name=\"RD210\"")
                    || start.mid(end + 4).contains("\r\n<html><body>OK"),
                start.left(end + 100).constData());
        }
    }
    QVERIFY2(head.startsWith("HTTP/1.1 200 OK\r\n") && head.contains(framing), head.constData());
    QVERIFY2(body >= want, qPrintable(QString::number(body)));
    if (length >= 0) {
        QCOMPARE(body, length);
        QVERIFY(s.state() == QAbstractSocket::UnconnectedState || s.waitForDisconnected(3000));
        QVERIFY(m_sim->waitForRecord(QStringLiteral("rd"), QStringLiteral("stream")));
        QCOMPARE(m_sim->record(QStringLiteral("rd"), QStringLiteral("stream"))
                     .last()
                     .toObject()
                     .value("end")
                     .toString(),
            QStringLiteral("done"));
        return;
    }
    QCOMPARE(m_sim->units().at(0).toObject().value("streams").toInt(), 1);
    QVERIFY(m_sim->setFault(QStringLiteral("rd"), QStringLiteral("hostile"), false));
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(3000))
        s.readAll();
    QCOMPARE(s.state(), QAbstractSocket::UnconnectedState);
    const QJsonObject stream
        = m_sim->record(QStringLiteral("rd"), QStringLiteral("stream")).last().toObject();
    QCOMPARE(stream.value("end").toString(), QStringLiteral("off"));
    QCOMPARE(stream.value("mode").toString(), mode);
}

// One message without end: a client with a message limit closes the link for too much data.
void TestRd210Sim::faultHostileWebSocket()
{
    QVERIFY(
        m_sim->setFault(QStringLiteral("rd"), QStringLiteral("hostile"), QStringLiteral("endlessWsMessage")));
    QVERIFY(m_sim->clearRecord(QStringLiteral("rd")));
    QWebSocket ws;
    ws.setMaxAllowedIncomingMessageSize(64 * 1024);
    QSignalSpy frames(&ws, &QWebSocket::textFrameReceived);
    QSignalSpy disconnected(&ws, &QWebSocket::disconnected);
    ws.open(QUrl(QStringLiteral("ws://10.77.0.10/PTZWebSocketServer")));
    QVERIFY(disconnected.wait(5000));
    QCOMPARE(ws.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    QVERIFY(frames.size() >= 64 / 4); // 4 KiB frames, none of them final
    for (const QList<QVariant> &frame : frames)
        QVERIFY(!frame.at(1).toBool());
    QVERIFY(m_sim->waitForRecord(QStringLiteral("rd"), QStringLiteral("wsClose")));
    const QJsonObject closed
        = m_sim->record(QStringLiteral("rd"), QStringLiteral("wsClose")).last().toObject();
    QCOMPARE(closed.value("code").toInt(), int(QWebSocketProtocol::CloseCodeTooMuchData));
}

void TestRd210Sim::controlRejects_data()
{
    QTest::addColumn<QJsonObject>("command");
    QTest::newRow("no cmd") << QJsonObject {};
    QTest::newRow("unknown cmd") << QJsonObject { { "cmd", "explode" }, { "unit", "rd" } };
    QTest::newRow("unknown unit") << QJsonObject { { "cmd", "fault" }, { "unit", "nope" },
        { "name", "silent" } };
    QTest::newRow("unknown fault") << QJsonObject { { "cmd", "fault" }, { "unit", "rd" },
        { "name", "melt" } };
    QTest::newRow("bad slow") << QJsonObject { { "cmd", "fault" }, { "unit", "rd" }, { "name", "slow" },
        { "value", "x" } };
    QTest::newRow("bad status") << QJsonObject { { "cmd", "fault" }, { "unit", "rd" },
        { "name", "httpError" }, { "value", 42 } };
    QTest::newRow("unknown hostile mode") << QJsonObject { { "cmd", "fault" }, { "unit", "rd" },
        { "name", "hostile" }, { "value", "endlessEverything" } };
    QTest::newRow("bad hostile size") << QJsonObject { { "cmd", "fault" }, { "unit", "rd" },
        { "name", "hostile" }, { "value", "hugeModel:0" } };
    QTest::newRow("bad move") << QJsonObject { { "cmd", "move" }, { "unit", "rd" }, { "ip", "10.77.0" } };
    QTest::newRow("bad add") << QJsonObject { { "cmd", "add" },
        { "config", QJsonObject { { "ip", "10.77.0.13" }, { "mac", "zz" } } } };
    QTest::newRow("duplicate add") << QJsonObject { { "cmd", "add" },
        { "config", QJsonObject { { "ip", "10.77.0.10" } } } };
    QTest::newRow("group linkMac") << QJsonObject { { "cmd", "add" },
        { "config", QJsonObject { { "ip", "10.77.0.13" }, { "linkMac", "01:00:5e:00:00:01" } } } };
    QTest::newRow("zero linkMac") << QJsonObject { { "cmd", "add" },
        { "config", QJsonObject { { "ip", "10.77.0.13" }, { "linkMac", "00:00:00:00:00:00" } } } };
}

void TestRd210Sim::controlRejects()
{
    QFETCH(QJsonObject, command);
    const QJsonObject reply = m_sim->command(command);
    QCOMPARE(reply.value("ok").toBool(), false);
    QVERIFY(!reply.value("error").toString().isEmpty());
    QVERIFY(m_sim->ok({ { "cmd", "ping" } }));
}

void TestRd210Sim::addAndRemoveUnit()
{
    QVERIFY2(m_sim->addUnit(
                 SimClient::unit(QStringLiteral("10.78.0.11"), { { "id", "new" }, { "model", "RD210 N" } })),
        qPrintable(m_sim->errorString()));
    QVERIFY(m_sim->units().size() == 5);
    QVERIFY(rawHttp(QStringLiteral("10.78.0.11"), get("/model")).body.contains("sys_name=\"RD210 N\""));
    QCOMPARE(search(QStringLiteral("10.78.0.1"), Request, 2).size(), 2);
    QVERIFY(m_sim->removeUnit(QStringLiteral("new")));
    QCOMPARE(search(QStringLiteral("10.78.0.1"), Request, 1).size(), 1);
}

void TestRd210Sim::linkAddress_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("linkMac");
    QTest::newRow("announced mac") << "10.77.0.10"
                                   << "00:1a:2b:3c:4d:5e";
    QTest::newRow("another unit") << "10.77.0.11"
                                  << "00:00:00:00:00:ff";
    // ab:... is a group address, which no host has: the host takes its address's default.
    QTest::newRow("group mac announced") << "10.77.0.12"
                                         << "02:52:44:4d:00:0c";
    QTest::newRow("default, other subnet") << "10.78.0.10"
                                           << "02:52:44:4e:00:0a";
}

void TestRd210Sim::linkAddress()
{
    QFETCH(QString, ip);
    QFETCH(QString, linkMac);
    QCOMPARE(linkMacOf(ip), linkMac);
    QString listed;
    for (const QJsonValue &u : m_sim->units()) {
        if (u.toObject().value("ip").toString() == ip)
            listed = u.toObject().value("linkMac").toString();
    }
    QCOMPARE(listed, linkMac);
}

// Another host, at an address of its own, answers discovery with rd's MAC.
void TestRd210Sim::impostor()
{
    const QString impostorIp = QStringLiteral("10.77.0.13");
    const QString impostorLink = QStringLiteral("02:00:00:00:0b:ad");
    QVERIFY2(m_sim->addUnit(SimClient::unit(impostorIp,
                 { { "id", "impostor" }, { "mac", "00:1a:2b:3c:4d:5e" }, { "linkMac", impostorLink } })),
        qPrintable(m_sim->errorString()));
    QList<QNetworkDatagram> replies;
    const QHash<QString, QSet<QString>> sent = frameSources([&] {
        replies = search(QStringLiteral("10.77.0.1"), Request, 4);
        QCOMPARE(rawHttp(impostorIp, get("/model")).status, 200);
    });
    QCOMPARE(replies.size(), 4);
    // What each host sends leaves with its own link-layer address.
    QCOMPARE(sent.value(impostorIp), QSet<QString> { impostorLink });
    QCOMPARE(sent.value(QStringLiteral("10.77.0.10")), QSet<QString> { QStringLiteral("00:1a:2b:3c:4d:5e") });
    const QNetworkDatagram claim = replyFrom(replies, impostorIp);
    QVERIFY(claim.isValid());
    QCOMPARE(claim.data().mid(10, 4), ipBytes(impostorIp));
    QCOMPARE(claim.data().mid(14, 6), QByteArray::fromHex("001a2b3c4d5e"));
    QCOMPARE(replyFrom(replies, QStringLiteral("10.77.0.10")).data().mid(14, 6),
        QByteArray::fromHex("001a2b3c4d5e"));
    // On the link they are two hosts.
    QCOMPARE(linkMacOf(impostorIp), impostorLink);
    QCOMPARE(linkMacOf(QStringLiteral("10.77.0.10")), QStringLiteral("00:1a:2b:3c:4d:5e"));

    // One announced MAC twice: the units are still named apart, by address or id.
    QVERIFY(m_sim->setFault(impostorIp, QStringLiteral("gone")));
    const QList<QNetworkDatagram> without = search(QStringLiteral("10.77.0.1"), Request, 3);
    QVERIFY(!replyFrom(without, impostorIp).isValid());
    QVERIFY(replyFrom(without, QStringLiteral("10.77.0.10")).isValid());

    QVERIFY(m_sim->removeUnit(QStringLiteral("impostor")));
    QVERIFY(!unitSideDevices().contains(impostorLink));
    QCOMPARE(linkMacOf(impostorIp), linkMacOf(spareOf(impostorIp))); // back on the lab device
    QCOMPARE(rawHttp(QStringLiteral("10.77.0.10"), get("/model")).status, 200);
}

// Two units with one linkMac are one host with two addresses.
void TestRd210Sim::sharedLinkAddress()
{
    const QString mac = QStringLiteral("02:00:00:00:5a:5a");
    const QString a = QStringLiteral("10.78.0.11");
    const QString b = QStringLiteral("10.78.0.12");
    QVERIFY(m_sim->addUnit(SimClient::unit(a, { { "id", "a" }, { "linkMac", mac } })));
    QVERIFY(m_sim->addUnit(SimClient::unit(b, { { "id", "b" }, { "linkMac", mac } })));
    QCOMPARE(linkMacOf(a), mac);
    QCOMPARE(linkMacOf(b), mac);
    QCOMPARE(unitSideDevices().count(mac), 1);
    const QList<QNetworkDatagram> replies = search(QStringLiteral("10.78.0.1"), Request, 3);
    QCOMPARE(replies.size(), 3); // far, and each address of the shared host once
    QCOMPARE(replyFrom(replies, a).data().mid(14, 6), QByteArray::fromHex("0252444e000b"));
    QCOMPARE(replyFrom(replies, b).data().mid(14, 6), QByteArray::fromHex("0252444e000c"));

    QVERIFY(m_sim->removeUnit(QStringLiteral("a")));
    QCOMPARE(linkMacOf(a), linkMacOf(spareOf(a)));
    QCOMPARE(unitSideDevices().count(mac), 1); // still b's
    QCOMPARE(rawHttp(b, get("/model")).status, 200);
    QCOMPARE(SimClient::neighbourMac(b), mac);
    QVERIFY(m_sim->removeUnit(QStringLiteral("b")));
    QVERIFY(!unitSideDevices().contains(mac));
}

void TestRd210Sim::exitGivesAddressesBack_data()
{
    QTest::addColumn<int>("signal"); // 0: the quit command
    QTest::newRow("quit") << 0;
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestRd210Sim::exitGivesAddressesBack()
{
    QFETCH(int, signal);
    const QString ip = QStringLiteral("10.77.0.27");
    const QString mac = QStringLiteral("02:00:00:00:27:27");
    {
        SimClient sim({ SimClient::unit(ip, { { "linkMac", mac } }) });
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        QCOMPARE(linkMacOf(ip), mac);
        if (signal)
            QCOMPARE(::kill(pid_t(sim.processId()), signal), 0);
        else
            QVERIFY(sim.ok({ { "cmd", "quit" } }));
        QTRY_VERIFY_WITH_TIMEOUT(!sim.isRunning(), 5000);
    }
    QVERIFY(!unitSideDevices().contains(mac));
    QCOMPARE(linkMacOf(ip), linkMacOf(spareOf(ip)));
}

// Where the simulator may not make devices (here: not told it is in the lab), the units stay
// on the device that holds their addresses, and one line says so.
void TestRd210Sim::sharedDeviceWithoutTheLab()
{
    const QString a = QStringLiteral("10.77.0.25");
    const QString b = QStringLiteral("10.77.0.26");
    QProcess sim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("RDCP_LAB"));
    sim.setProcessEnvironment(env);
    sim.setProcessChannelMode(QProcess::MergedChannels);
    sim.start(QStringLiteral("nsenter"),
        { QStringLiteral("-t"), QString::fromLatin1(qgetenv("RDCP_LAB_UNITNS_PID")), QStringLiteral("-n"),
            QStringLiteral("--"), QStringLiteral(RDCP_SIM_PATH), QStringLiteral("--unit"),
            a + QStringLiteral(",linkMac=02:00:00:00:25:25"), QStringLiteral("--unit"), b });
    QVERIFY(sim.waitForStarted(5000));
    QTRY_COMPARE_WITH_TIMEOUT(rawHttp(a, get("/model"), 500).status, 200, 10000);
    QCOMPARE(rawHttp(b, get("/model")).status, 200);
    const QString lab = linkMacOf(spareOf(a));
    QVERIFY(!lab.isEmpty());
    QCOMPARE(linkMacOf(a), lab);
    QCOMPARE(linkMacOf(b), lab);
    QVERIFY(!unitSideDevices().contains(QStringLiteral("02:00:00:00:25:25")));
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    const QString output = QString::fromUtf8(sim.readAll());
    QCOMPARE(output.count(QStringLiteral("warning")), 1);
    QVERIFY2(output.contains(QStringLiteral("not inside the lab")), qPrintable(output));
}

QTEST_GUILESS_MAIN(TestRd210Sim)
#include "tst_rd210sim.moc"
