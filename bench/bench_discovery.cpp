// Cost of merging one discovery reply into a list of 1000 heard units.
#include "networkinterfacemonitor.h"
#include "searchreplybuilder.h"
#include "utilitysearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {
struct NoAddresses
{
    NetworkInterfaceMonitor quietMonitor { [] { return QList<QHostAddress>(); } };
};

class BenchSearch : private NoAddresses, public UtilitySearch
{
public:
    BenchSearch()
        : UtilitySearch(&quietMonitor)
    { }
    using UtilitySearch::handleSearchReply;
    using UtilitySearch::updateSearchDevice;
};

QByteArray replyFor(int i)
{
    const QString mac
        = QString::asprintf("00:1a:2b:%02x:%02x:%02x", (i >> 16) & 0xff, (i >> 8) & 0xff, i & 0xff);
    const QString ip = QString::asprintf("10.%d.%d.%d", (i >> 16) & 0xff, (i >> 8) & 0xff, i & 0xff);
    return buildSearchReply(mac, ip, "RD210", "RD210 Tracker");
}

template <typename F> double nsPerCall(int rounds, F &&f)
{
    QElapsedTimer clock;
    clock.start();
    for (int r = 0; r < rounds; ++r)
        f();
    return double(clock.nsecsElapsed()) / rounds;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int Units = 1000;
    constexpr int Rounds = 20000;

    BenchSearch search;
    for (int i = 0; i < Units; ++i)
        search.handleSearchReply(replyFor(i));

    const QByteArray first = replyFor(0);
    const QByteArray last = replyFor(Units - 1);
    const SearchDeviceInfo stranger = *SearchDeviceInfo::fromReply(replyFor(Units + 5));

    std::printf("bench_discovery: list of %d units, %d rounds each\n", Units, Rounds);
    std::printf("  reply of the first unit (parse + merge):  %8.0f ns\n",
        nsPerCall(Rounds, [&] { search.handleSearchReply(first); }));
    std::printf("  reply of the last unit (parse + merge):   %8.0f ns\n",
        nsPerCall(Rounds, [&] { search.handleSearchReply(last); }));
    const SearchDeviceInfo known = *SearchDeviceInfo::fromReply(last);
    std::printf("  merge only, last unit:                    %8.0f ns\n",
        nsPerCall(Rounds, [&] { search.updateSearchDevice(known); }));
    std::printf("  merge only, unknown unit (no append):     %8.0f ns\n",
        nsPerCall(Rounds, [&] { search.updateSearchDevice(stranger); }));
    std::printf("  parse only:                               %8.0f ns\n",
        nsPerCall(Rounds, [&] { SearchDeviceInfo::fromReply(last); }));
    QList<SearchDeviceInfo> copy;
    std::printf("  getDeviceList snapshot of the list:       %8.0f ns\n",
        nsPerCall(2000, [&] { search.getDeviceList(copy); }));
    std::printf("  target: merging one reply under 20000 ns\n");
    return 0;
}
