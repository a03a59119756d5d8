// HTTP requests to a unit: model, firmware, MAC and the periodic check.
#include "devicereplies.h"
#include "devicerequest.h"
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "replylimit.h"

#include <QDebug>
#include <QEventLoop>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>

namespace {

QUrl deviceUrl(const QString &ip, const QString &path = QString())
{
    return QUrl(QStringLiteral("http://") + ip + path);
}

// Waits until the window emits finishSignal or limitMs has passed; the window
// stays live meanwhile.
template <typename Signal> void waitBounded(MainWindow *window, Signal finishSignal, int limitMs)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(window, finishSignal, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    loop.exec();
    QObject::disconnect(&limit, nullptr, &loop, nullptr);
    QObject::disconnect(window, finishSignal, &loop, nullptr);
}

// Ends a request now: nothing it would deliver later reaches the window.
void dropRequest(DeviceRequest *request)
{
    request->disconnect();
    request->abort();
    request->deleteLater();
}

} // namespace

DeviceRequest *MainWindow::newRequest()
{
    if (m_requestFactory)
        return m_requestFactory(this);
    return new DeviceRequest(this);
}

bool MainWindow::checkDeviceModel(const QString &ip)
{
    m_modelReply.clear();
    // Only this answer says whether the unit is of another model.
    m_modelMismatch = false;
    DeviceRequest *request = newRequest();
    connect(request, &DeviceRequest::finished, this, [this, request] { onReplyFinished(request); });
    request->get(deviceUrl(ip, QStringLiteral("/model")), {}, ReplyLimit::ModelBytes);
    m_modelRequest = request;

    const QPointer<DeviceRequest> sent(request);
    waitBounded(this, &MainWindow::checkFinish, 5000);

    if (m_modelRequest == request)
        m_modelRequest = nullptr;
    if (sent && !sent->isFinished())
        dropRequest(sent);
    if (m_modelReply.isEmpty())
        handleModelName(QString());
    return DeviceReplies::judgeModelName(m_modelReply) == DeviceReplies::ModelVerdict::Match;
}

void MainWindow::checkDeviceVersion(const QString &ip)
{
    m_versionOk = false;
    DeviceRequest *request = newRequest();
    connect(
        request, &DeviceRequest::finished, this, [this, request] { onCheckVersionReplyFinished(request); });
    request->get(deviceUrl(ip, QStringLiteral("/res/js/system.webapp.js")),
        { { "User-Agent", "Test" }, { "Connection", "keep-alive" } }, ReplyLimit::ScriptBytes);
    m_versionRequest = request;

    const QPointer<DeviceRequest> sent(request);
    waitBounded(this, &MainWindow::checkVersionFinish, 3000);

    if (m_versionRequest == request)
        m_versionRequest = nullptr;
    if (sent && !sent->isFinished())
        dropRequest(sent);
}

void MainWindow::requestDeviceMac(
    const QString &ip, const QString &username, const QString &password, int slot)
{
    qDebug() << "requestDeviceMac() ip =" << ip << ", username =" << username;
    if (!loginMayGo(slot != 0 ? slot : m_pairStore->launchIndex(), ip)) {
        qDebug() << "requestDeviceMac() not sent: the host at" << ip << "is not proved to be the unit";
        return;
    }
    // Only the newest request's answer is stored.
    if (m_macRequest) {
        dropRequest(m_macRequest);
        m_macRequest = nullptr;
    }
    DeviceRequest *request = newRequest();
    connect(request, &DeviceRequest::finished, this, [this, request] { onReplyFinished(request); });
    request->get(deviceUrl(ip, QStringLiteral("/cgi-bin?GetString=net_mac")),
        { { "Authorization", DeviceReplies::basicAuthorization(username, password) } }, ReplyLimit::MacBytes);
    m_macRequest = request;
    m_macSlot = slot;
}

void MainWindow::handleModelName(const QString &name)
{
    switch (DeviceReplies::judgeModelName(name)) {
    case DeviceReplies::ModelVerdict::NoAnswer:
        qDebug() << "ret is empty.";
        ui.lbErrorMsg->setText(tr("Pairing failed, please confirm network connection"));
        m_pairIp.clear();
        break;
    case DeviceReplies::ModelVerdict::Match:
        qDebug() << "Match model name." << name;
        m_currentModel = name;
        m_pairModel = name;
        break;
    case DeviceReplies::ModelVerdict::Mismatch:
        qDebug() << "Not match model name." << name;
        ui.lbErrorMsg->setText(tr("This device is not an RD210. Please enter the correct IP address."));
        m_pairIp.clear();
        m_modelMismatch = true;
        break;
    }
    m_modelReply = name;
}

QString MainWindow::osProductName()
{
    return DeviceReplies::osProductName();
}

// The model and MAC answers share this slot. Each is known by the request that
// produced it, not by its text: a model description may well contain "mac".
void MainWindow::onReplyFinished(DeviceRequest *reply)
{
    if (!reply)
        return;
    const bool isModel = m_modelRequest && reply == m_modelRequest;
    const bool isMac = m_macRequest && reply == m_macRequest;
    if (!isModel && !isMac) {
        reply->deleteLater();
        return;
    }

    const QString body = QString::fromUtf8(reply->body());
    m_modelMismatch = false;
    qDebug() << "Original string" << body;

    if (isMac) {
        m_macRequest = nullptr;
        // A refused login or a page without the value leaves the stored MAC
        // alone: an empty one would keep the unit from being found again after
        // it moved.
        const QString mac = reply->error() == QNetworkReply::NoError && body.contains(QLatin1String("mac"))
            ? DeviceReplies::parseNetMac(body)
            : QString();
        if (!mac.isEmpty())
            m_pairStore->setDeviceMac(m_macSlot != 0 ? m_macSlot : m_pairStore->launchIndex(), mac);
        reply->deleteLater();
        return;
    }

    m_modelRequest = nullptr;
    handleModelName(DeviceReplies::parseSysName(body));
    reply->deleteLater();
    emit checkFinish();
}

void MainWindow::onCheckVersionReplyFinished(DeviceRequest *reply)
{
    if (!reply)
        return;
    if (reply != m_versionRequest) {
        reply->deleteLater();
        return;
    }
    m_versionRequest = nullptr;
    const QString script = QString::fromUtf8(reply->body());
    m_versionOk = script.contains(QLatin1String("webViewObj"));
    emit checkVersionFinish();
    reply->deleteLater();
}

void MainWindow::checkNetworkAndDeviceConnection()
{
    m_askedByWatch = false;
    if (m_rebooting)
        return;
    const QString ip = m_pairStore->deviceIp(m_pairStore->launchIndex());
    if (ip.isEmpty()) {
        qDebug() << "no ip, return";
        return;
    }

    if (m_postRequest) {
        dropRequest(m_postRequest);
        m_postRequest = nullptr;
    }
    DeviceRequest *request = newRequest();
    // Queued: the answer is judged from the event loop, never inside the request.
    connect(
        request, &DeviceRequest::finished, this,
        [this, request = QPointer<DeviceRequest>(request)] {
            if (request)
                replyFinished(request);
        },
        Qt::QueuedConnection);
    request->post(deviceUrl(ip), { { "Content-Type", "application/x-www-form-urlencoded" } },
        QByteArrayLiteral("test"), ReplyLimit::Discard);
    m_postIp = ip;
    m_postRequest = request;
    m_postTimer->start();
}

void MainWindow::replyFinished(DeviceRequest *reply)
{
    if (!reply)
        return;
    // An answer to an older check, or one after postTimeout, decides nothing.
    if (reply != m_postRequest) {
        reply->deleteLater();
        return;
    }
    m_postRequest = nullptr;
    if (m_postTimer->isActive())
        m_postTimer->stop();

    const QNetworkReply::NetworkError error = reply->error();
    if (reply->exceeded()) {
        // A body without end is no answer.
        launchUnitLost();
    } else if ((error == QNetworkReply::NoError || error == QNetworkReply::ConnectionRefusedError
                   || error == QNetworkReply::ProtocolFailure || reply->httpStatus() != 0)
        && !proveSlot(m_pairStore->launchIndex(), m_postIp)) {
        // Another device answers at the unit's address (a refusal or a reply
        // that breaks the protocol is an answer too): the unit is lost, and
        // looked for at another address.
        refuseOtherHost(m_pairStore->launchIndex());
        launchUnitLost();
    } else if (error == QNetworkReply::NoError) {
        if (m_progressTimer->isActive())
            m_progressTimer->stop();
        m_askedByWatch = false;
        launchUnitAnswered();
    } else if (error == QNetworkReply::UnknownNetworkError) {
        qDebug() << "UnknownNetworkError, handleLoginFail";
        launchUnitLost();
    } else {
        qDebug() << "reply->error() ="
                 << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(int(error));
    }
    reply->deleteLater();
}

void MainWindow::postTimeout()
{
    // Ended here: a body that never ends would go on arriving until the next
    // check replaced it.
    if (m_postRequest) {
        dropRequest(m_postRequest);
        m_postRequest = nullptr;
    }
    launchUnitLost();
}
