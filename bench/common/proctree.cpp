#include "proctree.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocalSocket>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace ProcTree {
namespace {

// Fields of /proc/PID/stat after the command name: index 0 is the state (field 3).
QList<QByteArray> statFields(int pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.readAll();
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    return line.mid(close + 2).trimmed().split(' ');
}

constexpr int kParent = 1; // field 4
constexpr int kThreads = 17; // field 20

constexpr uint64_t kPresent = 1ull << 63;
constexpr uint64_t kPfnMask = (1ull << 55) - 1;
constexpr int kFlagAnon = 12;
constexpr long kPage = 4096;

// Reads 8-byte entries of /proc/kpagecount or /proc/kpageflags by frame,
// a page of entries at a time (frames are asked for in rising order).
class FrameTable
{
public:
    explicit FrameTable(const char *path)
        : m_fd(::open(path, O_RDONLY))
    { }
    ~FrameTable()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FrameTable(const FrameTable &) = delete;
    FrameTable &operator=(const FrameTable &) = delete;
    bool isOpen() const { return m_fd >= 0; }
    uint64_t at(uint64_t pfn)
    {
        const uint64_t block = pfn / kBlock;
        if (block != m_block) {
            m_block = block;
            const ssize_t n = ::pread(m_fd, m_entries, sizeof m_entries, off_t(block * kBlock * 8));
            m_valid = n > 0 ? size_t(n) / 8 : 0;
        }
        const uint64_t i = pfn % kBlock;
        return i < m_valid ? m_entries[i] : 0;
    }

private:
    static constexpr uint64_t kBlock = 512;
    int m_fd = -1;
    uint64_t m_block = ~0ull;
    size_t m_valid = 0;
    uint64_t m_entries[kBlock] = {};
};

// Appends the frames of the resident pages of one process.
void collectFrames(int pid, std::vector<uint64_t> &frames)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    const int pagemap
        = ::open(QStringLiteral("/proc/%1/pagemap").arg(pid).toLocal8Bit().constData(), O_RDONLY);
    if (pagemap < 0)
        return;
    std::vector<uint64_t> entries;
    uint64_t start = 0, end = 0;
    const auto readRange = [&] {
        if (end <= start || start >= (1ull << 47))
            return;
        const uint64_t pages = (end - start) / kPage;
        entries.resize(pages);
        const ssize_t n = ::pread(pagemap, entries.data(), pages * 8, off_t(start / kPage * 8));
        for (ssize_t i = 0; i < n / 8; ++i) {
            const uint64_t e = entries[size_t(i)];
            if ((e & kPresent) && (e & kPfnMask))
                frames.push_back(e & kPfnMask);
        }
    };
    // /proc files report no size, so QFile::atEnd() cannot be trusted.
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        if (dash > 0 && space > dash && line.at(space - 1) != ':') {
            // A mapping header: "start-end perms offset dev inode path".
            start = line.left(dash).toULongLong(nullptr, 16);
            end = line.mid(dash + 1, space - dash - 1).toULongLong(nullptr, 16);
        } else if (line.startsWith("Rss:")) {
            if (line.mid(4).trimmed().split(' ').value(0).toLongLong() > 0)
                readRange();
        }
    }
    ::close(pagemap);
}

} // namespace

QList<int> members(int root)
{
    QHash<int, QList<int>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : entries) {
        bool isPid = false;
        const int pid = name.toInt(&isPid);
        if (!isPid)
            continue;
        const QList<QByteArray> f = statFields(pid);
        if (f.size() > kParent)
            children[f.at(kParent).toInt()].append(pid);
    }
    QList<int> tree;
    if (!QFile::exists(QStringLiteral("/proc/%1").arg(root)))
        return tree;
    tree.append(root);
    for (int i = 0; i < tree.size(); ++i)
        tree.append(children.value(tree.at(i)));
    return tree;
}

QList<int> withWebEngineHelpers(int root)
{
    QList<int> tree = members(root);
    for (int i = tree.size() - 1; i > 0; --i) {
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(tree.at(i)));
        if (!exe.endsWith(QLatin1String("/QtWebEngineProcess")))
            tree.removeAt(i);
    }
    return tree;
}

SchedStat parseSchedStat(const QByteArray &text)
{
    // "ns-on-cpu ns-waiting times-run"
    SchedStat s;
    const QList<QByteArray> f = text.simplified().split(' ');
    if (f.size() < 3)
        return s;
    bool cpuOk = false, runsOk = false;
    s.cpuNs = f.at(0).toLongLong(&cpuOk);
    s.runs = f.at(2).toLongLong(&runsOk);
    s.valid = cpuOk && runsOk;
    return s;
}

void ThreadMeter::start(const QList<int> &pids)
{
    m_seen.clear();
    m_used.clear();
    m_ended = 0;
    read(pids);
    m_used.clear();
}

void ThreadMeter::read(const QList<int> &pids)
{
    QHash<int, Seen> now;
    for (int pid : pids) {
        const QString dir = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString &name : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile file(dir + QLatin1Char('/') + name + QStringLiteral("/schedstat"));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const SchedStat at = parseSchedStat(file.readAll());
            if (!at.valid)
                continue;
            const int tid = name.toInt();
            now.insert(tid, { pid, at });
            const auto before = m_seen.constFind(tid);
            // A thread id handed out again reads less than before: a new thread.
            const bool same
                = before != m_seen.constEnd() && before->at.cpuNs <= at.cpuNs && before->at.runs <= at.runs;
            Used &u = m_used[tid];
            u.pid = pid;
            u.cpuNs += at.cpuNs - (same ? before->at.cpuNs : 0);
            u.runs += at.runs - (same ? before->at.runs : 0);
        }
    }
    for (auto it = m_seen.constBegin(); it != m_seen.constEnd(); ++it)
        m_ended += now.contains(it.key()) ? 0 : 1;
    m_seen = now;
}

long long ThreadMeter::cpuNs() const
{
    long long sum = 0;
    for (const Used &u : m_used)
        sum += u.cpuNs;
    return sum;
}

long long ThreadMeter::runs() const
{
    long long sum = 0;
    for (const Used &u : m_used)
        sum += u.runs;
    return sum;
}

long long ThreadMeter::cpuNsOf(int pid) const
{
    long long sum = 0;
    for (const Used &u : m_used)
        sum += u.pid == pid ? u.cpuNs : 0;
    return sum;
}

qint64 residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // "size resident shared ...", in pages
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

int threads(const QList<int> &pids)
{
    int n = 0;
    for (int pid : pids)
        n += statFields(pid).value(kThreads).toInt();
    return n;
}

QString role(int pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return roleFromCommandLine(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

QString roleFromCommandLine(const QByteArray &cmdline)
{
    // Helpers rewrite their title, which joins the arguments with spaces.
    for (const QByteArray &arg : QByteArray(cmdline).replace('\0', ' ').split(' ')) {
        if (arg.startsWith("--type=") && arg.size() > 7)
            return QString::fromLatin1(arg.mid(7));
    }
    return QStringLiteral("main");
}

Memory memory(const QList<int> &pids)
{
    Memory m;
    for (int pid : pids) {
        QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const long long kib = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
            if (line.startsWith("Rss:"))
                m.rss += kib;
            else if (line.startsWith("Pss:"))
                m.pss += kib;
            else if (line.startsWith("Anonymous:"))
                m.anonymous += kib;
        }
    }
    return m;
}

bool framesReadableHere()
{
    volatile uint64_t probe = 1;
    const int fd = ::open("/proc/self/pagemap", O_RDONLY);
    if (fd < 0)
        return false;
    uint64_t entry = 0;
    const auto address = reinterpret_cast<uintptr_t>(&probe);
    const bool read = ::pread(fd, &entry, 8, off_t(address / kPage * 8)) == 8;
    ::close(fd);
    return read && (entry & kPfnMask) != 0 && FrameTable("/proc/kpagecount").isOpen()
        && FrameTable("/proc/kpageflags").isOpen();
}

Pages countPagesHere(const QList<int> &pids)
{
    Pages p;
    if (!framesReadableHere()) {
        p.error = QStringLiteral("page frames are not readable here");
        return p;
    }
    std::vector<uint64_t> frames;
    for (int pid : pids)
        collectFrames(pid, frames);
    std::sort(frames.begin(), frames.end());
    FrameTable counts("/proc/kpagecount");
    FrameTable flags("/proc/kpageflags");
    for (size_t i = 0; i < frames.size();) {
        size_t j = i;
        while (j < frames.size() && frames[j] == frames[i])
            ++j;
        const uint64_t pfn = frames[i];
        ++p.unique;
        if (flags.at(pfn) & (1ull << kFlagAnon))
            ++p.uniqueAnon;
        if (counts.at(pfn) <= uint64_t(j - i))
            ++p.onlyTree;
        i = j;
    }
    const long long kib = kPage / 1024;
    p.unique *= kib;
    p.uniqueAnon *= kib;
    p.onlyTree *= kib;
    p.valid = true;
    return p;
}

Pages countPages(const QList<int> &pids)
{
    if (framesReadableHere())
        return countPagesHere(pids);
    Pages p;
    const QString path = qEnvironmentVariable("RDCP_PAGECOUNT_SOCKET");
    if (path.isEmpty()) {
        p.error = QStringLiteral("page frames not readable and no page counter ($RDCP_PAGECOUNT_SOCKET)");
        return p;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(5000)) {
        p.error = QStringLiteral("page counter: ") + socket.errorString();
        return p;
    }
    QStringList text;
    for (int pid : pids)
        text << QString::number(pid);
    socket.write(text.join(QLatin1Char(' ')).toLatin1() + '\n');
    QByteArray reply;
    while (!reply.contains('\n') && socket.waitForReadyRead(60000))
        reply += socket.readAll();
    return parsePages(QString::fromLatin1(reply.trimmed()));
}

QString formatPages(const Pages &pages)
{
    if (!pages.valid)
        return QStringLiteral("error ") + pages.error;
    return QStringLiteral("ok %1 %2 %3").arg(pages.unique).arg(pages.uniqueAnon).arg(pages.onlyTree);
}

Pages parsePages(const QString &line)
{
    Pages p;
    const QStringList f = line.split(QLatin1Char(' '));
    if (f.value(0) != QLatin1String("ok") || f.size() != 4) {
        p.error = line.isEmpty() ? QStringLiteral("page counter: no answer") : line.mid(6);
        return p;
    }
    p.unique = f.at(1).toLongLong();
    p.uniqueAnon = f.at(2).toLongLong();
    p.onlyTree = f.at(3).toLongLong();
    p.valid = true;
    return p;
}

} // namespace ProcTree
