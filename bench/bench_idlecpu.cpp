// CPU time and wakeups the program takes while idle on the search page, with
// the search engine and the interface monitor running and simulated units
// answering: this process and the web engine's helper processes it started,
// from every thread's schedstat (exact ns, and times put on a CPU). Read at
// the start and the end only, so that the reading adds no wakeups of its own;
// a thread that ends in between takes what it used with it.
// Run inside the lab. Arguments: seconds to measure (default 60); "--engine"
// for the engine and monitor alone, without the window; "--bare" for the
// application object alone, the floor the other two stand on.
#include "mainwindow.h"
#include "proctree.h"
#include "simclient.h"
#include "testmain.h"
#include "utilitysearch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {
// The plain event loop for a while (QTest::qWait polls every 10 ms, which
// would be most of what is measured).
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

}

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (qgetenv("RDCP_LAB") != "1") {
        std::fprintf(stderr, "bench_idlecpu: run inside tools/lab/lab (sockets, simulated units)\n");
        return 1;
    }
    int seconds = 60;
    bool engineOnly = false;
    bool bare = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--engine") == 0)
            engineOnly = true;
        else if (qstrcmp(argv[i], "--bare") == 0)
            bare = true;
        else
            seconds = qMax(1, atoi(argv[i]));
    }

    SimClient sim({ SimClient::unit(QStringLiteral("10.77.0.10")),
        SimClient::unit(QStringLiteral("10.77.0.11")), SimClient::unit(QStringLiteral("10.78.0.12")) });
    if (!sim.start()) {
        std::fprintf(stderr, "bench_idlecpu: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    std::unique_ptr<MainWindow> window;
    if (bare) {
    } else if (engineOnly) {
        UtilitySearch::getInstance()->startSearch();
        UtilitySearch::getInstance()->restartSearch();
    } else {
        window = std::make_unique<MainWindow>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) {
            std::fprintf(stderr, "the window was not shown\n");
            return 1;
        }
        window->initUtilitySearch();
    }
    // Past the start: the page decision, the scan and the list are done.
    runFor(5000);

    ProcTree::ThreadMeter meter;
    meter.start(ProcTree::withWebEngineHelpers(int(getpid())));
    QElapsedTimer clock;
    clock.start();
    runFor(seconds * 1000);
    const QList<int> tree = ProcTree::withWebEngineHelpers(int(getpid()));
    meter.read(tree);
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    const double cpu = double(meter.cpuNs()) / 1e9;
    const double mainCpu = double(meter.cpuNsOf(int(getpid()))) / 1e9;
    QList<SearchDeviceInfo> heard;
    UtilitySearch::getInstance()->getDeviceList(heard);
    std::printf(
        "bench_idlecpu: %s, %d units heard; over %.1f s idle, %d processes: %.3f s CPU = %.3f %% of one "
        "core (main process %.3f %%), %.1f wakeups/s, %d threads ended\n",
        bare             ? "application object alone"
            : engineOnly ? "engine and monitor alone"
                         : "main window on the search page",
        int(heard.size()), wall, int(tree.size()), cpu, 100.0 * cpu / wall, 100.0 * mainCpu / wall,
        double(meter.runs()) / wall, meter.ended());
    return 0;
}
