#include "walk.h"

#include "confirmdialog.h"
#include "devicelistitem.h"
#include "labwindow.h"
#include "mainwindow.h"
#include "pagejs.h"
#include "paireddevicestore.h"
#include "simclient.h"
#include "webengineviewobj.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

namespace {
constexpr int PageHome = 0;
constexpr int PageWeb = 1;
constexpr int PageLocalWeb = 2;
constexpr int SettleEverySteps = 6;
constexpr int SettleLimitMs = 45000; // a loss, its retry decision, the offline watch's ask and a decision
constexpr int RebootSeconds = 6;
const QString Nobody = QStringLiteral("10.77.0.25");
const QString OtherModel = QStringLiteral("10.77.0.12");

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}
} // namespace

struct Walk::Unit
{
    QString id;
    QString homeIp;
    QString spareIp; // where it moves to
    QString mac;
    QString ip; // where it is now
    int passwordRound = 0;
    bool present = true;
    bool silent = false;
    qint64 rebootUntil = 0;
    QString password() const { return QStringLiteral("pw-%1-%2").arg(id).arg(passwordRound); }
    QJsonObject config() const
    {
        return QJsonObject { { "ip", ip }, { "id", id }, { "mac", mac }, { "account", "admin" },
            { "password", password() }, { "rebootSeconds", RebootSeconds } };
    }
};

// a, b, c and d at the start; e appears during the walk.
QList<Walk::Unit> Walk::homeUnits()
{
    QList<Unit> out;
    const char *ids[] = { "a", "b", "c", "d", "e" };
    const int last[] = { 10, 11, 14, 15, 16 };
    for (int i = 0; i < 5; ++i) {
        Unit u;
        u.id = QString::fromLatin1(ids[i]);
        u.homeIp = QStringLiteral("10.77.0.%1").arg(last[i]);
        u.spareIp = QStringLiteral("10.77.0.%1").arg(31 + i);
        u.mac = QStringLiteral("02:52:44:00:00:%1").arg(last[i], 2, 10, QLatin1Char('0'));
        u.ip = u.homeIp;
        u.present = i < 4;
        out << u;
    }
    return out;
}

struct Walk::Snapshot
{
    QStringList ips;
    QStringList remarks;
    QString pairIp;
};

QList<QJsonObject> Walk::units()
{
    QList<QJsonObject> out;
    for (const Unit &u : homeUnits())
        if (u.present)
            out << u.config();
    out << QJsonObject { { "ip", OtherModel }, { "id", "x" }, { "model", "XY100" } };
    return out;
}

Walk::Walk(SimClient &sim, quint32 seed)
    : m_sim(sim)
    , m_seed(seed)
    , m_rng(seed)
    , m_units(new QList<Unit>(homeUnits()))
{ }

Walk::~Walk()
{
    if (m_w)
        LabWindow::endWindow(m_w);
    // The units as they were: the next walk starts from the same simulator.
    for (Unit &u : *m_units) {
        if (u.id == QLatin1String("e")) {
            if (u.present)
                m_sim.removeUnit(u.id);
            continue;
        }
        if (u.passwordRound != 0 || !u.present) {
            m_sim.removeUnit(u.id);
            u.passwordRound = 0;
            u.ip = u.homeIp;
            m_sim.addUnit(u.config());
        } else {
            m_sim.clearFaults(u.id);
            if (u.ip != u.homeIp)
                m_sim.moveUnit(u.id, u.homeIp);
        }
    }
    delete m_units;
}

Walk::Unit *Walk::unitAt(const QString &ip)
{
    for (Unit &u : *m_units)
        if (u.present && u.ip == ip)
            return &u;
    return nullptr;
}

Walk::Unit *Walk::unitById(const QString &id)
{
    for (Unit &u : *m_units)
        if (u.id == id)
            return &u;
    return nullptr;
}

bool Walk::answers(const QString &ip)
{
    const Unit *u = unitAt(ip);
    return u && !u->silent && now() > u->rebootUntil;
}

void Walk::log(const QString &what)
{
    m_steps << QStringLiteral("%1 %2").arg(m_steps.size() + 1).arg(what);
    qDebug().noquote() << "walk step" << m_steps.last();
}

bool Walk::fail(const QString &why)
{
    if (m_failure.isEmpty())
        m_failure = why;
    return false;
}

QString Walk::report() const
{
    return QStringLiteral("walk seed %1 after %2 steps: %3\nsteps:\n  %4")
        .arg(m_seed)
        .arg(m_steps.size())
        .arg(m_failure.isEmpty() ? QStringLiteral("(no rule broken)") : m_failure)
        .arg(m_steps.join(QStringLiteral("\n  ")));
}

Walk::Snapshot Walk::snapshot() const
{
    Snapshot s;
    for (int slot = 1; slot <= 3; ++slot) {
        s.ips << m_w->pairStore()->deviceIp(slot);
        s.remarks << m_w->pairStore()->deviceRemark(slot);
    }
    s.pairIp = m_w->pairIp();
    return s;
}

bool Walk::run(int steps, qint64 deadlineMs)
{
    m_w = LabWindow::shownWindow();
    if (!m_w)
        return fail(QStringLiteral("the window was not shown"));
    PairedDeviceStore *store = m_w->pairStore();
    LabWindow::clearSlots(store);
    // Nothing, one or two units paired to begin with.
    const int paired = pick(3);
    for (int slot = 1; slot <= paired; ++slot) {
        const Unit &u = m_units->at(slot - 1);
        store->saveDevice(slot, QStringLiteral("RD210"), u.ip, u.mac);
        store->setLoginAuth(slot, QStringLiteral("admin"), u.password());
        if (pick(2))
            store->setRemark(slot, QStringLiteral("remark %1").arg(slot));
    }
    if (paired > 0)
        store->setLaunchIndex(1 + pick(paired));
    log(QStringLiteral("start with %1 paired, launch slot %2").arg(paired).arg(store->launchIndex()));
    m_recordSince = 0;
    QTest::qWait(3000); // the first decision
    QElapsedTimer walked;
    walked.start();
    bool settled = false;
    for (int i = 0; deadlineMs > 0 ? walked.elapsed() < deadlineMs : i < steps; ++i) {
        if (!step())
            return false;
        settled = (i + 1) % SettleEverySteps == 0;
        if (settled && !settle())
            return false;
    }
    return settled || settle();
}

bool Walk::step()
{
    const Snapshot before = snapshot();
    QString kind;
    if (m_w->confirmDialog()->isVisible()) {
        const bool ok = pick(3) != 0;
        log(QStringLiteral("dialog %1 (type %2)")
                .arg(ok ? "OK" : "Cancel")
                .arg(m_w->confirmDialog()->type()));
        QTest::mouseClick(
            ok ? m_w->confirmDialog()->form().OkButton : m_w->confirmDialog()->form().CancelButton,
            Qt::LeftButton);
        kind = QStringLiteral("user");
    } else if (pick(10) < 3) {
        unitEvent();
        kind = QStringLiteral("unit");
    } else {
        userAction();
        kind = QStringLiteral("user");
    }
    QTest::qWait(400 + pick(1600));
    return checkStore(before, kind) && checkAlways();
}

bool Walk::userAction()
{
    Ui::MainWindow &ui = m_w->form();
    PairedDeviceStore *store = m_w->pairStore();
    const int page = ui.stackedWidget_2->currentIndex();
    const int launch = store->launchIndex();
    const bool onUnitPage = page == PageWeb && m_w->pairIp().isEmpty();
    const bool offline = page == PageLocalWeb && m_w->localPage() == 0;
    const bool settings = page == PageLocalWeb && m_w->localPage() == 1;
    const QString viewPath = m_w->deviceView()->url().path();
    QList<int> pairedSlots;
    for (int slot = 1; slot <= 3; ++slot)
        if (!store->deviceIp(slot).isEmpty())
            pairedSlots << slot;

    struct Action
    {
        QString name;
        std::function<void()> run;
    };
    QList<Action> actions;
    auto openPairing = [this](WebEngineViewObj *bridge, const QString &from) {
        const int slot = 1 + pick(3);
        const bool stored = !m_w->pairStore()->deviceIp(slot).isEmpty();
        const bool current = slot == m_w->pairStore()->launchIndex();
        log(QStringLiteral("open the pairing page from %1 for slot %2 (%3)")
                .arg(from)
                .arg(slot)
                .arg(stored ? "edit" : "pair"));
        if (stored)
            emit bridge->showPairDevicePage(QString::number(slot), current, false);
        else
            emit bridge->showPairDevicePage(QString::number(slot), false, true);
    };
    if (onUnitPage && m_w->deviceOnline())
        actions << Action { "pairing from unit page",
            [=] { openPairing(m_w->deviceBridge(), "the unit's page"); } };
    if (settings)
        actions << Action { "pairing from settings",
            [=] { openPairing(m_w->localBridge(), "the settings page"); } };
    if (offline) {
        actions << Action { "settings", [this] {
                               log(QStringLiteral("the offline page's settings"));
                               m_w->showSettingPage();
                           } };
        actions << Action { "retry", [this] {
                               log(QStringLiteral("Retry on the offline page"));
                               emit m_w->localBridge()->sigNotifyReconnect();
                           } };
        actions << Action { "pair other from offline", [this] {
                               const int slot = 1 + pick(3);
                               log(QStringLiteral("the offline page's pair other for slot %1").arg(slot));
                               emit m_w->localBridge()->showOfflinePairDevicePage(
                                   QString::number(slot), false);
                           } };
    }
    if (page == PageWeb && !viewPath.contains(QLatin1String("/res/")))
        actions << Action { "back", [this] {
                               log(QStringLiteral("Back to pairing on the unit's login page"));
                               m_w->backToPairPage();
                           } };
    if (page == PageWeb && m_w->deviceView()->url().path() == QLatin1String("/")) {
        actions << Action { "login",
            [this] {
                const Unit *u = unitAt(m_w->deviceView()->url().host());
                const bool right = pick(3) != 0;
                const QString password = right && u ? u->password() : QStringLiteral("wrong");
                log(QStringLiteral("log in on %1's page, %2 password")
                        .arg(m_w->deviceView()->url().host(), right ? "right" : "wrong"));
                m_w->deviceView()->page()->runJavaScript(
                    QStringLiteral("typeof doLogin === 'function' && doLogin('admin', '%1')").arg(password));
            } };
    }
    if (page == PageHome) {
        if (ui.stackedWidget->currentIndex() == 0 && !m_w->deviceRows().isEmpty()) {
            actions << Action { "row",
                [this] {
                    Ui::MainWindow &ui = m_w->form();
                    const int row = pick(m_w->deviceRows().size());
                    log(QStringLiteral("pick the row of %1").arg(m_w->deviceRows().at(row)->getIpAddress()));
                    const QRect r = ui.listWidget->visualItemRect(ui.listWidget->item(row));
                    QTest::mouseClick(ui.listWidget->viewport(), Qt::LeftButton, {}, r.center());
                    if (!m_w->pairIp().isEmpty())
                        m_chosen << m_w->pairIp();
                } };
        }
        actions << Action { "type", [this] {
                               QStringList choices { OtherModel, Nobody };
                               for (const Unit &u : *m_units)
                                   if (u.present)
                                       choices << u.ip;
                               const QString ip = pickOf(choices);
                               log(QStringLiteral("type %1 and press Start Pairing").arg(ip));
                               m_chosen << ip;
                               m_w->tabManualClicked();
                               m_w->form().lineEditInputIp->setText(ip);
                               QTest::mouseClick(m_w->form().btnPair, Qt::LeftButton);
                           } };
        if (!m_w->pairIp().isEmpty())
            actions << Action { "start pairing", [this] {
                                   log(QStringLiteral("Start Pairing with %1").arg(m_w->pairIp()));
                                   QTest::mouseClick(m_w->form().btnPair, Qt::LeftButton);
                               } };
        if (ui.stackedWidget_4->currentIndex() == 1)
            actions << Action { "close", [this] {
                                   log(QStringLiteral("close the pairing page"));
                                   QTest::mouseClick(m_w->form().btnClose, Qt::LeftButton);
                               } };
        else
            actions << Action { "settings button", [this] {
                                   log(QStringLiteral("the pairing page's settings button"));
                                   QTest::mouseClick(m_w->form().btnSetting, Qt::LeftButton);
                               } };
    }
    if (pairedSlots.size() >= 2 && (onUnitPage || settings)) {
        actions << Action { "switch", [=] {
                               QList<int> others = pairedSlots;
                               others.removeAll(launch);
                               const int slot = pickOf(others);
                               log(QStringLiteral("switch to slot %1").arg(slot));
                               m_w->handleSwitchPairDevice(QString::number(slot));
                           } };
    }
    if (!pairedSlots.isEmpty() && (onUnitPage || settings)) {
        actions << Action { "unpair", [=] {
                               const int slot = pickOf(pairedSlots);
                               log(QStringLiteral("unpair slot %1").arg(slot));
                               m_w->handleUnpairDevice(m_w->pairStore()->deviceModel(slot),
                                   QString::number(slot), slot == m_w->pairStore()->launchIndex());
                           } };
    }
    actions << Action { "hide or show", [this] {
                           if (m_w->isHidden()) {
                               log(QStringLiteral("open the window"));
                               m_w->show();
                           } else {
                               log(QStringLiteral("hide the window"));
                               m_w->hide();
                           }
                       } };
    pickOf(actions).run();
    return true;
}

void Walk::unitEvent()
{
    QList<Unit *> present;
    for (Unit &u : *m_units)
        if (u.present && u.id != QLatin1String("e"))
            present << &u;
    Unit *u = pickOf(present);
    switch (pick(6)) {
    case 0:
    case 1:
        u->silent = !u->silent;
        log(QStringLiteral("unit %1 at %2 goes %3").arg(u->id, u->ip, u->silent ? "silent" : "back"));
        m_sim.setFault(u->id, QStringLiteral("silent"), u->silent);
        break;
    case 2:
        log(QStringLiteral("unit %1 at %2 reboots").arg(u->id, u->ip));
        u->silent = false;
        m_sim.setFault(u->id, QStringLiteral("silent"), false);
        u->rebootUntil = now() + RebootSeconds * 1000 + 1500;
        m_sim.setFault(u->id, QStringLiteral("reboot"), RebootSeconds);
        break;
    case 3:
        ++u->passwordRound;
        log(QStringLiteral("unit %1's password changed to %2").arg(u->id, u->password()));
        m_sim.removeUnit(u->id);
        u->silent = false;
        u->rebootUntil = 0;
        m_sim.addUnit(u->config());
        break;
    case 4: {
        const QString to = u->ip == u->homeIp ? u->spareIp : u->homeIp;
        log(QStringLiteral("unit %1 moves from %2 to %3").arg(u->id, u->ip, to));
        m_sim.moveUnit(u->id, to);
        u->ip = to;
        break;
    }
    case 5: {
        // A second unit appears; later it is switched off and on (a unit
        // whose server refuses connections is not one the check loses).
        Unit *e = unitById(QStringLiteral("e"));
        if (!e->present) {
            e->present = true;
            log(QStringLiteral("unit e appears at %1").arg(e->ip));
            m_sim.addUnit(e->config());
        } else {
            e->silent = !e->silent;
            log(QStringLiteral("unit e at %1 goes %2").arg(e->ip, e->silent ? "silent" : "back"));
            m_sim.setFault(e->id, QStringLiteral("silent"), e->silent);
        }
        break;
    }
    }
}

// A stored slot changes only by a user action (a pairing into it, an unpair,
// a confirmed replace), or follows its unit to the address it moved to.
bool Walk::checkStore(const Snapshot &before, const QString &kind)
{
    const Snapshot after = snapshot();
    for (int i = 0; i < 3; ++i) {
        if (after.ips.at(i) == before.ips.at(i) && after.remarks.at(i) == before.remarks.at(i))
            continue;
        const QString &ip = after.ips.at(i);
        const Unit *was = nullptr;
        for (const Unit &u : *m_units)
            if (u.mac.compare(m_w->pairStore()->deviceMac(i + 1), Qt::CaseInsensitive) == 0)
                was = &u;
        const bool followed = was && was->ip == ip && after.remarks.at(i) == before.remarks.at(i);
        const bool chosen = m_chosen.contains(ip) || ip.isEmpty();
        if (followed || (kind == QLatin1String("user") && chosen) || m_chosen.contains(ip))
            continue;
        return fail(
            QStringLiteral("slot %1 changed from %2 \"%3\" to %4 \"%5\" without a user action naming it")
                .arg(i + 1)
                .arg(before.ips.at(i), before.remarks.at(i), ip, after.remarks.at(i)));
    }
    return true;
}

bool Walk::checkAlways()
{
    PairedDeviceStore *store = m_w->pairStore();
    const QString launchIp = store->deviceIp(store->launchIndex());
    // Keys go to the launch unit only, and to no unit that is not paired.
    QWebSocket &link = m_w->hotkeySocket();
    if (link.state() == QAbstractSocket::ConnectedState && link.requestUrl().host() != launchIp)
        return fail(
            QStringLiteral("the hotkey link is open to %1, the launch unit is %2")
                .arg(link.requestUrl().host(), launchIp.isEmpty() ? QStringLiteral("none") : launchIp));
    // No stored login goes to another unit than its own.
    const QJsonArray record = m_sim.record(QString(), QString(), m_recordSince);
    for (const QJsonValue &v : record) {
        const QJsonObject e = v.toObject();
        m_recordSince = qMax(m_recordSince, qint64(e.value(QLatin1String("seq")).toDouble()));
        QString password;
        if (e.value(QLatin1String("type")).toString() == QLatin1String("page")
            && e.value(QLatin1String("function")).toString() == QLatin1String("autoLogin"))
            password = e.value(QLatin1String("args")).toArray().at(1).toString();
        else if (e.value(QLatin1String("type")).toString() == QLatin1String("http"))
            password = e.value(QLatin1String("auth")).toObject().value(QLatin1String("password")).toString();
        const QString unit = e.value(QLatin1String("unit")).toString();
        if (password.startsWith(QLatin1String("pw-"))
            && !password.startsWith(QStringLiteral("pw-%1-").arg(unit)))
            return fail(QStringLiteral("unit %1 was sent the stored login of another unit (%2)")
                            .arg(unit, password.section(QLatin1Char('-'), 1, 1)));
    }
    // Outside a pairing the device view shows the launch unit or nothing.
    const int page = m_w->form().stackedWidget_2->currentIndex();
    if (page == PageWeb && m_w->pairIp().isEmpty()) {
        const QUrl url = m_w->deviceView()->url();
        if (url.scheme() == QLatin1String("http") && url.host() != launchIp)
            return fail(QStringLiteral("the device view shows %1's page, the launch unit is %2")
                            .arg(url.host(), launchIp.isEmpty() ? QStringLiteral("none") : launchIp));
    }
    return true;
}

// With no event for a while the window shows a page that fits: the launch
// unit's page if it answers, the offline page if it does not, or a page the
// user opened; the periodic check runs while the unit's page is shown.
bool Walk::settle()
{
    if (m_w->confirmDialog()->isVisible()) {
        log(QStringLiteral("dialog Cancel"));
        QTest::mouseClick(m_w->confirmDialog()->form().CancelButton, Qt::LeftButton);
    }
    log(QStringLiteral("settle"));
    PairedDeviceStore *store = m_w->pairStore();
    QString why;
    auto fits = [&]() {
        const int page = m_w->form().stackedWidget_2->currentIndex();
        const int launch = store->launchIndex();
        const QString launchIp = store->deviceIp(launch);
        bool anyPaired = false;
        for (int slot = 1; slot <= 3; ++slot)
            anyPaired = anyPaired || !store->deviceIp(slot).isEmpty();
        // No launch slot right after the launch unit was unpaired (the next
        // decision opens the first unit left); a launch slot without a unit is wrong.
        if (anyPaired && launch != 0 && store->deviceIp(launch).isEmpty()) {
            why = QStringLiteral("launch slot %1 is empty while a slot is paired").arg(launch);
            return false;
        }
        const bool up = !launchIp.isEmpty() && answers(launchIp);
        switch (page) {
        case PageHome:
            return true; // the pairing page: opened by the user, or nothing to show
        case PageLocalWeb:
            if (m_w->localPage() != 0)
                return true; // settings, downloads
            why = QStringLiteral("the offline page while the launch unit %1 answers").arg(launchIp);
            return !up;
        case PageWeb: {
            if (!m_w->pairIp().isEmpty())
                return true; // a pairing's login page
            const QUrl url = m_w->deviceView()->url();
            if (url.host() != launchIp || launchIp.isEmpty()) {
                why = QStringLiteral("the device view at %1, the launch unit is %2")
                          .arg(url.toString(), launchIp);
                return false;
            }
            why = QStringLiteral("the page of %1, which does not answer").arg(launchIp);
            return up;
        }
        default:
            why = QStringLiteral("page %1").arg(page);
            return false;
        }
    };
    QElapsedTimer t;
    t.start();
    int fitting = 0;
    while (t.elapsed() < SettleLimitMs && fitting < 3) {
        QTest::qWait(1000);
        fitting = fits() && !m_w->isDeciding() ? fitting + 1 : 0;
    }
    if (fitting < 3)
        return fail(QStringLiteral("no fitting page %1 s after the last event: %2")
                        .arg(SettleLimitMs / 1000)
                        .arg(why));
    const int page = m_w->form().stackedWidget_2->currentIndex();
    if (page == PageWeb && m_w->pairIp().isEmpty() && m_w->deviceOnline() && !m_w->checkTimer()->isActive())
        return fail(QStringLiteral("the launch unit's page is shown and not watched"));
    return checkAlways();
}
