// The local address on Windows: the route the system picks for a datagram socket.
#include "common/local_address.h"

#include "common/platform/unique_handle.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

// Winsock must be started in the process before its first call; it stays up until exit.
bool WinsockStarted()
{
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

}  // namespace

std::string GetLocalAddress()
{
    const std::string fallback = "127.0.0.1";
    if (!WinsockStarted()) {
        return fallback;
    }
    const SocketHandle probe(static_cast<SocketHandle::Native>(
        ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT)));
    if (!probe) {
        return fallback;
    }
    const auto socket = static_cast<SOCKET>(probe.get());
    // Connecting a datagram socket only picks the route; no packet is sent.
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = ::htons(53);
    remote.sin_addr.s_addr = ::htonl(0x0100007F);  // 1.0.0.127, a public address
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) != 0) {
        return fallback;
    }
    sockaddr_in local{};
    int length = sizeof(local);
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET
        || local.sin_addr.s_addr == ::htonl(INADDR_ANY)) {
        return fallback;
    }
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text)) == nullptr) {
        return fallback;
    }
    return text;
}
