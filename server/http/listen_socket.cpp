#include "http/listen_socket.h"

#include "http/http_server.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr int kBacklog = 1024;

[[noreturn]] void Fail(std::uint16_t port, int error)
{
    throw ListenError("port " + std::to_string(port) + ": " + std::strerror(error));
}

bool BindAndListen(int fd, const sockaddr* address, socklen_t length)
{
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    return ::bind(fd, address, length) == 0 && ::listen(fd, kBacklog) == 0;
}

UniqueFd OpenIPv4(std::uint16_t port)
{
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        Fail(port, errno);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!BindAndListen(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address))) {
        Fail(port, errno);
    }
    return fd;
}

}  // namespace

UniqueFd OpenListeningSocket(std::uint16_t port)
{
    UniqueFd fd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        return OpenIPv4(port);
    }
    const int off = 0;
    ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off));
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_any;
    if (BindAndListen(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address))) {
        return fd;
    }
    const int error = errno;
    // IPv6 switched off in the kernel: serve IPv4 alone. Any other error is the port's.
    if (error == EADDRNOTAVAIL || error == EAFNOSUPPORT) {
        return OpenIPv4(port);
    }
    Fail(port, error);
}
