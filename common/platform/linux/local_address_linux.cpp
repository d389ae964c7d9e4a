// The local address on Linux: the route the kernel picks for a datagram socket.
#include "common/local_address.h"

#include "common/platform/unique_handle.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

std::string GetLocalAddress()
{
    const std::string fallback = "127.0.0.1";
    const SocketHandle probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!probe) {
        return fallback;
    }
    // Connecting a datagram socket only picks the route; no packet is sent.
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(53);
    const unsigned char probeAddress[4] = {1, 0, 0, 127};
    static_assert(sizeof(remote.sin_addr) == sizeof(probeAddress));
    __builtin_memcpy(&remote.sin_addr, probeAddress, sizeof(probeAddress));
    if (::connect(static_cast<int>(probe.get()), reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) != 0) {
        return fallback;
    }
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (::getsockname(static_cast<int>(probe.get()), reinterpret_cast<sockaddr*>(&local), &length) != 0
        || local.sin_family != AF_INET) {
        return fallback;
    }
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text)) == nullptr) {
        return fallback;
    }
    return text;
}
