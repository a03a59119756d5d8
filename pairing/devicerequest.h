#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <memory>

class HttpReplyParser;
class QTcpSocket;

// One HTTP request to a unit, on a socket of the GUI thread: no network
// thread waits anywhere, every part of the reply is bounded as it is read
// (HttpReplyParser), and abort() ends it at once. Redirects are not followed;
// a 3xx reply is an answer like any other. The results use the network
// errors of QNetworkReply, so an answer reads the way it always has.
class DeviceRequest : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Outgoing
    {
        QByteArray method;
        QUrl url;
        Headers headers; // the caller's, in order; the usual ones are added when sent
        QByteArray body;
        qint64 bodyLimit = 0; // ReplyLimit: the most reply body taken, or Discard
    };

    // Bytes the socket holds for the window at most: a window kept busy does not
    // let a fast unit's bytes pile up.
    static constexpr qint64 ReadBufferBytes = 64 * 1024;

    explicit DeviceRequest(QObject *parent = nullptr);
    ~DeviceRequest() override;

    // Starts the request; finished() follows, never from within the call.
    void get(const QUrl &url, const Headers &headers, qint64 bodyLimit);
    void post(const QUrl &url, const Headers &headers, const QByteArray &body, qint64 bodyLimit);
    // Ends the request now, without finished().
    virtual void abort();

    const Outgoing &outgoing() const { return m_outgoing; }
    bool isFinished() const { return m_finished; }
    QNetworkReply::NetworkError error() const { return m_error; }
    int httpStatus() const { return m_status; } // 0: no status line came
    QByteArray body() const { return m_body; } // empty when dropped or too large
    bool exceeded() const { return m_exceeded; } // ended for its size

    // The request as it goes out on the wire.
    static QByteArray requestText(const Outgoing &request);
    // The error a reply of this status gives (QNetworkReply's rule).
    static QNetworkReply::NetworkError statusError(int status);

signals:
    void finished();

protected:
    // Sends m_outgoing; a test double answers instead.
    virtual void send();
    // Ends the request with its results and emits finished(), once.
    void finish(QNetworkReply::NetworkError error, int status, const QByteArray &body, bool exceeded = false);

private:
    void start(const QByteArray &method, const QUrl &url, const Headers &headers, const QByteArray &body,
        qint64 bodyLimit);
    void readReply();
    void connectionEnded();
    void socketFailed();
    void parsed();
    void close();

    Outgoing m_outgoing;
    QTcpSocket *m_socket = nullptr;
    std::unique_ptr<HttpReplyParser> m_parser;
    bool m_finished = false;
    QNetworkReply::NetworkError m_error = QNetworkReply::NoError;
    int m_status = 0;
    QByteArray m_body;
    bool m_exceeded = false;
};
