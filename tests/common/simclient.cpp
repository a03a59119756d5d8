#include "simclient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTest>

SimClient::SimClient(const QList<QJsonObject> &units)
    : m_units(units)
    , m_dir(QStringLiteral("/tmp/rdsim-XXXXXX"))
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

SimClient::~SimClient()
{
    stop();
}

QJsonObject SimClient::unit(const QString &ip, const QJsonObject &more)
{
    QJsonObject o = more;
    o.insert(QStringLiteral("ip"), ip);
    return o;
}

QString SimClient::controlPath() const
{
    return m_dir.filePath(QStringLiteral("control.sock"));
}

QString SimClient::output() const
{
    return QString::fromUtf8(const_cast<QProcess &>(m_process).readAll());
}

QString SimClient::neighbourMac(const QString &ip)
{
    QFile table(QStringLiteral("/proc/net/arp"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    // IP address, HW type, Flags, HW address, Mask, Device; 0x2 marks a complete entry.
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        if (columns.size() >= 4 && columns.at(0) == ip.toLatin1() && (columns.at(2).toUInt(nullptr, 0) & 0x2))
            return QString::fromLatin1(columns.at(3)).toLower();
    }
    return {};
}

bool SimClient::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

bool SimClient::start(int timeoutMs)
{
    const QByteArray ns = qgetenv("RDCP_LAB_UNITNS_PID");
    if (ns.isEmpty()) {
        m_error = QStringLiteral("RDCP_LAB_UNITNS_PID is not set (not inside tools/lab/lab)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder for the control socket");
        return false;
    }
    QFile config(m_dir.filePath(QStringLiteral("units.json")));
    QJsonArray list;
    for (const QJsonObject &u : qAsConst(m_units))
        list.append(u);
    if (!config.open(QIODevice::WriteOnly) || config.write(QJsonDocument(list).toJson()) < 0) {
        m_error = QStringLiteral("cannot write ") + config.fileName();
        return false;
    }
    config.close();

    m_process.start(QStringLiteral("nsenter"),
        { QStringLiteral("-t"), QString::fromLatin1(ns), QStringLiteral("-n"), QStringLiteral("--"),
            QStringLiteral(RDCP_SIM_PATH), QStringLiteral("--control"), controlPath(),
            QStringLiteral("--config"), config.fileName() });
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start nsenter: ") + m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("rd210-sim exited: ") + output();
            return false;
        }
        if (QFile::exists(controlPath())
            && command({ { QStringLiteral("cmd"), QStringLiteral("ping") } }, 1000)
                   .value(QLatin1String("ok"))
                   .toBool())
            return true;
        QTest::qWait(20);
    }
    m_error = QStringLiteral("rd210-sim did not answer: ") + output();
    return false;
}

void SimClient::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    if (m_socket)
        command({ { QStringLiteral("cmd"), QStringLiteral("quit") } }, 1000);
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    delete m_socket;
    m_socket = nullptr;
}

QJsonObject SimClient::command(const QJsonObject &cmd, int timeoutMs)
{
    auto failure = [this](const QString &why) {
        m_error = why;
        delete m_socket;
        m_socket = nullptr;
        return QJsonObject { { QStringLiteral("ok"), false }, { QStringLiteral("error"), why } };
    };
    if (!m_socket) {
        m_socket = new QLocalSocket;
        m_socket->connectToServer(controlPath());
        if (!m_socket->waitForConnected(timeoutMs))
            return failure(QStringLiteral("control socket: ") + m_socket->errorString());
    }
    m_socket->write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + '\n');
    m_socket->flush();
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_socket->canReadLine()) {
        if (deadline.hasExpired()
            || !m_socket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return failure(QStringLiteral("no answer to ") + cmd.value(QLatin1String("cmd")).toString());
    }
    const QJsonObject reply = QJsonDocument::fromJson(m_socket->readLine()).object();
    if (!reply.value(QLatin1String("ok")).toBool())
        m_error = reply.value(QLatin1String("error")).toString();
    return reply;
}

bool SimClient::setFault(const QString &unit, const QString &fault, const QJsonValue &value)
{
    return ok({ { QStringLiteral("cmd"), QStringLiteral("fault") }, { QStringLiteral("unit"), unit },
        { QStringLiteral("name"), fault }, { QStringLiteral("value"), value } });
}

bool SimClient::clearFaults(const QString &unit)
{
    return ok({ { QStringLiteral("cmd"), QStringLiteral("clearFaults") }, { QStringLiteral("unit"), unit } });
}

bool SimClient::addUnit(const QJsonObject &config)
{
    return ok({ { QStringLiteral("cmd"), QStringLiteral("add") }, { QStringLiteral("config"), config } });
}

bool SimClient::removeUnit(const QString &unit)
{
    return ok({ { QStringLiteral("cmd"), QStringLiteral("remove") }, { QStringLiteral("unit"), unit } });
}

bool SimClient::moveUnit(const QString &unit, const QString &newIp)
{
    return ok({ { QStringLiteral("cmd"), QStringLiteral("move") }, { QStringLiteral("unit"), unit },
        { QStringLiteral("ip"), newIp } });
}

int SimClient::sendWebSocketText(const QString &unit, const QString &text)
{
    const QJsonObject r = command({ { QStringLiteral("cmd"), QStringLiteral("wsSend") },
        { QStringLiteral("unit"), unit }, { QStringLiteral("text"), text } });
    return r.value(QLatin1String("ok")).toBool() ? r.value(QLatin1String("sent")).toInt() : -1;
}

QJsonArray SimClient::units()
{
    return command({ { QStringLiteral("cmd"), QStringLiteral("list") } })
        .value(QLatin1String("units"))
        .toArray();
}

QJsonArray SimClient::record(const QString &unit, const QString &type, qint64 since)
{
    return command({ { QStringLiteral("cmd"), QStringLiteral("record") }, { QStringLiteral("unit"), unit },
                       { QStringLiteral("type"), type }, { QStringLiteral("since"), double(since) } })
        .value(QLatin1String("record"))
        .toArray();
}

bool SimClient::clearRecord(const QString &unit)
{
    return ok({ { QStringLiteral("cmd"), QStringLiteral("clearRecord") }, { QStringLiteral("unit"), unit } });
}

bool SimClient::waitForRecord(const QString &unit, const QString &type, int count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (record(unit, type).size() >= count)
            return true;
        if (deadline.hasExpired())
            return false;
        QTest::qWait(25);
    }
}

SimClient::Match SimClient::where(const QString &field, const QJsonValue &value)
{
    return [field, value](const QJsonObject &entry) { return entry.value(field) == value; };
}

QList<QJsonObject> SimClient::entries(const QString &unit, const QString &type, const Match &match)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : record(unit, type))
        if (!match || match(v.toObject()))
            out << v.toObject();
    return out;
}

QJsonObject SimClient::waitForEntry(
    const QString &unit, const QString &type, const Match &match, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const QList<QJsonObject> found = entries(unit, type, match);
        if (!found.isEmpty())
            return found.first();
        if (deadline.hasExpired())
            return {};
        QTest::qWait(25);
    }
}
