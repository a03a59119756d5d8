#include "logfile.h"

#include "paireddevicestore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace {
// Guards the installed log against its own destruction while another
// thread is inside the handler.
std::mutex s_installLock;
LogFile *s_installed = nullptr;
std::atomic<QtMessageHandler> s_previous { nullptr };
// Set on a writer thread: what Qt reports while the file is written goes to
// the console only, so a writer never waits for itself nor feeds its own file.
thread_local bool t_isWriter = false;

// A flood (a loop gone wild, a dead disk) must not eat memory: past this many
// unwritten lines new ones are counted and dropped.
constexpr size_t MaxQueued = 20000;

#ifdef Q_OS_WIN
const char LineEnd[] = "\r\n";
#else
const char LineEnd[] = "\n";
#endif

const char *kindName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "debug";
}
} // namespace

QString LogFile::defaultPath()
{
    return QFileInfo(PairedDeviceStore::settingsPath()).absolutePath() + QStringLiteral("/rdcp.log");
}

QString LogFile::rotatedPath(const QString &path, int index)
{
    if (index <= 0)
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    QString name = info.completeBaseName() + QLatin1Char('.') + QString::number(index);
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    return info.dir().filePath(name);
}

QString LogFile::formatLine(const QDateTime &time, QtMsgType type, const QString &message)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) + QLatin1Char(' ')
        + QLatin1String(kindName(type)) + QLatin1Char(' ') + message;
}

LogFile::LogFile(const QString &path, qint64 limit, int kept)
    : m_path(path)
    , m_limit(limit)
    , m_kept(qMax(kept, 1))
{
    m_thread = std::thread([this] { run(); });
}

LogFile::~LogFile()
{
    uninstall();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    delete m_file;
}

void LogFile::install()
{
    std::lock_guard<std::mutex> lock(s_installLock);
    if (m_installed)
        return;
    s_installed = this;
    m_installed = true;
    m_previous = qInstallMessageHandler(&LogFile::handler);
    s_previous = m_previous;
}

void LogFile::uninstall()
{
    std::lock_guard<std::mutex> lock(s_installLock);
    if (!m_installed)
        return;
    qInstallMessageHandler(m_previous);
    s_installed = nullptr;
    s_previous = nullptr;
    m_installed = false;
}

void LogFile::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (t_isWriter) {
        // Not even the lock: a fatal message may hold it while it waits for us.
        if (const QtMessageHandler previous = s_previous.load())
            previous(type, context, message);
        return;
    }
    QtMessageHandler previous;
    {
        std::lock_guard<std::mutex> lock(s_installLock);
        previous = s_previous.load();
        if (s_installed) {
            s_installed->append(formatLine(QDateTime::currentDateTime(), type, message));
            // The process ends right after a fatal message: get it on disk first.
            if (type == QtFatalMsg)
                s_installed->flush();
        }
    }
    if (previous)
        previous(type, context, message);
}

void LogFile::append(const QString &line)
{
    QByteArray bytes = line.toUtf8();
    bytes.append(LineEnd);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_recent.append(line);
        if (m_recent.size() > RecentLines)
            m_recent.removeFirst();
        if (m_queue.size() >= MaxQueued)
            return;
        m_queue.push_back(std::move(bytes));
        ++m_queued;
    }
    m_wake.notify_one();
}

void LogFile::flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const quint64 target = m_queued;
    m_wake.notify_one();
    m_written.wait(lock, [this, target] { return m_done >= target; });
}

QStringList LogFile::recentLines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recent;
}

QStringList LogFile::installedRecentLines()
{
    std::lock_guard<std::mutex> lock(s_installLock);
    return s_installed ? s_installed->recentLines() : QStringList();
}

QString LogFile::installedPath()
{
    std::lock_guard<std::mutex> lock(s_installLock);
    return s_installed ? s_installed->path() : QString();
}

void LogFile::run()
{
    t_isWriter = true;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        std::deque<QByteArray> batch;
        batch.swap(m_queue);
        const quint64 upTo = m_queued;
        lock.unlock();
        for (const QByteArray &bytes : batch)
            write(bytes);
        if (m_file)
            m_file->flush();
        lock.lock();
        m_done = upTo;
        m_written.notify_all();
        if (m_stop && m_queue.empty())
            return;
    }
}

bool LogFile::open()
{
    if (m_file)
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    auto *file = new QFile(m_path);
    if (!file->open(QIODevice::Append)) {
        delete file;
        return false;
    }
    m_file = file;
    m_size = m_file->size();
    return true;
}

void LogFile::rotate()
{
    delete m_file;
    m_file = nullptr;
    QFile::remove(rotatedPath(m_path, m_kept - 1));
    for (int i = m_kept - 1; i >= 1; --i)
        QFile::rename(rotatedPath(m_path, i - 1), rotatedPath(m_path, i));
    // A rename can fail (another copy of the program holds the file open on
    // Windows): then the current file simply goes on growing until the next try.
    open();
}

void LogFile::write(const QByteArray &bytes)
{
    if (!open())
        return;
    if (m_size > 0 && m_size + bytes.size() > m_limit) {
        rotate();
        if (!m_file)
            return;
    }
    const qint64 n = m_file->write(bytes);
    if (n > 0)
        m_size += n;
}
