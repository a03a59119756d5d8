#include "devicerequest.h"

#include "httpreplyparser.h"
#include "replylimit.h"

#include <QHostAddress>
#include <QLocale>
#include <QNetworkProxy>
#include <QTcpSocket>

namespace {

bool hasHeader(const DeviceRequest::Headers &headers, const char *name)
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The language a unit's pages have always been asked in.
QByteArray acceptLanguage()
{
    QString locale = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (locale == QLatin1String("C"))
        locale = QStringLiteral("en,*");
    else if (!locale.startsWith(QLatin1String("en-")))
        locale += QLatin1String(",*");
    return locale.toLatin1();
}

} // namespace

DeviceRequest::DeviceRequest(QObject *parent)
    : QObject(parent)
{ }

DeviceRequest::~DeviceRequest() = default;

void DeviceRequest::get(const QUrl &url, const Headers &headers, qint64 bodyLimit)
{
    start("GET", url, headers, QByteArray(), bodyLimit);
}

void DeviceRequest::post(const QUrl &url, const Headers &headers, const QByteArray &body, qint64 bodyLimit)
{
    start("POST", url, headers, body, bodyLimit);
}

void DeviceRequest::start(const QByteArray &method, const QUrl &url, const Headers &headers,
    const QByteArray &body, qint64 bodyLimit)
{
    m_outgoing = { method, url, headers, body, bodyLimit };
    send();
}

QByteArray DeviceRequest::requestText(const Outgoing &request)
{
    QUrl target = request.url;
    QUrl::FormattingOptions format = QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::FullyEncoded
        | QUrl::RemoveScheme | QUrl::RemoveAuthority;
    if (target.path().isEmpty())
        target.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;
    QByteArray host = request.url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int port = request.url.port();
    if (port != -1 && port != 80)
        host += ':' + QByteArray::number(port);

    QByteArray text = request.method + ' ' + target.toEncoded(format) + " HTTP/1.1\r\n";
    text += "Host: " + host + "\r\n";
    Headers headers = request.headers;
    if ((request.method == "POST" || !request.body.isEmpty()) && !hasHeader(headers, "Content-Length"))
        headers.append(
            qMakePair(QByteArray("Content-Length"), QByteArray(QByteArray::number(request.body.size()))));
    if (!hasHeader(headers, "Connection"))
        headers.append(qMakePair(QByteArray("Connection"), QByteArray("Keep-Alive")));
    // The body is read as it is sent: a compressed one would be a size the
    // limits do not see.
    if (!hasHeader(headers, "Accept-Encoding"))
        headers.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray("identity")));
    if (!hasHeader(headers, "Accept-Language"))
        headers.append(qMakePair(QByteArray("Accept-Language"), QByteArray(acceptLanguage())));
    if (!hasHeader(headers, "User-Agent"))
        headers.append(qMakePair(QByteArray("User-Agent"), QByteArray("Mozilla/5.0")));
    for (const auto &h : qAsConst(headers))
        text += h.first + ": " + h.second + "\r\n";
    text += "\r\n";
    text += request.body;
    return text;
}

QNetworkReply::NetworkError DeviceRequest::statusError(int status)
{
    if (status < 400)
        return QNetworkReply::NoError;
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status > 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

void DeviceRequest::send()
{
    const QHostAddress address(m_outgoing.url.host());
    if (address.isNull() || m_outgoing.url.scheme() != QLatin1String("http")) {
        QMetaObject::invokeMethod(
            this, [this] { finish(QNetworkReply::HostNotFoundError, 0, QByteArray()); },
            Qt::QueuedConnection);
        return;
    }
    const bool discard = m_outgoing.bodyLimit == ReplyLimit::Discard;
    m_parser = std::make_unique<HttpReplyParser>(
        discard ? ReplyLimit::DiscardBytes : m_outgoing.bodyLimit, !discard);
    m_socket = new QTcpSocket(this);
    m_socket->setProxy(QNetworkProxy::NoProxy);
    m_socket->setReadBufferSize(ReadBufferBytes);
    connect(m_socket, &QTcpSocket::connected, this, [this] { m_socket->write(requestText(m_outgoing)); });
    connect(m_socket, &QTcpSocket::readyRead, this, &DeviceRequest::readReply);
    connect(m_socket, &QTcpSocket::disconnected, this, &DeviceRequest::connectionEnded);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &DeviceRequest::socketFailed);
    m_socket->connectToHost(address, quint16(m_outgoing.url.port(80)));
}

void DeviceRequest::readReply()
{
    char buffer[16 * 1024];
    while (!m_finished && m_socket) {
        const qint64 n = m_socket->read(buffer, sizeof buffer);
        if (n <= 0)
            return;
        m_parser->feed(buffer, n);
        if (m_parser->isFinished()) {
            parsed();
            return;
        }
    }
}

void DeviceRequest::connectionEnded()
{
    if (m_finished)
        return;
    readReply(); // what the unit sent before it closed
    if (m_finished)
        return;
    if (m_parser->statusCode() == 0 && m_parser->headers().isEmpty() && !m_parser->failed()) {
        finish(QNetworkReply::RemoteHostClosedError, 0, QByteArray());
        return;
    }
    m_parser->endOfInput();
    parsed();
}

void DeviceRequest::socketFailed()
{
    if (m_finished || !m_socket)
        return;
    switch (m_socket->error()) {
    case QAbstractSocket::RemoteHostClosedError:
        connectionEnded();
        break;
    case QAbstractSocket::ConnectionRefusedError:
        finish(QNetworkReply::ConnectionRefusedError, 0, QByteArray());
        break;
    case QAbstractSocket::HostNotFoundError:
        finish(QNetworkReply::HostNotFoundError, 0, QByteArray());
        break;
    case QAbstractSocket::SocketTimeoutError:
        finish(QNetworkReply::TimeoutError, 0, QByteArray());
        break;
    default:
        finish(QNetworkReply::UnknownNetworkError, 0, QByteArray());
        break;
    }
}

void DeviceRequest::parsed()
{
    const int status = m_parser->statusCode();
    switch (m_parser->error()) {
    case HttpReplyParser::Error::None:
        finish(statusError(status), status, m_parser->body());
        break;
    case HttpReplyParser::Error::LineTooLong:
    case HttpReplyParser::Error::HeadersTooLarge:
    case HttpReplyParser::Error::BodyTooLarge:
        // Past a bound: no answer, the way a body without end has always been.
        finish(QNetworkReply::OperationCanceledError, status, QByteArray(), true);
        break;
    case HttpReplyParser::Error::Truncated:
        finish(QNetworkReply::RemoteHostClosedError, status, QByteArray());
        break;
    case HttpReplyParser::Error::BadStatusLine:
    case HttpReplyParser::Error::BadHeaderLine:
    case HttpReplyParser::Error::BadContentLength:
    case HttpReplyParser::Error::BadChunk:
        finish(QNetworkReply::ProtocolFailure, status, QByteArray());
        break;
    }
}

void DeviceRequest::finish(
    QNetworkReply::NetworkError error, int status, const QByteArray &body, bool exceeded)
{
    if (m_finished)
        return;
    m_finished = true;
    m_error = error;
    m_status = status;
    m_body = body;
    m_exceeded = exceeded;
    close();
    emit finished();
}

void DeviceRequest::abort()
{
    if (m_finished)
        return;
    m_finished = true;
    m_error = QNetworkReply::OperationCanceledError;
    close();
}

void DeviceRequest::close()
{
    m_parser.reset();
    if (m_socket) {
        QTcpSocket *socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}
