#include "webengineviewobj.h"

#include "paireddevicestore.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

WebEngineViewObj::WebEngineViewObj(QObject *parent) : QObject(parent), m_store(new PairedDeviceStore) {}

WebEngineViewObj::~WebEngineViewObj()
{
    delete m_store;
}

QString WebEngineViewObj::pairInfoJson(const PairedDeviceStore &store)
{
    QJsonArray list;
    for (const PairedDevice &d : store.pairedDevices()) {
        QJsonObject o;
        o.insert(QStringLiteral("PairIndex"), d.slot);
        o.insert(QStringLiteral("PairDeviceName"), d.model);
        o.insert(QStringLiteral("PairDeviceIP"), d.ip);
        if (!d.remark.isEmpty())
            o.insert(QStringLiteral("PairDeviceRemark"), d.remark);
        list.append(o);
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

void WebEngineViewObj::onCloseEvent()
{
    qDebug() << "onCloseEvent()";
    emit sigClosePage();
}

QString WebEngineViewObj::getPairDeviceInfo()
{
    const QString json = pairInfoJson(*m_store);
    qDebug() << "getPairDeviceInfo()" << json;
    return json;
}

QString WebEngineViewObj::getSelectPairIndex()
{
    const int slot = m_store->launchIndex();
    qDebug() << "getSelectPairIndex()" << slot;
    return QString::number(slot);
}

void WebEngineViewObj::handlePairEditEvent(QString eventIndex, bool isCurrentPairDevice)
{
    qDebug() << "handlePairEditEvent() eventIndex =" << eventIndex << ", isCurrentPairDevice =" << isCurrentPairDevice;
    emit showPairDevicePage(eventIndex, isCurrentPairDevice, false);
}

void WebEngineViewObj::handlePairDeviceEvent(QString eventIndex, bool isCurrentPairDevice)
{
    qDebug() << "handlePairDeviceEvent() eventIndex =" << eventIndex << ", isCurrentPairDevice =" << isCurrentPairDevice;
    emit showPairDevicePage(eventIndex, true);
}

void WebEngineViewObj::handleOfflinePairOtherEvent(QString eventIndex, bool isCurrentPairDevice)
{
    qDebug() << "handleOfflinePairOtherEvent()" << eventIndex << ", isCurrentPairDevice =" << isCurrentPairDevice;
    emit showOfflinePairDevicePage(eventIndex, isCurrentPairDevice);
}

void WebEngineViewObj::handleStoreLoginAuth(QString account, QString password)
{
    qDebug() << "handleStoreLoginAuth()";
    const int slot = m_store->launchIndex();
    qDebug() << "getSelectPairIndex()" << slot;
    m_store->setLoginAuth(slot, account, password);
}

void WebEngineViewObj::handleLoginFail()
{
    qDebug() << "handleLoginFail()";
    emit sigLoginFail();
}

void WebEngineViewObj::handleUnpairDeviceEvent(QString eventIndex, bool isCurrentPairDevice)
{
    qDebug() << "handleUnpairDeviceEvent()" << eventIndex << isCurrentPairDevice;
    const QString devName = m_store->deviceModel(eventIndex.toInt());
    emit sigNotifyUnpairDevice(devName, eventIndex, isCurrentPairDevice);
}

void WebEngineViewObj::handleSwitchPairDevice(QString eventIndex)
{
    qDebug() << "handleSwitchPairDevice()" << eventIndex;
    emit sigSwitchPairDevice(eventIndex);
}

void WebEngineViewObj::updateDeviceRemark(QString eventIndex, QString remarkName)
{
    qDebug() << "updateDeviceRemark()";
    m_store->setRemark(eventIndex.toInt(), remarkName);
}

void WebEngineViewObj::handleSettingClick()
{
    qDebug() << "handleSettingClick()";
    emit showSettingPage();
}

void WebEngineViewObj::handleReconnectEvent()
{
    qDebug() << "handleReconnectEvent()";
    emit sigNotifyReconnect();
}

void WebEngineViewObj::notifyAutoLoginReady()
{
    qDebug() << "notifyAutoLoginReady()";
    emit autoLoginReady();
}

void WebEngineViewObj::updateLanguage(int index)
{
    qDebug() << "updateLanguage()" << index;
    m_store->setLanguage(index);
    emit updateLangString(index);
}

QString WebEngineViewObj::getSystemLanguage()
{
    const QString text = QString::number(m_store->language());
    qDebug() << "getSystemLanguage()" << text;
    return text;
}

void WebEngineViewObj::resetAppToDefault()
{
    qDebug() << "resetAppToDefault()";
}

void WebEngineViewObj::handleBackToPairPage()
{
    emit sigBackToPairPage();
}

void WebEngineViewObj::handleRebootDevice()
{
    emit sigHandleReboot();
}
