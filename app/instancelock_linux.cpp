#include "instancelock.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char kFileName[] = "rd-control-panel.lock";

int openFolder(const QString &path)
{
    if (path.isEmpty())
        return -1;
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool onlyMine(const struct stat &st)
{
    return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The runtime folder counts only as the base directory rules make it: ours, 0700.
int runtimeFolder()
{
    const int fd = openFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    struct stat st = {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !onlyMine(st))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The local server's cache folder is the program's own: when it is ours but
// open to others, narrow it rather than go without a lock.
int cacheFolder()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (path.isEmpty() || !QDir().mkpath(path))
        return -1;
    const int fd = openFolder(path);
    struct stat st = {};
    if (fd >= 0
        && (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()
            || (!onlyMine(st) && ::fchmod(fd, 0700) != 0))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int openLockFile(int folder)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::openat(folder, kFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat st = {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && onlyMine(st))
            return fd;
        if (fd >= 0)
            ::close(fd);
        // A file that someone else may have opened (flock works on any open
        // file, read-only too), or a link to one: whoever holds it must not
        // hold our lock. A new file is a new lock.
        ::unlinkat(folder, kFileName, 0);
    }
    return -1;
}
}

InstanceLock::InstanceLock()
{
    int folder = runtimeFolder();
    if (folder < 0)
        folder = cacheFolder();
    if (folder >= 0) {
        m_fd = openLockFile(folder);
        ::close(folder);
    }
    if (m_fd < 0)
        qDebug() << "No instance lock: no folder of this user's own for it";
}

InstanceLock::~InstanceLock()
{
    release();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool InstanceLock::acquire(int waitMs)
{
    if (m_fd < 0 || m_held)
        return m_held;
    // Polled: a blocking flock cannot be given a deadline.
    QElapsedTimer waited;
    waited.start();
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited.elapsed() >= waitMs)
            return false;
        QThread::msleep(5);
    }
    m_held = true;
    return true;
}

void InstanceLock::release()
{
    if (!m_held)
        return;
    ::flock(m_fd, LOCK_UN);
    m_held = false;
}
