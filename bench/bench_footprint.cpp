// What the program costs a user's machine while it idles, beside a bare shell
// that could do the same job (bench/bareshell): memory, CPU, wakeups and
// threads of the whole process tree (the web engine's helpers included), and
// how soon the unit's live page is there after exec and after the main window
// appears. Program and shell run in turn, a fresh settings folder each time,
// against one simulated unit.
//
//   bench_footprint [--rounds N] [--settle S] [--idle S] [--page unit|pairing] [--soak S] [--threads]
//
// --page unit (default): a paired unit is written to settings.ini as the
// launch slot, and the shell shows that unit's live page; --page pairing: no
// unit is paired and the shell's unit view stays empty. Each run settles for
// --settle seconds (30) after its main window appears, then is measured over
// --idle seconds (30). --soak S then runs the program alone for S seconds
// (120; also $RDCP_BENCH_SOAK; 0 for none) and prints the slope of its memory.
// --threads lists the busiest threads of each run while it idles.
//
// CPU and wakeups come from every thread's schedstat (ns on a CPU and times
// put on one), read every second so that a thread ending in the window loses
// at most its last second. The live page counts as loaded when the unit hears
// the usage report that a view sends once the page has loaded (the program's
// own, and the shell's copy of it). Inside the lab; pages counted once need
// page frame numbers, which ./rdcp bench provides through bench/pagecounter.
#include "dataprotection.h"
#include "paireddevicestore.h"
#include "proctree.h"
#include "simclient.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace {

const QString kUnitIp = QStringLiteral("10.77.0.10");
const QString kUnitMac = QStringLiteral("02:52:44:4d:00:0a");

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The child leads its own process group, so nothing of ours is in it.
class GroupProcess : public QProcess
{
protected:
    void setupChildProcess() override { ::setpgid(0, 0); }
};

// Top-level windows mapped on the display, told apart by _NET_WM_PID.
class MapWatcher
{
public:
    MapWatcher()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        m_pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, False);
    }
    ~MapWatcher()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    MapWatcher(const MapWatcher &) = delete;
    MapWatcher &operator=(const MapWatcher &) = delete;
    bool isOpen() const { return m_display != nullptr; }

    void drain()
    {
        while (m_display && XPending(m_display)) {
            XEvent e;
            XNextEvent(m_display, &e);
        }
    }

    // Waits for windows of pid: the time of the first mapped, and of the first
    // at least minWidth wide, in ms on clock; -1 when not seen by the deadline.
    void wait(long pid, int minWidth, const QElapsedTimer &clock, int timeoutMs, double *first, double *wide)
    {
        *first = *wide = -1;
        while (m_display && *wide < 0 && clock.elapsed() < timeoutMs) {
            if (!XPending(m_display)) {
                pollfd p { ConnectionNumber(m_display), POLLIN, 0 };
                ::poll(&p, 1, 20);
                QCoreApplication::processEvents();
                continue;
            }
            XEvent e;
            XNextEvent(m_display, &e);
            if (e.type != MapNotify)
                continue;
            const double at = double(clock.nsecsElapsed()) / 1e6;
            const Window w = e.xmap.window;
            if (windowPid(w) != pid)
                continue;
            XWindowAttributes a;
            if (!XGetWindowAttributes(m_display, w, &a) || a.width < 100)
                continue;
            if (*first < 0)
                *first = at;
            if (a.width >= minWidth)
                *wide = at;
        }
    }

private:
    long windowPid(Window w)
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(
                m_display, w, m_pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
                == Success
            && data && count == 1 && format == 32)
            pid = long(*reinterpret_cast<unsigned long *>(data));
        if (data)
            XFree(data);
        return pid;
    }

    Display *m_display = nullptr;
    Atom m_pidAtom = 0;
};

struct Sample
{
    bool ok = false;
    double firstWindowMs = -1;
    double mainWindowMs = -1;
    double liveRequestedMs = -1; // from exec; -1 when not seen
    double liveLoadedMs = -1;
    double cpuPercent = 0;
    double wakeupsPerS = 0;
    int endedThreads = 0;
    int threads = 0;
    int processes = 0;
    ProcTree::Memory tree;
    ProcTree::Memory mainProcess;
    ProcTree::Pages pages;
    bool unitPageReached = false;
    // By role of the process: "main", "renderer", and the other helpers.
    QHash<QString, double> cpuByRole;
    QHash<QString, double> wakeupsByRole;
    QHash<QString, long long> pssByRole;
    double windowToLoadedMs() const
    {
        return liveLoadedMs < 0 || mainWindowMs < 0 ? -1 : liveLoadedMs - mainWindowMs;
    }
};

QString roleGroup(int pid)
{
    const QString r = ProcTree::role(pid);
    return r == QLatin1String("main") || r == QLatin1String("renderer") ? r : QStringLiteral("other");
}

struct Options
{
    int rounds = 3;
    // One whole turn of the search's 20 s and 30 s timers: a shorter window
    // takes in more or fewer of its sends depending on where it falls.
    int idleS = 60;
    int settleS = 30;
    bool unitPage = true;
    int soakS = 120;
    bool threads = false; // print the busiest threads of each run
};

// Ends the whole tree: the main process first, then what is left of its helpers.
void stopTree(GroupProcess &process, const QList<int> &tree)
{
    const qint64 pid = process.processId();
    if (pid > 0)
        ::kill(-pid, SIGTERM);
    process.waitForFinished(5000);
    for (int p : tree)
        ::kill(p, SIGKILL);
    // Gone, or a zombie waiting for whoever adopted it.
    const auto alive = [](int p) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
        return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
    };
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000 && std::any_of(tree.begin(), tree.end(), alive))
        runFor(50);
}

class Bench
{
public:
    Bench(const Options &o, SimClient &sim)
        : m_options(o)
        , m_sim(sim)
    { }

    // One start of the program or the shell: window, settle, idle, figures.
    // eachSecond, if given, is called once a second while it idles.
    Sample run(bool program, int idleS, const std::function<void(int pid, int second)> &eachSecond = {})
    {
        Sample s;
        QTemporaryDir dir;
        const QString data = dir.path() + QStringLiteral("/data");
        QDir().mkpath(data);
        if (program && m_options.unitPage)
            writePairedUnit(data + QStringLiteral("/RD Control Panel/settings.ini"));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.path() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        GroupProcess process;
        process.setProcessEnvironment(env);
        process.setStandardOutputFile(dir.path() + QStringLiteral("/out.log"));
        process.setStandardErrorFile(dir.path() + QStringLiteral("/out.log"));
        const QString path = program ? QStringLiteral(RDCP_APP_PATH) : QStringLiteral(RDCP_BARESHELL_PATH);
        QStringList args;
        if (!program && m_options.unitPage)
            args << QStringLiteral("http://%1/res/html/live.html").arg(kUnitIp);
        m_sim.clearRecord();

        m_watcher.drain();
        QElapsedTimer clock;
        const qint64 execAt = QDateTime::currentMSecsSinceEpoch();
        clock.start();
        process.start(path, args);
        if (!process.waitForStarted(10000)) {
            std::printf("  %s did not start: %s\n", qPrintable(path), qPrintable(process.errorString()));
            return s;
        }
        const int pid = int(process.processId());
        m_watcher.wait(pid, 1000, clock, 30000, &s.firstWindowMs, &s.mainWindowMs);
        if (s.mainWindowMs < 0) {
            std::printf("  %s: no main window within 30 s (log: %s)\n", program ? "program" : "shell",
                qPrintable(dir.path()));
            dir.setAutoRemove(false);
            stopTree(process, ProcTree::members(pid));
            return s;
        }
        runFor(m_options.settleS * 1000);

        ProcTree::ThreadMeter meter;
        meter.start(ProcTree::members(pid));
        QElapsedTimer idle;
        idle.start();
        QList<int> tree;
        QHash<int, QString> roles;
        for (int second = 1; second <= idleS; ++second) {
            runFor(int(qMax(qint64(0), second * 1000 - idle.elapsed())));
            tree = ProcTree::members(pid);
            for (int p : tree) {
                if (!roles.contains(p))
                    roles.insert(p, roleGroup(p));
            }
            meter.read(tree);
            if (eachSecond)
                eachSecond(pid, second);
        }
        const double wall = double(idle.nsecsElapsed()) / 1e9;
        s.cpuPercent = 100.0 * double(meter.cpuNs()) / 1e9 / wall;
        s.wakeupsPerS = double(meter.runs()) / wall;
        s.endedThreads = meter.ended();
        const QHash<int, ProcTree::ThreadMeter::Used> &used = meter.used();
        for (auto it = used.begin(); it != used.end(); ++it) {
            const QString group = roles.value(it->pid, QStringLiteral("other"));
            s.cpuByRole[group] += 100.0 * double(it->cpuNs) / 1e9 / wall;
            s.wakeupsByRole[group] += double(it->runs) / wall;
        }
        for (int p : tree)
            s.pssByRole[roles.value(p)] += ProcTree::memory({ p }).pss;
        if (m_options.threads) {
            QList<QPair<long long, int>> busiest;
            for (auto it = used.begin(); it != used.end(); ++it) {
                if (it->cpuNs > 0 || it->runs > 0)
                    busiest.append({ it->cpuNs, it.key() });
            }
            std::sort(busiest.rbegin(), busiest.rend());
            for (int i = 0; i < busiest.size() && i < 10; ++i) {
                const ProcTree::ThreadMeter::Used u = used.value(busiest.at(i).second);
                QFile comm(QStringLiteral("/proc/%1/task/%2/comm").arg(u.pid).arg(busiest.at(i).second));
                const QString name = comm.open(QIODevice::ReadOnly)
                    ? QString::fromUtf8(comm.readAll().trimmed())
                    : QStringLiteral("(ended)");
                std::printf("    %8.2f ms %7.1f wakeups/s  %s %d/%d %s\n", double(u.cpuNs) / 1e6,
                    double(u.runs) / wall, qPrintable(roles.value(u.pid)), u.pid, busiest.at(i).second,
                    qPrintable(name));
            }
        }
        s.threads = ProcTree::threads(tree);
        s.processes = tree.size();
        s.tree = ProcTree::memory(tree);
        s.mainProcess = ProcTree::memory({ pid });
        s.pages = ProcTree::countPages(tree);
        livePageTimes(execAt, &s);
        s.unitPageReached = s.liveRequestedMs >= 0;
        if (program && m_options.unitPage && !s.unitPageReached) {
            QStringList paths;
            for (const QJsonValue &v : m_sim.record(kUnitIp, QStringLiteral("http")))
                paths << v.toObject().value(QLatin1String("method")).toString() + QLatin1Char(' ')
                        + v.toObject().value(QLatin1String("path")).toString();
            std::printf("  the program asked the unit for: %s (log: %s/out.log)\n",
                qPrintable(paths.join(QStringLiteral(", "))), qPrintable(dir.path()));
            dir.setAutoRemove(false);
        }
        s.ok = process.state() == QProcess::Running;
        stopTree(process, tree);
        return s;
    }

    bool windowsVisible() const { return m_watcher.isOpen(); }

private:
    // When the unit was first asked for its live page, and when it then heard
    // the usage report a view sends once that page has loaded; in ms from exec.
    void livePageTimes(qint64 execAt, Sample *s)
    {
        for (const QJsonValue &v : m_sim.record(kUnitIp, QStringLiteral("http"))) {
            const QJsonObject e = v.toObject();
            const QString path = e.value(QLatin1String("path")).toString();
            const double at = e.value(QLatin1String("time")).toDouble() - double(execAt);
            if (s->liveRequestedMs < 0 && path == QLatin1String("/res/html/live.html")) {
                s->liveRequestedMs = at;
            } else if (s->liveRequestedMs >= 0 && path == QLatin1String("/cgi-bin/pagelog")) {
                const QJsonObject body
                    = QJsonDocument::fromJson(e.value(QLatin1String("body")).toString().toUtf8()).object();
                if (body.value(QLatin1String("type")).toString() == QLatin1String("event")
                    && body.value(QLatin1String("kind")).toString() == QLatin1String("0")) {
                    s->liveLoadedMs = at;
                    return;
                }
            }
        }
    }

    static void writePairedUnit(const QString &settingsPath)
    {
        PairedDeviceStore store(settingsPath, DataProtector::platform());
        store.saveDevice(1, QStringLiteral("RD210"), kUnitIp, kUnitMac);
        store.setLoginAuth(1, QStringLiteral("admin"), QStringLiteral("admin"));
        store.setLaunchIndex(1);
    }

    Options m_options;
    SimClient &m_sim;
    MapWatcher m_watcher;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void row(const char *label, const QList<Sample> &program, const QList<Sample> &shell,
    const std::function<double(const Sample &)> &value, const char *format)
{
    std::vector<double> p, s;
    for (const Sample &x : program)
        p.push_back(value(x));
    for (const Sample &x : shell)
        s.push_back(value(x));
    if (p.empty() || s.empty())
        return;
    const auto cell = [format](const std::vector<double> &v) {
        char buf[64];
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        char a[16], b[16], c[16];
        std::snprintf(a, sizeof a, format, *lo);
        std::snprintf(b, sizeof b, format, median(v));
        std::snprintf(c, sizeof c, format, *hi);
        std::snprintf(buf, sizeof buf, "%8s %8s %8s", a, b, c);
        return std::string(buf);
    };
    const double mp = median(p), ms = median(s);
    char diff[16];
    std::snprintf(diff, sizeof diff, format, mp - ms);
    std::printf("  %-38s %s   %s   %6.2f  %9s\n", label, cell(p).c_str(), cell(s).c_str(),
        ms != 0 ? mp / ms : 0.0, diff);
}

constexpr double kMiB = 1024.0;

void printTable(const QList<Sample> &program, const QList<Sample> &shell)
{
    std::printf("  %-38s %26s   %26s   %6s  %9s\n", "", "program: min median max", "shell: min median max",
        "ratio", "diff");
    row(
        "PSS, whole tree (MiB)", program, shell, [](const Sample &s) { return double(s.tree.pss) / kMiB; },
        "%.1f");
    row(
        "RSS, whole tree (MiB)", program, shell, [](const Sample &s) { return double(s.tree.rss) / kMiB; },
        "%.1f");
    if (program.first().pages.valid && shell.first().pages.valid) {
        row(
            "pages counted once (MiB)", program, shell,
            [](const Sample &s) { return double(s.pages.unique) / kMiB; }, "%.1f");
        row(
            "  of them anonymous", program, shell,
            [](const Sample &s) { return double(s.pages.uniqueAnon) / kMiB; }, "%.1f");
        row(
            "  of them only in the tree", program, shell,
            [](const Sample &s) { return double(s.pages.onlyTree) / kMiB; }, "%.1f");
    } else {
        std::printf("  pages counted once: %s\n",
            qPrintable(
                program.first().pages.valid ? shell.first().pages.error : program.first().pages.error));
    }
    row(
        "anonymous, main process (MiB)", program, shell,
        [](const Sample &s) { return double(s.mainProcess.anonymous) / kMiB; }, "%.1f");
    row(
        "PSS, main process (MiB)", program, shell,
        [](const Sample &s) { return double(s.mainProcess.pss) / kMiB; }, "%.1f");
    row(
        "PSS, renderers (MiB)", program, shell,
        [](const Sample &s) { return double(s.pssByRole.value(QStringLiteral("renderer"))) / kMiB; }, "%.1f");
    row(
        "PSS, other helpers (MiB)", program, shell,
        [](const Sample &s) { return double(s.pssByRole.value(QStringLiteral("other"))) / kMiB; }, "%.1f");
    row(
        "CPU, whole tree (% of a core)", program, shell, [](const Sample &s) { return s.cpuPercent; },
        "%.3f");
    for (const char *role : { "main", "renderer", "other" }) {
        const QString r = QLatin1String(role);
        row(
            r == QLatin1String("main")           ? "CPU, main process"
                : r == QLatin1String("renderer") ? "CPU, renderers"
                                                 : "CPU, other helpers",
            program, shell, [r](const Sample &s) { return s.cpuByRole.value(r); }, "%.3f");
    }
    row(
        "wakeups/s, whole tree", program, shell, [](const Sample &s) { return s.wakeupsPerS; }, "%.1f");
    for (const char *role : { "main", "renderer", "other" }) {
        const QString r = QLatin1String(role);
        row(
            r == QLatin1String("main")           ? "wakeups/s, main process"
                : r == QLatin1String("renderer") ? "wakeups/s, renderers"
                                                 : "wakeups/s, other helpers",
            program, shell, [r](const Sample &s) { return s.wakeupsByRole.value(r); }, "%.1f");
    }
    row(
        "threads, whole tree", program, shell, [](const Sample &s) { return double(s.threads); }, "%.0f");
    row(
        "processes", program, shell, [](const Sample &s) { return double(s.processes); }, "%.0f");
    row(
        "exec -> first window mapped (ms)", program, shell, [](const Sample &s) { return s.firstWindowMs; },
        "%.0f");
    row(
        "exec -> main window mapped (ms)", program, shell, [](const Sample &s) { return s.mainWindowMs; },
        "%.0f");
    row(
        "exec -> live page requested (ms)", program, shell, [](const Sample &s) { return s.liveRequestedMs; },
        "%.0f");
    row(
        "exec -> live page loaded (ms)", program, shell, [](const Sample &s) { return s.liveLoadedMs; },
        "%.0f");
    row(
        "main window -> live page loaded (ms)", program, shell,
        [](const Sample &s) { return s.windowToLoadedMs(); }, "%.0f");
}

// Least-squares slope of y over x.
double slope(const std::vector<double> &x, const std::vector<double> &y)
{
    const size_t n = x.size();
    if (n < 2)
        return 0;
    double mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= double(n);
    my /= double(n);
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < n; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    return sxx > 0 ? sxy / sxx : 0;
}

// The program alone for a long idle: its memory every 10 s, and the slope.
void soak(Bench &bench, int seconds)
{
    std::vector<double> t, pss, pages;
    bool pagesValid = true;
    const Sample s = bench.run(true, seconds, [&](int pid, int second) {
        if ((second - 1) % 10 != 0 && second != seconds)
            return;
        const QList<int> tree = ProcTree::members(pid);
        t.push_back(double(second) / 60.0);
        pss.push_back(double(ProcTree::memory(tree).pss));
        const ProcTree::Pages p = ProcTree::countPages(tree);
        pagesValid = pagesValid && p.valid;
        pages.push_back(double(p.unique));
    });
    if (!s.ok || t.size() < 2) {
        std::printf("soak: the program did not run through\n");
        return;
    }
    std::printf(
        "soak: the program alone for %d s after its settle (%zu samples, unit page %s); target: no growth\n",
        seconds, t.size(), s.unitPageReached ? "shown" : "not reached");
    // The second half leaves out what the start still settles (caches, idle threads).
    const auto line = [&](const char *label, const std::vector<double> &y) {
        const size_t half = y.size() / 2;
        const std::vector<double> t2(t.begin() + long(half), t.end()), y2(y.begin() + long(half), y.end());
        std::printf("  %-26s %8.1f -> %8.1f MiB, slope %+.1f KiB/min (second half %+.1f KiB/min)\n", label,
            y.front() / kMiB, y.back() / kMiB, slope(t, y), slope(t2, y2));
    };
    line("PSS, whole tree", pss);
    if (pagesValid)
        line("pages counted once", pages);
    std::printf("  %-26s %.3f %% of a core, %.1f wakeups/s, %d threads ended\n", "over the soak",
        s.cpuPercent, s.wakeupsPerS, s.endedThreads);
}

double medianOf(const QList<Sample> &samples, const std::function<double(const Sample &)> &value)
{
    std::vector<double> v;
    for (const Sample &x : samples)
        v.push_back(value(x));
    return median(v);
}

// The program's medians against what they should be.
void printTargets(const QList<Sample> &program, const QList<Sample> &shell, bool unitPage)
{
    std::printf("  %-38s %12s   %-34s\n", "targets (program's median)", "figure", "target");
    const auto line = [](const char *label, const char *figure, const char *target, bool met) {
        std::printf("  %-38s %12s   %-34s %s\n", label, figure, target, met ? "met" : "NOT MET");
    };
    char f[32];
    if (unitPage) {
        const double loaded = medianOf(program, [](const Sample &s) { return s.windowToLoadedMs(); });
        const bool seen = std::all_of(
            program.begin(), program.end(), [](const Sample &s) { return s.liveLoadedMs >= 0; });
        std::snprintf(f, sizeof f, seen ? "%.0f ms" : "not seen", loaded);
        line("main window -> live page loaded", f, "at most 100 ms", seen && loaded <= 100);
    }
    if (program.first().pages.valid && shell.first().pages.valid) {
        const double ratio = medianOf(program, [](const Sample &s) { return double(s.pages.unique); })
            / medianOf(shell, [](const Sample &s) { return double(s.pages.unique); });
        std::snprintf(f, sizeof f, "%.2f x", ratio);
        line("pages counted once, to the shell's", f, "at most 1.00 x", ratio <= 1.0);
    }
    const double cpu = medianOf(program, [](const Sample &s) { return s.cpuPercent; })
        - medianOf(shell, [](const Sample &s) { return s.cpuPercent; });
    std::snprintf(f, sizeof f, "%+.3f %%", cpu);
    line("CPU, whole tree, beyond the shell's", f, "at most +0.050 % of a core", cpu <= 0.05);
    const double wakeups = medianOf(program, [](const Sample &s) { return s.wakeupsPerS; });
    std::snprintf(f, sizeof f, "%.1f /s", wakeups);
    line("wakeups, whole tree", f, "at most 2 /s", wakeups <= 2);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qgetenv("RDCP_LAB") != "1") {
        std::printf("bench_footprint: needs the lab (./rdcp bench)\n");
        return 0;
    }
    Options o;
    if (qEnvironmentVariableIsSet("RDCP_BENCH_SOAK"))
        o.soakS = qMax(0, qEnvironmentVariableIntValue("RDCP_BENCH_SOAK"));
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args.at(i);
        const int value = args.value(i + 1).toInt();
        if (a == QLatin1String("--rounds"))
            o.rounds = qMax(1, value), ++i;
        else if (a == QLatin1String("--idle"))
            o.idleS = qMax(1, value), ++i;
        else if (a == QLatin1String("--settle"))
            o.settleS = qMax(0, value), ++i;
        else if (a == QLatin1String("--soak"))
            o.soakS = qMax(0, value), ++i;
        else if (a == QLatin1String("--threads"))
            o.threads = true;
        else if (a == QLatin1String("--page"))
            o.unitPage = args.value(++i) != QLatin1String("pairing");
        else {
            std::printf("bench_footprint: unknown argument %s\n", qPrintable(a));
            return 2;
        }
    }

    SimClient sim({ SimClient::unit(kUnitIp, { { QStringLiteral("mac"), kUnitMac } }) });
    if (!sim.start()) {
        std::printf("bench_footprint: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    if (o.unitPage) {
        // The paired unit's password is written sealed, which needs the key from the key store.
        DataProtector *protector = DataProtector::platform();
        protector->fetchKey();
        QElapsedTimer wait;
        wait.start();
        while (protector->keyState() != DataProtector::KeyState::Ready
            && protector->keyState() != DataProtector::KeyState::Unavailable && wait.elapsed() < 15000)
            runFor(50);
        if (protector->keyState() != DataProtector::KeyState::Ready) {
            std::printf("bench_footprint: the key store gave no key; the unit's password cannot be stored\n");
            return 1;
        }
    }
    Bench bench(o, sim);
    if (!bench.windowsVisible()) {
        std::printf("bench_footprint: no X display\n");
        return 1;
    }
    const QString soakText = o.soakS > 0
        ? QStringLiteral("then the program alone for a %1 s soak").arg(o.soakS)
        : QStringLiteral("no soak");
    std::printf("bench_footprint: %d rounds of program then shell; %d s settled, then %d s idle; %s; %s\n",
        o.rounds, o.settleS, o.idleS, qPrintable(soakText),
        o.unitPage ? "a unit paired as the launch slot, the shell showing its live page"
                   : "nothing paired (pairing page), the shell's unit view empty");
    std::fflush(stdout);
    QList<Sample> program, shell;
    for (int r = 0; r < o.rounds; ++r) {
        for (bool isProgram : { true, false }) {
            const Sample s = bench.run(isProgram, o.idleS);
            if (!s.ok)
                continue;
            (isProgram ? program : shell).append(s);
            std::printf(
                "  round %d %-7s PSS %6.1f MiB  once %6.1f MiB  CPU %.3f %%  %.1f wakeups/s  %d threads (%d "
                "ended)  live page loaded %.0f ms after exec%s\n",
                r + 1, isProgram ? "program" : "shell", double(s.tree.pss) / kMiB,
                double(s.pages.unique) / kMiB, s.cpuPercent, s.wakeupsPerS, s.threads, s.endedThreads,
                s.liveLoadedMs,
                isProgram ? (s.unitPageReached ? "  (unit page shown)" : "  (no unit page)") : "");
            std::fflush(stdout);
        }
    }
    if (program.isEmpty() || shell.isEmpty()) {
        std::printf("bench_footprint: no figures\n");
        return 1;
    }
    printTable(program, shell);
    if (o.unitPage
        && std::any_of(program.begin(), program.end(), [](const Sample &s) { return !s.unitPageReached; }))
        std::printf(
            "  note: the program did not reach the unit's live page in every round; the shell showed it\n");
    printTargets(program, shell, o.unitPage);
    std::fflush(stdout);
    if (o.soakS > 0)
        soak(bench, o.soakS);
    return 0;
}
