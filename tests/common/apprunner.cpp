#include "apprunner.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

AppRunner::AppRunner(QObject *parent) : QObject(parent)
{
    m_dataDir = m_dir.path() + QStringLiteral("/data");
    m_cacheDir = m_dir.path() + QStringLiteral("/cache");
    QDir().mkpath(m_dataDir);
    QDir().mkpath(m_cacheDir);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, &QProcess::readyRead, this,
            [this] { m_log += QString::fromLocal8Bit(m_process.readAll()); });
}

AppRunner::~AppRunner()
{
    kill();
}

void AppRunner::shareFoldersWith(const AppRunner &other)
{
    m_dataDir = other.m_dataDir;
    m_cacheDir = other.m_cacheDir;
    m_homeDir = other.m_homeDir;
}

void AppRunner::actAsOtherUser()
{
    m_homeDir = m_dir.path() + QStringLiteral("/home");
    for (const char *sub : { "", "/.config", "/runtime" })
        QDir().mkpath(m_homeDir + QLatin1String(sub));
    QFile::setPermissions(m_homeDir + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString AppRunner::serverSocket() const
{
    QDirIterator it(m_cacheDir, { QStringLiteral("98485c24-bc94-11ec-8422-0242ac120002") }, QDir::System | QDir::Files,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

void AppRunner::start(const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dataDir);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_cacheDir);
    if (!m_homeDir.isEmpty()) {
        env.insert(QStringLiteral("HOME"), m_homeDir);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_homeDir + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_homeDir + QStringLiteral("/runtime"));
    }
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.*=false"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(m_extraEnv);
    m_process.setProcessEnvironment(env);
    m_process.start(QStringLiteral(RDCP_APP_PATH), arguments);
    m_process.waitForStarted();
}

bool AppRunner::waitForLog(const QString &text, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!m_log.contains(text) && t.elapsed() < timeoutMs) {
        if (m_process.state() == QProcess::NotRunning)
            break;
        QTest::qWait(50);
    }
    return m_log.contains(text);
}

bool AppRunner::waitForExit(int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (m_process.state() != QProcess::NotRunning && t.elapsed() < timeoutMs)
        QTest::qWait(50);
    return m_process.state() == QProcess::NotRunning;
}

void AppRunner::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

namespace {
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(5000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}
}

int AppRunner::visibleWindows(int minWidth)
{
    // Top-level windows named "RD Control Panel" that are mapped and wide enough.
    int count = 0;
    const QStringList lines = run(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-children") })
                                  .split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.contains(QStringLiteral("\"RD Control Panel\": (\"")))
            continue;
        const QString id = line.trimmed().section(QLatin1Char(' '), 0, 0);
        const QString info = run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), id });
        if (!info.contains(QStringLiteral("Map State: IsViewable")))
            continue;
        const QRegularExpression width(QStringLiteral("Width: (\\d+)"));
        const QRegularExpressionMatch m = width.match(info);
        if (m.hasMatch() && m.captured(1).toInt() >= minWidth)
            ++count;
    }
    return count;
}

QList<qint64> AppRunner::backgroundCopies()
{
    QList<qint64> pids;
    // Copies started by other test runs on this machine are not ours to count.
    const QByteArray run = qgetenv("RDCP_TEST_RUN");
    const QByteArray ownRun = run.isEmpty() ? QByteArray() : "RDCP_TEST_RUN=" + run;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        // Only copies of this build and of this test run: other checkouts' tests,
        // and other runs of this one, may share the machine's process list.
        if (args.size() < 2 || args.at(0) != QByteArray(RDCP_APP_PATH) || args.at(1) != "-another")
            continue;
        if (!ownRun.isEmpty()) {
            QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
            if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(ownRun))
                continue;
        }
        pids << pid;
    }
    return pids;
}

void AppRunner::killBackgroundCopies()
{
    for (qint64 pid : backgroundCopies())
        ::kill(pid_t(pid), SIGKILL);
    // Gone before the next test counts copies of its own.
    QElapsedTimer t;
    t.start();
    while (!backgroundCopies().isEmpty() && t.elapsed() < 10000)
        QTest::qWait(20);
}
