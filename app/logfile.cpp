#include "logfile.h"

#include "paireddevicestore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <system_error>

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

std::filesystem::path nativePath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

std::FILE *openForAppend(const std::filesystem::path &path)
{
#ifdef Q_OS_WIN
    return _wfopen(path.c_str(), L"ab");
#else
    return std::fopen(path.c_str(), "ab");
#endif
}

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

LogFile::LogFile(const QString &path, qint64 limit, int kept, std::chrono::milliseconds retryPause)
    : m_path(path)
    , m_limit(limit)
    , m_kept(qMax(kept, 1))
    , m_retryPause(retryPause)
{
    for (int i = 0; i < m_kept; ++i)
        m_files.push_back(nativePath(rotatedPath(m_path, i)));
    m_folder = nativePath(QFileInfo(m_path).absolutePath());
    m_pauseNotice
        = QStringLiteral("Log file %1 cannot be rotated: it is not written for %2 s, "
                         "then rotation is tried again")
              .arg(QDir::toNativeSeparators(m_path), QString::number(m_retryPause.count() / 1000.0));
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
    close();
}

void LogFile::install()
{
    std::lock_guard<std::mutex> lock(s_installLock);
    if (m_installed)
        return;
    s_installed = this;
    m_installed = true;
    m_previous = qInstallMessageHandler(&LogFile::handler);
    s_previous = m_previous.load();
}

void LogFile::uninstall()
{
    std::lock_guard<std::mutex> lock(s_installLock);
    if (!m_installed)
        return;
    qInstallMessageHandler(m_previous.exchange(nullptr));
    s_installed = nullptr;
    s_previous = nullptr;
    m_installed = false;
}

QString LogFile::cut(const QString &message)
{
    if (message.size() <= MaxMessageLength)
        return message;
    int kept = MaxMessageLength;
    if (message.at(kept - 1).isHighSurrogate())
        --kept; // not half a character
    return message.left(kept) + QStringLiteral(" ... [cut %1 characters]").arg(message.size() - kept);
}

void LogFile::handler(QtMsgType type, const QMessageLogContext &context, const QString &whole)
{
    const QString message = cut(whole);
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
            std::fflush(m_file);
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
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    m_file = openForAppend(m_files.front());
    if (!m_file)
        return false;
    const std::uintmax_t size = std::filesystem::file_size(m_files.front(), error);
    m_size = error ? 0 : qint64(size); // a pipe has none
    return true;
}

void LogFile::close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

// True when the current file has room again.
bool LogFile::rotate()
{
    close();
    std::error_code error;
    std::filesystem::remove(m_files.back(), error);
    for (int i = m_kept - 1; i >= 1; --i)
        std::filesystem::rename(m_files[i - 1], m_files[i], error);
    // A rename can fail (a read-only folder; another copy of the program
    // holding the file open on Windows): then the old file is still there.
    return open() && m_size == 0;
}

void LogFile::pauseAfterFailedRotation()
{
    m_retryAt = std::chrono::steady_clock::now() + m_retryPause;
    if (!m_rotationFailing) {
        m_rotationFailing = true;
        // The one line past the limit, so the file itself tells why it stops.
        if (m_file) {
            QByteArray line = formatLine(QDateTime::currentDateTime(), QtWarningMsg, m_pauseNotice).toUtf8();
            line.append(LineEnd);
            std::fwrite(line.constData(), 1, size_t(line.size()), m_file);
        }
        if (const QtMessageHandler previous = m_previous.load())
            previous(QtWarningMsg, QMessageLogContext(), m_pauseNotice);
        else
            std::fprintf(stderr, "%s\n", m_pauseNotice.toUtf8().constData());
    }
    close();
}

void LogFile::write(const QByteArray &bytes)
{
    if (m_rotationFailing && std::chrono::steady_clock::now() < m_retryAt)
        return;
    if (!open())
        return;
    if (m_size > 0 && m_size + bytes.size() > m_limit) {
        if (!rotate()) {
            pauseAfterFailedRotation();
            return;
        }
    }
    m_rotationFailing = false;
    m_size += qint64(std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_file));
}
