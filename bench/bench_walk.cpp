// The random walk of tests/lab/tst_walk.cpp for longer: ./rdcp bench walk
// --minutes N --seed S. Prints the steps walked, and the seed with the steps
// on a broken rule (exit 1).
#include "labwindow.h"
#include "simclient.h"
#include "walk.h"
#include "webrendering.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    WebRendering::choose();
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("minutes"), QStringLiteral("How long to walk."), QStringLiteral("N"),
        QStringLiteral("3") });
    parser.addOption(
        { QStringLiteral("seed"), QStringLiteral("The first walk's seed (each walk after it: +1)."),
            QStringLiteral("S"), QString::number(QDateTime::currentSecsSinceEpoch() % 100000) });
    parser.addHelpOption();
    parser.process(app);
    if (qgetenv("RDCP_LAB") != "1") {
        std::fprintf(stderr, "bench_walk: needs the lab namespace: run ./rdcp bench walk\n");
        return 2;
    }
    const qint64 limitMs = qint64(parser.value(QStringLiteral("minutes")).toDouble() * 60000);
    quint32 seed = parser.value(QStringLiteral("seed")).toUInt();

    SimClient sim(Walk::units());
    if (!LabWindow::startUnits(sim, LabWindow::Search::On)) {
        std::fprintf(stderr, "bench_walk: %s\n", qPrintable(sim.errorString()));
        return 2;
    }
    QElapsedTimer t;
    t.start();
    int walks = 0;
    int steps = 0;
    // Walks of ten minutes at most, so that a long run covers several seeds.
    while (t.elapsed() < limitMs) {
        Walk walk(sim, seed);
        const bool held = walk.run(0, qMin<qint64>(limitMs - t.elapsed(), 600000));
        ++walks;
        steps += walk.stepsDone();
        std::printf("walk seed %u: %d steps, %s\n", seed, walk.stepsDone(), held ? "held" : "BROKEN");
        std::fflush(stdout);
        if (!held) {
            std::printf("%s\n", qPrintable(walk.report()));
            return 1;
        }
        ++seed;
    }
    std::printf(
        "bench_walk: %d walks, %d steps in %.1f min, every rule held\n", walks, steps, t.elapsed() / 60000.0);
    return 0;
}
