#include "unitconfig.h"

#include <QJsonValue>
#include <QStringList>

bool UnitConfig::parseIpv4(const QString &text, QHostAddress *ip)
{
    QHostAddress a;
    if (!a.setAddress(text) || a.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    *ip = a;
    return true;
}

bool UnitConfig::parseMac(const QString &text, QByteArray *mac)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 6)
        return false;
    QByteArray out;
    for (const QString &p : parts) {
        bool ok = false;
        const uint v = p.toUInt(&ok, 16);
        if (!ok || p.size() != 2 || v > 255)
            return false;
        out.append(char(v));
    }
    *mac = out;
    return true;
}

QString UnitConfig::macText() const
{
    return QString::fromLatin1(mac.toHex(':'));
}

QString UnitConfig::linkMacText() const
{
    return QString::fromLatin1(linkMac.toHex(':'));
}

// A device can only take an individual (not group), non-zero address.
static bool isHostMac(const QByteArray &mac)
{
    return mac.size() == 6 && !(uchar(mac.at(0)) & 1u) && mac != QByteArray(6, '\0');
}

bool UnitConfig::fromJson(const QJsonObject &json, UnitConfig *out, QString *error)
{
    UnitConfig c;
    if (!parseIpv4(json.value(QLatin1String("ip")).toString(), &c.ip)) {
        *error = QStringLiteral("unit needs an IPv4 \"ip\"");
        return false;
    }
    const quint32 a = c.ip.toIPv4Address();
    c.id = json.value(QLatin1String("id")).toString(c.ip.toString());
    // Locally administered, unique per lab address.
    const QByteArray own = QByteArray::fromHex("025244") + QByteArray(1, char(a >> 16))
        + QByteArray(1, char(a >> 8)) + QByteArray(1, char(a));
    const QString mac = json.value(QLatin1String("mac")).toString();
    if (mac.isEmpty()) {
        c.mac = own;
    } else if (!parseMac(mac, &c.mac)) {
        *error = QStringLiteral("bad \"mac\" (want xx:xx:xx:xx:xx:xx): ") + mac;
        return false;
    }
    const QString linkMac = json.value(QLatin1String("linkMac")).toString();
    if (linkMac.isEmpty()) {
        // A unit may announce any six bytes; its host still needs an address a device can take.
        c.linkMac = isHostMac(c.mac) ? c.mac : own;
    } else if (!parseMac(linkMac, &c.linkMac) || !isHostMac(c.linkMac)) {
        *error = QStringLiteral("bad \"linkMac\" (want a unicast xx:xx:xx:xx:xx:xx): ") + linkMac;
        return false;
    }
    auto text = [&json](const char *key, QString *field) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isString())
            *field = v.toString();
    };
    text("product", &c.product);
    text("model", &c.model);
    text("sysName", &c.sysName);
    text("account", &c.account);
    text("password", &c.password);
    text("version", &c.firmwareVersion);
    const QString fw = json.value(QLatin1String("firmware")).toString(QStringLiteral("current"));
    if (fw != QLatin1String("current") && fw != QLatin1String("old")) {
        *error = QStringLiteral("\"firmware\" is \"current\" or \"old\"");
        return false;
    }
    c.oldFirmware = fw == QLatin1String("old");
    const QJsonValue reboot = json.value(QLatin1String("rebootSeconds"));
    if (!reboot.isUndefined()) {
        c.rebootSeconds = reboot.toInt(-1);
        if (c.rebootSeconds < 0 || c.rebootSeconds > 3600) {
            *error = QStringLiteral("\"rebootSeconds\" is 0 to 3600");
            return false;
        }
    }
    *out = c;
    return true;
}

bool UnitConfig::fromArg(const QString &arg, UnitConfig *out, QString *error)
{
    QJsonObject json;
    const QStringList items = arg.split(QLatin1Char(','));
    for (int i = 0; i < items.size(); ++i) {
        const QString &item = items.at(i);
        const int eq = item.indexOf(QLatin1Char('='));
        if (eq < 0) {
            if (i == 0) {
                json.insert(QStringLiteral("ip"), item); // "10.77.0.10,model=..." shorthand
                continue;
            }
            *error = QStringLiteral("unit item without '=': ") + item;
            return false;
        }
        const QString key = item.left(eq);
        const QString value = item.mid(eq + 1);
        if (key == QLatin1String("rebootSeconds"))
            json.insert(key, value.toInt());
        else
            json.insert(key, value);
    }
    return fromJson(json, out, error);
}

QJsonObject UnitConfig::toJson() const
{
    return QJsonObject {
        { QStringLiteral("id"), id },
        { QStringLiteral("ip"), ip.toString() },
        { QStringLiteral("mac"), macText() },
        { QStringLiteral("linkMac"), linkMacText() },
        { QStringLiteral("product"), product },
        { QStringLiteral("model"), model },
        { QStringLiteral("sysName"), sysName.isEmpty() ? model : sysName },
        { QStringLiteral("account"), account },
        { QStringLiteral("password"), password },
        { QStringLiteral("firmware"), oldFirmware ? QStringLiteral("old") : QStringLiteral("current") },
        { QStringLiteral("version"), firmwareVersion },
        { QStringLiteral("rebootSeconds"), rebootSeconds },
    };
}
