#include "simrecord.h"

#include <QDateTime>

void SimRecord::add(const QString &unit, const QString &type, QJsonObject entry)
{
    entry.insert(QStringLiteral("seq"), ++m_seq);
    entry.insert(QStringLiteral("time"), QDateTime::currentMSecsSinceEpoch());
    entry.insert(QStringLiteral("unit"), unit);
    entry.insert(QStringLiteral("type"), type);
    m_entries.append(entry);
    if (m_entries.size() > MaxEntries)
        m_entries.erase(m_entries.begin(), m_entries.begin() + (m_entries.size() - MaxEntries));
}

QJsonArray SimRecord::entries(const QString &unit, const QString &type, qint64 since) const
{
    QJsonArray out;
    for (const QJsonObject &e : m_entries) {
        if (!unit.isEmpty() && e.value(QLatin1String("unit")).toString() != unit)
            continue;
        if (!type.isEmpty() && e.value(QLatin1String("type")).toString() != type)
            continue;
        if (e.value(QLatin1String("seq")).toDouble() <= double(since))
            continue;
        out.append(e);
    }
    return out;
}

void SimRecord::clear(const QString &unit)
{
    if (unit.isEmpty()) {
        m_entries.clear();
        return;
    }
    m_entries.erase(
        std::remove_if(m_entries.begin(), m_entries.end(),
            [&unit](const QJsonObject &e) { return e.value(QLatin1String("unit")).toString() == unit; }),
        m_entries.end());
}
