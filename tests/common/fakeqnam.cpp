#include "fakeqnam.h"

#include <QTimer>

std::function<QNetworkAccessManager *(QObject *)> FakeNetwork::factory()
{
    return [this](QObject *parent) { return new FakeAccessManager(this, parent); };
}

FakeAccessManager::FakeAccessManager(FakeNetwork *network, QObject *parent)
    : QNetworkAccessManager(parent)
    , m_network(network)
{ }

QNetworkReply *FakeAccessManager::createRequest(
    Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    FakeRequest seen;
    seen.operation = op;
    seen.request = request;
    if (outgoingData)
        seen.body = outgoingData->readAll();
    m_network->m_requests.append(seen);
    const FakeResponse response = m_network->m_handler ? m_network->m_handler(seen) : FakeResponse();
    auto *reply = new FakeReply(m_network, op, request, response, this);
    m_network->m_lastReply = reply;
    return reply;
}

FakeReply::FakeReply(FakeNetwork *network, QNetworkAccessManager::Operation op,
    const QNetworkRequest &request, const FakeResponse &response, QObject *parent)
    : QNetworkReply(parent)
    , m_network(network)
    , m_response(response)
{
    ++m_network->m_openReplies;
    setRequest(request);
    setUrl(request.url());
    setOperation(op);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    if (response.delayMs >= 0)
        QTimer::singleShot(response.delayMs, Qt::PreciseTimer, this, &FakeReply::respond);
}

FakeReply::~FakeReply()
{
    --m_network->m_openReplies;
}

void FakeReply::respond()
{
    if (isFinished())
        return;
    if (m_response.status > 0)
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_response.status);
    m_data = m_response.body;
    if (m_response.error != QNetworkReply::NoError)
        setError(m_response.error, QStringLiteral("fake error"));
    setFinished(true);
    emit metaDataChanged();
    if (!m_data.isEmpty())
        emit readyRead();
    if (m_response.error != QNetworkReply::NoError)
        emit errorOccurred(m_response.error);
    ++m_network->m_finishedReplies;
    emit finished();
}

void FakeReply::abort()
{
    if (isFinished())
        return;
    setError(QNetworkReply::OperationCanceledError, QStringLiteral("aborted"));
    setFinished(true);
    emit errorOccurred(QNetworkReply::OperationCanceledError);
    ++m_network->m_finishedReplies;
    emit finished();
}

qint64 FakeReply::bytesAvailable() const
{
    return m_data.size() - m_pos + QIODevice::bytesAvailable();
}

qint64 FakeReply::readData(char *data, qint64 maxSize)
{
    const qint64 n = qMin(maxSize, qint64(m_data.size()) - m_pos);
    if (n <= 0)
        return m_response.error == QNetworkReply::NoError && !isFinished() ? 0 : -1;
    memcpy(data, m_data.constData() + m_pos, size_t(n));
    m_pos += n;
    return n;
}
