// The log file: its line format, rotation, and a writer that never makes the
// caller wait for the disk.
#include "logcapture.h"
#include "logfile.h"
#include "paireddevicestore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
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

QTEST_GUILESS_MAIN(TestLogFile)
#include "tst_logfile.moc"
