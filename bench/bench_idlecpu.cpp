// CPU time the program takes while idle on the search page, with the search
// engine and the interface monitor running and simulated units answering.
// Run inside the lab; optional argument: seconds to measure (default 60).
#include "mainwindow.h"
#include "simclient.h"
#include "testmain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <unistd.h>

namespace {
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
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : 60;

    SimClient sim({ SimClient::unit(QStringLiteral("10.77.0.10")),
        SimClient::unit(QStringLiteral("10.77.0.11")), SimClient::unit(QStringLiteral("10.78.0.12")) });
    if (!sim.start()) {
        std::fprintf(stderr, "bench_idlecpu: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    window.initUtilitySearch();
    // Past the start: the page decision, the scan and the list are done.
    QTest::qWait(5000);

    const long long before = cpuTicks();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(seconds * 1000);
    const long long ticks = cpuTicks() - before;
    const double wall = clock.elapsed() / 1000.0;
    const double cpu = double(ticks) / double(sysconf(_SC_CLK_TCK));
    std::printf("bench_idlecpu: %d rows listed; over %.1f s idle: %.2f s CPU = %.3f %% of one core\n",
        window.form().listWidget->count(), wall, cpu, 100.0 * cpu / wall);
    return 0;
}
