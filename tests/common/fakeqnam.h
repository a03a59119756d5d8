#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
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

// One request as the fake manager saw it.
struct FakeRequest
{
    QNetworkAccessManager::Operation operation = QNetworkAccessManager::UnknownOperation;
    QNetworkRequest request;
    QByteArray body;
};

// Answers every request from a handler instead of the network. Requests are
// recorded in a log shared by every manager made from the same FakeNetwork.
class FakeNetwork
{
public:
    using Handler = std::function<FakeResponse(const FakeRequest &)>;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    QList<FakeRequest> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // Number of replies made by this network that are still alive.
    int openReplies() const { return m_openReplies; }
    // The reply made last, while it lives.
    QNetworkReply *lastReply() const { return m_lastReply.data(); }
    // Number of replies that have finished (answered or aborted).
    int finishedReplies() const { return m_finishedReplies; }

    // A factory for MainWindow::setAccessManagerFactory.
    std::function<QNetworkAccessManager *(QObject *)> factory();

private:
    friend class FakeAccessManager;
    friend class FakeReply;
    Handler m_handler;
    QList<FakeRequest> m_requests;
    int m_openReplies = 0;
    QPointer<QNetworkReply> m_lastReply;
    int m_finishedReplies = 0;
};

class FakeAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    FakeAccessManager(FakeNetwork *network, QObject *parent);

protected:
    QNetworkReply *createRequest(
        Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    FakeNetwork *m_network;
};

class FakeReply : public QNetworkReply
{
    Q_OBJECT
public:
    FakeReply(FakeNetwork *network, QNetworkAccessManager::Operation op, const QNetworkRequest &request,
        const FakeResponse &response, QObject *parent);
    ~FakeReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void respond();

    FakeNetwork *m_network;
    FakeResponse m_response;
    QByteArray m_data;
    qint64 m_pos = 0;
};
