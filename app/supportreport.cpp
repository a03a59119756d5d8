#include "supportreport.h"

#include "devicereplies.h"
#include "paireddevicestore.h"

#include <QCollator>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QVector>

#include <algorithm>

namespace {

const QString Masked = QStringLiteral("***");

class Writer
{
public:
    explicit Writer(const QStringList &secrets)
    {
        for (const QString &s : secrets) {
            if (!s.isEmpty() && !m_secrets.contains(s))
                m_secrets.append(s);
        }
    }

    // Every text that comes from outside goes through here. Overlapping finds
    // of different secrets go under one mask: masked one after the other, the
    // part of one that runs past another would stay readable.
    QString clean(const QString &text) const
    {
        QVector<QPair<int, int>> spans; // [from, to)
        for (const QString &s : m_secrets) {
            for (int at = text.indexOf(s); at >= 0; at = text.indexOf(s, at + 1))
                spans.append({ at, at + s.size() });
        }
        if (spans.isEmpty())
            return text;
        std::sort(spans.begin(), spans.end());
        QString out;
        int done = 0;
        for (int i = 0; i < spans.size();) {
            const int from = spans.at(i).first;
            int to = spans.at(i).second;
            for (++i; i < spans.size() && spans.at(i).first <= to; ++i)
                to = qMax(to, spans.at(i).second);
            out += text.midRef(done, from - done) + Masked;
            done = to;
        }
        return out + text.midRef(done);
    }

    void heading(const QString &title)
    {
        if (!m_out.isEmpty())
            m_out += QLatin1Char('\n');
        m_out += QStringLiteral("== ") + title + QStringLiteral(" ==\n");
    }
    void field(const QString &name, const QString &value)
    {
        m_out += name + QStringLiteral(": ") + clean(value) + QLatin1Char('\n');
    }
    void line(const QString &text) { m_out += clean(text) + QLatin1Char('\n'); }
    QString text() const { return m_out; }

private:
    QStringList m_secrets;
    QString m_out;
};

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

QString orNone(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

QString SupportReport::build(const SupportFacts &facts)
{
    Writer w(facts.secrets);

    w.heading(QStringLiteral("RD Control Panel support report"));
    w.field(QStringLiteral("Created"), facts.generated.toString(Qt::ISODate));
    w.field(QStringLiteral("Program version"), facts.programVersion);
    w.field(QStringLiteral("Qt version"),
        facts.qtRuntimeVersion + QStringLiteral(" (built with ") + facts.qtBuildVersion + QLatin1Char(')'));
    w.field(QStringLiteral("Operating system"), facts.operatingSystem);
    w.field(QStringLiteral("Settings file"), facts.settingsPath);
    w.field(QStringLiteral("Log file"), orNone(facts.logPath));

    w.heading(QStringLiteral("Local IPv4 networks"));
    if (facts.networks.isEmpty())
        w.line(QStringLiteral("none"));
    for (const SupportFacts::Network &n : facts.networks) {
        w.line(n.interfaceName + QStringLiteral(": ") + n.address + QLatin1Char('/')
            + QString::number(n.prefixLength) + QStringLiteral(", broadcast ") + orNone(n.broadcast));
    }

    w.heading(QStringLiteral("Units heard by the search"));
    if (!facts.searchRunning)
        w.line(QStringLiteral("the search does not run in this copy (background start)"));
    else if (facts.units.isEmpty())
        w.line(QStringLiteral("none"));
    for (const SearchDeviceInfo &u : facts.units) {
        w.line(QStringLiteral("IP ") + orNone(u.ipAddress) + QStringLiteral(", MAC ") + orNone(u.macAddress)
            + QStringLiteral(", product ") + orNone(u.productName) + QStringLiteral(", model ")
            + orNone(u.modelName));
    }

    w.heading(QStringLiteral("Paired units"));
    w.field(QStringLiteral("Launch slot"),
        facts.launchSlot > 0 ? QString::number(facts.launchSlot) : QStringLiteral("none"));
    if (facts.paired.isEmpty())
        w.line(QStringLiteral("none"));
    for (const SupportFacts::Slot &s : facts.paired) {
        w.line(QStringLiteral("Slot ") + QString::number(s.slot) + QStringLiteral(": IP ") + orNone(s.ip)
            + QStringLiteral(", model ") + orNone(s.model) + QStringLiteral(", MAC ") + orNone(s.mac)
            + QStringLiteral(", remark ") + orNone(s.remark) + QStringLiteral(", login stored ")
            + (s.loginStored ? QStringLiteral("yes") : QStringLiteral("no")));
    }

    w.heading(QStringLiteral("Settings"));
    w.field(QStringLiteral("Global hotkeys"), onOff(facts.hotkeysEnabled));
    w.field(QStringLiteral("Launch on startup"), onOff(facts.autostart));

    w.heading(QStringLiteral("Last log lines"));
    if (facts.logLines.isEmpty())
        w.line(QStringLiteral("none"));
    const int first = qMax(0, facts.logLines.size() - 200);
    for (int i = first; i < facts.logLines.size(); ++i)
        w.line(facts.logLines.at(i));
    return w.text();
}

void SupportReport::gatherSystem(SupportFacts &facts)
{
    facts.generated = QDateTime::currentDateTime();
    facts.programVersion = QStringLiteral(RDCP_VERSION);
    facts.qtRuntimeVersion = QString::fromLatin1(qVersion());
    facts.qtBuildVersion = QStringLiteral(QT_VERSION_STR);
    facts.operatingSystem = QSysInfo::prettyProductName() + QStringLiteral(", kernel ")
        + QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion() + QStringLiteral(", ")
        + QSysInfo::currentCpuArchitecture();
    facts.settingsPath = PairedDeviceStore::settingsPath();

    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            SupportFacts::Network n;
            n.interfaceName = iface.humanReadableName();
            if (!iface.flags().testFlag(QNetworkInterface::IsUp))
                n.interfaceName += QStringLiteral(" (down)");
            n.address = entry.ip().toString();
            n.prefixLength = entry.prefixLength();
            if (!entry.broadcast().isNull())
                n.broadcast = entry.broadcast().toString();
            facts.networks.append(n);
        }
    }
}

void SupportReport::gatherSlots(SupportFacts &facts, const PairedDeviceStore &store)
{
    facts.launchSlot = store.launchIndex();
    for (const PairedDevice &d : store.pairedDevices()) {
        SupportFacts::Slot s;
        s.slot = d.slot;
        s.ip = d.ip;
        s.model = d.model;
        s.mac = store.deviceMac(d.slot); // pairedDevices never carries it
        s.remark = d.remark;
        s.loginStored = !d.account.isEmpty();
        facts.paired.append(s);
    }
    for (int slot = 1; slot <= 3; ++slot) {
        const QString account = store.deviceAccount(slot);
        facts.secrets.append(account);
        // Not while the key is pending: opening a password then may make the
        // key store ask the user to unlock it, and a report must not.
        if (store.keyState() == PairedDeviceStore::KeyState::Pending)
            continue;
        const QString password = store.devicePassword(slot);
        facts.secrets.append(password);
        if (!password.isEmpty()) {
            const QByteArray header = DeviceReplies::basicAuthorization(account, password);
            facts.secrets.append(QString::fromLatin1(header));
            facts.secrets.append(QString::fromLatin1(header.mid(header.indexOf(' ') + 1)));
        }
    }
}
