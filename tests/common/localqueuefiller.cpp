#include "localqueuefiller.h"

#include <QFile>

#include <cerrno>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

bool LocalQueueFiller::fill()
{
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(m_path);
    if (path.size() >= int(sizeof(addr.sun_path)))
        return false;
    qstrncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path));
    for (int i = 0; i < 4096; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0) {
            const bool full = errno == EAGAIN;
            ::close(fd);
            return full;
        }
        m_queued << fd;
    }
    return false;
}

void LocalQueueFiller::release()
{
    for (int fd : qAsConst(m_queued))
        ::close(fd);
    m_queued.clear();
}
