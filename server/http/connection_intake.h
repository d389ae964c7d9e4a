#pragma once

#include "http/head_size_rules.h"
#include "http/microhttpd_adapter.h"
#include "platform/network.h"

#include <chrono>
#include <thread>
#include <vector>

// The daemons a new connection can be handed to, by the size of its first head and body.
struct Lanes {
    MHD_Daemon* smallHeads = nullptr;
    MHD_Daemon* largeHeads = nullptr;
    MHD_Daemon* largeBodies = nullptr;
};

// Takes new connections from the listening socket on a thread of its own and hands each to a
// daemon once its first head has arrived: one that announces a large body (an upload) goes to
// the lane with the largest blocks of memory, one that needs more than half of the usual block
// to the lane for large heads, one too large for those is refused here. Until then a connection
// costs a socket here, not a thread and a block of memory in the library. A connection from an
// address that holds its share of connections already is closed at once, without an answer,
// which would cost a write and a wait for a client that holds many connections already.
class ConnectionIntake {
public:
    // Starts taking connections; stops, closing those still waiting here, when destroyed.
    ConnectionIntake(SocketHandle listening, Lanes lanes, ConnectionBook& book, unsigned connectionLimit);
    ~ConnectionIntake();
    ConnectionIntake(const ConnectionIntake&) = delete;
    ConnectionIntake& operator=(const ConnectionIntake&) = delete;

private:
    using Clock = std::chrono::steady_clock;

    struct Waiting {
        SocketHandle socket;
        PeerAddress address;
        std::size_t seen = 0;  // bytes of the first head seen so far
        bool refused = false;  // answered here; what comes now is dropped
        Clock::time_point deadline;
        ConnectionsPerAddress::Slot client;
    };

    bool HasRoom() const;
    void Run();
    void AcceptNew(Clock::time_point now);
    bool StillWaiting(Waiting& waiting, SocketEvents events, Clock::time_point now);
    bool Drain(Waiting& waiting);
    MHD_Daemon* LaneFor(const FirstHead& head) const;
    void Hand(Waiting& waiting, MHD_Daemon* daemon);

    SocketHandle listening_;
    Lanes lanes_;
    ConnectionBook& book_;
    unsigned connectionLimit_;
    SocketWaiter waiter_;
    std::vector<Waiting> waiting_;
    std::vector<SocketNative> polled_;
    std::vector<SocketEvents> events_;
    // One byte more than the largest head answered: seeing it all means the head is too large.
    std::vector<char> firstBytes_ = std::vector<char>(kMaxHead + 1);
    Clock::time_point pausedUntil_;
    std::thread thread_;
};
