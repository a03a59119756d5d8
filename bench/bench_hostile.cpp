// The main window against a simulated unit in each hostile mode: the request
// the program makes of it (the model check, the periodic check, the hotkey
// link), the longest GUI stall while it runs (the largest gap of a 10 ms
// timer) and the resident memory before, at its peak (sampled every 10 ms)
// and 300 ms after. Figures only. Needs the lab: the unit is at 10.77.0.10:80.
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "proctree.h"
#include "simclient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QWebSocket>

#include <cstdio>
#include <functional>

namespace {

const QString kUnit = QStringLiteral("10.77.0.10");

enum class Request { Model, PeriodicCheck, HotkeyLink };

struct Watch
{
    QTimer tick;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 peakKiB = 0;

    Watch()
    {
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = qMax(longest, now - last);
            last = now;
            peakKiB = qMax(peakKiB, ProcTree::residentKiB());
        });
    }
    void start()
    {
        longest = 0;
        peakKiB = ProcTree::residentKiB();
        clock.start();
        last = 0;
        tick.start();
    }
};

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return done();
}

void runFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    waitUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

QtMessageHandler previousHandler = nullptr;
void cutLongLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg)
        previousHandler(type, context, message.left(2000));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (qgetenv("RDCP_LAB") != "1") {
        std::fprintf(stderr, "bench_hostile: run inside tools/lab/lab (it talks to port 80)\n");
        return 1;
    }
    previousHandler = qInstallMessageHandler(cutLongLines);
    SimClient sim({ SimClient::unit(kUnit) });
    if (!sim.start()) {
        std::fprintf(stderr, "bench_hostile: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    {
        QSettings settings(PairedDeviceStore::settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("enable_hotKey"), QStringLiteral("0"));
    }
    MainWindow window;
    window.pairStore()->setDeviceIp(1, kUnit);
    window.pairStore()->setLaunchIndex(1);
    window.checkDeviceModel(kUnit); // what a first request allocates for good

    struct Row
    {
        const char *mode;
        Request request;
    };
    const Row rows[] = {
        { "", Request::Model },
        { "endlessModel", Request::Model },
        { "endlessModel:close", Request::Model },
        { "hugeModel:300000000", Request::Model },
        { "nulModel", Request::Model },
        { "endlessHeaders:model", Request::Model },
        { "endlessHeaderLine:model", Request::Model },
        { "endlessChunkSize:model", Request::Model },
        { "statedModel", Request::Model },
        { "", Request::HotkeyLink },
        { "endlessWsMessage", Request::HotkeyLink },
        { "endlessWsMessage:65536", Request::HotkeyLink },
        { "", Request::PeriodicCheck },
        { "endlessPost", Request::PeriodicCheck },
        { "endlessPost:close", Request::PeriodicCheck },
        { "endlessHeaders:post", Request::PeriodicCheck },
        { "endlessHeaderLine:post", Request::PeriodicCheck },
        { "endlessChunkSize:post", Request::PeriodicCheck },
    };
    std::printf("bench_hostile: the main window against one simulated unit per mode\n");
    std::printf("  %-24s %-15s %10s %9s %10s %10s %10s  %s\n", "mode", "request", "took ms", "stall ms",
        "RSS MiB", "peak +MiB", "after +MiB", "outcome");
    Watch watch;
    for (const Row &row : rows) {
        sim.clearFaults(kUnit);
        runFor(300);
        if (!sim.setFault(kUnit, QStringLiteral("hostile"), QString::fromLatin1(row.mode))) {
            std::printf("  %-24s cannot be set: %s\n", row.mode, qPrintable(sim.errorString()));
            continue;
        }
        QString outcome;
        QElapsedTimer took;
        const qint64 before = ProcTree::residentKiB();
        watch.start();
        took.start();
        switch (row.request) {
        case Request::Model:
            outcome = window.checkDeviceModel(kUnit) ? QStringLiteral("an RD210")
                                                     : QStringLiteral("not an RD210");
            break;
        case Request::PeriodicCheck:
            window.form().stackedWidget_2->setCurrentIndex(4);
            window.checkTimer()->start();
            window.checkNetworkAndDeviceConnection();
            waitUntil([&] { return !window.postTimer()->isActive(); }, 6000);
            outcome = window.checkTimer()->isActive() ? QStringLiteral("alive") : QStringLiteral("lost");
            break;
        case Request::HotkeyLink: {
            QWebSocket &link = window.hotkeySocket();
            window.openHotkeyLink();
            if (*row.mode) {
                waitUntil([&] { return link.state() == QAbstractSocket::UnconnectedState; }, 5000);
                outcome = QStringLiteral("closed, code %1").arg(int(link.closeCode()));
            } else {
                waitUntil([&] { return link.state() == QAbstractSocket::ConnectedState; }, 5000);
                outcome = link.state() == QAbstractSocket::ConnectedState ? QStringLiteral("open")
                                                                          : QStringLiteral("not open");
            }
            break;
        }
        }
        const qint64 tookMs = took.elapsed();
        runFor(300);
        watch.tick.stop();
        const qint64 after = ProcTree::residentKiB();
        const char *request = row.request == Request::Model ? "model check"
            : row.request == Request::HotkeyLink            ? "hotkey link"
                                                            : "periodic check";
        std::printf("  %-24s %-15s %10lld %9.1f %10.1f %10.1f %10.1f  %s\n", *row.mode ? row.mode : "(plain)",
            request, tookMs, watch.longest / 1e6, before / 1024.0, (watch.peakKiB - before) / 1024.0,
            (after - before) / 1024.0, qPrintable(outcome));
        std::fflush(stdout);
        window.hotkeySocket().abort();
        window.checkTimer()->stop();
        window.postTimer()->stop();
        if (row.request == Request::PeriodicCheck && outcome == QLatin1String("lost")) {
            sim.clearFaults(kUnit);
            waitUntil([&] { return window.form().stackedWidget_2->currentIndex() == 2; }, 3000);
            waitUntil([&] { return !window.isDeciding(); }, 6000);
            runFor(1000);
        }
    }
    return 0;
}
