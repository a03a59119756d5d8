// CPU time the program takes while idle on the search page, with the search
// engine and the interface monitor running and simulated units answering:
// this process and the web engine's helper processes it started.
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

    const ProcTree::Cpu before = ProcTree::cpu(ProcTree::withWebEngineHelpers(int(getpid())));
    QElapsedTimer clock;
    clock.start();
    runFor(seconds * 1000);
    const QList<int> tree = ProcTree::withWebEngineHelpers(int(getpid()));
    const ProcTree::Cpu after = ProcTree::cpu(tree);
    const double wall = clock.elapsed() / 1000.0;
    const double cpu = ProcTree::ticksToSeconds(ProcTree::ticksBetween(before, after));
    const double mainCpu = ProcTree::ticksToSeconds(ProcTree::ticksBetween(before, ProcTree::cpu({ int(getpid()) })));
    QList<SearchDeviceInfo> heard;
    UtilitySearch::getInstance()->getDeviceList(heard);
    std::printf("bench_idlecpu: %s, %d units heard; over %.1f s idle, %d processes: %.2f s CPU = %.3f %% of one "
                "core (main process %.3f %%)\n",
        bare             ? "application object alone"
            : engineOnly ? "engine and monitor alone"
                         : "main window on the search page",
        int(heard.size()), wall, int(tree.size()), cpu, 100.0 * cpu / wall, 100.0 * mainCpu / wall);
    return 0;
}
