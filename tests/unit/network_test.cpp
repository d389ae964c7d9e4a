/*
 * Runs the socket layer over real loopback connections. Connection opens a listening socket on a
 * port the system picks, connects a client to it and takes the server's end; the client then uses
 * plain blocking calls while the functions under test work on the server's end. Bytes sent by the
 * client need a moment to arrive, so the tests call WaitOn before they read, and reads on the
 * server's end are expected to return at once. The waits also cover marks, resets, wake-ups from
 * another thread and an end of sending in one direction.
 */
#include "platform/network.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The client side of a test: plain blocking calls of the system.
#ifdef _WIN32
using NativeSocket = SOCKET;
using Length = int;
#else
using NativeSocket = int;
using Length = socklen_t;
#endif

NativeSocket Raw(const SocketHandle& socket)
{
    return static_cast<NativeSocket>(socket.get());
}

// A socket opened on port 0 gets its port from the system, so the number has to be asked back
// before a client can connect.
std::uint16_t PortOf(const SocketHandle& listening)
{
    // The IPv6 structure is the larger of the two, so it has room for whichever family the socket
    // turns out to have.
    sockaddr_in6 address{};
    Length length = sizeof(address);
    ::getsockname(Raw(listening), reinterpret_cast<sockaddr*>(&address), &length);
    // Ports are stored in network byte order: 8080 is 0x1F90, and without ntohs a little-endian
    // machine would read it as 0x901F.
    return ntohs(address.sin6_family == AF_INET6 ? address.sin6_port
                                                 : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

// Gives an empty handle when the connection fails, which lets a test pass over an address the
// machine lacks.
SocketHandle Connect(const char* host, std::uint16_t port)
{
    const int family = std::strchr(host, ':') != nullptr ? AF_INET6 : AF_INET;
    SocketHandle client(static_cast<SocketNative>(::socket(family, SOCK_STREAM, 0)));
    sockaddr_in6 address{};
    Length length = 0;
    if (family == AF_INET6) {
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        ::inet_pton(AF_INET6, host, &address.sin6_addr);
        length = sizeof(sockaddr_in6);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        ::inet_pton(AF_INET, host, &v4->sin_addr);
        length = sizeof(sockaddr_in);
    }
    if (::connect(Raw(client), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        return SocketHandle();
    }
    return client;
}

// ASSERT_EQ needs a function returning void, and its failure leaves only this helper: the calling
// test goes on.
void Send(const SocketHandle& socket, std::string_view bytes)
{
    ASSERT_EQ(::send(Raw(socket), bytes.data(), static_cast<int>(bytes.size()), 0), static_cast<int>(bytes.size()));
}

// Blocks until the peer ends its sending. An error ends the loop just as the orderly end does, so
// the caller gets whatever came before it.
std::string ReceiveToEnd(const SocketHandle& socket)
{
    std::string text;
    char buffer[256];
    for (;;) {
        const auto got = ::recv(Raw(socket), buffer, sizeof(buffer), 0);
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// Closes with a reset instead of the orderly end.
void Reset(SocketHandle& socket)
{
    // Lingering switched on with a time of zero makes the close drop the connection with a reset,
    // so it has to be set before the handle is closed.
    const linger abort{1, 0};
    ::setsockopt(Raw(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof(abort));
    socket.reset();
}

// A listening socket on a free port and one connection to it, taken on the server's side.
struct Connection {
    // Has to stay declared before client: members are initialised in this order, and client's
    // initialiser asks this socket for its port.
    SocketHandle listening = ListenOnEveryAddress(0);
    SocketHandle client;
    SocketHandle server;
    PeerAddress address;

    // One thread is enough for both ends, as the system completes the connection for a listening
    // socket before anyone accepts it.
    explicit Connection(const char* host = "127.0.0.1") : client(Connect(host, PortOf(listening)))
    {
        MakeNonBlocking(listening);
        // Without a client nothing will arrive, and the wait below would use up its ten seconds.
        // The server handle stays empty.
        if (!client) {
            return;
        }
        SocketWaiter waiter;
        const SocketNative polled[] = {listening.get()};
        SocketEvents events[1];
        waiter.Wait(polled, events, 10s);
        AcceptConnection(listening, server, address);
    }
};

SocketEvents WaitOn(const SocketHandle& socket, std::chrono::milliseconds timeout)
{
    SocketWaiter waiter;
    // The empty entry comes first to show that events keep the positions of the sockets: the
    // result for the real one is still at index 1.
    const SocketNative polled[] = {SocketHandle::kNone, socket.get()};
    SocketEvents events[2];
    // Wait returns true when Wake ended it, so false is right both for an event and for a timeout;
    // the two differ in what events[1] holds.
    EXPECT_FALSE(waiter.Wait(polled, events, timeout));
    EXPECT_FALSE(events[0].Any()) << "a socket given as none is skipped";
    return events[1];
}

TEST(Network, APortInUseFailsAsAddressInUse)
{
    const SocketHandle first = ListenOnEveryAddress(0);
    try {
        ListenOnEveryAddress(PortOf(first));
        FAIL() << "a second socket listens on the port";
    } catch (const std::system_error& error) {
        // Comparing with std::errc goes through the portable condition, so the differing native
        // codes of the systems both match.
        EXPECT_EQ(error.code(), std::errc::address_in_use);
        EXPECT_EQ(error.code().message(), "Address already in use");
    }
}

TEST(Network, AcceptTakesAConnectionWithItsAddressAndReturnsAtOnceWhenNoneWaits)
{
    for (const char* host : {"127.0.0.1", "::1"}) {
        Connection connection(host);
        if (!connection.client) {
            continue;  // no IPv6 loopback here
        }
        ASSERT_TRUE(connection.server) << host;
        EXPECT_EQ(AddressText(connection.address.Native()), host);
        SocketHandle none;
        PeerAddress address;
        EXPECT_EQ(AcceptConnection(connection.listening, none, address), AcceptResult::none) << host;
        EXPECT_FALSE(none);
    }
}

TEST(Network, PeekLeavesWhatReceiveTakes)
{
    Connection connection;
    char buffer[16] = {};
    // Nothing has been sent yet: an open connection without data reads as later, not as its end.
    EXPECT_EQ(PeekAt(connection.server, buffer, sizeof(buffer)).kind, ReadResult::Kind::later);
    Send(connection.client, "GET /");
    ASSERT_TRUE(WaitOn(connection.server, 10s).readable);
    for (int i = 0; i < 2; ++i) {
        const ReadResult peeked = PeekAt(connection.server, buffer, sizeof(buffer));
        ASSERT_EQ(peeked.kind, ReadResult::Kind::bytes);
        EXPECT_EQ(std::string(buffer, peeked.size), "GET /");
    }
    // Of the five bytes of "GET /" this takes three, the next call the remaining two, and the
    // third call finds nothing.
    EXPECT_EQ(ReceiveNow(connection.server, buffer, 3).size, 3U);
    EXPECT_EQ(ReceiveNow(connection.server, buffer, sizeof(buffer)).size, 2U);
    EXPECT_EQ(ReceiveNow(connection.server, buffer, sizeof(buffer)).kind, ReadResult::Kind::later);
}

// A head trickling in must not wake the waiter again for the bytes it has seen.
TEST(Network, WaiterReportsASocketOnlyOnceMoreThanItsMarkHasArrived)
{
    Connection connection;
    Send(connection.client, "GET");
    ASSERT_TRUE(WaitOn(connection.server, 10s).readable);
    WakeOnlyAbove(connection.server, 3);
    // This wait is expected to last its full 300 ms, as the three unread bytes don't exceed the
    // mark of 3. The blank sent next makes four, which does.
    EXPECT_FALSE(WaitOn(connection.server, 300ms).Any()) << "woken for bytes it had seen";
    Send(connection.client, " ");
    EXPECT_TRUE(WaitOn(connection.server, 10s).readable);
    WakeOnlyAbove(connection.server, 0);
    EXPECT_TRUE(WaitOn(connection.server, 10s).readable) << "the mark is gone";
}

TEST(Network, AResetPeerIsSeenAsClosedEvenBelowItsMark)
{
    Connection connection;
    Send(connection.client, "GET");
    ASSERT_TRUE(WaitOn(connection.server, 10s).readable);
    EXPECT_FALSE(PeerHasClosed(connection.server.get()));
    // With three bytes unread and a mark of 3 the data alone wakes nobody, so the event that
    // follows comes from the reset.
    WakeOnlyAbove(connection.server, 3);
    Reset(connection.client);
    EXPECT_TRUE(WaitOn(connection.server, 10s).closed);
    EXPECT_TRUE(PeerHasClosed(connection.server.get()));
}

TEST(Network, WakeFromAnotherThreadEndsTheWait)
{
    const SocketHandle listening = ListenOnEveryAddress(0);
    const SocketNative polled[] = {listening.get()};
    SocketEvents events[1];
    SocketWaiter waiter;
    std::thread waker([&waiter] { waiter.Wake(); });
    // Wake may run before this wait has begun and must still end it. EXPECT rather than ASSERT
    // matters here: returning early would destroy a thread not yet joined, which ends the program.
    EXPECT_TRUE(waiter.Wait(polled, events, 60s));
    waker.join();
    EXPECT_FALSE(events[0].Any());
}

// An answer sent before the end of sending reaches the client whole, and the client can still
// send: what it sends then is read and dropped by the server.
TEST(Network, StopSendingEndsTheAnswerAndLeavesTheOtherWayOpen)
{
    Connection connection;
    SendWithin(connection.server.get(), "HTTP/1.1 431 \r\n\r\n", 0ms);
    StopSending(connection.server);
    // The client reads until the end of the stream, so this returns only because StopSending has
    // ended the server's direction.
    EXPECT_EQ(ReceiveToEnd(connection.client), "HTTP/1.1 431 \r\n\r\n");
    Send(connection.client, "more");
    ASSERT_TRUE(WaitOn(connection.server, 10s).readable);
    char buffer[8];
    EXPECT_EQ(ReceiveNow(connection.server, buffer, sizeof(buffer)).size, 4U);
}

TEST(Network, AddressTextIsDottedForIPv4AndUsualForIPv6)
{
    struct Case {
        std::vector<unsigned char> address;  // 4 bytes IPv4, 16 bytes IPv6
        const char* text;
    };
    // The second case is an IPv4 address mapped into IPv6 and comes out dotted. In the other IPv6
    // cases the longest run of zero groups shrinks to "::".
    const Case cases[] = {
        {{192, 0, 2, 7}, "192.0.2.7"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 0, 0, 1}, "10.0.0.1"},
        {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "2001:db8::1"},
        {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2}, "fe80::1:2"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
    };
    for (const Case& c : cases) {
        PeerAddress peer;
        if (c.address.size() == 4) {
            // Fills the raw bytes as the system would; the family says which of the two layouts
            // the rest has.
            auto* v4 = reinterpret_cast<sockaddr_in*>(peer.bytes);
            v4->sin_family = AF_INET;
            std::memcpy(&v4->sin_addr, c.address.data(), 4);
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(peer.bytes);
            v6->sin6_family = AF_INET6;
            std::memcpy(&v6->sin6_addr, c.address.data(), 16);
        }
        EXPECT_EQ(AddressText(peer.Native()), c.text);
    }
    // A missing address and one of a family other than IPv4 or IPv6 both give empty text instead
    // of an error.
    EXPECT_EQ(AddressText(nullptr), "");
    PeerAddress other;
    reinterpret_cast<sockaddr*>(other.bytes)->sa_family = AF_UNIX;
    EXPECT_EQ(AddressText(other.Native()), "");
}

}  // namespace
