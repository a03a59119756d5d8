#include "fakedevicerequest.h"

#include <QTimer>

std::function<DeviceRequest *(QObject *)> FakeNetwork::factory()
{
    return [this](QObject *parent) { return new FakeDeviceRequest(this, parent); };
}

FakeDeviceRequest::FakeDeviceRequest(FakeNetwork *network, QObject *parent)
    : DeviceRequest(parent)
    , m_network(network)
{
    ++m_network->m_openReplies;
    // Answered or aborted, it has ended.
    connect(this, &DeviceRequest::finished, this, [this] {
        if (!m_counted)
            ++m_network->m_finishedReplies;
        m_counted = true;
    });
}

FakeDeviceRequest::~FakeDeviceRequest()
{
    --m_network->m_openReplies;
}

void FakeDeviceRequest::abort()
{
    if (!isFinished() && !m_counted)
        ++m_network->m_finishedReplies;
    m_counted = true;
    DeviceRequest::abort();
}

void FakeDeviceRequest::send()
{
    m_network->m_requests.append(outgoing());
    m_network->m_lastReply = this;
    const FakeResponse response = m_network->m_handler ? m_network->m_handler(outgoing()) : FakeResponse();
    if (response.delayMs < 0)
        return;
    QTimer::singleShot(response.delayMs, Qt::PreciseTimer, this, [this, response] {
        if (isFinished())
            return;
        ++m_network->m_answeredReplies;
        finish(response.error, response.status, response.body);
    });
}
