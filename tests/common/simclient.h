#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class QLocalSocket;

// Runs rd210-sim on the unit side of the lab and talks to its control socket.
// Use it from a lab test (host side); the simulator stops with the object.
//
//   SimClient sim({ SimClient::unit("10.77.0.10"),
//                   SimClient::unit("10.77.0.11", { { "model", "RD210 Pro" }, { "firmware", "old" } }) });
//   QVERIFY2(sim.start(), qPrintable(sim.errorString()));
//   QVERIFY(sim.setFault("10.77.0.10", "slow", 800));
//   QTRY_VERIFY_WITH_TIMEOUT(sim.record("10.77.0.10", "ws").size() == 2, 5000);
//
// A unit is named by its id or its current address (the id defaults to the first address).
// Every record entry has "seq", "time" (ms since the epoch), "unit" and "type"; see
// tools/rd210-sim/README.md for the types, the fault names and the raw commands.
class SimClient
{
public:
    // units: unit config objects ("ip" required; id, mac, linkMac, product, model, sysName,
    // account, password, firmware "current"/"old", version, rebootSeconds optional).
    explicit SimClient(const QList<QJsonObject> &units = {});
    ~SimClient(); // asks the simulator to quit, kills it if it does not

    static QJsonObject unit(const QString &ip, const QJsonObject &more = {});

    // Starts the simulator (via nsenter into $RDCP_LAB_UNITNS_PID) and waits until it answers.
    bool start(int timeoutMs = 10000);
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }
    QString output() const; // what the simulator printed so far
    QString controlPath() const;
    qint64 processId() const { return m_process.processId(); }

    // The link-layer address that this side's neighbour table holds for ip, as
    // "xx:xx:xx:xx:xx:xx"; empty while it has no complete entry (a connection to ip makes one).
    static QString neighbourMac(const QString &ip);

    // One raw command; returns the reply object ({"ok":false,"error":...} on failure).
    QJsonObject command(const QJsonObject &cmd, int timeoutMs = 5000);
    bool ok(const QJsonObject &cmd) { return command(cmd).value(QLatin1String("ok")).toBool(); }

    // Faults: silent, slow (ms), wrongModel (text or bool), oldFirmware, httpError (status),
    // wsDrop, reboot (seconds), gone, hostile (a mode such as "endlessModel" or "hugeModel:N").
    // A value of false or 0 switches a fault off.
    bool setFault(const QString &unit, const QString &fault, const QJsonValue &value = true);
    bool clearFaults(const QString &unit);
    bool addUnit(const QJsonObject &config);
    bool removeUnit(const QString &unit);
    bool moveUnit(const QString &unit, const QString &newIp);
    int sendWebSocketText(const QString &unit, const QString &text); // -1 on failure, else links reached
    QJsonArray units(); // state of every unit

    // Record entries of one unit (all when empty) of one type (all when empty), newer than since.
    QJsonArray record(const QString &unit = {}, const QString &type = {}, qint64 since = 0);
    bool clearRecord(const QString &unit = {});
    // Waits (running the event loop) until the unit's record holds at least count entries of type.
    bool waitForRecord(const QString &unit, const QString &type, int count = 1, int timeoutMs = 5000);

    // Several actors write a unit's record at once (the window, its web pages, the test), so a
    // test looks for the entry it means rather than the last one or the n-th.
    using Match = std::function<bool(const QJsonObject &)>;
    // Matches entries whose field holds value: where("target", "/model").
    static Match where(const QString &field, const QJsonValue &value);
    // The unit's entries of type for which match holds (every one when match is empty), oldest first.
    QList<QJsonObject> entries(const QString &unit, const QString &type, const Match &match = {});
    // Waits (running the event loop) for the first such entry; an empty object when none came in time.
    QJsonObject waitForEntry(
        const QString &unit, const QString &type, const Match &match = {}, int timeoutMs = 5000);

private:
    QList<QJsonObject> m_units;
    QTemporaryDir m_dir;
    QProcess m_process;
    QLocalSocket *m_socket = nullptr;
    QString m_error;
};
