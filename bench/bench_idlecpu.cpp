// CPU time the program takes while idle on the search page, with the search
// engine and the interface monitor running and simulated units answering.
// Run inside the lab. Arguments: seconds to measure (default 60); "--engine"
// for the engine and monitor alone, without the window; "--bare" for the
// application object alone, the floor the other two stand on.
#include "mainwindow.h"
#include "simclient.h"
#include "testmain.h"
#include "utilitysearch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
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

// utime + stime of this process, in clock ticks (fields 14 and 15 of /proc/self/stat).
long long cpuTicks()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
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

    const long long before = cpuTicks();
    QElapsedTimer clock;
    clock.start();
    runFor(seconds * 1000);
    const long long ticks = cpuTicks() - before;
    const double wall = clock.elapsed() / 1000.0;
    const double cpu = double(ticks) / double(sysconf(_SC_CLK_TCK));
    QList<SearchDeviceInfo> heard;
    UtilitySearch::getInstance()->getDeviceList(heard);
    std::printf("bench_idlecpu: %s, %d units heard; over %.1f s idle: %.2f s CPU = %.3f %% of one core\n",
        bare             ? "application object alone"
            : engineOnly ? "engine and monitor alone"
                         : "main window on the search page",
        int(heard.size()), wall, cpu, 100.0 * cpu / wall);
    return 0;
}
