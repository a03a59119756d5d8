// A flood of fake units against the shown main window: for 10 s a host on the
// lab's unit side sends 10,000 distinct replies (from its own address, so they
// pass the sender check) with malformed and forged datagrams among them, then
// the list is refreshed twice. Prints the longest GUI stall and the resident
// memory before, during and after. Then a flood faster than the program reads,
// with broadcasts among it: the longest GUI stall, the datagrams the kernel
// dropped, and how soon a listed unit's answer after it is heard. Run inside
// the lab (tools/lab/lab, or ./rdcp bench): the floods go to 10.77.0.1 and the
// unit side's own network only.
#include "mainwindow.h"
#include "proctree.h"
#include "searchreplybuilder.h"
#include "slicedjob.h"
#include "testmain.h"
#include "utilitysearch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QStackedWidget>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {
constexpr int FloodSeconds = 10;
constexpr int FloodUnits = 10000;
const QHostAddress Target(QStringLiteral("10.77.0.1"));
const QHostAddress Flooder(QStringLiteral("10.77.0.13"));
const QHostAddress Forger(QStringLiteral("10.77.0.14"));
const QHostAddress UnitNetBroadcast(QStringLiteral("10.77.0.255"));
constexpr int HardFloodSeconds = 5;
constexpr int HardFloodSenders = 4;
// The first flood's first unit, which answers again after the hard flood.
const QString FirstUnitMac = QStringLiteral("02:fa:00:00:00:00");
const QByteArray AfterModel = "RD210 after the hard flood";

// The unit side: one distinct reply a millisecond, each followed by
// datagrams of the wrong size and a reply naming another address.
int runFlood()
{
    QUdpSocket own, forger;
    const auto share = QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint;
    if (!own.bind(Flooder, 8000, share) || !forger.bind(Forger, 8000, share)) {
        std::fprintf(
            stderr, "flood: bind: %s %s\n", qPrintable(own.errorString()), qPrintable(forger.errorString()));
        return 1;
    }
    const QByteArray junk(1400, 'j');
    const int sizes[] = { 0, 100, 252, 254, 1400 };
    qint64 valid = 0, malformed = 0, forged = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < FloodUnits; ++i) {
        std::this_thread::sleep_until(
            start + std::chrono::microseconds(qint64(i) * FloodSeconds * 1000000 / FloodUnits));
        const QString mac = QString::asprintf(
            "02:fa:%02x:%02x:%02x:%02x", (i >> 24) & 0xff, (i >> 16) & 0xff, (i >> 8) & 0xff, i & 0xff);
        const QByteArray reply
            = buildSearchReply(mac, Flooder.toString(), "RD210", "RD210 " + QByteArray::number(i));
        if (own.writeDatagram(reply, Target, 8022) == reply.size())
            ++valid;
        for (int size : sizes)
            malformed += own.writeDatagram(junk.left(size), Target, 8022) == size;
        const QByteArray claim = buildSearchReply(mac, QStringLiteral("10.77.0.99"), "RD210", "RD210");
        forged += forger.writeDatagram(claim, Target, 8022) == claim.size();
    }
    std::printf("%lld %lld %lld\n", valid, malformed, forged);
    return 0;
}

// The unit side as fast as it can: forged replies (naming another address
// than their sender's, so none is listed) from several senders, every 1000th
// to the network's broadcast address, which reaches every search socket at
// once. A moment after the senders are done, the first flood's first unit
// answers, as it would the next request.
int runHardFlood()
{
    const QByteArray claim = buildSearchReply(FirstUnitMac, QStringLiteral("10.77.0.99"), "RD210", "RD210");
    std::atomic<qint64> sent { 0 };
    std::vector<std::thread> senders;
    for (int t = 0; t < HardFloodSenders; ++t) {
        senders.emplace_back([&] {
            QUdpSocket forger;
            if (!forger.bind(Forger, 0))
                return;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(HardFloodSeconds);
            qint64 n = 0;
            while (std::chrono::steady_clock::now() < end) {
                for (int i = 0; i < 1000; ++i)
                    n += forger.writeDatagram(claim, i == 0 ? UnitNetBroadcast : Target, 8022) > 0;
            }
            sent += n;
        });
    }
    for (std::thread &t : senders)
        t.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QUdpSocket own;
    const auto share = QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint;
    const QByteArray answer = buildSearchReply(FirstUnitMac, Flooder.toString(), "RD210", AfterModel);
    if (!own.bind(Flooder, 8000, share) || own.writeDatagram(answer, Target, 8022) != answer.size()) {
        std::fprintf(stderr, "hard flood: the answer was not sent: %s\n", qPrintable(own.errorString()));
        return 1;
    }
    std::printf("%lld\n", sent.load());
    return 0;
}

// Datagrams the kernel dropped because a UDP socket's queue was full, over
// this network namespace (IPv4 and IPv6 counters).
qint64 udpQueueDrops()
{
    qint64 drops = 0;
    for (const char *path : { "/proc/net/snmp", "/proc/net/snmp6" }) {
        QFile file { QLatin1String(path) };
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (int i = 0; i + 1 < lines.size(); ++i) {
            // snmp: a header line of names, then a line of values; snmp6: "name value".
            const QList<QByteArray> names = lines[i].simplified().split(' ');
            if (names.value(0) == "Udp6RcvbufErrors")
                drops += names.value(1).toLongLong();
            if (names.value(0) == "Udp:" && lines[i + 1].startsWith("Udp:")) {
                const int at = names.indexOf("RcvbufErrors");
                if (at > 0)
                    drops += lines[i + 1].simplified().split(' ').value(at).toLongLong();
                ++i;
            }
        }
    }
    return drops;
}

// The longest time the GUI thread did not come back to its event loop, seen
// by a 1 ms timer, and the highest resident memory, sampled every 50 ms.
struct Watch
{
    QTimer tick;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 longestAt = 0; // when the longest stall began, ns after restart()
    qint64 peakKiB = 0;
    int ticks = 0;

    Watch()
    {
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            if (now - last > longest) {
                longest = now - last;
                longestAt = last;
            }
            last = now;
            if (++ticks % 50 == 0)
                peakKiB = qMax(peakKiB, ProcTree::residentKiB());
        });
    }
    void restart()
    {
        longest = 0;
        longestAt = 0;
        peakKiB = ProcTree::residentKiB();
        clock.start();
        last = 0;
        tick.start();
    }
    double longestMs() const { return longest / 1e6; }
    double longestAtMs() const { return longestAt / 1e6; }
};

// Runs the event loop until done() holds (checked every 10 ms) or limitMs passed.
bool runUntil(const std::function<bool()> &done, int limitMs)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() > limitMs)
            loop.quit();
    });
    check.start(10);
    loop.exec();
    return done();
}

void runFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    runUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

int logLines = 0;
void countLog(QtMsgType, const QMessageLogContext &, const QString &)
{
    ++logLines;
}
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--flood") == 0) {
        QCoreApplication app(argc, argv);
        return runFlood();
    }
    if (argc > 1 && qstrcmp(argv[1], "--hard-flood") == 0) {
        QCoreApplication app(argc, argv);
        return runHardFlood();
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QByteArray unitSide = qgetenv("RDCP_LAB_UNITNS_PID");
    if (qgetenv("RDCP_LAB") != "1" || unitSide.isEmpty()) {
        std::fprintf(stderr, "bench_flood: run inside tools/lab/lab (it floods the lab's network)\n");
        return 1;
    }
    // Every log line is counted, not printed: a row logs two lines, and the
    // terminal's speed is not what is measured.
    qInstallMessageHandler(countLog);

    MainWindow window;
    window.setWindowState(Qt::WindowNoState);
    window.resize(1400, 950);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    window.initUtilitySearch();
    Ui::MainWindow &ui = window.form();
    runFor(3000); // the first page decision opens the search page
    Watch watch;
    watch.restart();
    runFor(1000);
    const double idleStall = watch.longestMs();
    const qint64 before = ProcTree::residentKiB();

    QProcess flood;
    flood.setProcessChannelMode(QProcess::SeparateChannels);
    flood.start(QStringLiteral("nsenter"),
        { QStringLiteral("-t"), QString::fromLatin1(unitSide), QStringLiteral("-n"), QStringLiteral("--"),
            QCoreApplication::applicationFilePath(), QStringLiteral("--flood") });
    const int logBefore = logLines;
    watch.restart();
    if (!runUntil([&] { return flood.state() == QProcess::NotRunning; }, (FloodSeconds + 10) * 1000)) {
        std::fprintf(stderr, "the flood did not end\n");
        flood.kill();
        return 1;
    }
    runFor(200); // what is still queued on the sockets
    const double floodStall = watch.longestMs();
    const qint64 floodPeak = watch.peakKiB;
    const qint64 afterFlood = ProcTree::residentKiB();
    const int floodLog = logLines - logBefore;
    const QList<QByteArray> sent = flood.readAllStandardOutput().trimmed().split(' ');
    QList<SearchDeviceInfo> heard;
    UtilitySearch::getInstance()->getDeviceList(heard);

    struct Refresh
    {
        double callMs = 0; // on_btnRefresh_clicked itself
        qint64 rowsMs = 0; // until every row is made (the list shows at 1.6 s)
        double stallMs = 0;
        double stallAtMs = 0;
        qint64 peakKiB = 0;
        qint64 afterKiB = 0;
        int rows = 0;
    };
    auto refresh = [&] {
        Refresh r;
        watch.restart();
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(0, &window, [&] {
            QElapsedTimer call;
            call.start();
            window.on_btnRefresh_clicked();
            r.callMs = call.nsecsElapsed() / 1e6;
        });
        runUntil(
            [&] {
                const auto *rows = ui.listWidget->findChild<SlicedJob *>();
                return clock.elapsed() > 50 && !(rows && rows->isRunning());
            },
            20000);
        r.rowsMs = clock.elapsed();
        runUntil([&] { return ui.stackedWidget->currentIndex() == 0; }, 5000);
        runFor(500);
        r.stallMs = watch.longestMs();
        r.stallAtMs = watch.longestAtMs();
        r.peakKiB = watch.peakKiB;
        r.afterKiB = ProcTree::residentKiB();
        r.rows = ui.listWidget->count();
        return r;
    };
    const Refresh first = refresh();
    const Refresh second = refresh();

    const qint64 dropsBefore = udpQueueDrops();
    QProcess hard;
    hard.setProcessChannelMode(QProcess::SeparateChannels);
    hard.start(QStringLiteral("nsenter"),
        { QStringLiteral("-t"), QString::fromLatin1(unitSide), QStringLiteral("-n"), QStringLiteral("--"),
            QCoreApplication::applicationFilePath(), QStringLiteral("--hard-flood") });
    watch.restart();
    if (!runUntil([&] { return hard.state() == QProcess::NotRunning; }, (HardFloodSeconds + 10) * 1000)) {
        std::fprintf(stderr, "the hard flood did not end\n");
        hard.kill();
        return 1;
    }
    const double hardStall = watch.longestMs();
    const qint64 hardDrops = udpQueueDrops() - dropsBefore;
    const QByteArray hardSent = hard.readAllStandardOutput().trimmed();
    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    const bool answerHeard = runUntil(
        [] {
            QList<SearchDeviceInfo> list;
            UtilitySearch::getInstance()->getDeviceList(list);
            return std::any_of(list.begin(), list.end(), [](const SearchDeviceInfo &d) {
                return d.macAddress == FirstUnitMac && d.modelName == QLatin1String(AfterModel);
            });
        },
        5000);
    const qint64 answerMs = sinceAnswer.elapsed();

    std::printf("bench_flood: %d s flood to the shown window\n", FloodSeconds);
    std::printf("  sent: %s distinct replies, %s of the wrong size, %s naming another address\n",
        sent.value(0).constData(), sent.value(1).constData(), sent.value(2).constData());
    std::printf("  units listed by the engine after it: %d (cap %d); log lines during it: %d\n",
        int(heard.size()), UtilitySearch::MaxDevices, floodLog);
    std::printf("  longest GUI stall: idle %.1f ms, during the flood %.1f ms\n", idleStall, floodStall);
    for (const Refresh *r : { &first, &second })
        std::printf("  refresh %d: the call %.1f ms, %d rows made after %lld ms, longest GUI stall %.1f ms"
                    " (%.0f ms after the press)\n",
            r == &first ? 1 : 2, r->callMs, r->rows, r->rowsMs, r->stallMs, r->stallAtMs);
    std::printf("  resident memory (MiB): before %.1f, flood peak %.1f, after flood %.1f,\n"
                "    refresh 1 peak %.1f, after %.1f; refresh 2 peak %.1f, after %.1f\n",
        before / 1024.0, floodPeak / 1024.0, afterFlood / 1024.0, first.peakKiB / 1024.0,
        first.afterKiB / 1024.0, second.peakKiB / 1024.0, second.afterKiB / 1024.0);
    std::printf("bench_flood: %d s flood from %d senders as fast as they go, every 1000th broadcast\n",
        HardFloodSeconds, HardFloodSenders);
    std::printf("  sent: %s forged replies; dropped by the kernel at full socket queues: %lld\n",
        hardSent.constData(), hardDrops);
    std::printf("  longest GUI stall during it: %.1f ms\n", hardStall);
    if (answerHeard)
        std::printf("  a listed unit's answer after it: heard after %lld ms\n", answerMs);
    else
        std::printf("  a listed unit's answer after it: not heard within %lld ms\n", answerMs);
    std::printf("  target: no GUI stall over 50 ms\n");
    return 0;
}
