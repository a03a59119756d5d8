// The reply parser against good and malformed replies, fed whole and in small
// pieces: every bound ends the reply at once, without the connection's end.
#include "httpreplyparser.h"
#include "replylimit.h"

#include <QtTest>

using Error = HttpReplyParser::Error;
Q_DECLARE_METATYPE(HttpReplyParser::Error)

namespace {

const QByteArray kOk = "HTTP/1.1 200 OK\r\n";
const QByteArray kChunked = kOk + "Transfer-Encoding: chunked\r\n\r\n";

QByteArray withLength(const QByteArray &body)
{
    return kOk + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray chunked(const QByteArray &body)
{
    return kChunked + QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
}

QByteArray manyHeaders(int count)
{
    QByteArray r = kOk;
    for (int i = 0; i < count; ++i)
        r += "X-Filler: abcdefgh\r\n";
    return r;
}

} // namespace

class TestHttpReplyParser : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void bytesAfterTheReplyAreLeft();
    void droppedBodyIsCountedNotKept();
};

void TestHttpReplyParser::parse_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<qint64>("maxBody");
    QTest::addColumn<bool>("closes"); // the connection ends after the bytes
    QTest::addColumn<Error>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    const qint64 model = ReplyLimit::ModelBytes;
    const QByteArray full(int(model), 'm');
    const QByteArray over(int(model) + 1, 'm');
    const QByteArray longLine(HttpReplyParser::MaxLineBytes + 1000, 'a');
    const QByteArray lineAtLimit(HttpReplyParser::MaxLineBytes - 3, 'a'); // "X: " + this

    QTest::newRow("good: with its length") << withLength("sys_name=\"RD210\"") << model << false
                                           << Error::None << 200 << QByteArray("sys_name=\"RD210\"");
    QTest::newRow("good: chunked") << chunked("abc") << model << false << Error::None << 200
                                   << QByteArray("abc");
    QTest::newRow("good: chunked, two chunks, extension and trailer")
        << kChunked + "2;x=1\r\nab\r\n1 \r\nc\r\n0\r\nX-Trailer: 1\r\n\r\n"
        << model << false << Error::None << 200 << QByteArray("abc");
    QTest::newRow("good: until the connection ends")
        << kOk + "\r\nhello" << model << true << Error::None << 200 << QByteArray("hello");
    QTest::newRow("good: HTTP/1.0, bare line feeds")
        << QByteArray("HTTP/1.0 200 OK\nContent-Length: 2\n\nhi") << model << false << Error::None << 200
        << QByteArray("hi");
    QTest::newRow("good: no reason phrase") << QByteArray("HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n")
                                            << model << false << Error::None << 404 << QByteArray();
    QTest::newRow("good: 204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << model << false
                                           << Error::None << 204 << QByteArray();
    QTest::newRow("good: 100 Continue first") << "HTTP/1.1 100 Continue\r\n\r\n" + withLength("x") << model
                                              << false << Error::None << 200 << QByteArray("x");
    QTest::newRow("good: folded header, same length twice")
        << kOk + "X-A: one\r\n two\r\nContent-Length: 1, 1\r\n\r\nz" << model << false << Error::None << 200
        << QByteArray("z");
    QTest::newRow("good: a header line at its limit")
        << kOk + "X: " + lineAtLimit + "\r\nContent-Length: 0\r\n\r\n"
        << model << false << Error::None << 200 << QByteArray();
    QTest::newRow("good: redirect is an answer")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n") << model << false
        << Error::None << 302 << QByteArray();

    // A model reply of exactly the limit is taken, in each framing; one byte more is not.
    QTest::newRow("limit: exactly, with its length")
        << withLength(full) << model << false << Error::None << 200 << full;
    QTest::newRow("limit: exactly, chunked") << chunked(full) << model << false << Error::None << 200 << full;
    QTest::newRow("limit: exactly, until the end")
        << kOk + "\r\n" + full << model << true << Error::None << 200 << full;
    QTest::newRow("limit: one over, with its length")
        << withLength(over) << model << false << Error::BodyTooLarge << 200 << QByteArray();
    QTest::newRow("limit: one over, chunked")
        << chunked(over) << model << false << Error::BodyTooLarge << 200 << QByteArray();
    QTest::newRow("limit: one over, in two chunks")
        << kChunked + "2000\r\n" + full + "\r\n1\r\nm\r\n"
        << model << false << Error::BodyTooLarge << 200 << QByteArray();
    QTest::newRow("limit: one over, until the end")
        << kOk + "\r\n" + over << model << false << Error::BodyTooLarge << 200 << QByteArray();
    // Refused on its word: none of the body has come.
    QTest::newRow("limit: 300 MB stated") << kOk + "Content-Length: 300000000\r\n\r\n"
                                          << model << false << Error::BodyTooLarge << 200 << QByteArray();
    QTest::newRow("limit: length past 64 bits")
        << kOk + "Content-Length: 99999999999999999999999999\r\n\r\n"
        << model << false << Error::BodyTooLarge << 200 << QByteArray();
    QTest::newRow("limit: chunk past 64 bits")
        << kChunked + "fffffffffffffffffffffff\r\n"
        << model << false << Error::BodyTooLarge << 200 << QByteArray();

    QTest::newRow("endless: status line")
        << longLine << model << false << Error::LineTooLong << 0 << QByteArray();
    QTest::newRow("endless: one header line")
        << kOk + "X-Long: " + longLine << model << false << Error::LineTooLong << 200 << QByteArray();
    QTest::newRow("endless: header lines")
        << manyHeaders(2000) << model << false << Error::HeadersTooLarge << 200 << QByteArray();
    QTest::newRow("endless: interim replies")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(1000) << model << false
        << Error::HeadersTooLarge << 0 << QByteArray();
    QTest::newRow("endless: trailers") << kChunked + "0\r\n" + QByteArray("X-T: 1\r\n").repeated(3000)
                                       << model << false << Error::HeadersTooLarge << 200 << QByteArray();
    QTest::newRow("endless: chunk-size line")
        << kChunked + "1;" + longLine << model << false << Error::LineTooLong << 200 << QByteArray();
    QTest::newRow("endless: chunk-size digits")
        << kChunked + QByteArray(20000, '0') << model << false << Error::LineTooLong << 200 << QByteArray();

    QTest::newRow("bad status: garbage")
        << QByteArray("hello\r\n\r\n") << model << false << Error::BadStatusLine << 0 << QByteArray();
    QTest::newRow("bad status: HTTP/2")
        << QByteArray("HTTP/2 200 OK\r\n\r\n") << model << false << Error::BadStatusLine << 0 << QByteArray();
    QTest::newRow("bad status: two digits") << QByteArray("HTTP/1.1 20 OK\r\n\r\n") << model << false
                                            << Error::BadStatusLine << 0 << QByteArray();
    QTest::newRow("bad status: out of range") << QByteArray("HTTP/1.1 999 Odd\r\n\r\n") << model << false
                                              << Error::BadStatusLine << 0 << QByteArray();
    QTest::newRow("bad header: no colon") << kOk + "NoColon\r\n\r\n"
                                          << model << false << Error::BadHeaderLine << 200 << QByteArray();
    QTest::newRow("bad header: space in the name")
        << kOk + "Bad Name: x\r\n\r\n"
        << model << false << Error::BadHeaderLine << 200 << QByteArray();
    QTest::newRow("bad header: continuation first")
        << kOk + " folded\r\n\r\n"
        << model << false << Error::BadHeaderLine << 200 << QByteArray();
    QTest::newRow("bad length: not a number")
        << kOk + "Content-Length: 12a\r\n\r\n"
        << model << false << Error::BadContentLength << 200 << QByteArray();
    QTest::newRow("bad length: negative") << kOk + "Content-Length: -1\r\n\r\n"
                                          << model << false << Error::BadContentLength << 200 << QByteArray();
    QTest::newRow("bad length: two different")
        << kOk + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab" << model << false
        << Error::BadContentLength << 200 << QByteArray();
    QTest::newRow("bad chunk: not hex") << kChunked + "zz\r\n"
                                        << model << false << Error::BadChunk << 200 << QByteArray();
    QTest::newRow("bad chunk: empty size line") << kChunked + "\r\n"
                                                << model << false << Error::BadChunk << 200 << QByteArray();
    QTest::newRow("bad chunk: junk after the size")
        << kChunked + "3 x\r\nabc\r\n"
        << model << false << Error::BadChunk << 200 << QByteArray();
    QTest::newRow("bad chunk: longer than its size")
        << kChunked + "3\r\nabcdef\r\n0\r\n\r\n"
        << model << false << Error::BadChunk << 200 << QByteArray();

    QTest::newRow("cut: before any byte")
        << QByteArray() << model << true << Error::Truncated << 0 << QByteArray();
    QTest::newRow("cut: in the headers")
        << kOk + "Content-Le" << model << true << Error::Truncated << 200 << QByteArray();
    QTest::newRow("cut: short of its length")
        << kOk + "Content-Length: 10\r\n\r\nabc" << model << true << Error::Truncated << 200 << QByteArray();
    QTest::newRow("cut: in a chunk") << kChunked + "a\r\nabc" << model << true << Error::Truncated << 200
                                     << QByteArray();
    QTest::newRow("cut: no last chunk") << kChunked + "3\r\nabc\r\n"
                                        << model << true << Error::Truncated << 200 << QByteArray();
}

void TestHttpReplyParser::parse()
{
    QFETCH(QByteArray, reply);
    QFETCH(qint64, maxBody);
    QFETCH(bool, closes);
    QFETCH(Error, error);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    for (const int piece : { int(reply.size()), 1, 7, 4096 }) {
        HttpReplyParser parser(maxBody, true);
        for (int at = 0; at < reply.size() && !parser.isFinished(); at += piece)
            parser.feed(reply.constData() + at, qMin(piece, reply.size() - at));
        // A bound or a fault ends the reply as soon as it shows, without the
        // connection's end; a good reply ends at its own end.
        QVERIFY2(parser.isFinished() != closes, qPrintable(QStringLiteral("pieces of %1").arg(piece)));
        if (closes)
            parser.endOfInput();
        QVERIFY(parser.isFinished());
        QCOMPARE(parser.error(), error);
        QCOMPARE(parser.failed(), error != Error::None);
        QCOMPARE(parser.statusCode(), status);
        QCOMPARE(parser.body(), body);
    }
}

void TestHttpReplyParser::bytesAfterTheReplyAreLeft()
{
    const QByteArray reply = withLength("abc") + "HTTP/1.1 200 OK\r\n";
    HttpReplyParser parser(ReplyLimit::ModelBytes, true);
    QCOMPARE(parser.feed(reply.constData(), reply.size()), qint64(withLength("abc").size()));
    QCOMPARE(parser.body(), QByteArray("abc"));
    QCOMPARE(parser.header("content-length"), QByteArray("3"));
}

void TestHttpReplyParser::droppedBodyIsCountedNotKept()
{
    const qint64 limit = ReplyLimit::DiscardBytes;
    HttpReplyParser fits(limit, false);
    const QByteArray reply = kOk + "\r\n" + QByteArray(int(limit), 'x');
    fits.feed(reply.constData(), reply.size());
    fits.endOfInput();
    QCOMPARE(fits.error(), Error::None);
    QCOMPARE(fits.bodyBytes(), limit);
    QVERIFY(fits.body().isEmpty());

    HttpReplyParser endless(limit, false);
    const QByteArray piece(64 * 1024, 'x');
    endless.feed(kOk.constData(), kOk.size());
    endless.feed("\r\n", 2);
    int pieces = 0;
    for (; !endless.isFinished() && pieces < 100; ++pieces)
        endless.feed(piece.constData(), piece.size());
    QCOMPARE(endless.error(), Error::BodyTooLarge);
    QCOMPARE(pieces, int(limit / piece.size()) + 1);
}

QTEST_APPLESS_MAIN(TestHttpReplyParser)
#include "tst_httpreplyparser.moc"
