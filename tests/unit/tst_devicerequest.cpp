// The unit request client against a stand-in server on the loopback: what it
// sends, byte for byte, next to what Qt's access manager sends, and how each
// kind of reply ends.
#include "devicerequest.h"
#include "replylimit.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Takes one connection at a time; records what came, and answers the end of
// the request's headers (and its stated body) with a fixed reply.
class StandIn : public QObject
{
    Q_OBJECT
public:
    StandIn()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                m_received.clear();
                connect(s, &QTcpSocket::readyRead, this, [this, s] { received(s); });
                connect(s, &QTcpSocket::disconnected, this, [this] { ++m_closed; });
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    void setReply(const QByteArray &reply, bool thenClose = false)
    {
        m_reply = reply;
        m_thenClose = thenClose;
    }
    QByteArray received() const { return m_received; }
    int closed() const { return m_closed; }

private:
    void received(QTcpSocket *s)
    {
        m_received += s->readAll();
        const int end = m_received.indexOf("\r\n\r\n");
        if (end < 0 || m_answered == s)
            return;
        const QByteArray head = m_received.left(end);
        const int at = head.indexOf("Content-Length: ");
        const int length = at < 0 ? 0 : head.mid(at + 16, head.indexOf('\r', at) - at - 16).toInt();
        if (m_received.size() < end + 4 + length)
            return;
        m_answered = s;
        s->write(m_reply);
        if (m_thenClose)
            s->disconnectFromHost(); // once the reply is out
    }

    QTcpServer m_server;
    QTcpSocket *m_answered = nullptr;
    QByteArray m_received;
    QByteArray m_reply;
    bool m_thenClose = false;
    int m_closed = 0;
};

enum class Kind { Model, Script, Mac, Check };

// The program's four requests, as it makes them.
void sendDevice(DeviceRequest *request, Kind kind, const QString &base)
{
    switch (kind) {
    case Kind::Model:
        request->get(QUrl(base + "/model"), {}, ReplyLimit::ModelBytes);
        break;
    case Kind::Script:
        request->get(QUrl(base + "/res/js/system.webapp.js"),
            { { "User-Agent", "Test" }, { "Connection", "keep-alive" } }, ReplyLimit::ScriptBytes);
        break;
    case Kind::Mac:
        request->get(QUrl(base + "/cgi-bin?GetString=net_mac"), { { "Authorization", "Basic b3A6czNjcmV0" } },
            ReplyLimit::MacBytes);
        break;
    case Kind::Check:
        request->post(QUrl(base), { { "Content-Type", "application/x-www-form-urlencoded" } }, "test",
            ReplyLimit::Discard);
        break;
    }
}

// The same four as they were made with Qt's access manager.
QNetworkReply *sendManager(QNetworkAccessManager *manager, Kind kind, const QString &base)
{
    switch (kind) {
    case Kind::Model:
        return manager->get(QNetworkRequest(QUrl(base + "/model")));
    case Kind::Script: {
        QNetworkRequest r(QUrl(base + "/res/js/system.webapp.js"));
        r.setRawHeader("User-Agent", "Test");
        r.setRawHeader("Connection", "keep-alive");
        return manager->get(r);
    }
    case Kind::Mac: {
        QNetworkRequest r(QUrl(base + "/cgi-bin?GetString=net_mac"));
        r.setRawHeader("Authorization", "Basic b3A6czNjcmV0");
        return manager->get(r);
    }
    case Kind::Check: {
        QNetworkRequest r { QUrl(base) };
        r.setHeader(
            QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        return manager->post(r, QByteArrayLiteral("test"));
    }
    }
    return nullptr;
}

const QByteArray kEmptyOk = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestDeviceRequest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QNetworkProxyFactory::setUseSystemConfiguration(false); }

    void sendsWhatTheManagerSent_data();
    void sendsWhatTheManagerSent();
    void outcome_data();
    void outcome();
    void statedLengthOverLimitEndsAtOnce();
    void abortEndsAtOnce();
};

void TestDeviceRequest::sendsWhatTheManagerSent_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("model") << Kind::Model;
    QTest::newRow("firmware script") << Kind::Script;
    QTest::newRow("MAC") << Kind::Mac;
    QTest::newRow("periodic check") << Kind::Check;
}

void TestDeviceRequest::sendsWhatTheManagerSent()
{
    QFETCH(Kind, kind);
    StandIn standIn;
    standIn.setReply(kEmptyOk);

    QNetworkAccessManager manager;
    QNetworkReply *reply = sendManager(&manager, kind, standIn.base());
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    // Identity asked for instead: every byte of the body is one the limits count.
    const QByteArray expected
        = standIn.received().replace("Accept-Encoding: gzip, deflate\r\n", "Accept-Encoding: identity\r\n");
    QVERIFY(expected.contains("Accept-Encoding: identity\r\n"));

    DeviceRequest request;
    QSignalSpy finished(&request, &DeviceRequest::finished);
    sendDevice(&request, kind, standIn.base());
    QVERIFY(finished.wait(5000));
    QCOMPARE(request.error(), QNetworkReply::NoError);
    QCOMPARE(standIn.received(), expected);
}

void TestDeviceRequest::outcome_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("closes"); // the stand-in closes after its reply
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("exceeded");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("answer: with its length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi") << false
        << int(QNetworkReply::NoError) << 200 << false << QByteArray("hi");
    QTest::newRow("answer: until the end")
        << QByteArray("HTTP/1.1 200 OK\r\n\r\nbye") << true << int(QNetworkReply::NoError) << 200 << false
        << QByteArray("bye");
    QTest::newRow("answer: redirect, not followed")
        << QByteArray("HTTP/1.1 301 Moved\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n") << false
        << int(QNetworkReply::NoError) << 301 << false << QByteArray();
    QTest::newRow("error page: 404 with its body")
        << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope") << false
        << int(QNetworkReply::ContentNotFoundError) << 404 << false << QByteArray("nope");
    QTest::newRow("error page: 401") << QByteArray("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n")
                                     << false << int(QNetworkReply::AuthenticationRequiredError) << 401
                                     << false << QByteArray();
    QTest::newRow("error page: 503") << QByteArray("HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n") << false
                                     << int(QNetworkReply::ServiceUnavailableError) << 503 << false
                                     << QByteArray();
    QTest::newRow("bound: endless header line")
        << QByteArray("HTTP/1.1 200 OK\r\nX: ") + QByteArray(64 * 1024, 'a') << false
        << int(QNetworkReply::OperationCanceledError) << 200 << true << QByteArray();
    QTest::newRow("bound: model body one over")
        << QByteArray("HTTP/1.1 200 OK\r\n\r\n") + QByteArray(int(ReplyLimit::ModelBytes) + 1, 'm') << false
        << int(QNetworkReply::OperationCanceledError) << 200 << true << QByteArray();
    QTest::newRow("broken: status line") << QByteArray("SPDY/9 ok\r\n\r\n") << false
                                         << int(QNetworkReply::ProtocolFailure) << 0 << false << QByteArray();
    QTest::newRow("broken: closed without a reply")
        << QByteArray() << true << int(QNetworkReply::RemoteHostClosedError) << 0 << false << QByteArray();
    QTest::newRow("broken: closed short of its length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nab") << true
        << int(QNetworkReply::RemoteHostClosedError) << 200 << false << QByteArray();
}

void TestDeviceRequest::outcome()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, closes);
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(bool, exceeded);
    QFETCH(QByteArray, body);

    StandIn standIn;
    standIn.setReply(reply, closes);
    DeviceRequest request;
    QSignalSpy finished(&request, &DeviceRequest::finished);
    sendDevice(&request, Kind::Model, standIn.base());
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(int(request.error()), error);
    QCOMPARE(request.httpStatus(), status);
    QCOMPARE(request.exceeded(), exceeded);
    QCOMPARE(request.body(), body);
    // Whatever the reply, the connection is closed by the client once it has ended.
    if (!closes)
        QTRY_COMPARE_WITH_TIMEOUT(standIn.closed(), 1, 2000);
}

// A length past the limit is refused on its word, not waited for.
void TestDeviceRequest::statedLengthOverLimitEndsAtOnce()
{
    StandIn standIn;
    standIn.setReply("HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\n\r\n");
    DeviceRequest request;
    QSignalSpy finished(&request, &DeviceRequest::finished);
    QElapsedTimer clock;
    clock.start();
    sendDevice(&request, Kind::Model, standIn.base());
    QVERIFY(finished.wait(1000));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(request.exceeded());
}

void TestDeviceRequest::abortEndsAtOnce()
{
    StandIn standIn; // says nothing
    DeviceRequest request;
    QSignalSpy finished(&request, &DeviceRequest::finished);
    sendDevice(&request, Kind::Check, standIn.base());
    QTRY_VERIFY_WITH_TIMEOUT(standIn.received().endsWith("test"), 5000);
    request.abort();
    QVERIFY(request.isFinished());
    QCOMPARE(request.error(), QNetworkReply::OperationCanceledError);
    QTRY_COMPARE_WITH_TIMEOUT(standIn.closed(), 1, 2000);
    QTest::qWait(50);
    QCOMPARE(finished.count(), 0);
}

QTEST_GUILESS_MAIN(TestDeviceRequest)
#include "tst_devicerequest.moc"
