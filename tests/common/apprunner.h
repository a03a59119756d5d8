#pragma once

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// Runs the program's executable for end-to-end tests, with its own data and
// cache folders, and watches its log and its windows on the lab's display.
class AppRunner : public QObject
{
    Q_OBJECT
public:
    explicit AppRunner(QObject *parent = nullptr);
    ~AppRunner() override;

    // Shares the data/cache folders of another runner (same user, same copy).
    void shareFoldersWith(const AppRunner &other);
    // Another user of the machine: a HOME, config and runtime folder of its own too.
    void actAsOtherUser();
    // Set for the program on top of the test's own (a platform plugin, a display).
    void setEnvironment(const QString &name, const QString &value) { m_extraEnv.insert(name, value); }
    void start(const QStringList &arguments = {});
    bool waitForLog(const QString &text, int timeoutMs = 10000);
    bool waitForExit(int timeoutMs = 10000);
    void kill();

    QProcess &process() { return m_process; }
    QString log() const { return m_log; }
    QString dataDir() const { return m_dataDir; }
    QString cacheDir() const { return m_cacheDir; }
    // The other user's HOME (actAsOtherUser), empty for the test's own.
    QString homeDir() const { return m_homeDir; }
    // The single-instance server's socket file in the cache folder; empty while there is none.
    QString serverSocket() const;

    // Visible top-level windows titled "RD Control Panel" at least this wide.
    static int visibleWindows(int minWidth);
    // Process ids of running copies of this build started with "-another".
    static QList<qint64> backgroundCopies();
    static void killBackgroundCopies();

private:
    QTemporaryDir m_dir;
    QString m_dataDir;
    QString m_cacheDir;
    QString m_homeDir; // empty: the test's own
    QProcess m_process;
    QProcessEnvironment m_extraEnv;
    QString m_log;
};
