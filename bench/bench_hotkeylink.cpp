// Time from a key report of the hook to the frame's arrival at the unit, and
// the time the report spends in the main window (which the hook waits for).
// Figures only; target p99 under 5 ms on loopback. Needs the lab: it binds
// port 80 and the main window writes its settings.ini.
#include "hook.h"
#include "mainwindow.h"
#include "paireddevicestore.h"
#include "simclient.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int presses = 1000;

void print(const char *label, std::vector<double> values, const char *unit)
{
    if (values.empty()) {
        std::printf("%-40s no figures\n", label);
        return;
    }
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[size_t(q * double(values.size() - 1))]; };
    std::printf("%-40s n=%zu  p50=%.3f %s  p99=%.3f %s  max=%.3f %s\n", label, values.size(), at(0.50), unit,
        at(0.99), unit, values.back(), unit);
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

bool connectTo(MainWindow &window, int slot)
{
    window.pairStore()->setLaunchIndex(slot);
    window.openHotkeyLink();
    return waitUntil([&] { return window.hotkeySocket().state() == QAbstractSocket::ConnectedState; }, 5000);
}

// In-process unit on loopback: one press at a time, arrival seen by the server's socket.
void loopback(MainWindow &window)
{
    QWebSocketServer server(QStringLiteral("bench"), QWebSocketServer::NonSecureMode);
    if (!server.listen(QHostAddress::LocalHost, 80)) {
        std::printf("loopback: cannot listen on 127.0.0.1:80: %s\n", qPrintable(server.errorString()));
        return;
    }
    int received = 0;
    QElapsedTimer clock;
    qint64 arrivedNs = 0;
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&] {
        QWebSocket *peer = server.nextPendingConnection();
        QObject::connect(peer, &QWebSocket::textMessageReceived, peer, [&](const QString &) {
            arrivedNs = clock.nsecsElapsed();
            ++received;
        });
    });
    if (!connectTo(window, 1)) {
        std::printf("loopback: the link did not come up\n");
        return;
    }

    std::vector<double> inWindow, arrival;
    clock.start();
    for (int i = 0; i < presses; ++i) {
        const int before = received;
        const qint64 t0 = clock.nsecsElapsed();
        emit window.hook()->sendKeyValue(30 + i % 20, i % 2, false, false);
        const qint64 t1 = clock.nsecsElapsed();
        if (!waitUntil([&] { return received > before; }, 2000)) {
            std::printf("loopback: press %d never arrived\n", i);
            break;
        }
        inWindow.push_back(double(t1 - t0) / 1000.0);
        arrival.push_back(double(arrivedNs - t0) / 1e6);
    }
    print("report handled in the window (hook waits)", inWindow, "us");
    print("press -> frame at 127.0.0.1:80", arrival, "ms");
}

// The simulated unit in its own process and namespace; its record has millisecond
// times, so these figures are +-1 ms. Presses are spaced 3 ms apart.
void simulatedUnit(MainWindow &window)
{
    SimClient sim({ SimClient::unit(QStringLiteral("10.77.0.10")) });
    if (!sim.start()) {
        std::printf("simulated unit: %s\n", qPrintable(sim.errorString()));
        return;
    }
    if (!connectTo(window, 2) || !sim.waitForRecord(QStringLiteral("10.77.0.10"), QStringLiteral("wsOpen"))) {
        std::printf("simulated unit: the link did not come up\n");
        return;
    }
    sim.clearRecord();

    std::vector<qint64> pressedAt;
    QTimer pace;
    pace.setInterval(3);
    QObject::connect(&pace, &QTimer::timeout, &pace, [&] {
        pressedAt.push_back(QDateTime::currentMSecsSinceEpoch());
        emit window.hook()->sendKeyValue(46, true, false, false);
        if (int(pressedAt.size()) == presses)
            pace.stop();
    });
    pace.start();
    waitUntil([&] { return !pace.isActive(); }, 60000);
    if (!sim.waitForRecord(QStringLiteral("10.77.0.10"), QStringLiteral("ws"), presses, 20000)) {
        std::printf("simulated unit: not every press arrived\n");
        return;
    }
    const QJsonArray frames = sim.record(QStringLiteral("10.77.0.10"), QStringLiteral("ws"));
    std::vector<double> arrival;
    for (int i = 0; i < presses && i < frames.size(); ++i)
        arrival.push_back(
            frames.at(i).toObject().value(QLatin1String("time")).toDouble() - double(pressedAt[size_t(i)]));
    print("press -> frame at the simulated unit", arrival, "ms");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (qgetenv("RDCP_LAB") != "1") {
        std::printf("bench_hotkeylink: needs the lab (./rdcp bench)\n");
        return 0;
    }
    {
        PairedDeviceStore store;
        store.saveDevice(
            1, QStringLiteral("RD210"), QStringLiteral("127.0.0.1"), QStringLiteral("02:52:44:00:00:01"));
        store.saveDevice(
            2, QStringLiteral("RD210"), QStringLiteral("10.77.0.10"), QStringLiteral("02:52:44:00:00:10"));
    }
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    MainWindow window;
    loopback(window);
    simulatedUnit(window);
    return 0;
}
