#include "neighbourtable_win.h"

#include <winsock2.h>

#include <windows.h>
#include <ws2ipdef.h>

#include <iphlpapi.h>

#include <cstring>

namespace rdwin {

namespace {

using ResolveFunction = NETIO_STATUS(WINAPI *)(PMIB_IPNET_ROW2, const SOCKADDR_INET *);

// Looked up at run time: Wine's IP helper lacks it, and there a program that
// imports it is stopped when it calls it.
ResolveFunction resolver()
{
    static const ResolveFunction resolve = [] {
        const HMODULE module = GetModuleHandleW(L"iphlpapi.dll");
        const FARPROC found = module ? GetProcAddress(module, "ResolveIpNetEntry2") : nullptr;
        return reinterpret_cast<ResolveFunction>(reinterpret_cast<void (*)()>(found));
    }();
    return resolve;
}

// Four decimal parts without leading zeros, which some parsers read as octal.
bool parseIpv4(const char *text, unsigned char address[4])
{
    if (!text)
        return false;
    for (int part = 0; part < 4; ++part) {
        if (part && *text++ != '.')
            return false;
        int value = 0;
        int digits = 0;
        for (; *text >= '0' && *text <= '9'; ++text) {
            if (++digits > 3 || (digits == 2 && value == 0))
                return false;
            value = value * 10 + (*text - '0');
        }
        if (!digits || value > 255)
            return false;
        address[part] = static_cast<unsigned char>(value);
    }
    return *text == '\0';
}

// "This network", loopback, multicast and the reserved range with broadcast
// never belong to a host on the link.
bool mayBeNeighbour(const unsigned char address[4])
{
    return address[0] != 0 && address[0] != 127 && address[0] < 224;
}

bool resolveOnLink(const IN_ADDR &target, unsigned char mac[6])
{
    const ResolveFunction resolve = resolver();
    if (!resolve)
        return false;
    SOCKADDR_INET destination;
    std::memset(&destination, 0, sizeof destination);
    destination.Ipv4.sin_family = AF_INET;
    destination.Ipv4.sin_addr = target;
    MIB_IPFORWARD_ROW2 route;
    SOCKADDR_INET source;
    if (GetBestRoute2(nullptr, 0, nullptr, &destination, 0, &route, &source) != NO_ERROR)
        return false;
    // Off the link only the router would answer; an address of this computer
    // has no neighbour entry.
    if (route.NextHop.Ipv4.sin_addr.s_addr != 0 || source.Ipv4.sin_addr.s_addr == target.s_addr)
        return false;
    MIB_IPNET_ROW2 row;
    std::memset(&row, 0, sizeof row);
    row.Address = destination;
    row.InterfaceLuid = route.InterfaceLuid;
    row.InterfaceIndex = route.InterfaceIndex;
    return resolve(&row, &source) == NO_ERROR && rowMac(row, mac);
}

} // namespace

bool rowMac(const MIB_IPNET_ROW2 &row, unsigned char mac[6])
{
    switch (row.State) {
    case NlnsReachable:
    case NlnsStale:
    case NlnsDelay:
    case NlnsProbe:
    case NlnsPermanent:
        break;
    default:
        return false;
    }
    if (row.PhysicalAddressLength != 6)
        return false;
    const UCHAR *address = row.PhysicalAddress;
    bool zero = true;
    for (int i = 0; i < 6; ++i)
        zero = zero && address[i] == 0;
    // All zeros is an entry still waiting for its address (Wine shows such a
    // Linux entry as stale). The group bit marks the permanent entries Windows
    // keeps for broadcast and multicast addresses.
    if (zero || (address[0] & 0x01))
        return false;
    std::memcpy(mac, address, 6);
    return true;
}

bool neighbourMac(const char *ipv4, unsigned char mac[6])
{
    unsigned char bytes[4];
    if (!parseIpv4(ipv4, bytes) || !mayBeNeighbour(bytes))
        return false;
    IN_ADDR target;
    std::memcpy(&target, bytes, sizeof bytes);

    PMIB_IPNET_TABLE2 table = nullptr;
    const NETIO_STATUS status = GetIpNetTable2(AF_INET, &table);
    if (status != NO_ERROR && status != ERROR_NOT_FOUND)
        return false;
    bool listed = false;
    bool found = false;
    for (ULONG i = 0; table && i < table->NumEntries && !found; ++i) {
        const MIB_IPNET_ROW2 &row = table->Table[i];
        if (row.Address.si_family != AF_INET || row.Address.Ipv4.sin_addr.s_addr != target.s_addr)
            continue;
        listed = true;
        found = rowMac(row, mac);
    }
    if (table)
        FreeMibTable(table);
    // An entry that is there but unusable is the system's answer already:
    // asking again would only wait for the same failure.
    if (found || listed)
        return found;
    return resolveOnLink(target, mac);
}

bool canResolveNeighbours()
{
    return resolver() != nullptr;
}

} // namespace rdwin
