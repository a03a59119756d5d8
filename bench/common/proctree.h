#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Figures of a whole process tree (a program and every process it started,
// the web engine's helpers included), read from /proc.
namespace ProcTree {

// The process and all its descendants, root first.
QList<int> members(int root);
// The process and those of its descendants that run the web engine's helper
// (a test process also has the simulated unit among its children).
QList<int> withWebEngineHelpers(int root);

// utime + stime of each process plus what its reaped children used, in clock ticks.
struct Cpu
{
    QList<int> pids;
    QList<long long> ticks;
};
Cpu cpu(const QList<int> &pids);
// Ticks used between two readings; a process that is new in `after` counts whole.
long long ticksBetween(const Cpu &before, const Cpu &after);
double ticksToSeconds(long long ticks);

int threads(const QList<int> &pids);

// "renderer", "gpu-process", "zygote", ... for a web engine helper (its
// --type= argument), "main" for any other process.
QString role(int pid);
QString roleFromCommandLine(const QByteArray &cmdline);

// Summed over the processes, in KiB (smaps_rollup).
struct Memory
{
    long long pss = 0;
    long long rss = 0;
    long long anonymous = 0;
};
Memory memory(const QList<int> &pids);

// Resident pages of the tree counted once (by page frame), in KiB.
struct Pages
{
    bool valid = false;
    QString error;
    long long unique = 0;      // every resident page once
    long long uniqueAnon = 0;  // of them anonymous
    long long onlyTree = 0;    // of them mapped by nobody outside the tree
};
// Reads pagemap and kpageflags/kpagecount here; needs the right to see page
// frame numbers (root in the first user namespace).
Pages countPagesHere(const QList<int> &pids);
// countPagesHere() when this process may see frames, else through the
// counter named by $RDCP_PAGECOUNT_SOCKET (bench/pagecounter, started outside
// the lab by ./rdcp bench).
Pages countPages(const QList<int> &pids);
bool framesReadableHere();

QString formatPages(const Pages &pages);
Pages parsePages(const QString &line);

} // namespace ProcTree
