#include "utilitysearch.h"

#include "networkinterfacemonitor.h"

#include <QDebug>
#include <QNetworkInterface>
#include <QUdpSocket>

// Units answer this exact text; it is never decoded or rebuilt.
const char UtilitySearch::SearchRequest[]
    = "UENFZGl0AgAAAAAAAAAAAAAAAAAAAAAAAAIAAAAAAAACAAAAAAAAAAACAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
static_assert(sizeof(UtilitySearch::SearchRequest) == 241, "the request is 240 characters");

namespace {
// Datagrams read from one socket before the event loop has its turn.
constexpr int ReadsPerTurn = 64;
}

UtilitySearch *UtilitySearch::getInstance()
{
    static QMutex lock;
    static UtilitySearch *instance = nullptr;
    QMutexLocker locker(&lock);
    if (!instance)
        instance = new UtilitySearch;
    return instance;
}

UtilitySearch::UtilitySearch()
    : UtilitySearch(NetworkInterfaceMonitor::getInstance())
{
    m_sharedMonitor = true;
}

UtilitySearch::UtilitySearch(NetworkInterfaceMonitor *monitor, QObject *parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_request(SearchRequest, int(sizeof(SearchRequest)) - 1)
{
    m_monitor->getAddressList(m_addressList);
    buildSockets();

    m_sendTimer.setInterval(20000);
    m_sendTimer.setSingleShot(true);
    connect(&m_sendTimer, &QTimer::timeout, this, &UtilitySearch::utilitySearchBrcSendFuncWithTimer);
    m_sendTimer.start();

    connect(m_monitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged, this,
        &UtilitySearch::networkInterfaceChanged);

    m_restartTimer.setInterval(30000);
    m_restartTimer.setSingleShot(true);
    connect(&m_restartTimer, &QTimer::timeout, this, &UtilitySearch::utilitySearchBrcSocketRestartFunc);
    m_restartTimer.start();

    m_running = true;
}

UtilitySearch::~UtilitySearch()
{
    if (m_sharedMonitor)
        NetworkInterfaceMonitor::releaseInstance();
    qDeleteAll(m_deviceList);
}

void UtilitySearch::buildSockets()
{
    // Every socket shares the one port on the any-address; the address list
    // only decides how many there are.
    for (int i = 0; i < m_addressList.size(); ++i) {
        auto *socket = new QUdpSocket(this);
        if (!socket->bind(
                QHostAddress::Any, SearchPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
            qDebug() << "FAIL: Bind any search receiver port:" << SearchPort;
        connect(socket, &QUdpSocket::readyRead, this, &UtilitySearch::utilitySearchBrcRecvFunc);
        m_sockets.append(socket);
    }
    m_directedBroadcasts = directedBroadcasts(m_addressList, systemAddressEntries());
}

QHostAddress UtilitySearch::directedBroadcast(const QNetworkAddressEntry &entry)
{
    const QHostAddress broadcast = entry.broadcast();
    if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol
        || broadcast.protocol() != QAbstractSocket::IPv4Protocol || entry.prefixLength() > 30
        || broadcast == QHostAddress(QHostAddress::Broadcast) || broadcast == entry.ip())
        return QHostAddress();
    return broadcast;
}

QList<QHostAddress> UtilitySearch::directedBroadcasts(
    const QList<QHostAddress> &addresses, const QList<QNetworkAddressEntry> &entries)
{
    QList<QHostAddress> out;
    for (const QHostAddress &address : addresses) {
        QHostAddress broadcast;
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip() == address) {
                broadcast = directedBroadcast(entry);
                break;
            }
        }
        out.append(broadcast.isNull() || out.contains(broadcast) ? QHostAddress() : broadcast);
    }
    return out;
}

QList<QNetworkAddressEntry> UtilitySearch::systemAddressEntries()
{
    QList<QNetworkAddressEntry> entries;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if (!(iface.flags() & QNetworkInterface::IsUp))
            continue;
        for (QNetworkAddressEntry entry : iface.addressEntries()) {
            if (iface.flags() & QNetworkInterface::IsPointToPoint)
                entry.setBroadcast(QHostAddress());
            entries.append(entry);
        }
    }
    return entries;
}

void UtilitySearch::startSearch()
{
    if (m_running) {
        QMutexLocker locker(&m_mutex);
        for (QUdpSocket *socket : qAsConst(m_sockets))
            disconnect(socket, &QUdpSocket::readyRead, this, &UtilitySearch::utilitySearchBrcRecvFunc);
        disconnect(&m_sendTimer, &QTimer::timeout, this, &UtilitySearch::utilitySearchBrcSendFuncWithTimer);
        m_sendTimer.stop();
        disconnect(
            &m_restartTimer, &QTimer::timeout, this, &UtilitySearch::utilitySearchBrcSocketRestartFunc);
        m_restartTimer.stop();
        m_running = false;
    }

    QMutexLocker locker(&m_mutex);
    for (QUdpSocket *socket : qAsConst(m_sockets))
        connect(socket, &QUdpSocket::readyRead, this, &UtilitySearch::utilitySearchBrcRecvFunc);
    utilitySearchBrcSendFunc();
    connect(&m_sendTimer, &QTimer::timeout, this, &UtilitySearch::utilitySearchBrcSendFuncWithTimer);
    m_sendTimer.start();
    connect(&m_restartTimer, &QTimer::timeout, this, &UtilitySearch::utilitySearchBrcSocketRestartFunc);
    m_restartTimer.start();
    m_running = true;
}

void UtilitySearch::restartSearch()
{
    if (!m_sendTimer.isActive())
        return;
    networkInterfaceChanged();
    m_restartTimer.start();
    utilitySearchBrcSendFunc();
}

bool UtilitySearch::getDeviceList(QList<SearchDeviceInfo> &out) const
{
    if (m_deviceList.isEmpty())
        return false;
    out.clear();
    out.reserve(m_deviceList.size());
    for (const SearchDeviceInfo *info : m_deviceList)
        out.append(*info);
    return true;
}

void UtilitySearch::handleSearchDatagram(const QByteArray &datagram, const QHostAddress &sender)
{
    if (datagram.size() != SearchDeviceInfo::ReplySize)
        return;
    bool isIPv4 = false;
    const quint32 from = sender.toIPv4Address(&isIPv4); // a v4-mapped sender counts as its IPv4 address
    const quint32 carried = SearchDeviceInfo::replyIPv4(datagram);
    if (!isIPv4 || from != carried) {
        if (!m_loggedForeignSender) {
            m_loggedForeignSender = true;
            qDebug() << "handleSearchDatagram() reply for" << QHostAddress(carried).toString()
                     << "dropped: it came from" << (isIPv4 ? QHostAddress(from) : sender).toString();
        }
        return;
    }
    handleSearchReply(datagram);
}

void UtilitySearch::handleSearchReply(const QByteArray &datagram)
{
    std::optional<SearchDeviceInfo> info = SearchDeviceInfo::fromReply(datagram);
    if (!info)
        return;
    info->removeLineFeeds();
    if (!updateSearchDevice(*info)) {
        if (m_deviceList.size() >= MaxDevices) {
            if (!m_loggedListFull) {
                m_loggedListFull = true;
                qDebug().noquote()
                    << QStringLiteral("handleSearchReply() list full at %1 units, dropped").arg(MaxDevices)
                    << info->macAddress << info->productName << info->ipAddress;
            }
            return;
        }
        auto *entry = new SearchDeviceInfo(*info);
        m_deviceList.append(entry);
        m_deviceIndex.insert(identity(*entry), entry);
    }
}

// A unit is its MAC and product name, letter case aside. No two entries
// share an identity, so the index finds the same entry a walk from the front
// would.
QString UtilitySearch::identity(const SearchDeviceInfo &info)
{
    return info.macAddress.toCaseFolded() + QChar(0) + info.productName.toCaseFolded();
}

bool UtilitySearch::updateSearchDevice(const SearchDeviceInfo &info)
{
    SearchDeviceInfo *entry = m_deviceIndex.value(identity(info));
    if (!entry)
        return false;
    entry->ipAddress = info.ipAddress;
    entry->modelName = info.modelName;
    entry->age = info.age;
    entry->removeLineFeeds();
    return true;
}

void UtilitySearch::utilitySearchBrcSendFunc()
{
    for (int i = 0; i < m_sockets.size(); ++i) {
        m_sockets[i]->writeDatagram(m_request, QHostAddress(QHostAddress::Broadcast), DevicePort);
        const QHostAddress directed = m_directedBroadcasts.value(i);
        if (!directed.isNull())
            m_sockets[i]->writeDatagram(m_request, directed, DevicePort);
    }
}

void UtilitySearch::utilitySearchBrcSendFuncWithTimer()
{
    for (auto it = m_deviceList.begin(); it != m_deviceList.end();) {
        if (++(*it)->age >= 4) {
            m_deviceIndex.remove(identity(**it));
            delete *it;
            it = m_deviceList.erase(it);
        } else {
            ++it;
        }
    }
    m_loggedListFull = false;
    m_loggedForeignSender = false;
    utilitySearchBrcSendFunc();
    m_sendTimer.start();
}

// Only the socket that signalled is read, and at least once: Qt stops
// notifying a socket whose readyRead is not followed by a read of it, and a
// broadcast wakes every socket at once while a unit's answer reaches only the
// last one bound. At most ReadsPerTurn datagrams are read, so that a flood
// shares the event loop; the rest signals again on the next turn.
void UtilitySearch::utilitySearchBrcRecvFunc()
{
    auto *socket = qobject_cast<QUdpSocket *>(sender());
    if (!socket)
        return;
    // One byte more than a reply, so that a longer datagram reads as too long.
    char buffer[SearchDeviceInfo::ReplySize + 1];
    QHostAddress from;
    int reads = 0;
    do {
        const qint64 size = socket->readDatagram(buffer, sizeof buffer, &from);
        if (size == SearchDeviceInfo::ReplySize)
            handleSearchDatagram(QByteArray(buffer, int(size)), from);
    } while (++reads < ReadsPerTurn && socket->hasPendingDatagrams());
}

void UtilitySearch::networkInterfaceChanged()
{
    m_monitor->getAddressList(m_addressList);
    if (!m_sockets.isEmpty()) {
        for (QUdpSocket *socket : qAsConst(m_sockets))
            socket->close();
        qDeleteAll(m_sockets);
        m_sockets.clear();
    }
    buildSockets();
    utilitySearchBrcSendFunc();
}

void UtilitySearch::utilitySearchBrcSocketRestartFunc()
{
    networkInterfaceChanged();
    m_restartTimer.start();
}
