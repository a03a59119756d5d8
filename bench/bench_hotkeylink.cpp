// Time from a key report of the hook to the frame's arrival at the unit, and
// the time the report spends in the main window (which the hook waits for).
// Beside each, the floor: a bare QWebSocket client sending the same text
// frames to the same server, and the ratio of our p99 to the floor's (target:
// at most 2). Figures only; target p99 under 5 ms on loopback. Needs the lab:
// it binds port 80 and the main window writes its settings.ini.
#include "hook.h"
#include "hotkeymessage.h"
#include "linkidentity.h"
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

// Prints p50, p99 and max; returns p99 (-1 without figures).
double print(const char *label, std::vector<double> values, const char *unit)
{
    if (values.empty()) {
        std::printf("%-40s no figures\n", label);
        return -1;
    }
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[size_t(q * double(values.size() - 1))]; };
    std::printf("%-40s n=%zu  p50=%.3f %s  p99=%.3f %s  max=%.3f %s\n", label, values.size(), at(0.50), unit,
        at(0.99), unit, values.back(), unit);
    return at(0.99);
}

void printRatio(double ours, double floor)
{
    if (ours < 0 || floor <= 0)
        std::printf("%-40s no figures\n", "our p99 / floor p99");
    else
        std::printf("%-40s %.2f  (target at most 2)\n", "our p99 / floor p99", ours / floor);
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

// The floor's client: a plain QWebSocket on the unit's endpoint; with
// noDelay its TCP socket sends small frames at once, as the window's link does.
bool openBare(QWebSocket &socket, const QString &ip, bool noDelay)
{
    socket.open(HotkeyMessage::endpoint(ip));
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
        return false;
    if (noDelay) {
        for (QTcpSocket *tcp : socket.findChildren<QTcpSocket *>())
            tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
    return true;
}

bool connectTo(MainWindow &window, int slot)
{
    window.pairStore()->setLaunchIndex(slot);
    // The unit's page would have been the contact that proves the unit.
    const QString ip = window.pairStore()->deviceIp(slot);
    LinkIdentity::reach({ ip }, 1500);
    window.proveSlot(slot, ip);
    window.openHotkeyLink();
    return waitUntil([&] { return window.hotkeySocket().state() == QAbstractSocket::ConnectedState; }, 5000);
}

using Sender = std::function<void(int keycode)>;

// In-process unit on loopback: one press at a time, arrival seen by the
// server's socket. The window and the floor's clients take turns press by
// press, so both meet the same machine.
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
    QWebSocket bare, bareNoDelay;
    if (!connectTo(window, 1) || !openBare(bare, QStringLiteral("127.0.0.1"), false)
        || !openBare(bareNoDelay, QStringLiteral("127.0.0.1"), true)) {
        std::printf("loopback: the links did not come up\n");
        return;
    }
    const QList<Sender> senders {
        [&](int key) { emit window.hook()->sendKeyValue(key, key % 2, false, false); },
        [&](int key) { bare.sendTextMessage(HotkeyMessage::keyPress(key, key % 2, false, false)); },
        [&](int key) { bareNoDelay.sendTextMessage(HotkeyMessage::keyPress(key, key % 2, false, false)); },
    };
    std::vector<double> inWindow;
    std::vector<std::vector<double>> arrival(size_t(senders.size()));
    clock.start();
    for (int i = 0; i < presses * senders.size(); ++i) {
        const int who = i % senders.size();
        const int before = received;
        const qint64 t0 = clock.nsecsElapsed();
        senders.at(who)(30 + (i / senders.size()) % 20);
        const qint64 t1 = clock.nsecsElapsed();
        if (!waitUntil([&] { return received > before; }, 2000)) {
            std::printf("loopback: press %d never arrived\n", i);
            break;
        }
        if (who == 0)
            inWindow.push_back(double(t1 - t0) / 1000.0);
        arrival[size_t(who)].push_back(double(arrivedNs - t0) / 1e6);
    }
    print("report handled in the window (hook waits)", inWindow, "us");
    const double ours = print("press -> frame at 127.0.0.1:80", arrival[0], "ms");
    print("floor: bare client", arrival[1], "ms");
    printRatio(ours, print("floor: bare client, TCP no delay", arrival[2], "ms"));
}

// The simulated unit in its own process and namespace; its record has millisecond
// times, so these figures are +-1 ms. Presses are spaced 3 ms apart, the window
// and the floor's clients in turn, each with its own key so that its frames
// can be told apart in the record.
void simulatedUnit(MainWindow &window)
{
    const QString ip = QStringLiteral("10.77.0.10");
    SimClient sim({ SimClient::unit(ip, { { "mac", "02:52:44:00:00:10" } }) });
    if (!sim.start()) {
        std::printf("simulated unit: %s\n", qPrintable(sim.errorString()));
        return;
    }
    QWebSocket bare, bareNoDelay;
    if (!connectTo(window, 2) || !sim.waitForRecord(ip, QStringLiteral("wsOpen"))
        || !openBare(bare, ip, false) || !openBare(bareNoDelay, ip, true)) {
        std::printf("simulated unit: the links did not come up\n");
        return;
    }
    const QList<Sender> senders {
        [&](int key) { emit window.hook()->sendKeyValue(key, true, false, false); },
        [&](int key) { bare.sendTextMessage(HotkeyMessage::keyPress(key, true, false, false)); },
        [&](int key) { bareNoDelay.sendTextMessage(HotkeyMessage::keyPress(key, true, false, false)); },
    };
    const auto keyOf = [](int who) { return 46 + who; };
    sim.clearRecord();

    std::vector<std::vector<qint64>> pressedAt(size_t(senders.size()));
    int sent = 0;
    QTimer pace;
    pace.setInterval(3);
    QObject::connect(&pace, &QTimer::timeout, &pace, [&] {
        const int who = sent % senders.size();
        pressedAt[size_t(who)].push_back(QDateTime::currentMSecsSinceEpoch());
        senders.at(who)(keyOf(who));
        if (++sent == presses * senders.size())
            pace.stop();
    });
    pace.start();
    waitUntil([&] { return !pace.isActive(); }, 60000);
    if (!sim.waitForRecord(ip, QStringLiteral("ws"), presses * senders.size(), 20000)) {
        std::printf("simulated unit: not every press arrived\n");
        return;
    }
    std::vector<std::vector<double>> arrival(size_t(senders.size()));
    for (const QJsonValue &frame : sim.record(ip, QStringLiteral("ws"))) {
        const QString text = frame.toObject().value(QLatin1String("text")).toString();
        for (int who = 0; who < senders.size(); ++who) {
            std::vector<double> &a = arrival[size_t(who)];
            if (text == HotkeyMessage::keyPress(keyOf(who), true, false, false) && a.size() < pressedAt[size_t(who)].size())
                a.push_back(frame.toObject().value(QLatin1String("time")).toDouble()
                    - double(pressedAt[size_t(who)][a.size()]));
        }
    }
    const double ours = print("press -> frame at the simulated unit", arrival[0], "ms");
    print("floor: bare client", arrival[1], "ms");
    printRatio(ours, print("floor: bare client, TCP no delay", arrival[2], "ms"));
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
