#pragma once

#include <QByteArray>
#include <QHash>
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

// One reading of /proc/PID/task/TID/schedstat: the thread's time on a CPU in
// ns (exact, where stat counts clock ticks) and how often it was put on one,
// which is how often it woke or was switched back in.
struct SchedStat
{
    bool valid = false;
    long long cpuNs = 0;
    long long runs = 0;
};
SchedStat parseSchedStat(const QByteArray &text);

// What the threads of some processes used from a first reading to the latest.
// Each reading adds what every thread used since the one before, so a thread
// that ends between readings loses only that last stretch; a thread or
// process first seen after the start counts whole.
class ThreadMeter
{
public:
    struct Used
    {
        int pid = 0;
        long long cpuNs = 0;
        long long runs = 0;
    };
    void start(const QList<int> &pids);
    void read(const QList<int> &pids);
    long long cpuNs() const;
    long long runs() const;
    long long cpuNsOf(int pid) const;
    // By thread id.
    const QHash<int, Used> &used() const { return m_used; }
    // Threads seen at one reading and gone at the next.
    int ended() const { return m_ended; }

private:
    struct Seen
    {
        int pid = 0;
        SchedStat at;
    };
    QHash<int, Seen> m_seen;
    QHash<int, Used> m_used;
    int m_ended = 0;
};

// Resident memory of this process in KiB (statm), -1 when unreadable.
qint64 residentKiB();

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
    long long unique = 0; // every resident page once
    long long uniqueAnon = 0; // of them anonymous
    long long onlyTree = 0; // of them mapped by nobody outside the tree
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
