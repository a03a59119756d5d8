// The log file: its line format, rotation, and a writer that never makes the
// caller wait for the disk nor lets the file grow without bound.
#include "logcapture.h"
#include "logfile.h"
#include "paireddevicestore.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString numbered(int i, int width)
{
    const QString head = QStringLiteral("line %1 ").arg(i, 4, 10, QLatin1Char('0'));
    return head + QString(qMax(0, width - head.size()), QLatin1Char('x'));
}

const QString CannotRotate = QStringLiteral("cannot be rotated");

int countContaining(const QStringList &lines, const QString &text)
{
    return int(
        std::count_if(lines.begin(), lines.end(), [&text](const QString &l) { return l.contains(text); }));
}

// Stands for the console, the handler before the log's. The writer thread
// reaches it too, hence the lock; nothing is passed on, so a flood stays
// out of the test's output.
class Console
{
public:
    Console()
    {
        s_console = this;
        m_previous = qInstallMessageHandler(&Console::handler);
    }
    ~Console()
    {
        qInstallMessageHandler(m_previous);
        s_console = nullptr;
    }
    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        std::lock_guard<std::mutex> lock(s_console->m_mutex);
        s_console->m_lines.append(message);
    }
    static inline Console *s_console = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// Root passes a folder's mode bits. A thread started meanwhile (the log's
// writer) keeps the lowered capabilities; this thread gets them back.
class WithoutFileOverride
{
public:
    WithoutFileOverride()
    {
        m_read = ::syscall(SYS_capget, &m_header, m_saved) == 0;
        if (!m_read)
            return;
        __user_cap_data_struct lowered[2] = { m_saved[0], m_saved[1] };
        lowered[0].effective
            &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH) | CAP_TO_MASK(CAP_FOWNER));
        ::syscall(SYS_capset, &m_header, lowered);
    }
    ~WithoutFileOverride()
    {
        if (m_read)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutFileOverride(const WithoutFileOverride &) = delete;
    WithoutFileOverride &operator=(const WithoutFileOverride &) = delete;

private:
    __user_cap_header_struct m_header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct m_saved[2] {};
    bool m_read = false;
};

void setWritable(const QTemporaryDir &dir, bool writable)
{
    QFile::setPermissions(dir.path(),
        QFile::ReadOwner | QFile::ExeOwner | (writable ? QFile::WriteOwner : QFile::Permissions()));
}

// "rdcp.log" already at its limit in a folder that cannot be written, so no
// rotation can succeed, and the log that writes it.
std::unique_ptr<LogFile> fullLogInReadOnlyFolder(
    const QTemporaryDir &dir, int limit, std::chrono::milliseconds pause)
{
    const QString path = dir.filePath(QStringLiteral("rdcp.log"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(limit - 1, 'o') + '\n');
    file.close();
    setWritable(dir, false);
    const WithoutFileOverride asUser;
    return std::make_unique<LogFile>(path, limit, LogFile::DefaultKept, pause);
}
}

class TestLogFile : public QObject
{
    Q_OBJECT
private slots:
    void rotatedNames();
    void rotation_data();
    void rotation();
    void fileFromBeforeCounts();
    void handlerWritesTimedLinesAndPassesThem();
    void recentLinesKeepTheLast200();
    void callersNeverWaitForTheFile();
    void longMessagesAreCut_data();
    void longMessagesAreCut();
    void failingRotationDuringLanguageChanges();
    void failingRotationIsTriedAgainAfterThePause();
};

void TestLogFile::rotatedNames()
{
    QCOMPARE(LogFile::rotatedPath(QStringLiteral("/d/rdcp.log"), 0), QStringLiteral("/d/rdcp.log"));
    QCOMPARE(LogFile::rotatedPath(QStringLiteral("/d/rdcp.log"), 2), QStringLiteral("/d/rdcp.2.log"));
    QVERIFY(LogFile::defaultPath().endsWith(QStringLiteral("/RD Control Panel/rdcp.log")));
    QCOMPARE(QFileInfo(LogFile::defaultPath()).absolutePath(),
        QFileInfo(PairedDeviceStore::settingsPath()).absolutePath()); // beside settings.ini
}

void TestLogFile::rotation_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("width"); // characters per line, line end excluded
    QTest::addColumn<int>("files"); // expected afterwards

    QTest::newRow("under the limit") << 1000 << 3 << 5 << 50 << 1;
    QTest::newRow("three kept") << 200 << 3 << 40 << 49 << 3;
    QTest::newRow("one kept") << 200 << 1 << 40 << 49 << 1;
    QTest::newRow("lines over the limit") << 100 << 3 << 5 << 300 << 3;
    QTest::newRow("exactly the limit") << 100 << 3 << 4 << 49 << 2;
}

void TestLogFile::rotation()
{
    QFETCH(int, limit);
    QFETCH(int, kept);
    QFETCH(int, lines);
    QFETCH(int, width);
    QFETCH(int, files);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logs/rdcp.log")); // the folder is made on demand
    {
        LogFile log(path, limit, kept);
        for (int i = 0; i < lines; ++i)
            log.append(numbered(i, width));
    }

    QStringList all;
    for (int i = kept; i >= 0; --i) {
        const QString name = LogFile::rotatedPath(path, i);
        const bool expected = i < files;
        QCOMPARE(QFile::exists(name), expected);
        if (!expected)
            continue;
        const QStringList in = fileLines(name);
        QVERIFY2(!in.isEmpty(), qPrintable(name));
        // A file stays under the limit unless one line alone is longer.
        QVERIFY2(QFileInfo(name).size() <= limit || in.size() == 1, qPrintable(name));
        all += in;
    }
    // What is kept is the newest, in order, with no gap.
    QVERIFY(!all.isEmpty());
    QCOMPARE(all.last(), numbered(lines - 1, width));
    const int first = lines - all.size();
    for (int i = 0; i < all.size(); ++i)
        QCOMPARE(all.at(i), numbered(first + i, width));
}

void TestLogFile::fileFromBeforeCounts()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rdcp.log"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(170, 'o') + '\n');
    }
    {
        LogFile log(path, 200, 3);
        log.append(numbered(1, 49));
    }
    QCOMPARE(fileLines(LogFile::rotatedPath(path, 1)), QStringList { QString(170, QLatin1Char('o')) });
    QCOMPARE(fileLines(path), QStringList { numbered(1, 49) });
}

void TestLogFile::handlerWritesTimedLinesAndPassesThem()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rdcp.log"));
    LogCapture console; // stands for the handler that was there before
    LogFile log(path);
    log.install();
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    qDebug() << "searchDeviceList size =" << 2;
    qWarning("a warning");
    log.uninstall();
    qDebug() << "after uninstall";
    log.flush();

    const QStringList lines = fileLines(path);
    QCOMPARE(lines.size(), 2);
    const QRegularExpression shape(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}) (debug|warning) (.*)$"));
    const QRegularExpressionMatch first = shape.match(lines.at(0));
    QVERIFY2(first.hasMatch(), qPrintable(lines.at(0)));
    QCOMPARE(first.captured(2), QStringLiteral("debug"));
    QCOMPARE(first.captured(3), QStringLiteral("searchDeviceList size = 2"));
    const QDateTime stamped
        = QDateTime::fromString(first.captured(1), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    QVERIFY(stamped >= before && stamped <= QDateTime::currentDateTime());
    QVERIFY(lines.at(1).endsWith(QStringLiteral(" warning a warning")));

    QVERIFY(console.contains(QStringLiteral("searchDeviceList size = 2")));
    QVERIFY(console.contains(QStringLiteral("after uninstall")));
    QCOMPARE(LogFile::installedPath(), QString());
}

void TestLogFile::recentLinesKeepTheLast200()
{
    QTemporaryDir dir;
    LogFile log(dir.filePath(QStringLiteral("rdcp.log")));
    for (int i = 0; i < 250; ++i)
        log.append(numbered(i, 0));
    const QStringList recent = log.recentLines();
    QCOMPARE(recent.size(), 200);
    QCOMPARE(recent.first(), numbered(50, 0));
    QCOMPARE(recent.last(), numbered(249, 0));
    QVERIFY(LogFile::installedRecentLines().isEmpty()); // not installed
}

// The file is a pipe nobody reads yet: opening it for writing blocks. A
// writer on the caller's thread would hang the caller right there.
void TestLogFile::callersNeverWaitForTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rdcp.log"));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    std::atomic<bool> logged { false };
    int reader = -1;
    {
        LogFile log(path);
        log.install();
        std::thread caller([&logged] {
            for (int i = 0; i < 500; ++i)
                qDebug().noquote() << numbered(i, 20);
            logged = true;
        });
        const bool returned = QTest::qWaitFor([&logged] { return logged.load(); }, 5000);
        // Unblock the writer either way, so a failure ends instead of hanging.
        reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        caller.join();
        log.uninstall();
        QVERIFY(reader >= 0);
        QVERIFY2(returned, "logging waited for the file");
        // The log object ends here: everything queued is written and the pipe closed.
    }
    QByteArray bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(reader, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, int(n));
    ::close(reader);
    const QStringList got = QString::fromUtf8(bytes).split(QLatin1Char('\n')).filter(QStringLiteral("line "));
    QCOMPARE(got.size(), 500);
    QVERIFY(got.first().endsWith(numbered(0, 20)));
    QVERIFY(got.last().endsWith(numbered(499, 20)));
}

void TestLogFile::longMessagesAreCut_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected"); // in the file, on the console and in the report's lines

    const int max = LogFile::MaxMessageLength;
    const QString whole(max, QLatin1Char('a'));
    QTest::newRow("at the length, whole") << whole << whole;
    const QString body = QStringLiteral("reply body: ") + QString(10 * 1000 * 1000, QLatin1Char('y'));
    QTest::newRow("10 MB reply body")
        << body << body.left(max) + QStringLiteral(" ... [cut %1 characters]").arg(body.size() - max);
    const QString pair
        = QString(max - 1, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("bb");
    QTest::newRow("no half character at the cut")
        << pair << pair.left(max - 1) + QStringLiteral(" ... [cut 4 characters]");
}

void TestLogFile::longMessagesAreCut()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rdcp.log"));
    Console console;
    LogFile log(path);
    log.install();
    qDebug().noquote() << message;
    const QStringList recent = LogFile::installedRecentLines();
    log.uninstall();
    log.flush();

    const QStringList lines = fileLines(path);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.at(0).endsWith(QStringLiteral(" debug ") + expected));
    QCOMPARE(QFileInfo(path).size(), qint64(lines.at(0).toUtf8().size() + 1));
    QCOMPARE(console.lines(), QStringList { expected });
    QCOMPARE(recent.size(), 1);
    QCOMPARE(recent.at(0), lines.at(0));
}

// The writer's failed renames once asked for translations on its own thread
// while the GUI thread loaded one: a crash. And each line tried again, so
// the file grew past every limit.
void TestLogFile::failingRotationDuringLanguageChanges()
{
    QTemporaryDir dir;
    const auto writableAgain = qScopeGuard([&dir] { setWritable(dir, true); });
    const int limit = 64 * 1024;
    const QStringList languages = { QStringLiteral(RDCP_BINARY_DIR "/Language/RDControlPanel_ja.qm"),
        QStringLiteral(RDCP_BINARY_DIR "/Language/RDControlPanel_zh.qm") };
    QTranslator translator;
    QVERIFY(translator.load(languages.at(0)));
    QCoreApplication::installTranslator(&translator);
    const auto removeTranslator
        = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });

    Console console;
    const std::unique_ptr<LogFile> log = fullLogInReadOnlyFolder(dir, limit, LogFile::RotationRetryPause);
    log->install();
    const int rounds = 2000;
    const int perRound = 10;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < perRound; ++i)
            qDebug().noquote() << numbered(round * perRound + i, 60);
        // As a language change does it: the installed translator loads another file.
        QVERIFY(translator.load(languages.at(round % 2)));
        QCoreApplication::removeTranslator(&translator);
        QCoreApplication::installTranslator(&translator);
    }
    log->flush();
    const QStringList recent = LogFile::installedRecentLines();
    log->uninstall();

    const QString path = log->path();
    QVERIFY(!QFile::exists(LogFile::rotatedPath(path, 1)));
    const QStringList lines = fileLines(path);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QString(limit - 1, QLatin1Char('o')));
    QVERIFY2(lines.at(1).contains(CannotRotate), qPrintable(lines.at(1)));
    QVERIFY(QFileInfo(path).size() <= limit + lines.at(1).toUtf8().size() + 1);
    QCOMPARE(countContaining(console.lines(), CannotRotate), 1);
    // The report still has the newest lines.
    QVERIFY(recent.last().endsWith(numbered(rounds * perRound - 1, 60)));
}

void TestLogFile::failingRotationIsTriedAgainAfterThePause()
{
    QTemporaryDir dir;
    const auto writableAgain = qScopeGuard([&dir] { setWritable(dir, true); });
    const int limit = 1000;
    const std::chrono::milliseconds pause(1000);
    Console console;
    const std::unique_ptr<LogFile> log = fullLogInReadOnlyFolder(dir, limit, pause);
    const QString path = log->path();
    log->install();
    QElapsedTimer sinceFailure;
    const auto say = [&log, &sinceFailure](int i) {
        qDebug().noquote() << numbered(i, 50);
        log->flush();
        sinceFailure.start(); // a failure, if any, is behind us
    };

    say(1); // fails: the notice, then the pause
    const QStringList failed = fileLines(path);
    QCOMPARE(failed.size(), 2);
    QVERIFY(failed.at(1).contains(CannotRotate));

    QTRY_VERIFY_WITH_TIMEOUT(sinceFailure.hasExpired(pause.count()), 5000);
    say(2); // tried again, fails again: no second notice
    QCOMPARE(fileLines(path), failed);

    setWritable(dir, true);
    say(3); // rotation would work now, but the pause is not over
    QCOMPARE(fileLines(path), failed);
    QVERIFY(!QFile::exists(LogFile::rotatedPath(path, 1)));

    QTRY_VERIFY_WITH_TIMEOUT(sinceFailure.hasExpired(pause.count()), 5000);
    say(4);
    log->uninstall();
    QCOMPARE(fileLines(LogFile::rotatedPath(path, 1)), failed);
    QCOMPARE(fileLines(path).size(), 1);
    QVERIFY(fileLines(path).at(0).endsWith(numbered(4, 50)));
    QCOMPARE(countContaining(console.lines(), CannotRotate), 1);
}

QTEST_GUILESS_MAIN(TestLogFile)
#include "tst_logfile.moc"
