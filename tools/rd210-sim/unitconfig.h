#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QString>

// One simulated unit as configured: from a JSON object, a "key=value,..." argument
// or a control command. Missing fields get defaults derived from the address.
class UnitConfig
{
public:
    QString id;
    QHostAddress ip;
    QByteArray mac; // six octets, as announced in discovery
    QByteArray linkMac; // six octets: the link-layer address of the unit's host
    QString product = QStringLiteral("RD210");
    QString model = QStringLiteral("RD210");
    QString sysName; // /model answer; the model name when empty
    QString account = QStringLiteral("admin");
    QString password = QStringLiteral("admin");
    bool oldFirmware = false;
    QString firmwareVersion = QStringLiteral("2.4.1");
    int rebootSeconds = 20;

    static bool fromJson(const QJsonObject &json, UnitConfig *out, QString *error);
    static bool fromArg(const QString &arg, UnitConfig *out, QString *error);
    QJsonObject toJson() const;

    QString macText() const;
    QString linkMacText() const;
    static bool parseMac(const QString &text, QByteArray *mac);
    static bool parseIpv4(const QString &text, QHostAddress *ip);
};
