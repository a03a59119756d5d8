// The longest stall of the GUI thread while the password store talks to the
// key store: a 1 ms timer on the GUI thread notes the largest gap between its
// ticks while each case runs. Target: under 16 ms (one frame). Figures only.
// Needs the lab: it runs a private key store (tools/lab/keystore) and answers
// its unlock prompt on the lab's display.
#include "dataprotection.h"
#include "paireddevicestore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Largest gap between the ticks of a 1 ms timer, less the 1 ms itself.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double gap = double(m_clock.nsecsElapsed()) / 1e6;
            m_clock.restart();
            if (gap - 1.0 > m_longest)
                m_longest = gap - 1.0;
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        // The gap up to now counts too: a call that is still blocking has not let the timer fire.
        const double tail = double(m_clock.nsecsElapsed()) / 1e6 - 1.0;
        return tail > m_longest ? tail : m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
};

bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Runs `step` once per event-loop turn, count times, with the meter on.
double measureSteps(int count, const std::function<void(int)> &step)
{
    StallMeter meter;
    meter.start();
    int done = 0;
    QTimer driver;
    driver.setInterval(0);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (done < count)
            step(done++);
    });
    driver.start();
    runUntil([&] { return done >= count; }, 60000);
    driver.stop();
    runUntil([] { return false; }, 20); // let the meter see the last gap
    return meter.stop();
}

void print(const char *label, double stallMs, const QByteArray &note = {})
{
    std::printf("%-44s longest GUI stall %7.2f ms %-13s %s\n", label, stallMs,
        stallMs < 16.0 ? "(under 16)" : "(OVER 16 ms)", note.constData());
    std::fflush(stdout);
}

void measureFetch(const char *label, DataProtector *protector)
{
    StallMeter meter;
    QElapsedTimer took;
    took.start();
    meter.start();
    protector->fetchKey();
    runUntil([&] { return protector->keyState() != DataProtector::KeyState::Fetching; }, 90000);
    const qint64 ms = took.elapsed();
    runUntil([] { return false; }, 20);
    const char *state = protector->keyState() == DataProtector::KeyState::Ready ? "ready" : "unavailable";
    print(label, meter.stop(), QByteArray("fetch ") + QByteArray::number(ms) + " ms, key " + state);
}

QString tool()
{
    return QStringLiteral(RDCP_SOURCE_DIR "/tools/lab/keystore");
}

bool keystore(const QStringList &args, QString *out = nullptr)
{
    QProcess p;
    p.start(tool(), args);
    const bool ok = p.waitForFinished(30000) && p.exitCode() == 0;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qgetenv("RDCP_LAB") != "1") {
        std::printf("bench_keystore: needs the lab (tools/lab/lab), skipped\n");
        return 0;
    }
    QTemporaryDir dir(
        qEnvironmentVariable("RDCP_LAB_TMP", QDir::tempPath()) + QStringLiteral("/keystore-XXXXXX"));
    QString address;
    if (!keystore({ QStringLiteral("start"), dir.path() }, &address)) {
        std::printf("bench_keystore: no private key store, skipped\n");
        return 0;
    }
    // Before the first bus connection, which stays for the life of the process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    QCoreApplication app(argc, argv);
    const QString settings = dir.filePath(QStringLiteral("settings.ini"));
    const QString keyName = QStringLiteral("bench-key");

    {
        auto protector = createPlatformDataProtector(keyName);
        measureFetch("first run: key made, store unlocked", protector.get());
    }
    auto protector = createPlatformDataProtector(keyName);
    measureFetch("next run: key read, store unlocked", protector.get());
    {
        PairedDeviceStore store(settings, protector.get());
        for (int slot = 1; slot <= 3; ++slot)
            store.saveDevice(
                slot, QStringLiteral("RD210"), QStringLiteral("10.77.0.%1").arg(19 + slot), QString());
        print("300 logins stored (sealed)", measureSteps(300, [&](int i) {
            store.setLoginAuth(1 + i % 3, QStringLiteral("admin"), QStringLiteral("bench-pw-%1").arg(i));
        }));
        print("300 passwords opened", measureSteps(300, [&](int i) { store.devicePassword(1 + i % 3); }));
        print("300 pair lists", measureSteps(300, [&](int) { store.pairedDevices(); }));
    }

    // The same key's entry, now behind a locked collection whose prompt the
    // user dismisses, and with the store gone.
    QProcess prompts;
    keystore({ QStringLiteral("start"), dir.path(), QStringLiteral("--locked") });
    prompts.start(tool(), { QStringLiteral("prompts"), dir.path(), QStringLiteral("dismiss") });
    {
        auto locked = createPlatformDataProtector(keyName);
        PairedDeviceStore store(settings, locked.get());
        print("locked store, pair list", measureSteps(300, [&](int) { store.pairedDevices(); }));
        measureFetch("locked store, unlock prompt dismissed", locked.get());
        print("locked store, 300 passwords asked for",
            measureSteps(300, [&](int i) { store.devicePassword(1 + i % 3); }));
    }
    prompts.kill();
    prompts.waitForFinished();
    keystore({ QStringLiteral("start"), dir.path(), QStringLiteral("--locked") });
    prompts.start(tool(), { QStringLiteral("prompts"), dir.path(), QStringLiteral("unlock") });
    {
        auto locked = createPlatformDataProtector(keyName);
        measureFetch("locked store, unlocked at the prompt", locked.get());
    }
    prompts.kill();
    prompts.waitForFinished();
    keystore({ QStringLiteral("stop-store"), dir.path() });
    {
        auto gone = createPlatformDataProtector(keyName);
        measureFetch("store gone", gone.get());
    }
    keystore({ QStringLiteral("stop"), dir.path() });
    return 0;
}
