// Sockets on Windows: Winsock 2, one dual-stack listening socket held exclusively, WSAPoll with a
// loopback datagram socket to wake it, and a waiter that stands in for the receive low-water
// mark that Windows lacks.
#include "common/platform/windows/system_message.h"
#include "platform/network.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kBacklog = 1024;
// How often the waiter looks again at a socket held back until more than its mark has arrived.
constexpr auto kMarkRecheck = std::chrono::milliseconds(50);

SOCKET Native(SocketNative socket)
{
    return static_cast<SOCKET>(socket);
}

int Length(std::size_t size)
{
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

// Winsock codes, with the two that tell why a port cannot be listened on worded as the other
// systems word them; the rest in the system's own words.
class WinsockCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "winsock"; }

    std::string message(int code) const override
    {
        if (code == WSAEADDRINUSE) {
            return "Address already in use";
        }
        if (code == WSAEACCES) {
            return "Permission denied";
        }
        return SystemText(static_cast<DWORD>(code)).value_or("Winsock error " + std::to_string(code));
    }

    std::error_condition default_error_condition(int code) const noexcept override
    {
        switch (code) {
        case WSAEADDRINUSE:
            return std::errc::address_in_use;
        case WSAEACCES:
            return std::errc::permission_denied;
        case WSAEADDRNOTAVAIL:
            return std::errc::address_not_available;
        case WSAEAFNOSUPPORT:
            return std::errc::address_family_not_supported;
        case WSAEMFILE:
            return std::errc::too_many_files_open;
        case WSAENOBUFS:
            return std::errc::no_buffer_space;
        default:
            return {code, *this};
        }
    }
};

const std::error_category& Winsock()
{
    static const WinsockCategory category;
    return category;
}

[[noreturn]] void Fail(int error, const char* operation)
{
    throw std::system_error(error, Winsock(), operation);
}

// Winsock must be started once in the process before its first call; it stays up until exit.
void StartWinsock()
{
    static const int started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0) {
        Fail(started, "WSAStartup");
    }
}

// Never inherited: a child process must not keep the port or a client's connection open.
SocketHandle OpenSocket(int family, int type, int protocol)
{
    StartWinsock();
    return SocketHandle(static_cast<SocketNative>(
        ::WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT)));
}

// Exclusive use: no other program can bind the port beside this one and take its connections.
bool BindAndListen(SOCKET socket, const sockaddr* address, int length)
{
    const BOOL on = TRUE;
    return ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof(on)) == 0
        && ::bind(socket, address, length) == 0 && ::listen(socket, kBacklog) == 0;
}

// Windows has no privileged ports: a bind refused for access means that another program holds
// the port exclusively (or the system keeps it for itself), which is the port being in use.
int ListenError()
{
    const int error = ::WSAGetLastError();
    return error == WSAEACCES ? WSAEADDRINUSE : error;
}

SocketHandle ListenOnIPv4(std::uint16_t port)
{
    SocketHandle socket = OpenSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (!socket) {
        Fail(::WSAGetLastError(), "socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(port);
    address.sin_addr.s_addr = ::htonl(INADDR_ANY);
    if (!BindAndListen(Native(socket.get()), reinterpret_cast<const sockaddr*>(&address), sizeof(address))) {
        Fail(ListenError(), "listen");
    }
    return socket;
}

bool IsLater(int error)
{
    return error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS;
}

ReadResult ReadOutcome(int got)
{
    if (got >= 0) {
        return {ReadResult::Kind::bytes, static_cast<std::size_t>(got)};
    }
    return {IsLater(::WSAGetLastError()) ? ReadResult::Kind::later : ReadResult::Kind::failed, 0};
}

// The marks set by WakeOnlyAbove, by socket. A socket value that Windows hands out again gets
// its old mark dropped when it is accepted.
std::mutex gMarksLock;
std::unordered_map<SocketNative, std::size_t> gMarks;

std::size_t MarkOf(SocketNative socket)
{
    const std::lock_guard lock(gMarksLock);
    const auto found = gMarks.find(socket);
    return found != gMarks.end() ? found->second : 0;
}

void SetMark(SocketNative socket, std::size_t bytes)
{
    const std::lock_guard lock(gMarksLock);
    if (bytes == 0) {
        gMarks.erase(socket);
    } else {
        gMarks[socket] = bytes;
    }
}

std::size_t BytesWaiting(SocketNative socket)
{
    u_long waiting = 0;
    return ::ioctlsocket(Native(socket), FIONREAD, &waiting) == 0 ? waiting : 0;
}

// Whether a waiter keeps the socket back: not more than its mark has arrived yet.
bool IsHeld(SocketNative socket)
{
    const std::size_t mark = MarkOf(socket);
    return mark > 0 && BytesWaiting(socket) <= mark;
}

bool IsClosed(short events)
{
    return (events & (POLLHUP | POLLERR)) != 0;
}

}  // namespace

// --- Listening --------------------------------------------------------------------

SocketHandle ListenOnEveryAddress(std::uint16_t port)
{
    SocketHandle socket = OpenSocket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    if (!socket) {
        return ListenOnIPv4(port);
    }
    const DWORD off = 0;
    ::setsockopt(Native(socket.get()), IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&off), sizeof(off));
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = ::htons(port);
    address.sin6_addr = in6addr_any;
    if (BindAndListen(Native(socket.get()), reinterpret_cast<const sockaddr*>(&address), sizeof(address))) {
        return socket;
    }
    const int error = ListenError();
    // IPv6 switched off: serve IPv4 alone. Any other error is the port's.
    if (error == WSAEADDRNOTAVAIL || error == WSAEAFNOSUPPORT) {
        return ListenOnIPv4(port);
    }
    Fail(error, "listen");
}

AcceptResult AcceptConnection(const SocketHandle& listening, SocketHandle& socket, PeerAddress& address)
{
    int length = static_cast<int>(sizeof(address.bytes));
    const SOCKET taken = ::accept(Native(listening.get()), reinterpret_cast<sockaddr*>(address.bytes), &length);
    if (taken == INVALID_SOCKET) {
        const int error = ::WSAGetLastError();
        if (error == WSAEINTR || error == WSAECONNRESET || error == WSAECONNABORTED) {
            return AcceptResult::tryAgain;
        }
        return error == WSAEWOULDBLOCK ? AcceptResult::none : AcceptResult::outOfRoom;
    }
    socket.reset(static_cast<SocketNative>(taken));
    ::SetHandleInformation(reinterpret_cast<HANDLE>(taken), HANDLE_FLAG_INHERIT, 0);
    MakeNonBlocking(socket);
    SetMark(socket.get(), 0);
    address.length = static_cast<std::size_t>(length);
    return AcceptResult::taken;
}

void MakeNonBlocking(const SocketHandle& socket)
{
    u_long on = 1;
    ::ioctlsocket(Native(socket.get()), FIONBIO, &on);
}

// --- Waiting for clients ----------------------------------------------------------

// The wake-up is a datagram socket connected to itself on the loopback address: Windows drops
// datagrams from any other sender, so no other program can end a wait.
struct SocketWaiter::Parts {
    SocketHandle wake;
    std::vector<WSAPOLLFD> polled;
    std::vector<std::size_t> owner;  // the index in the caller's sockets of each polled entry
    std::vector<std::size_t> held;   // caller's indexes held back until more than their mark
};

SocketWaiter::SocketWaiter() : parts_(std::make_unique<Parts>())
{
    SocketHandle wake = OpenSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (!wake) {
        Fail(::WSAGetLastError(), "socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    const SOCKET native = Native(wake.get());
    if (::bind(native, reinterpret_cast<const sockaddr*>(&address), length) != 0
        || ::getsockname(native, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || ::connect(native, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        Fail(::WSAGetLastError(), "wake-up socket");
    }
    MakeNonBlocking(wake);
    parts_->wake = std::move(wake);
}

SocketWaiter::~SocketWaiter() = default;

void SocketWaiter::Wake()
{
    const char wake = 1;
    ::send(Native(parts_->wake.get()), &wake, 1, 0);
}

// A socket that has not passed its mark yet is left out of the poll, which would report it
// readable at once, again and again, and looked at again every kMarkRecheck instead.
bool SocketWaiter::Wait(std::span<const SocketNative> sockets, std::span<SocketEvents> events,
                        std::chrono::milliseconds timeout)
{
    Parts& parts = *parts_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::fill(events.begin(), events.end(), SocketEvents{});
    for (;;) {
        parts.polled.assign(1, {Native(parts.wake.get()), POLLRDNORM, 0});
        parts.owner.clear();
        parts.held.clear();
        for (std::size_t i = 0; i < sockets.size() && i < events.size(); ++i) {
            if (sockets[i] == SocketHandle::kNone) {
                continue;
            }
            if (IsHeld(sockets[i])) {
                parts.held.push_back(i);
            } else {
                parts.polled.push_back({Native(sockets[i]), POLLRDNORM, 0});
                parts.owner.push_back(i);
            }
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const auto slice = std::max(std::chrono::milliseconds(0), parts.held.empty() ? left : std::min(left, kMarkRecheck));
        if (::WSAPoll(parts.polled.data(), static_cast<ULONG>(parts.polled.size()), static_cast<INT>(slice.count())) < 0) {
            return false;
        }
        if (parts.polled[0].revents != 0) {
            return true;
        }
        bool any = false;
        for (std::size_t j = 1; j < parts.polled.size(); ++j) {
            const short got = parts.polled[j].revents;
            events[parts.owner[j - 1]] = {.readable = (got & POLLRDNORM) != 0, .closed = IsClosed(got)};
            any = any || got != 0;
        }
        for (const std::size_t i : parts.held) {
            events[i] = {.readable = !IsHeld(sockets[i]), .closed = PeerHasClosed(sockets[i])};
            any = any || events[i].Any();
        }
        if (any || slice >= left) {
            return false;
        }
    }
}

ReadResult PeekAt(const SocketHandle& socket, char* buffer, std::size_t capacity)
{
    return ReadOutcome(::recv(Native(socket.get()), buffer, Length(capacity), MSG_PEEK));
}

ReadResult ReceiveNow(const SocketHandle& socket, char* buffer, std::size_t capacity)
{
    return ReadOutcome(::recv(Native(socket.get()), buffer, Length(capacity), 0));
}

// Windows has no receive low-water mark: the mark is kept here for SocketWaiter.
void WakeOnlyAbove(const SocketHandle& socket, std::size_t bytes)
{
    SetMark(socket.get(), bytes);
}

void StopSending(const SocketHandle& socket)
{
    ::shutdown(Native(socket.get()), SD_SEND);
}

// --- Connections ------------------------------------------------------------------

void SendWithin(SocketNative socket, std::string_view text, std::chrono::milliseconds wait)
{
    while (!text.empty()) {
        const int sent = ::send(Native(socket), text.data(), Length(text.size()), 0);
        if (sent > 0) {
            text.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        WSAPOLLFD writable{Native(socket), POLLWRNORM, 0};
        const bool later = sent < 0 && IsLater(::WSAGetLastError());
        if (!later || ::WSAPoll(&writable, 1, static_cast<INT>(wait.count())) <= 0) {
            return;
        }
    }
}

bool PeerHasClosed(SocketNative socket)
{
    WSAPOLLFD peer{Native(socket), POLLRDNORM, 0};
    return ::WSAPoll(&peer, 1, 0) > 0 && IsClosed(peer.revents);
}

void CutConnection(SocketNative socket)
{
    ::shutdown(Native(socket), SD_BOTH);
}

// Windows tells what was sent (SIO_TCP_INFO) but not what is still queued, and a count without
// the queue would take an answer still waiting in the socket for nothing written.
std::optional<std::uint64_t> BytesWrittenTo(SocketNative)
{
    return std::nullopt;
}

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

std::string Ipv6Text(const IpAddress& address)
{
    in6_addr bytes{};
    std::memcpy(&bytes, address.bytes.data(), sizeof(bytes));
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, &bytes, text, sizeof(text));
    return text;
}
