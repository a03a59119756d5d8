#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class QDateTime;
class QFile;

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

    // "<folder of settings.ini>/rdcp.log".
    static QString defaultPath();
    // The file `index` rotations old: 0 is path itself, 1 "rdcp.1.log", ...
    static QString rotatedPath(const QString &path, int index);
    // One line as written: "yyyy-MM-dd hh:mm:ss.zzz <kind> <message>".
    static QString formatLine(const QDateTime &time, QtMsgType type, const QString &message);

    explicit LogFile(const QString &path, qint64 limit = DefaultLimit, int kept = DefaultKept);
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
    void run();
    void write(const QByteArray &bytes);
    bool open();
    void rotate();

    const QString m_path;
    const qint64 m_limit;
    const int m_kept;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    std::deque<QByteArray> m_queue;
    quint64 m_queued = 0; // lines queued since the start
    quint64 m_done = 0; // lines handed to the file since the start
    bool m_stop = false;
    QStringList m_recent;

    // Writer thread only.
    QFile *m_file = nullptr;
    qint64 m_size = 0;

    bool m_installed = false;
    QtMessageHandler m_previous = nullptr;
    std::thread m_thread;
};
