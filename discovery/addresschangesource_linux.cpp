#include "addresschangesource.h"

#ifdef Q_OS_LINUX
#include <QHash>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads from the socket before the event loop has its turn again; the
// notifier fires once more when a storm leaves more behind.
constexpr int ReadsPerTurn = 64;

// The kernel's IPv4 address events and its link events: the system's address
// list leaves out the addresses of an interface that is down or has no
// carrier, and neither removes an IPv4 address.
class NetlinkChangeSource : public AddressChangeSource
{
public:
    NetlinkChangeSource(int fd, QObject *parent)
        : AddressChangeSource(parent)
        , m_fd(fd)
        , m_notifier(fd, QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &NetlinkChangeSource::readEvents);
    }

    ~NetlinkChangeSource() override
    {
        m_notifier.setEnabled(false);
        ::close(m_fd);
    }

private:
    void readEvents()
    {
        bool relevant = false;
        for (int i = 0; i < ReadsPerTurn; ++i) {
            sockaddr_nl from;
            socklen_t fromSize = sizeof from;
            const ssize_t got = ::recvfrom(m_fd, m_buffer, sizeof m_buffer, MSG_DONTWAIT,
                reinterpret_cast<sockaddr *>(&from), &fromSize);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    break;
                if (errno == ENOBUFS) {
                    // The kernel dropped events for want of room: some change is unseen.
                    relevant = true;
                    continue;
                }
                m_notifier.setEnabled(false);
                emit stopped();
                return;
            }
            // Only the kernel speaks for the system's addresses.
            if (fromSize != sizeof from || from.nl_pid != 0)
                continue;
            relevant = handleMessages(size_t(got)) || relevant;
        }
        if (relevant)
            emit mayHaveChanged();
    }

    bool handleMessages(size_t size)
    {
        bool relevant = false;
        int left = int(size);
        for (const nlmsghdr *h = reinterpret_cast<const nlmsghdr *>(m_buffer); NLMSG_OK(h, left);
             h = NLMSG_NEXT(h, left)) {
            switch (h->nlmsg_type) {
            case RTM_NEWADDR:
            case RTM_DELADDR:
                relevant = true;
                break;
            case RTM_NEWLINK:
            case RTM_DELLINK:
                relevant = linkStateChanged(h) || relevant;
                break;
            default:
                break;
            }
        }
        // A message cut short is read as a change: what it said is unknown.
        return relevant || left != 0;
    }

    // A link event counts when the interface appears, goes, or changes between
    // up and down or gains or loses its carrier (the system's list leaves out
    // the addresses of an interface without either). Wireless and other news
    // about the same interface arrives as link events too, and changes nothing.
    bool linkStateChanged(const nlmsghdr *h)
    {
        if (h->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
            return true;
        const auto *info = static_cast<const ifinfomsg *>(NLMSG_DATA(h));
        if (h->nlmsg_type == RTM_DELLINK) {
            m_state.remove(info->ifi_index);
            return true;
        }
        const unsigned state = info->ifi_flags & (IFF_UP | IFF_RUNNING);
        const auto known = m_state.constFind(info->ifi_index);
        if (known != m_state.constEnd() && known.value() == state)
            return false;
        m_state.insert(info->ifi_index, state);
        return true;
    }

    int m_fd;
    QSocketNotifier m_notifier;
    QHash<int, unsigned> m_state; // the interfaces seen so far, by index: IFF_UP and IFF_RUNNING
    alignas(nlmsghdr) char m_buffer[32 * 1024];
};

} // namespace

AddressChangeSource *AddressChangeSource::createSystemSource(QObject *parent)
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return nullptr;
    sockaddr_nl local;
    std::memset(&local, 0, sizeof local);
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_LINK;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
        ::close(fd);
        return nullptr;
    }
    return new NetlinkChangeSource(fd, parent);
}
#else
// Neither rtnetlink nor the IP helper here: the caller polls.
AddressChangeSource *AddressChangeSource::createSystemSource(QObject *)
{
    return nullptr;
}
#endif
