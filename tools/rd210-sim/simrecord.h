#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

// What the units received, in arrival order. Every entry carries "seq", "time"
// (ms since the epoch, at receipt), "unit" (the unit id) and "type".
class SimRecord : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void add(const QString &unit, const QString &type, QJsonObject entry);
    // Entries of one unit (all when unit is empty) and one type (all when empty), with seq > since.
    QJsonArray entries(const QString &unit, const QString &type, qint64 since) const;
    void clear(const QString &unit);

private:
    static constexpr int MaxEntries = 20000; // a long demo must not grow without bound
    QList<QJsonObject> m_entries;
    qint64 m_seq = 0;
};
