// Sockets on Linux: one dual-stack listening socket, poll with a pipe to wake it, and TCP_INFO
// for what was written to a connection.
#include "platform/network.h"

#include "common/platform/linux/unique_fd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <system_error>
#include <vector>

namespace {

// Opens the listening socket, hands over accepted clients, waits for activity on many sockets at
// once, and reads, writes and ends single connections. A listening socket goes through
// MakeNonBlocking before AcceptConnection can report that nobody is waiting; accepted sockets are
// non-blocking from the start. SocketWaiter polls a list of sockets beside its own pipe, so
// another thread can end the wait. Set-up failures throw std::system_error, while failures on a
// running connection come back as results or end the call quietly.
constexpr int kBacklog = 1024;

int Fd(SocketNative socket)
{
    return static_cast<int>(socket);
}

[[noreturn]] void Fail(int error, const char* operation)
{
    throw std::system_error(error, std::generic_category(), operation);
}

// Leaves errno from whichever of bind or listen failed, so callers must read it before any other
// system call. SO_REUSEADDR lets a restarted server bind while old connections still linger in
// TIME_WAIT.
bool BindAndListen(int fd, const sockaddr* address, socklen_t length)
{
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    return ::bind(fd, address, length) == 0 && ::listen(fd, kBacklog) == 0;
}

SocketHandle ListenOnIPv4(std::uint16_t port)
{
    SocketHandle socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) {
        Fail(errno, "socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!BindAndListen(Fd(socket.get()), reinterpret_cast<const sockaddr*>(&address), sizeof(address))) {
        Fail(errno, "listen");
    }
    return socket;
}

// An interrupted call counts like one that found nothing ready: both are worth repeating.
bool IsLater(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// Takes the result of recv directly, because errno must still be the one recv set. Kind::bytes
// with a count of 0 means the peer has finished sending, provided the buffer had room.
ReadResult ReadOutcome(ssize_t got)
{
    if (got >= 0) {
        return {ReadResult::Kind::bytes, static_cast<std::size_t>(got)};
    }
    return {IsLater(errno) ? ReadResult::Kind::later : ReadResult::Kind::failed, 0};
}
}  // namespace

// --- Listening --------------------------------------------------------------------

SocketHandle ListenOnEveryAddress(std::uint16_t port)
{
    SocketHandle socket(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) {
        return ListenOnIPv4(port);
    }
    // Has to be set before bind. With it off, IPv4 clients arrive on this socket too, with
    // addresses of the form ::ffff:a.b.c.d.
    const int off = 0;
    ::setsockopt(Fd(socket.get()), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off));
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_any;
    if (BindAndListen(Fd(socket.get()), reinterpret_cast<const sockaddr*>(&address), sizeof(address))) {
        return socket;
    }
    const int error = errno;
    // IPv6 switched off in the kernel: serve IPv4 alone. Any other error is the port's.
    if (error == EADDRNOTAVAIL || error == EAFNOSUPPORT) {
        return ListenOnIPv4(port);
    }
    Fail(error, "listen");
}

// Reports none only when the listening socket is non-blocking; otherwise accept4 waits for a
// client. An error other than an interruption, an aborted connection or an empty queue, such as
// running out of descriptors, becomes outOfRoom. The socket is replaced only when the result is
// taken.
AcceptResult AcceptConnection(const SocketHandle& listening, SocketHandle& socket, PeerAddress& address)
{
    auto length = static_cast<socklen_t>(sizeof(address.bytes));
    // The flags are given here because on Linux an accepted socket does not inherit O_NONBLOCK
    // from the listening one.
    const int fd = ::accept4(Fd(listening.get()), reinterpret_cast<sockaddr*>(address.bytes), &length,
                             SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) {
            return AcceptResult::tryAgain;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? AcceptResult::none : AcceptResult::outOfRoom;
    }
    socket.reset(fd);
    address.length = length;
    return AcceptResult::taken;
}

// Adds the flag to those already set, so the others survive.
void MakeNonBlocking(const SocketHandle& socket)
{
    const int fd = Fd(socket.get());
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// --- Waiting for clients ----------------------------------------------------------

struct SocketWaiter::Parts {
    UniqueFd wakeRead;
    UniqueFd wakeWrite;
    // Kept between calls so that Wait can reuse its memory.
    std::vector<pollfd> polled;
};

SocketWaiter::SocketWaiter() : parts_(std::make_unique<Parts>())
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        Fail(errno, "pipe");
    }
    parts_->wakeRead.reset(ends[0]);
    parts_->wakeWrite.reset(ends[1]);
}

SocketWaiter::~SocketWaiter() = default;

// Touches only the write end of the pipe, so it can run while another thread is in Wait. If the
// pipe is full the write fails without blocking, and the bytes already there still wake the
// waiter.
void SocketWaiter::Wake()
{
    const char wake = 1;
    [[maybe_unused]] const auto written = ::write(parts_->wakeWrite.get(), &wake, 1);
}

bool SocketWaiter::Wait(std::span<const SocketNative> sockets, std::span<SocketEvents> events,
                        std::chrono::milliseconds timeout)
{
    std::vector<pollfd>& polled = parts_->polled;
    polled.clear();
    polled.push_back({parts_->wakeRead.get(), POLLIN, 0});
    for (const SocketNative socket : sockets) {
        // poll skips negative descriptors, so an empty slot keeps its place. Sockets {5, kNone, 7}
        // become {pipe, 5, -1, 7}, and events[2] is read from polled[3].
        polled.push_back({socket == SocketHandle::kNone ? -1 : Fd(socket), POLLIN | POLLRDHUP, 0});
    }
    std::fill(events.begin(), events.end(), SocketEvents{});
    if (::poll(polled.data(), polled.size(), static_cast<int>(timeout.count())) <= 0) {
        return false;  // the time is up, or interrupted
    }
    // A wake-up takes priority and leaves the events cleared, even if sockets are ready. Nothing
    // reads the byte back, so later calls on this waiter also return true at once.
    if (polled[0].revents != 0) {
        return true;
    }
    for (std::size_t i = 0; i < sockets.size() && i < events.size(); ++i) {
        const short got = polled[i + 1].revents;
        events[i].readable = (got & POLLIN) != 0;
        // Can be set together with readable, when the peer sent its last bytes and then closed.
        // poll reports POLLHUP and POLLERR without being asked.
        events[i].closed = (got & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }
    return false;
}

// Leaves the bytes queued, so a later ReceiveNow gets them again.
ReadResult PeekAt(const SocketHandle& socket, char* buffer, std::size_t capacity)
{
    return ReadOutcome(::recv(Fd(socket.get()), buffer, capacity, MSG_PEEK | MSG_DONTWAIT));
}

ReadResult ReceiveNow(const SocketHandle& socket, char* buffer, std::size_t capacity)
{
    return ReadOutcome(::recv(Fd(socket.get()), buffer, capacity, MSG_DONTWAIT));
}

void WakeOnlyAbove(const SocketHandle& socket, std::size_t bytes)
{
    // poll then reports data only once more than this many bytes are queued: after 100 peeked
    // bytes the mark is 101, so the same 100 do not wake the waiter again.
    const int lowWater = static_cast<int>(bytes) + 1;
    ::setsockopt(Fd(socket.get()), SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof(lowWater));
}

// Queued data still goes out before the peer sees the end, and reading stays possible, unlike
// after CutConnection.
void StopSending(const SocketHandle& socket)
{
    ::shutdown(Fd(socket.get()), SHUT_WR);
}

// --- Connections ------------------------------------------------------------------

void SendWithin(SocketNative socket, std::string_view text, std::chrono::milliseconds wait)
{
    while (!text.empty()) {
        const ssize_t sent = ::send(Fd(socket), text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            text.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        // The wait applies to each pause, not to the whole text, and starts anew whenever the
        // socket is full again. When it runs out, the unsent rest is dropped without a report.
        pollfd writable{Fd(socket), POLLOUT, 0};
        const bool later = sent < 0 && IsLater(errno);
        if (!later || ::poll(&writable, 1, static_cast<int>(wait.count())) <= 0) {
            return;
        }
    }
}

// Returns at once and consumes no data. A peer that has only shut down its sending side counts as
// closed too.
bool PeerHasClosed(SocketNative socket)
{
    pollfd peer{Fd(socket), POLLRDHUP, 0};
    return ::poll(&peer, 1, 0) > 0 && (peer.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Ends both directions but keeps the descriptor open, so its owner still has to close it.
void CutConnection(SocketNative socket)
{
    ::shutdown(Fd(socket), SHUT_RDWR);
}

std::optional<std::uint64_t> BytesWrittenTo(SocketNative socket)
{
    tcp_info info{};
    socklen_t size = sizeof(info);
    // An older kernel fills in less of the structure and returns a smaller size. Without the
    // check, missing counters would read as zero. For example, 1000 bytes sent, 200 of them
    // retransmitted, and 50 unsent give 850.
    if (::getsockopt(Fd(socket), IPPROTO_TCP, TCP_INFO, &info, &size) != 0
        || size < offsetof(tcp_info, tcpi_bytes_retrans) + sizeof(info.tcpi_bytes_retrans)) {
        return std::nullopt;
    }
    // Sent once (a retransmission counts in both), plus written but not sent yet: one snapshot.
    return info.tcpi_bytes_sent - info.tcpi_bytes_retrans + info.tcpi_notsent_bytes;
}

// A null address or another family gives a default IpAddress. IPv4 fills just the first 4 bytes,
// in network order; an IPv4 client on the dual-stack socket comes out as v6.
IpAddress IpAddressOf(const sockaddr* address)
{
    IpAddress ip;
    if (address == nullptr) {
        return ip;
    }
    if (address->sa_family == AF_INET) {
        ip.family = IpAddress::Family::v4;
        std::memcpy(ip.bytes.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, 4);
    } else if (address->sa_family == AF_INET6) {
        ip.family = IpAddress::Family::v6;
        std::memcpy(ip.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
    }
    return ip;
}

// Reads 16 bytes whatever the family says, so the caller must pass an IPv6 address. Fifteen zero
// bytes followed by a 1 give "::1".
std::string Ipv6Text(const IpAddress& address)
{
    in6_addr bytes{};
    std::memcpy(&bytes, address.bytes.data(), sizeof(bytes));
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, &bytes, text, sizeof(text));
    return text;
}
