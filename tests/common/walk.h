#pragma once

#include <QJsonObject>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <memory>

class MainWindow;
class SimClient;

// A seeded random walk over the whole window: user actions (the pairing page
// from the unit's page, the settings page or Back; a row, a typed address,
// Start Pairing, a right or wrong login, close, switch, unpair, Retry, the
// window hidden and shown) and unit events (silent, back, moved, rebooted,
// password changed, a new unit), with the real timers. After each step it
// checks what holds whatever happened; the same seed replays the same steps.
//
//   SimClient sim(Walk::units());
//   LabWindow::startUnits(sim, LabWindow::Search::On);
//   Walk walk(sim, seed);
//   if (!walk.run(steps)) qFatal("%s", qPrintable(walk.report()));
class Walk
{
public:
    Walk(SimClient &sim, quint32 seed);
    ~Walk();

    // The simulated units the walk expects (the simulator is started with them).
    static QList<QJsonObject> units();

    // Runs steps steps (or until deadlineMs of walking, when that is > 0);
    // false at the first broken rule.
    bool run(int steps, qint64 deadlineMs = 0);
    int stepsDone() const { return m_steps.size(); }
    // The seed, the steps so far and the rule broken.
    QString report() const;

private:
    struct Unit;
    struct Snapshot;
    static QList<Unit> homeUnits();
    bool step();
    bool userAction();
    void unitEvent();
    bool settle(); // waits for the window to show a page that fits, and checks the supervision
    bool checkAlways();
    bool checkStore(const Snapshot &before, const QString &kind);
    bool fail(const QString &why);
    void log(const QString &what);
    Snapshot snapshot() const;
    Unit *unitAt(const QString &ip);
    Unit *unitById(const QString &id);
    bool answers(const QString &ip);
    int pick(int n) { return int(m_rng.bounded(quint32(n))); }
    template <typename T> const T &pickOf(const QList<T> &list) { return list.at(pick(list.size())); }

    SimClient &m_sim;
    quint32 m_seed;
    QRandomGenerator m_rng;
    std::unique_ptr<MainWindow> m_w;
    QList<Unit> *m_units;
    QStringList m_steps;
    QString m_failure;
    QStringList m_chosen; // addresses the user picked or typed for a pairing
    qint64 m_recordSince = 0;
};
