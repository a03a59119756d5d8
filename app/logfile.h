#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

class QDateTime;

// Every log line, with its time, also goes to a file beside settings.ini
// (a tray program's debug output goes nowhere on Windows). A caller only
// queues the line; a writer thread of its own does the file work, so the
// key path and the GUI thread never wait on the disk. The file is rotated at
// a size limit: "rdcp.log" is the newest, then "rdcp.1.log", "rdcp.2.log".
class LogFile
{
public:
    static constexpr qint64 DefaultLimit = 1024 * 1024;
    static constexpr int DefaultKept = 3; // files, the current one included
    static constexpr int RecentLines = 200; // kept in memory for the support report
    // A message is cut to this many characters before it goes anywhere (a
    // unit's whole reply body may be logged); the rest is only counted.
    static constexpr int MaxMessageLength = 4096;
    // While the file cannot be rotated, it is left alone this long between
    // tries: a retry on every line would let it grow without end.
    static constexpr std::chrono::seconds RotationRetryPause { 60 };

    // "<folder of settings.ini>/rdcp.log".
    static QString defaultPath();
    // The file `index` rotations old: 0 is path itself, 1 "rdcp.1.log", ...
    static QString rotatedPath(const QString &path, int index);
    // One line as written: "yyyy-MM-dd hh:mm:ss.zzz <kind> <message>".
    static QString formatLine(const QDateTime &time, QtMsgType type, const QString &message);

    explicit LogFile(const QString &path, qint64 limit = DefaultLimit, int kept = DefaultKept,
        std::chrono::milliseconds retryPause = RotationRetryPause);
    // Uninstalls, writes what is queued and stops the writer.
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    // Becomes the message handler; each message still reaches the handler
    // that was there before (the console).
    void install();
    void uninstall();

    // Queues one line; returns at once.
    void append(const QString &line);
    // Blocks until everything queued so far is on disk (tests, fatal messages).
    void flush();

    QString path() const { return m_path; }
    QStringList recentLines() const;

    // The installed log's recent lines; empty when none is installed.
    static QStringList installedRecentLines();
    static QString installedPath();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static QString cut(const QString &message);
    void run();
    void write(const QByteArray &bytes);
    bool open();
    void close();
    bool rotate();
    void pauseAfterFailedRotation();

    const QString m_path;
    const qint64 m_limit;
    const int m_kept;
    const std::chrono::milliseconds m_retryPause;
    // Made before the writer starts, so that it calls neither tr() nor
    // anything else that may race the GUI thread (which may be loading a
    // translation at that moment).
    std::vector<std::filesystem::path> m_files; // index: rotations old
    std::filesystem::path m_folder;
    QString m_pauseNotice;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    std::deque<QByteArray> m_queue;
    quint64 m_queued = 0; // lines queued since the start
    quint64 m_done = 0; // lines handed to the file since the start
    bool m_stop = false;
    QStringList m_recent;

    // Writer thread only.
    std::FILE *m_file = nullptr;
    qint64 m_size = 0;
    bool m_rotationFailing = false; // the notice is given once per failing spell
    std::chrono::steady_clock::time_point m_retryAt;

    bool m_installed = false;
    std::atomic<QtMessageHandler> m_previous { nullptr }; // read by the writer for its notice
    std::thread m_thread;
};
