#pragma once

#include "linklayer.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

class QUdpSocket;
class SimRecord;
class SimUnit;
class UnitConfig;

// All units of one run, their link devices, the shared discovery socket and the record;
// executes control commands.
class Simulator : public QObject
{
    Q_OBJECT
public:
    explicit Simulator(QObject *parent = nullptr);
    ~Simulator() override;

    bool start(QString *error);
    bool addUnit(const UnitConfig &config, QString *error);
    QJsonObject handleCommand(const QJsonObject &command);

signals:
    void quitRequested();

private:
    SimUnit *findUnit(const QString &key) const;
    void onDatagrams();

    LinkLayer m_links; // outlives the units, which give their addresses back
    QUdpSocket *m_discovery = nullptr;
    SimRecord *m_record = nullptr;
    QList<SimUnit *> m_units;
};
