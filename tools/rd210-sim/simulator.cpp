#include "simulator.h"

#include "simrecord.h"
#include "simunit.h"
#include "unitconfig.h"

#include <QJsonArray>
#include <QNetworkDatagram>
#include <QUdpSocket>

Simulator::Simulator(QObject *parent)
    : QObject(parent)
    , m_record(new SimRecord(this))
{ }

Simulator::~Simulator()
{
    m_links.releaseAll();
    qDeleteAll(m_units);
}

bool Simulator::start(QString *error)
{
    m_links.start();
    // Broadcasts reach only a wildcard-bound socket; each unit answers from its own.
    m_discovery = new QUdpSocket(this);
    if (!m_discovery->bind(
            QHostAddress::AnyIPv4, 8000, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        *error = QStringLiteral("udp 0.0.0.0:8000: ") + m_discovery->errorString();
        return false;
    }
    connect(m_discovery, &QUdpSocket::readyRead, this, &Simulator::onDatagrams);
    return true;
}

void Simulator::onDatagrams()
{
    while (m_discovery->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_discovery->receiveDatagram(4096);
        for (SimUnit *u : qAsConst(m_units))
            u->handleShared(d);
    }
}

bool Simulator::addUnit(const UnitConfig &config, QString *error)
{
    for (SimUnit *u : qAsConst(m_units)) {
        if (u->id() == config.id || u->address() == config.ip) {
            *error = QStringLiteral("a unit with this id or address exists: ") + config.id;
            return false;
        }
    }
    auto *unit = new SimUnit(config, m_record, &m_links);
    if (!unit->start(error)) {
        delete unit;
        return false;
    }
    m_units.append(unit);
    return true;
}

SimUnit *Simulator::findUnit(const QString &key) const
{
    for (SimUnit *u : m_units) {
        if (u->id() == key || u->address().toString() == key)
            return u;
    }
    return nullptr;
}

static QJsonObject failure(const QString &error)
{
    return { { QStringLiteral("ok"), false }, { QStringLiteral("error"), error } };
}

QJsonObject Simulator::handleCommand(const QJsonObject &c)
{
    const QString cmd = c.value(QLatin1String("cmd")).toString();
    const QString key = c.value(QLatin1String("unit")).toString();
    QJsonObject ok { { QStringLiteral("ok"), true } };
    QString error;

    if (cmd == QLatin1String("ping"))
        return ok;
    if (cmd == QLatin1String("quit")) {
        emit quitRequested();
        return ok;
    }
    if (cmd == QLatin1String("list")) {
        QJsonArray units;
        for (SimUnit *u : qAsConst(m_units))
            units.append(u->state());
        ok.insert(QStringLiteral("units"), units);
        return ok;
    }
    if (cmd == QLatin1String("add")) {
        UnitConfig config;
        if (!UnitConfig::fromJson(c.value(QLatin1String("config")).toObject(), &config, &error)
            || !addUnit(config, &error))
            return failure(error);
        ok.insert(QStringLiteral("unit"), findUnit(config.id)->state());
        return ok;
    }
    if (cmd == QLatin1String("record")) {
        if (!key.isEmpty() && !findUnit(key))
            return failure(QStringLiteral("no such unit: ") + key);
        const QString id = key.isEmpty() ? QString() : findUnit(key)->id();
        ok.insert(QStringLiteral("record"),
            m_record->entries(id, c.value(QLatin1String("type")).toString(),
                qint64(c.value(QLatin1String("since")).toDouble(0))));
        if (c.value(QLatin1String("clear")).toBool())
            m_record->clear(id);
        return ok;
    }
    if (cmd == QLatin1String("clearRecord")) {
        if (!key.isEmpty() && !findUnit(key))
            return failure(QStringLiteral("no such unit: ") + key);
        m_record->clear(key.isEmpty() ? QString() : findUnit(key)->id());
        return ok;
    }

    SimUnit *unit = findUnit(key);
    if (!unit)
        return failure(
            cmd.isEmpty() ? QStringLiteral("missing \"cmd\"") : QStringLiteral("no such unit: ") + key);
    if (cmd == QLatin1String("remove")) {
        m_units.removeAll(unit);
        delete unit;
        return ok;
    }
    if (cmd == QLatin1String("move")) {
        QHostAddress ip;
        if (!UnitConfig::parseIpv4(c.value(QLatin1String("ip")).toString(), &ip))
            return failure(QStringLiteral("move needs an IPv4 \"ip\""));
        if (SimUnit *other = findUnit(ip.toString()); other && other != unit)
            return failure(QStringLiteral("address in use by unit ") + other->id());
        if (!unit->moveTo(ip, &error))
            return failure(error);
        ok.insert(QStringLiteral("unit"), unit->state());
        return ok;
    }
    if (cmd == QLatin1String("fault")) {
        if (!unit->setFault(
                c.value(QLatin1String("name")).toString(), c.value(QLatin1String("value")), &error))
            return failure(error);
        ok.insert(QStringLiteral("unit"), unit->state());
        return ok;
    }
    if (cmd == QLatin1String("clearFaults")) {
        unit->clearFaults();
        ok.insert(QStringLiteral("unit"), unit->state());
        return ok;
    }
    if (cmd == QLatin1String("wsSend")) {
        ok.insert(QStringLiteral("sent"), unit->sendText(c.value(QLatin1String("text")).toString()));
        return ok;
    }
    return failure(QStringLiteral("unknown command: ") + cmd);
}
