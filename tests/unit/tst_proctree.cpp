// The benchmarks' figures of a process tree: a wrong figure here would make
// every footprint comparison wrong without anything failing.
#include "proctree.h"

#include <QProcess>
#include <QtTest>

#include <atomic>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

class TestProcTree : public QObject
{
    Q_OBJECT
private slots:
    void treeHoldsChildrenAndGrandchildren();
    void memoryFollowsTouchedAnonymousPages();
    void parseSchedStat_data();
    void parseSchedStat();
    void threadMeterCountsWorkWakeupsAndEndedThreads();
    void residentFollowsTouchedPages();
    void roleFromCommandLine_data();
    void roleFromCommandLine();
    void pagesLineRoundTrip();
    void pagesSharedByForkCountOnce();
};

void TestProcTree::treeHoldsChildrenAndGrandchildren()
{
    QProcess child;
    // bash stays to wait for its two sleepers: a child and two grandchildren.
    child.start(
        QStringLiteral("bash"), { QStringLiteral("-c"), QStringLiteral("sleep 30 & sleep 30 & wait") });
    QVERIFY(child.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(ProcTree::members(int(child.processId())).size(), 3, 5000);
    const QList<int> tree = ProcTree::members(int(getpid()));
    QCOMPARE(tree.first(), int(getpid()));
    QVERIFY(tree.contains(int(child.processId())));
    QCOMPARE(tree.size(), 4);
    QVERIFY(!tree.contains(1));
    child.kill();
    child.waitForFinished();
    QVERIFY(ProcTree::members(999999999).isEmpty());
}

void TestProcTree::memoryFollowsTouchedAnonymousPages()
{
    const ProcTree::Memory before = ProcTree::memory({ int(getpid()) });
    QVERIFY(before.rss > 0 && before.pss > 0 && before.anonymous > 0);
    std::vector<char> block(64 * 1024 * 1024, 1);
    const ProcTree::Memory after = ProcTree::memory({ int(getpid()) });
    QVERIFY2(after.anonymous - before.anonymous >= 60 * 1024, qPrintable(QString::number(after.anonymous)));
    QVERIFY(after.rss - before.rss >= 60 * 1024);
    QCOMPARE(block.back(), char(1));
}

void TestProcTree::parseSchedStat_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qlonglong>("cpuNs");
    QTest::addColumn<qlonglong>("runs");
    QTest::newRow("as read") << QByteArray("353332 2869371 2\n") << true << 353332LL << 2LL;
    QTest::newRow("past 32 bits") << QByteArray("98765432101234 5 4294967301") << true << 98765432101234LL
                                  << 4294967301LL;
    QTest::newRow("two fields") << QByteArray("353332 2869371") << false << 0LL << 0LL;
    QTest::newRow("not numbers") << QByteArray("a b c") << false << 0LL << 0LL;
    QTest::newRow("gone") << QByteArray() << false << 0LL << 0LL;
}

void TestProcTree::parseSchedStat()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    const ProcTree::SchedStat s = ProcTree::parseSchedStat(text);
    QCOMPARE(s.valid, valid);
    if (valid) {
        QTEST(qlonglong(s.cpuNs), "cpuNs");
        QTEST(qlonglong(s.runs), "runs");
    }
}

namespace {
long long threadCpuNs()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// Works until the calling thread has had ms of CPU, however busy the machine.
void spin(int ms)
{
    const long long until = threadCpuNs() + ms * 1'000'000LL;
    volatile unsigned long sink = 0;
    while (threadCpuNs() < until)
        sink = sink + 1;
}
}

void TestProcTree::threadMeterCountsWorkWakeupsAndEndedThreads()
{
    const int self = int(getpid());
    ProcTree::ThreadMeter meter;
    meter.start({ self });
    QCOMPARE(meter.cpuNs(), 0LL);
    spin(300);

    // A thread started after the first reading counts whole: its work and its
    // 30 wakeups; it waits for the second reading before it ends.
    std::atomic<int> tid { 0 };
    std::atomic<bool> release { false };
    std::thread worker([&] {
        spin(100);
        for (int i = 0; i < 30; ++i)
            ::usleep(2000);
        tid = int(::syscall(SYS_gettid));
        while (!release)
            ::usleep(1000);
    });
    QTRY_VERIFY(tid != 0);
    meter.read({ self });
    release = true;
    worker.join();

    QVERIFY2(meter.cpuNsOf(self) >= 400'000'000LL, qPrintable(QString::number(meter.cpuNsOf(self))));
    QVERIFY(meter.used().contains(tid));
    const ProcTree::ThreadMeter::Used w = meter.used().value(tid);
    QVERIFY2(w.cpuNs >= 100'000'000LL && w.cpuNs < 200'000'000LL, qPrintable(QString::number(w.cpuNs)));
    QVERIFY2(w.runs >= 30, qPrintable(QString::number(w.runs)));
    QCOMPARE(meter.ended(), 0);

    // Once it has ended, what it used stays counted.
    meter.read({ self });
    QCOMPARE(meter.ended(), 1);
    QCOMPARE(meter.used().value(tid).cpuNs, w.cpuNs);
    QVERIFY(meter.runs() >= w.runs);
    QCOMPARE(meter.cpuNs(), meter.cpuNsOf(self));
}

void TestProcTree::residentFollowsTouchedPages()
{
    const qint64 before = ProcTree::residentKiB();
    QVERIFY(before > 0);
    std::vector<char> block(32 * 1024 * 1024, 1);
    QVERIFY2(
        ProcTree::residentKiB() - before >= 30 * 1024, qPrintable(QString::number(ProcTree::residentKiB())));
    QCOMPARE(block.back(), char(1));
}

void TestProcTree::roleFromCommandLine_data()
{
    QTest::addColumn<QByteArray>("cmdline");
    QTest::addColumn<QString>("role");
    QTest::newRow("arguments apart") << QByteArray("/usr/lib/QtWebEngineProcess\0--type=renderer\0--lang=en",
        52) << "renderer";
    QTest::newRow("title rewritten") << QByteArray("QtWebEngineProcess --type=gpu-process --no-sandbox")
                                     << "gpu-process";
    QTest::newRow("no type") << QByteArray("RD Control Panel\0", 17) << "main";
    QTest::newRow("empty type") << QByteArray("x --type=") << "main";
    QTest::newRow("gone") << QByteArray() << "main";
}

void TestProcTree::roleFromCommandLine()
{
    QFETCH(QByteArray, cmdline);
    QFETCH(QString, role);
    QCOMPARE(ProcTree::roleFromCommandLine(cmdline), role);
}

void TestProcTree::pagesLineRoundTrip()
{
    ProcTree::Pages p;
    p.valid = true;
    p.unique = 4096;
    p.uniqueAnon = 1024;
    p.onlyTree = 2048;
    const ProcTree::Pages back = ProcTree::parsePages(ProcTree::formatPages(p));
    QVERIFY(back.valid);
    QCOMPARE(back.unique, 4096LL);
    QCOMPARE(back.uniqueAnon, 1024LL);
    QCOMPARE(back.onlyTree, 2048LL);

    ProcTree::Pages failed;
    failed.error = QStringLiteral("page frames are not readable here");
    const ProcTree::Pages error = ProcTree::parsePages(ProcTree::formatPages(failed));
    QVERIFY(!error.valid);
    QCOMPARE(error.error, failed.error);
    QVERIFY(!ProcTree::parsePages(QString()).valid);
    QVERIFY(!ProcTree::parsePages(QStringLiteral("ok 1 2")).valid);
}

void TestProcTree::pagesSharedByForkCountOnce()
{
    if (!ProcTree::framesReadableHere()) {
        const ProcTree::Pages p = ProcTree::countPagesHere({ int(getpid()) });
        QVERIFY(!p.valid);
        QVERIFY(!p.error.isEmpty());
        QSKIP("page frame numbers are not readable here (a user namespace, or not root)");
    }
    std::vector<char> block(32 * 1024 * 1024, 1);
    int ready[2];
    QVERIFY(::pipe(ready) == 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Shares every page with its parent until one of them writes.
        char c = 1;
        if (::write(ready[1], &c, 1) == 1)
            ::pause();
        ::_exit(0);
    }
    char c;
    QVERIFY(::read(ready[0], &c, 1) == 1);
    const ProcTree::Pages self = ProcTree::countPagesHere({ int(getpid()) });
    const ProcTree::Pages both = ProcTree::countPagesHere({ int(getpid()), int(child) });
    const ProcTree::Memory rss = ProcTree::memory({ int(getpid()), int(child) });
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    QVERIFY(self.valid && both.valid);
    QVERIFY(self.uniqueAnon >= 32 * 1024);
    // The child adds little of its own; the sum of the two RSS counts the block twice.
    QVERIFY2(both.unique - self.unique < 4 * 1024, qPrintable(QString::number(both.unique - self.unique)));
    QVERIFY(rss.rss - both.unique >= 30 * 1024);
    QCOMPARE(block.front(), char(1));
}

QTEST_APPLESS_MAIN(TestProcTree)
#include "tst_proctree.moc"
