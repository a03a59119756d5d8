#include "onlineprobe.h"

#include <QHostAddress>
#include <QNetworkConfigurationManager>
#include <QNetworkInterface>

OnlineProbe::~OnlineProbe() = default;

QNetworkConfiguration OnlineProbe::defaultConfiguration(QNetworkConfigurationManager *manager)
{
    return manager->defaultConfiguration();
}

QList<InterfaceFacts> OnlineProbe::interfaces()
{
    return systemInterfaces();
}

QList<InterfaceFacts> OnlineProbe::systemInterfaces()
{
    QList<InterfaceFacts> out;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : all) {
        InterfaceFacts facts;
        facts.name = iface.name();
        const QNetworkInterface::InterfaceFlags flags = iface.flags();
        facts.up = flags.testFlag(QNetworkInterface::IsUp);
        facts.running = flags.testFlag(QNetworkInterface::IsRunning);
        facts.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                facts.hasIpv4 = true;
                break;
            }
        }
        out << facts;
    }
    return out;
}

bool OnlineProbe::anyInterfaceOnline(const QList<InterfaceFacts> &interfaces)
{
    for (const InterfaceFacts &facts : interfaces) {
        if (facts.up && facts.running && !facts.loopback && facts.hasIpv4)
            return true;
    }
    return false;
}

OnlineProbe *OnlineProbe::system()
{
    static OnlineProbe probe;
    return &probe;
}
