#pragma once

#include "devicerequest.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <functional>

// What a canned reply does: after delayMs (never when negative) it finishes
// with the given error, HTTP status and body.
struct FakeResponse
{
    int delayMs = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 200;
    QByteArray body;
};

// One request as the fake saw it.
using FakeRequest = DeviceRequest::Outgoing;

// Answers every request from a handler instead of the network. Requests are
// recorded in a log shared by every request made from the same FakeNetwork.
class FakeNetwork
{
public:
    using Handler = std::function<FakeResponse(const FakeRequest &)>;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    QList<FakeRequest> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // Number of requests made by this network that are still alive.
    int openReplies() const { return m_openReplies; }
    // The request made last, while it lives.
    DeviceRequest *lastReply() const { return m_lastReply.data(); }
    // Number of requests that have ended (answered or aborted).
    int finishedReplies() const { return m_finishedReplies; }
    // Of them, those that answered.
    int answeredReplies() const { return m_answeredReplies; }

    // A factory for MainWindow::setRequestFactory.
    std::function<DeviceRequest *(QObject *)> factory();

private:
    friend class FakeDeviceRequest;
    Handler m_handler;
    QList<FakeRequest> m_requests;
    int m_openReplies = 0;
    QPointer<DeviceRequest> m_lastReply;
    int m_finishedReplies = 0;
    int m_answeredReplies = 0;
};

class FakeDeviceRequest : public DeviceRequest
{
    Q_OBJECT
public:
    FakeDeviceRequest(FakeNetwork *network, QObject *parent);
    ~FakeDeviceRequest() override;

    void abort() override;

protected:
    void send() override;

private:
    FakeNetwork *m_network;
    bool m_counted = false;
};
