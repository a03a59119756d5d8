#include "neighbourtable.h"

#include <QList>

#include <cctype>

namespace NeighbourTable {

QString normalizedMac(const QString &text)
{
    QString hex;
    hex.reserve(12);
    for (const QChar c : text.trimmed()) {
        if (c == QLatin1Char(':') || c == QLatin1Char('-') || c == QLatin1Char('.'))
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7f)
            return QString();
        hex.append(c.toLower());
    }
    if (hex.size() != 12 || hex == QLatin1String("000000000000"))
        return QString();
    QString mac;
    mac.reserve(17);
    for (int i = 0; i < 12; i += 2) {
        if (i)
            mac.append(QLatin1Char(':'));
        mac.append(hex.midRef(i, 2));
    }
    return mac;
}

bool sameMac(const QString &a, const QString &b)
{
    const QString left = normalizedMac(a);
    return !left.isEmpty() && left == normalizedMac(b);
}

QString macFromProcArp(const QByteArray &table, const QString &ip)
{
    constexpr int Complete = 0x2; // ATF_COM
    const QList<QByteArray> lines = table.split('\n');
    // The first line is the column heading:
    // IP address  HW type  Flags  HW address  Mask  Device
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 4 || QString::fromLatin1(fields.at(0)) != ip)
            continue;
        bool ok = false;
        const int flags = fields.at(2).toInt(&ok, 16);
        if (!ok || !(flags & Complete))
            continue;
        const QString mac = normalizedMac(QString::fromLatin1(fields.at(3)));
        if (!mac.isEmpty())
            return mac;
    }
    return QString();
}

} // namespace NeighbourTable
