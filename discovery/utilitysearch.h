#pragma once

#include "searchdeviceinfo.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QNetworkAddressEntry>
#include <QObject>
#include <QTimer>

class NetworkInterfaceMonitor;
class QUdpSocket;

// The process-wide broadcast search engine. It reports nothing by signal;
// callers ask it for a copy of its list.
class UtilitySearch : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 SearchPort = 8022; // local port of every search socket
    static constexpr quint16 DevicePort = 8000; // where units listen for the request
    static const char SearchRequest[]; // the broadcast text, sent as it stands
    // A LAN with more units than this is not a real one; the rest wait until
    // listed units age out.
    static constexpr int MaxDevices = 512;

    static UtilitySearch *getInstance();
    ~UtilitySearch() override;

    void startSearch();
    void restartSearch();
    bool getDeviceList(QList<SearchDeviceInfo> &out) const;

    // The directed broadcast address of one local network, or a null address
    // when it has none that reaches other hosts (point-to-point links, /31
    // and /32 networks, no IPv4 broadcast, or the limited broadcast itself).
    static QHostAddress directedBroadcast(const QNetworkAddressEntry &entry);
    // For each local address, the directed broadcast of its network, or null
    // when it has none or an earlier address's network already has it.
    static QList<QHostAddress> directedBroadcasts(
        const QList<QHostAddress> &addresses, const QList<QNetworkAddressEntry> &entries);
    // The address entries of the interfaces that are up; point-to-point
    // links carry no broadcast address.
    static QList<QNetworkAddressEntry> systemAddressEntries();

protected:
    // For an engine on a monitor of the caller's (tests); the monitor is not
    // released by this engine.
    explicit UtilitySearch(NetworkInterfaceMonitor *monitor, QObject *parent = nullptr);

    // A datagram read from a search socket. A reply is taken only from the
    // address it names as the unit's own: any host may send one, and a reply
    // from elsewhere could point a paired unit at another machine.
    void handleSearchDatagram(const QByteArray &datagram, const QHostAddress &sender);
    void handleSearchReply(const QByteArray &datagram);
    bool updateSearchDevice(const SearchDeviceInfo &info);

    QTimer &sendTimer() { return m_sendTimer; }
    QTimer &restartTimer() { return m_restartTimer; }

private slots:
    void utilitySearchBrcSendFunc();
    void utilitySearchBrcSendFuncWithTimer();
    void utilitySearchBrcRecvFunc();
    void networkInterfaceChanged();
    void utilitySearchBrcSocketRestartFunc();

private:
    UtilitySearch();
    void buildSockets();
    static QString identity(const SearchDeviceInfo &info);

    QMutex m_mutex;
    bool m_running = false;
    NetworkInterfaceMonitor *m_monitor = nullptr;
    QList<QHostAddress> m_addressList;
    QList<QUdpSocket *> m_sockets;
    // Per socket, where it also sends the request: the broadcast address of
    // its own network, so that units on every adapter hear it (the limited
    // broadcast leaves through one adapter only).
    QList<QHostAddress> m_directedBroadcasts;
    QList<SearchDeviceInfo *> m_deviceList;
    // The same records by identity, so a reply finds its entry without a walk.
    QHash<QString, SearchDeviceInfo *> m_deviceIndex;
    QByteArray m_request;
    QTimer m_sendTimer;
    QTimer m_restartTimer;
    bool m_sharedMonitor = false;
    // Drops are logged once per send cycle each, so a flood does not flood the log.
    bool m_loggedListFull = false;
    bool m_loggedForeignSender = false;
};
