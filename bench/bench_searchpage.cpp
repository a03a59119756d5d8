// Rebuilding the search page's list from 250 heard units, in the main window
// on a display (run inside the lab: the shared engine binds the search port on
// every interface).
#include "mainwindow.h"
#include "searchreplybuilder.h"
#include "slicedjob.h"
#include "testmain.h"
#include "utilitysearch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Hands replies to the shared engine as its sockets would.
struct Feed : UtilitySearch
{
    static void reply(UtilitySearch *engine, const QByteArray &datagram)
    {
        (engine->*(&Feed::handleSearchReply))(datagram);
    }
};

QByteArray replyFor(int i)
{
    const QString mac = QString::asprintf("00:1a:2b:00:%02x:%02x", (i >> 8) & 0xff, i & 0xff);
    const QString ip = QString::asprintf("10.200.%d.%d", (i >> 8) & 0xff, i & 0xff);
    return buildSearchReply(mac, ip, "RD210", "RD210 Tracker");
}

void settle()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

struct Figures
{
    std::vector<double> ms;
    void add(qint64 ns) { ms.push_back(ns / 1e6); }
    void print(const char *what)
    {
        std::sort(ms.begin(), ms.end());
        std::printf("  %-48s median %7.1f ms   min %7.1f   max %7.1f\n", what, ms[ms.size() / 2], ms.front(),
            ms.back());
    }
};
}

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (qgetenv("RDCP_LAB") != "1") {
        std::fprintf(stderr, "bench_searchpage: run inside tools/lab/lab (the engine opens sockets)\n");
        return 1;
    }
    constexpr int Units = 250;
    constexpr int Rounds = 15;

    MainWindow window;
    window.setWindowState(Qt::WindowNoState);
    window.resize(1600, 1000);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    window.initUtilitySearch();
    UtilitySearch *engine = UtilitySearch::getInstance();
    for (int i = 0; i < Units; ++i)
        Feed::reply(engine, replyFor(i));
    QList<SearchDeviceInfo> heard;
    engine->getDeviceList(heard);
    window.form().stackedWidget_2->setCurrentIndex(0);
    settle();

    Figures rebuild, shown;
    for (int r = 0; r < Rounds; ++r) {
        QElapsedTimer clock;
        clock.start();
        window.startSearchDevice(); // behind the scanning page, as the tab does it
        rebuild.add(clock.nsecsElapsed());
        // Then the list page comes up; the rows past the first slice are made
        // while it shows.
        clock.restart();
        QMetaObject::invokeMethod(&window, "openAutoTab");
        const auto *rows = window.form().listWidget->findChild<SlicedJob *>();
        while (rows && rows->isRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        settle();
        window.form().listWidget->viewport()->repaint();
        shown.add(clock.nsecsElapsed());
        window.form().stackedWidget->setCurrentIndex(2);
        settle();
    }
    std::printf("bench_searchpage: %d units heard, %d rows listed, %d rounds\n", int(heard.size()),
        window.form().listWidget->count(), Rounds);
    rebuild.print("startSearchDevice (the first slice of rows)");
    shown.print("list page shown until every row is made");
    std::printf("  the longest single stall is what bench_flood prints\n");
    return 0;
}
