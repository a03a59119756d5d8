// HTTP requests to a unit: model, firmware, MAC and the periodic check.
#include "devicereplies.h"
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "replylimit.h"

#include <QDebug>
#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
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

// Ends a bounded request: its manager goes, and with it a reply still open,
// so that nothing it delivers later reaches the window.
void dropManager(QNetworkAccessManager *manager, QObject *receiver)
{
    QObject::disconnect(manager, nullptr, receiver, nullptr);
    manager->deleteLater();
}

} // namespace

QNetworkAccessManager *MainWindow::newAccessManager()
{
    if (m_accessManagerFactory)
        return m_accessManagerFactory(this);
    return new QNetworkAccessManager(this);
}

bool MainWindow::checkDeviceModel(const QString &ip)
{
    m_modelReply.clear();
    // Only this answer says whether the unit is of another model.
    m_modelMismatch = false;
    QNetworkAccessManager *manager = newAccessManager();
    connect(manager, &QNetworkAccessManager::finished, this, &MainWindow::onReplyFinished);
    QNetworkReply *request = manager->get(QNetworkRequest(deviceUrl(ip, QStringLiteral("/model"))));
    ReplyLimit::apply(request, ReplyLimit::ModelBytes);
    m_modelRequest = request;

    waitBounded(this, &MainWindow::checkFinish, 5000);

    if (m_modelRequest == request)
        m_modelRequest = nullptr;
    dropManager(manager, this);
    if (m_modelReply.isEmpty())
        handleModelName(QString());
    return DeviceReplies::judgeModelName(m_modelReply) == DeviceReplies::ModelVerdict::Match;
}

void MainWindow::checkDeviceVersion(const QString &ip)
{
    m_versionOk = false;
    QNetworkAccessManager *manager = newAccessManager();
    connect(manager, &QNetworkAccessManager::finished, this, &MainWindow::onCheckVersionReplyFinished);
    QNetworkRequest request(deviceUrl(ip, QStringLiteral("/res/js/system.webapp.js")));
    request.setRawHeader("User-Agent", "Test");
    request.setRawHeader("Connection", "keep-alive");
    QNetworkReply *reply = manager->get(request);
    ReplyLimit::apply(reply, ReplyLimit::ScriptBytes);
    m_versionRequest = reply;

    waitBounded(this, &MainWindow::checkVersionFinish, 3000);

    if (m_versionRequest == reply)
        m_versionRequest = nullptr;
    dropManager(manager, this);
}

void MainWindow::requestDeviceMac(
    const QString &ip, const QString &username, const QString &password, int slot)
{
    qDebug() << "requestDeviceMac() ip =" << ip << ", username =" << username;
    // Only the newest request's answer is stored.
    if (m_macRequest) {
        dropManager(m_macRequest->manager(), this);
        m_macRequest = nullptr;
    }
    QNetworkAccessManager *manager = newAccessManager();
    connect(manager, &QNetworkAccessManager::finished, this, &MainWindow::onReplyFinished);
    QNetworkRequest request(deviceUrl(ip, QStringLiteral("/cgi-bin?GetString=net_mac")));
    request.setRawHeader("Authorization", DeviceReplies::basicAuthorization(username, password));
    m_macRequest = manager->get(request);
    ReplyLimit::apply(m_macRequest, ReplyLimit::MacBytes);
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
void MainWindow::onReplyFinished(QNetworkReply *reply)
{
    if (!reply)
        return;
    const bool isModel = m_modelRequest && reply == m_modelRequest;
    const bool isMac = m_macRequest && reply == m_macRequest;
    if (!isModel && !isMac) {
        reply->deleteLater();
        return;
    }

    const QString body = ReplyLimit::exceeded(reply) ? QString() : QString::fromUtf8(reply->readAll());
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
        dropManager(reply->manager(), this);
        return;
    }

    m_modelRequest = nullptr;
    handleModelName(DeviceReplies::parseSysName(body));
    reply->deleteLater();
    emit checkFinish();
}

void MainWindow::onCheckVersionReplyFinished(QNetworkReply *reply)
{
    if (!reply)
        return;
    if (reply != m_versionRequest) {
        reply->deleteLater();
        return;
    }
    m_versionRequest = nullptr;
    const QString script = ReplyLimit::exceeded(reply) ? QString() : QString::fromUtf8(reply->readAll());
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

    // deleteLater rather than delete: a finished() already queued for the old
    // manager must still find its reply alive (replyFinished then drops it).
    if (m_nam) {
        disconnect(m_nam, nullptr, this, nullptr);
        m_nam->deleteLater();
    }
    m_nam = newAccessManager();
    connect(m_nam, &QNetworkAccessManager::finished, this, &MainWindow::replyFinished, Qt::QueuedConnection);

    QNetworkRequest request(deviceUrl(ip));
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    m_postRequest = m_nam->post(request, QByteArrayLiteral("test"));
    ReplyLimit::apply(m_postRequest, ReplyLimit::Discard);
    m_postTimer->start();
}

void MainWindow::replyFinished(QNetworkReply *reply)
{
    if (!reply)
        return;
    // An answer to an older check, or one after postTimeout, decides nothing.
    if (reply != m_postRequest) {
        reply->deleteLater();
        return;
    }
    m_postRequest = nullptr;
    disconnect(m_nam, nullptr, this, nullptr);
    if (m_postTimer->isActive())
        m_postTimer->stop();

    const QNetworkReply::NetworkError error = reply->error();
    if (ReplyLimit::exceeded(reply)) {
        // A body without end is no answer.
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
    if (m_nam)
        disconnect(m_nam, nullptr, this, nullptr);
    // Ended here, not left to the manager: a body that never ends would go on
    // arriving until the next check replaces it.
    if (m_postRequest)
        m_postRequest->abort();
    m_postRequest = nullptr;
    launchUnitLost();
}
