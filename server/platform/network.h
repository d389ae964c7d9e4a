#pragma once

// Sockets: the listening socket, taking connections, looking at what a client sent before the
// HTTP library reads it, and what the library's own sockets need. A socket the library holds
// is named by its native value (SocketHandle::Native), which it owns and closes itself.

#include "common/platform/unique_handle.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct sockaddr;

using SocketNative = SocketHandle::Native;

// --- Listening --------------------------------------------------------------------

// A listening TCP socket on every local address: IPv6 with IPv4 on the same socket, or IPv4
// alone where the system has no IPv6. Throws std::system_error whose code tells why.
SocketHandle ListenOnEveryAddress(std::uint16_t port);

// A peer's address as the system gives it, for the HTTP library and for AddressText.
struct PeerAddress {
    alignas(8) unsigned char bytes[128] = {};  // large enough for any socket address
    std::size_t length = sizeof(bytes);

    const sockaddr* Native() const { return reinterpret_cast<const sockaddr*>(bytes); }
};

enum class AcceptResult {
    taken,      // a new connection, non-blocking and not inherited by child processes
    none,       // nothing is waiting
    tryAgain,   // interrupted, or a connection reset before it was taken
    outOfRoom,  // out of descriptors or memory: wait before the next try
};

// Takes one waiting connection from a non-blocking listening socket.
AcceptResult AcceptConnection(const SocketHandle& listening, SocketHandle& socket, PeerAddress& address);

// Accepting from a listening socket with nothing waiting returns at once.
void MakeNonBlocking(const SocketHandle& socket);

// --- Waiting for clients ----------------------------------------------------------

// What a waiter found on one socket.
struct SocketEvents {
    bool readable = false;  // bytes to read, a connection to accept, or the end of the stream
    bool closed = false;    // the peer has closed or reset the connection

    bool Any() const { return readable || closed; }
};

// Waits on many sockets at once on one thread, and lets another thread end a wait early.
class SocketWaiter {
public:
    SocketWaiter();  // throws std::system_error
    ~SocketWaiter();
    SocketWaiter(const SocketWaiter&) = delete;
    SocketWaiter& operator=(const SocketWaiter&) = delete;

    // Waits until a socket is readable or closed, Wake is called, or timeout passes; fills
    // events, one entry per socket (kNone sockets are skipped). True when woken.
    bool Wait(std::span<const SocketNative> sockets, std::span<SocketEvents> events,
              std::chrono::milliseconds timeout);
    // Ends the wait that runs now or the next one; safe from any thread.
    void Wake();

private:
    struct Parts;  // what the system needs (a pipe, an event, the set polled)
    std::unique_ptr<Parts> parts_;
};

// The outcome of a read that never waits.
struct ReadResult {
    enum class Kind { bytes, later, failed };
    Kind kind = Kind::failed;
    std::size_t size = 0;  // with bytes: how many; 0 means the peer ended the stream
};

// What the client has sent so far, left in the socket for the next reader.
ReadResult PeekAt(const SocketHandle& socket, char* buffer, std::size_t capacity);
// Reads and takes what the client has sent.
ReadResult ReceiveNow(const SocketHandle& socket, char* buffer, std::size_t capacity);

// A waiter reports the socket readable only once more than bytes are waiting, so that
// a head trickling in a byte at a time does not wake the waiter for each byte. Best effort:
// a system without this wakes on every byte.
void WakeOnlyAbove(const SocketHandle& socket, std::size_t bytes);

// Sends no more on the socket; what the peer sends can still be read.
void StopSending(const SocketHandle& socket);

// --- Connections ------------------------------------------------------------------

// Sends text on a non-blocking socket, waiting at most wait for the client to take each
// part; gives up without a word when the client is gone.
void SendWithin(SocketNative socket, std::string_view text, std::chrono::milliseconds wait);

// Whether the peer of a connected socket has closed or reset it; never waits.
bool PeerHasClosed(SocketNative socket);

// Ends a connection the library serves, from any thread: both directions are shut down, so
// that the wait of the connection's thread ends and the library closes it. The socket stays
// open until the library closes it, so the caller must know the library still holds it.
void CutConnection(SocketNative socket);

// How many bytes have been written to a connected TCP socket since it opened, sent or still
// queued; nothing where the system cannot tell.
std::optional<std::uint64_t> BytesWrittenTo(SocketNative socket);

// --- Addresses --------------------------------------------------------------------

// The client's address as text: dotted IPv4 (an IPv4 client on an IPv6 socket too) or the
// usual IPv6 text; "" for nothing or another kind of address.
std::string AddressText(const sockaddr* address);

// An IP address alone, without the system's socket address around it.
struct IpAddress {
    enum class Family { none, v4, v6 };
    Family family = Family::none;
    std::array<unsigned char, 16> bytes = {};  // in network order; IPv4 in the first 4
};

// The IP address in a socket address; Family::none for nothing or another kind of address.
IpAddress IpAddressOf(const sockaddr* address);
// The usual text of an IPv6 address, as the system's own inet_ntop writes it.
std::string Ipv6Text(const IpAddress& address);
