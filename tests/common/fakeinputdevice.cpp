#include "fakeinputdevice.h"

#include <QFile>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

FakeInputDevice::FakeInputDevice(const QString &path)
    : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    if (::mkfifo(name.constData(), 0600) == 0)
        m_fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
}

FakeInputDevice::~FakeInputDevice()
{
    close();
    ::unlink(QFile::encodeName(m_path).constData());
}

QByteArray FakeInputDevice::record(int type, int code, int value)
{
    input_event e {};
    e.type = static_cast<__u16>(type);
    e.code = static_cast<__u16>(code);
    e.value = value;
    return QByteArray(reinterpret_cast<const char *>(&e), sizeof e);
}

QByteArray FakeInputDevice::key(int code, int value)
{
    return record(EV_KEY, code, value) + record(EV_SYN, SYN_REPORT, 0);
}

bool FakeInputDevice::write(const QByteArray &bytes)
{
    return m_fd >= 0 && ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

int FakeInputDevice::unread() const
{
    int n = -1;
    return m_fd >= 0 && ::ioctl(m_fd, FIONREAD, &n) == 0 ? n : -1;
}

void FakeInputDevice::drain()
{
    char buffer[4096];
    while (unread() > 0 && ::read(m_fd, buffer, sizeof buffer) > 0) { }
}

void FakeInputDevice::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
