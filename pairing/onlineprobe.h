#pragma once

#include <QList>
#include <QNetworkConfiguration>
#include <QString>

class QNetworkConfigurationManager;

// What one network interface of the computer looks like to the online check.
struct InterfaceFacts
{
    QString name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    bool hasIpv4 = false;
};

// Where the online check gets its facts. Qt's bearer layer only knows the
// network state where a backend sees a network manager; elsewhere it offers
// no valid default configuration and the check reads the interfaces instead.
// Tests hand in a subclass.
class OnlineProbe
{
public:
    virtual ~OnlineProbe();

    virtual QNetworkConfiguration defaultConfiguration(QNetworkConfigurationManager *manager);
    virtual QList<InterfaceFacts> interfaces();

    // The computer's interfaces as they are now.
    static QList<InterfaceFacts> systemInterfaces();
    // Online by the interfaces: one that is up and running, not loopback, with an IPv4 address.
    static bool anyInterfaceOnline(const QList<InterfaceFacts> &interfaces);
    // The probe the window uses unless a test set another.
    static OnlineProbe *system();
};
