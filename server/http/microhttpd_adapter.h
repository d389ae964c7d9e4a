#pragma once

// The adapter between libmicrohttpd and the request handler: the library's daemons, its
// callbacks, the Request value made from its request, and its response made from an Answer.

#include "http/connections_per_address.h"
#include "http/http_types.h"
#include "platform/network.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

struct MHD_Daemon;

// The library keeps a request's head, and everything it makes of it, in a block of memory of
// a fixed size per connection, and zeroes the whole block after every request on a kept-alive
// connection: every open connection costs all of its block. Hence a daemon (a lane) per size.
// Most connections get 12 KiB, which keeps a thousand of them small and lets the library read a
// small body in pieces of about 6 KB. A connection whose first head needs more than half of
// that (a browser with kilobytes of cookies, say) gets 64 KiB. A connection whose first request
// carries a large body (an upload) gets a block large enough for pieces of a few hundred KB:
// each piece costs a poll and a read, and with 6 KB pieces an upload ran at a fifth of the
// speed of the disk.
constexpr std::size_t kConnectionMemory = 12 * 1024;
constexpr std::size_t kLargeHeadMemory = 64 * 1024;
constexpr std::size_t kLargeBodyMemory = 512 * 1024;

// A connection is closed when its first head has not arrived in this time, or when it stays
// idle this long between requests.
constexpr unsigned kIdleTimeoutSeconds = 60;

// The open connections, in the library and per client address.
struct ConnectionBook {
    explicit ConnectionBook(unsigned connectionsPerAddress) : perAddress(connectionsPerAddress) {}

    std::atomic<unsigned> inLibrary{0};
    ConnectionsPerAddress perAddress;
};

// A daemon as its access handler sees it.
struct Lane {
    const RequestHandler* handler = nullptr;
    std::size_t connectionMemory = 0;
};

struct DaemonStopper {
    void operator()(MHD_Daemon* daemon) const;
};
using UniqueDaemon = std::unique_ptr<MHD_Daemon, DaemonStopper>;

// A daemon serving each connection handed to it on a thread of its own; empty when the library
// cannot start one. lane and book must outlive it.
UniqueDaemon StartDaemon(Lane& lane, ConnectionBook& book, unsigned connectionLimit);

// Hands a connection to a daemon, which owns the socket from now on and closes it itself
// even when it refuses the connection (false).
bool HandToDaemon(MHD_Daemon* daemon, SocketNative socket, const PeerAddress& address);

// How many connections the server holds at most, the library's and the intake's together:
// what the descriptors allow (raised to the system's limit) with room for a file each.
unsigned ConnectionLimit();

// The whole error answer for a refused head, written past the library, which may have no
// memory left to build one; the connection is closed after it.
std::string RefusalText(int status, bool withBody);
