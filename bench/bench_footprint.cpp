// What the program costs a user's machine while it idles, beside a bare shell
// that could do the same job (bench/bareshell): memory, CPU and threads of
// the whole process tree (the web engine's helpers included), and the time
// from exec to the first window mapped. Program and shell run in turn, a
// fresh settings folder each time, against one simulated unit.
//
//   bench_footprint [--rounds N] [--idle S] [--settle S] [--page unit|pairing] [--growth S] [--threads]
//
// --page unit (default): a paired unit is written to settings.ini as the
// launch slot, and the shell shows that unit's live page; --page pairing: no
// unit is paired and the shell's unit view stays empty. --growth S then runs
// the program alone for S seconds and prints the slope of its memory
// (also from $RDCP_BENCH_GROWTH). --threads lists the busiest threads of each
// run while it idles. Inside the lab; pages counted once need
// page frame numbers, which ./rdcp bench provides through bench/pagecounter.
#include "paireddevicestore.h"
#include "dataprotection.h"
#include "proctree.h"
#include "simclient.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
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
        if (XGetWindowProperty(m_display, w, m_pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                &data) == Success && data && count == 1 && format == 32)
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
    double cpuPercent = 0;
    int threads = 0;
    int processes = 0;
    ProcTree::Memory tree;
    ProcTree::Memory mainProcess;
    ProcTree::Pages pages;
    bool unitPageReached = false;
    // By role of the process: "main", "renderer", and the other helpers.
    double cpuPercentOf(const QString &r) const { return cpuByRole.value(r); }
    QHash<QString, double> cpuByRole;
    QHash<QString, long long> pssByRole;
};

QString roleGroup(int pid)
{
    const QString r = ProcTree::role(pid);
    return r == QLatin1String("main") || r == QLatin1String("renderer") ? r : QStringLiteral("other");
}

struct Options
{
    int rounds = 3;
    int idleS = 60;
    int settleS = 5;
    bool unitPage = true;
    int growthS = 0;
    bool threads = false; // print the busiest threads of each run
};

// CPU ticks of every thread of the tree, keyed "role pid/thread name".
QHash<QString, long long> threadTicks(const QList<int> &tree)
{
    QHash<QString, long long> ticks;
    for (int pid : tree) {
        const QString role = ProcTree::role(pid);
        const QString dir = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString &tid : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(dir + QLatin1Char('/') + tid + QStringLiteral("/stat"));
            QFile comm(dir + QLatin1Char('/') + tid + QStringLiteral("/comm"));
            if (!stat.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
            const QString key = QStringLiteral("%1 %2/%3 %4").arg(role).arg(pid).arg(tid,
                QString::fromUtf8(comm.readAll().trimmed()));
            ticks[key] = f.value(11).toLongLong() + f.value(12).toLongLong();
        }
    }
    return ticks;
}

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
    Bench(const Options &o, SimClient &sim) : m_options(o), m_sim(sim) {}

    // One start of the program or the shell: window, settle, idle, figures.
    Sample run(bool program, int idleS, const std::function<void(int pid)> &duringIdle = {})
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

        const ProcTree::Cpu before = ProcTree::cpu(ProcTree::members(pid));
        const QHash<QString, long long> threadsBefore =
            m_options.threads ? threadTicks(ProcTree::members(pid)) : QHash<QString, long long>();
        QElapsedTimer idle;
        idle.start();
        if (duringIdle)
            duringIdle(pid);
        else
            runFor(idleS * 1000);
        const QList<int> tree = ProcTree::members(pid);
        const ProcTree::Cpu after = ProcTree::cpu(tree);
        const double wall = double(idle.elapsed()) / 1000.0;
        s.cpuPercent = 100.0 * ProcTree::ticksToSeconds(ProcTree::ticksBetween(before, after)) / wall;
        for (int p : tree) {
            const QString group = roleGroup(p);
            s.cpuByRole[group] += 100.0 * ProcTree::ticksToSeconds(ProcTree::ticksBetween(before, ProcTree::cpu({ p }))) / wall;
            s.pssByRole[group] += ProcTree::memory({ p }).pss;
        }
        if (m_options.threads) {
            QList<QPair<long long, QString>> busiest;
            const QHash<QString, long long> now = threadTicks(tree);
            for (auto it = now.begin(); it != now.end(); ++it) {
                if (it.value() > threadsBefore.value(it.key()))
                    busiest.append({ it.value() - threadsBefore.value(it.key()), it.key() });
            }
            std::sort(busiest.rbegin(), busiest.rend());
            for (int i = 0; i < busiest.size() && i < 8; ++i)
                std::printf("    %5.0f ms  %s\n", ProcTree::ticksToSeconds(busiest.at(i).first) * 1000,
                    qPrintable(busiest.at(i).second));
        }
        s.threads = ProcTree::threads(tree);
        s.processes = tree.size();
        s.tree = ProcTree::memory(tree);
        s.mainProcess = ProcTree::memory({ pid });
        s.pages = ProcTree::countPages(tree);
        s.unitPageReached = reachedLivePage();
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
    bool reachedLivePage()
    {
        for (const QJsonValue &v : m_sim.record(kUnitIp, QStringLiteral("http"))) {
            if (v.toObject().value(QLatin1String("path")).toString() == QLatin1String("/res/html/live.html"))
                return true;
        }
        return false;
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
    std::printf("  %-32s %s   %s   %6.2f  %9s\n", label, cell(p).c_str(), cell(s).c_str(), ms != 0 ? mp / ms : 0.0,
        diff);
}

constexpr double kMiB = 1024.0;

void printTable(const QList<Sample> &program, const QList<Sample> &shell)
{
    std::printf("  %-32s %26s   %26s   %6s  %9s\n", "", "program: min median max", "shell: min median max",
        "ratio", "diff");
    row("PSS, whole tree (MiB)", program, shell, [](const Sample &s) { return double(s.tree.pss) / kMiB; },
        "%.1f");
    row("RSS, whole tree (MiB)", program, shell, [](const Sample &s) { return double(s.tree.rss) / kMiB; },
        "%.1f");
    if (program.first().pages.valid && shell.first().pages.valid) {
        row("pages counted once (MiB)", program, shell, [](const Sample &s) { return double(s.pages.unique) / kMiB; },
            "%.1f");
        row("  of them anonymous", program, shell, [](const Sample &s) { return double(s.pages.uniqueAnon) / kMiB; },
            "%.1f");
        row("  of them only in the tree", program, shell,
            [](const Sample &s) { return double(s.pages.onlyTree) / kMiB; }, "%.1f");
    } else {
        std::printf("  pages counted once: %s\n",
            qPrintable(program.first().pages.valid ? shell.first().pages.error : program.first().pages.error));
    }
    row("anonymous, main process (MiB)", program, shell,
        [](const Sample &s) { return double(s.mainProcess.anonymous) / kMiB; }, "%.1f");
    row("PSS, main process (MiB)", program, shell, [](const Sample &s) { return double(s.mainProcess.pss) / kMiB; },
        "%.1f");
    row("PSS, renderers (MiB)", program, shell,
        [](const Sample &s) { return double(s.pssByRole.value(QStringLiteral("renderer"))) / kMiB; }, "%.1f");
    row("PSS, other helpers (MiB)", program, shell,
        [](const Sample &s) { return double(s.pssByRole.value(QStringLiteral("other"))) / kMiB; }, "%.1f");
    row("CPU, whole tree (% of a core)", program, shell, [](const Sample &s) { return s.cpuPercent; }, "%.3f");
    row("CPU, main process", program, shell, [](const Sample &s) { return s.cpuPercentOf(QStringLiteral("main")); },
        "%.3f");
    row("CPU, renderers", program, shell, [](const Sample &s) { return s.cpuPercentOf(QStringLiteral("renderer")); },
        "%.3f");
    row("CPU, other helpers", program, shell, [](const Sample &s) { return s.cpuPercentOf(QStringLiteral("other")); },
        "%.3f");
    row("threads, whole tree", program, shell, [](const Sample &s) { return double(s.threads); }, "%.0f");
    row("processes", program, shell, [](const Sample &s) { return double(s.processes); }, "%.0f");
    row("exec -> first window mapped (ms)", program, shell, [](const Sample &s) { return s.firstWindowMs; }, "%.0f");
    row("exec -> main window mapped (ms)", program, shell, [](const Sample &s) { return s.mainWindowMs; }, "%.0f");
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

void growth(Bench &bench, int seconds)
{
    std::vector<double> t, pss, pages;
    QElapsedTimer clock;
    bool pagesValid = true;
    const Sample s = bench.run(true, seconds, [&](int pid) {
        clock.start();
        const int step = 10;
        for (int at = 0; at <= seconds; at += step) {
            if (at > 0)
                runFor(step * 1000);
            const QList<int> tree = ProcTree::members(pid);
            t.push_back(double(clock.elapsed()) / 60000.0);
            pss.push_back(double(ProcTree::memory(tree).pss));
            const ProcTree::Pages p = ProcTree::countPages(tree);
            pagesValid = pagesValid && p.valid;
            pages.push_back(double(p.unique));
        }
    });
    if (!s.ok || t.empty()) {
        std::printf("growth: the program did not run through\n");
        return;
    }
    std::printf("growth over %d s (%zu samples, unit page %s):\n", seconds, t.size(),
        s.unitPageReached ? "shown" : "not reached");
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
    o.growthS = qEnvironmentVariableIntValue("RDCP_BENCH_GROWTH");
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
        else if (a == QLatin1String("--growth"))
            o.growthS = qMax(0, value), ++i;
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
    std::printf("bench_footprint: %d rounds of program then shell; %d s settled, then %d s idle; %s\n", o.rounds,
        o.settleS, o.idleS,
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
            std::printf("  round %d %-7s PSS %6.1f MiB  once %6.1f MiB  CPU %.3f %%  %d threads%s\n", r + 1,
                isProgram ? "program" : "shell", double(s.tree.pss) / kMiB, double(s.pages.unique) / kMiB,
                s.cpuPercent, s.threads, isProgram ? (s.unitPageReached ? "  (unit page shown)" : "  (no unit page)") : "");
            std::fflush(stdout);
        }
    }
    if (program.isEmpty() || shell.isEmpty()) {
        std::printf("bench_footprint: no figures\n");
        return 1;
    }
    printTable(program, shell);
    if (o.unitPage && std::any_of(program.begin(), program.end(), [](const Sample &s) { return !s.unitPageReached; }))
        std::printf("  note: the program did not reach the unit's live page in every round; the shell showed it\n");
    std::printf("  targets: pages counted once at most 1.15 x the shell's; CPU at most the shell's + 0.2 %%\n");
    if (o.growthS > 0)
        growth(bench, o.growthS);
    return 0;
}
