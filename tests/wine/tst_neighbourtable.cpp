// The neighbour lookup behind the check that a host claiming a paired unit's
// MAC really has it at the link layer: which rows of the system's table count,
// text that is not a dotted IPv4 address, addresses that never have a
// neighbour, and, in the lab, units that answered a connection attempt and
// addresses nobody holds. The same lookup proves the host at a slot's stored
// address before its login, hotkey link or bridge go there; that rule is
// shared Qt code, and with no Qt for Windows here Wine cannot run it: it is
// tested on Linux (tst_slotproof) against this lookup's contract, the MAC of
// a complete entry and nothing otherwise.
#include "neighbourtable_win.h"
#include "wintest.h"

#include <winsock2.h>

#include <windows.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

const unsigned char kUntouched[6] = { 0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5 };
// Far above the system's own resolution time: a lookup must never hang.
const ULONGLONG kBoundMs = 10000;

std::string text(const unsigned char mac[6])
{
    char s[18];
    std::snprintf(
        s, sizeof s, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return s;
}

// The MAC the Linux kernel holds for ip, from its own table seen through
// Wine's drive for the root folder; empty when it holds none.
std::string kernelMac(const char *ip)
{
    std::ifstream table("Z:\\proc\\net\\arp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        char address[32], mac[32];
        unsigned type = 0, flags = 0;
        if (std::sscanf(line.c_str(), "%31s %x %x %31s", address, &type, &flags, mac) == 4
            && std::strcmp(address, ip) == 0 && (flags & 0x2))
            return mac;
    }
    return {};
}

// A connection attempt like the program's before it asks, which makes the
// system look for the address on its link; no one listens on the port.
void attemptConnection(const char *ip)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    inet_pton(AF_INET, ip, &to.sin_addr);
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to);
    fd_set done, failed;
    FD_ZERO(&done);
    FD_ZERO(&failed);
    FD_SET(s, &done);
    FD_SET(s, &failed);
    timeval wait = { 2, 0 };
    select(0, nullptr, &done, &failed, &wait);
    closesocket(s);
}

// Each address gives no MAC, leaves the buffer alone and answers in time.
void checkNone(const char *const *addresses, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        unsigned char mac[6];
        std::memcpy(mac, kUntouched, 6);
        const ULONGLONG start = GetTickCount64();
        const bool found = rdwin::neighbourMac(addresses[i], mac);
        const ULONGLONG took = GetTickCount64() - start;
        if (!CHECK(!found) | !CHECK(std::memcmp(mac, kUntouched, 6) == 0) | !CHECK(took < kBoundMs))
            std::printf("     address \"%s\" (%llu ms, %s)\n", addresses[i] ? addresses[i] : "(null)", took,
                text(mac).c_str());
    }
}

MIB_IPNET_ROW2 row(NL_NEIGHBOR_STATE state, std::initializer_list<unsigned char> address)
{
    MIB_IPNET_ROW2 r;
    std::memset(&r, 0, sizeof r);
    r.Address.Ipv4.sin_family = AF_INET;
    r.State = state;
    r.PhysicalAddressLength = ULONG(address.size());
    std::copy(address.begin(), address.end(), r.PhysicalAddress);
    return r;
}

} // namespace

int main()
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    const char *lab = std::getenv("RDCP_LAB");
    const bool inLab = lab && std::strcmp(lab, "1") == 0;
    // Then a parser that let anything past would find this unit's entry.
    if (inLab)
        attemptConnection("10.77.0.10");

    {
        wintest::Case c("a row counts with a usable state and a six-byte unicast address");
        const std::initializer_list<unsigned char> u = { 0x5e, 0xaf, 0x5b, 0x0c, 0x98, 0x4f };
        const struct
        {
            const char *name;
            MIB_IPNET_ROW2 row;
            bool usable;
        } rows[] = {
            { "reachable", row(NlnsReachable, u), true },
            { "stale", row(NlnsStale, u), true },
            { "delay", row(NlnsDelay, u), true },
            { "probe", row(NlnsProbe, u), true },
            { "permanent", row(NlnsPermanent, u), true },
            { "locally administered", row(NlnsReachable, { 0x02, 0, 0, 0, 0, 0x01 }), true },
            { "unreachable", row(NlnsUnreachable, u), false },
            { "incomplete", row(NlnsIncomplete, u), false },
            { "zeros, reachable", row(NlnsReachable, { 0, 0, 0, 0, 0, 0 }), false },
            // How Wine shows a Linux entry still waiting for its address.
            { "zeros, stale", row(NlnsStale, { 0, 0, 0, 0, 0, 0 }), false },
            { "no address", row(NlnsPermanent, {}), false },
            { "eight bytes", row(NlnsReachable, { 0x5e, 0xaf, 0x5b, 0x0c, 0x98, 0x4f, 0x00, 0x01 }), false },
            { "five bytes", row(NlnsReachable, { 0x5e, 0xaf, 0x5b, 0x0c, 0x98 }), false },
            { "broadcast", row(NlnsPermanent, { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff }), false },
            { "multicast", row(NlnsPermanent, { 0x01, 0x00, 0x5e, 0x00, 0x00, 0x16 }), false },
        };
        for (const auto &r : rows) {
            unsigned char mac[6];
            std::memcpy(mac, kUntouched, 6);
            const bool usable = rdwin::rowMac(r.row, mac);
            const unsigned char *expected = usable ? r.row.PhysicalAddress : kUntouched;
            if (!CHECK(usable == r.usable) | !CHECK(std::memcmp(mac, expected, 6) == 0))
                std::printf("     row \"%s\" gave %s\n", r.name, text(mac).c_str());
        }
    }

    {
        wintest::Case c("text that is not a dotted IPv4 address gives nothing");
        const char *const rows[] = { nullptr, "", "10.77.0", "10.77.0.10.", "10.77.0.10.1", ".10.77.0.10",
            "10.77..10", "10.77.0.256", "10.77.0.1000", "010.77.0.10", "10.77.0.010", " 10.77.0.10",
            "10.77.0.10 ", "10.77.0.10\n", "+10.77.0.10", "10.77.0.-10", "0x0a.77.0.10", "10.77.0.10:80",
            "10.77.0.1O", "::1", "::ffff:10.77.0.10", "localhost" };
        checkNone(rows, sizeof rows / sizeof *rows);
    }

    {
        wintest::Case c("loopback, multicast and broadcast addresses have no neighbour");
        // Wine lists the two multicast groups on every interface, with no address.
        const char *const rows[]
            = { "127.0.0.1", "127.0.0.2", "0.0.0.0", "224.0.0.22", "239.255.255.250", "255.255.255.255" };
        checkNone(rows, sizeof rows / sizeof *rows);
    }

    if (!inLab) {
        std::printf("SKIP the lab's neighbours: outside the lab nothing beyond loopback is probed\n");
        return wintest::finish();
    }

    {
        wintest::Case c("a unit that answered has the MAC the kernel holds, the one of its own link");
        const char *const units[] = { "10.77.0.10", "10.77.0.11", "10.78.0.10" };
        std::string macs[3];
        for (int i = 0; i < 3; ++i) {
            attemptConnection(units[i]);
            const std::string expected = kernelMac(units[i]);
            unsigned char mac[6];
            const bool found = rdwin::neighbourMac(units[i], mac);
            if (!CHECK(!expected.empty()) | !CHECK(found) | !CHECK(found && text(mac) == expected))
                std::printf("     %s: kernel \"%s\", found %s\n", units[i], expected.c_str(),
                    found ? text(mac).c_str() : "nothing");
            if (found)
                macs[i] = text(mac);
        }
        // The first two live on one link, the third on the other.
        CHECK(macs[0] == macs[1]);
        CHECK(macs[0] != macs[2]);
    }

    {
        wintest::Case c("the computer's own addresses and addresses nobody holds give nothing, in time");
        attemptConnection("10.77.0.200");
        // .200 was looked for and not found; .201 was never looked for; 192.0.2.1
        // lies beyond the lab's router, which does not exist.
        const char *const rows[]
            = { "10.77.0.1", "10.78.0.1", "10.77.0.255", "10.77.0.200", "10.77.0.201", "192.0.2.1" };
        checkNone(rows, sizeof rows / sizeof *rows);
        if (!rdwin::canResolveNeighbours())
            std::printf("SKIP resolving an address missing from the table: this IP helper has no"
                        " ResolveIpNetEntry2 (Wine), so those lookups ended at the table\n");
    }

    return wintest::finish();
}
