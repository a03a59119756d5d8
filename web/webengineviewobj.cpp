#include "webengineviewobj.h"

#include "paireddevicestore.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEngineHistory>
#include <QWebEnginePage>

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

void WebEngineViewObj::attachPage(QWebEnginePage *page)
{
    m_page = page;
}

void WebEngineViewObj::setAllowedOrigin(const QUrl &origin)
{
    m_allowedOrigin = origin;
}

bool WebEngineViewObj::originAllowed(const QUrl &pageUrl, const QUrl &allowed)
{
    if (!allowed.isValid() || allowed.scheme().isEmpty() || !pageUrl.isValid())
        return false;
    if (pageUrl.scheme() != allowed.scheme())
        return false;
    if (allowed.scheme() == QLatin1String("qrc"))
        return true;
    if (allowed.host().isEmpty() || pageUrl.host() != allowed.host())
        return false;
    const int defaultPort = allowed.scheme() == QLatin1String("https") ? 443 : 80;
    return pageUrl.port(defaultPort) == allowed.port(defaultPort);
}

namespace {
// The history's current entry: the committed document's, except during a
// back/forward navigation, when it is already the entry being gone to.
QUrl currentEntryUrl(QWebEnginePage &page)
{
    QWebEngineHistory *history = page.history();
    const int index = history->currentItemIndex();
    if (index < 0 || index >= history->count())
        return {};
    return history->itemAt(index).url();
}
} // namespace

bool WebEngineViewObj::callAllowed(const char *method) const
{
    if (!m_page)
        return true;
    // url() names a load the program started as soon as it starts, while the
    // old document still runs; during back/forward it stays the committed
    // one's. Each covers the other's gap, so both must be of the origin.
    const QUrl entry = currentEntryUrl(*m_page);
    const QUrl shown = m_page->url();
    const bool entryAllowed = originAllowed(entry, m_allowedOrigin);
    if (entryAllowed && originAllowed(shown, m_allowedOrigin)) {
        if (!m_hostGate || shown.scheme() != QLatin1String("http") || m_hostGate(shown.host()))
            return true;
        qDebug().noquote() << "webViewObj" << objectName() << "refused" << QLatin1String(method) << "from"
                           << shown.host() << "(not proved to be the unit)";
        return false;
    }
    const QUrl caller = entryAllowed ? shown : entry;
    const QUrl origin
        = caller.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    qDebug().noquote() << "webViewObj" << objectName() << "refused" << QLatin1String(method) << "from origin"
                       << (origin.isEmpty() ? QStringLiteral("(none)") : origin.toString());
    return false;
}

void WebEngineViewObj::onCloseEvent()
{
    if (!callAllowed("onCloseEvent()"))
        return;
    qDebug() << "onCloseEvent()";
    emit sigClosePage();
}

QString WebEngineViewObj::getPairDeviceInfo()
{
    if (!callAllowed("getPairDeviceInfo()"))
        return {};
    const QString json = pairInfoJson(*m_store);
    qDebug() << "getPairDeviceInfo()" << json;
    return json;
}

QString WebEngineViewObj::getSelectPairIndex()
{
    if (!callAllowed("getSelectPairIndex()"))
        return {};
    const int slot = m_store->launchIndex();
    qDebug() << "getSelectPairIndex()" << slot;
    return QString::number(slot);
}

void WebEngineViewObj::handlePairEditEvent(QString eventIndex, bool isCurrentPairDevice)
{
    if (!callAllowed("handlePairEditEvent()"))
        return;
    qDebug() << "handlePairEditEvent() eventIndex =" << eventIndex << ", isCurrentPairDevice =" << isCurrentPairDevice;
    emit showPairDevicePage(eventIndex, isCurrentPairDevice, false);
}

void WebEngineViewObj::handlePairDeviceEvent(QString eventIndex, bool isCurrentPairDevice)
{
    if (!callAllowed("handlePairDeviceEvent()"))
        return;
    qDebug() << "handlePairDeviceEvent() eventIndex =" << eventIndex << ", isCurrentPairDevice =" << isCurrentPairDevice;
    emit showPairDevicePage(eventIndex, true);
}

void WebEngineViewObj::handleOfflinePairOtherEvent(QString eventIndex, bool isCurrentPairDevice)
{
    if (!callAllowed("handleOfflinePairOtherEvent()"))
        return;
    qDebug() << "handleOfflinePairOtherEvent()" << eventIndex << ", isCurrentPairDevice =" << isCurrentPairDevice;
    emit showOfflinePairDevicePage(eventIndex, isCurrentPairDevice);
}

void WebEngineViewObj::handleStoreLoginAuth(QString account, QString password)
{
    if (!callAllowed("handleStoreLoginAuth()"))
        return;
    qDebug() << "handleStoreLoginAuth()";
    const int slot = m_loginSlot ? m_loginSlot() : m_store->launchIndex();
    qDebug() << "getSelectPairIndex()" << slot;
    m_store->setLoginAuth(slot, account, password);
}

void WebEngineViewObj::handleLoginFail()
{
    if (!callAllowed("handleLoginFail()"))
        return;
    qDebug() << "handleLoginFail()";
    emit sigLoginFail();
}

void WebEngineViewObj::handleUnpairDeviceEvent(QString eventIndex, bool isCurrentPairDevice)
{
    if (!callAllowed("handleUnpairDeviceEvent()"))
        return;
    qDebug() << "handleUnpairDeviceEvent()" << eventIndex << isCurrentPairDevice;
    const QString devName = m_store->deviceModel(eventIndex.toInt());
    emit sigNotifyUnpairDevice(devName, eventIndex, isCurrentPairDevice);
}

void WebEngineViewObj::handleSwitchPairDevice(QString eventIndex)
{
    if (!callAllowed("handleSwitchPairDevice()"))
        return;
    qDebug() << "handleSwitchPairDevice()" << eventIndex;
    emit sigSwitchPairDevice(eventIndex);
}

void WebEngineViewObj::updateDeviceRemark(QString eventIndex, QString remarkName)
{
    if (!callAllowed("updateDeviceRemark()"))
        return;
    qDebug() << "updateDeviceRemark()";
    m_store->setRemark(eventIndex.toInt(), remarkName);
}

void WebEngineViewObj::handleSettingClick()
{
    if (!callAllowed("handleSettingClick()"))
        return;
    qDebug() << "handleSettingClick()";
    emit showSettingPage();
}

void WebEngineViewObj::handleReconnectEvent()
{
    if (!callAllowed("handleReconnectEvent()"))
        return;
    qDebug() << "handleReconnectEvent()";
    emit sigNotifyReconnect();
}

void WebEngineViewObj::notifyAutoLoginReady()
{
    if (!callAllowed("notifyAutoLoginReady()"))
        return;
    qDebug() << "notifyAutoLoginReady()";
    emit autoLoginReady();
}

void WebEngineViewObj::updateLanguage(int index)
{
    if (!callAllowed("updateLanguage()"))
        return;
    qDebug() << "updateLanguage()" << index;
    m_store->setLanguage(index);
    emit updateLangString(index);
}

QString WebEngineViewObj::getSystemLanguage()
{
    if (!callAllowed("getSystemLanguage()"))
        return {};
    const QString text = QString::number(m_store->language());
    qDebug() << "getSystemLanguage()" << text;
    return text;
}

void WebEngineViewObj::resetAppToDefault()
{
    if (!callAllowed("resetAppToDefault()"))
        return;
    qDebug() << "resetAppToDefault()";
}

void WebEngineViewObj::handleBackToPairPage()
{
    if (!callAllowed("handleBackToPairPage()"))
        return;
    emit sigBackToPairPage();
}

void WebEngineViewObj::handleRebootDevice()
{
    if (!callAllowed("handleRebootDevice()"))
        return;
    emit sigHandleReboot();
}

void WebEngineViewObj::handleConnectAnyway()
{
    if (!callAllowed("handleConnectAnyway()"))
        return;
    qDebug() << "handleConnectAnyway()";
    emit sigConnectAnyway();
}

void WebEngineViewObj::handleUseOtherNetwork()
{
    if (!callAllowed("handleUseOtherNetwork()"))
        return;
    qDebug() << "handleUseOtherNetwork()";
    emit sigUseOtherNetwork();
}
