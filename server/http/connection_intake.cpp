#include "http/connection_intake.h"

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

// The whole first head must arrive within this time from the accept, however it trickles in:
// a client that sends a byte now and then cannot keep its place here for ever. One that sends
// nothing ends after the same time, as idle connections do in the library.
constexpr auto kFirstHeadTime = std::chrono::seconds(kIdleTimeoutSeconds);
// Out of descriptors or memory: the backlog waits this long before the next try.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// After a refusal, what the client still sends is read and dropped for this long, so that
// closing with unread bytes does not reset the connection before the answer is read.
constexpr auto kDrainTime = std::chrono::seconds(2);

}  // namespace

ConnectionIntake::ConnectionIntake(SocketHandle listening, Lanes lanes, ConnectionBook& book,
                                   unsigned connectionLimit)
    : listening_(std::move(listening)), lanes_(lanes), book_(book), connectionLimit_(connectionLimit)
{
    // Connections are taken until none is left: the socket must not block then.
    MakeNonBlocking(listening_);
    thread_ = std::thread([this] { Run(); });
}

ConnectionIntake::~ConnectionIntake()
{
    waiter_.Wake();
    thread_.join();
}

bool ConnectionIntake::HasRoom() const
{
    return book_.inLibrary.load() + waiting_.size() < connectionLimit_;
}

void ConnectionIntake::Run()
{
    for (;;) {
        const Clock::time_point now = Clock::now();
        std::erase_if(waiting_, [now](const Waiting& waiting) { return waiting.deadline <= now; });
        const bool accepting = now >= pausedUntil_ && HasRoom();
        Clock::time_point wake = now + kFirstHeadTime;
        polled_.clear();
        polled_.push_back(accepting ? listening_.get() : SocketHandle::kNone);
        for (const Waiting& waiting : waiting_) {
            polled_.push_back(waiting.socket.get());
            wake = std::min(wake, waiting.deadline);
        }
        if (!accepting) {
            wake = std::min(wake, now + kAcceptPause);  // then looks for room again
        }
        events_.resize(polled_.size());
        if (waiter_.Wait(polled_, events_, std::chrono::ceil<std::chrono::milliseconds>(wake - now))) {
            return;
        }
        const Clock::time_point then = Clock::now();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < waiting_.size(); ++i) {
            const SocketEvents events = events_[i + 1];
            if (!events.Any() || StillWaiting(waiting_[i], events, then)) {
                if (kept != i) {
                    waiting_[kept] = std::move(waiting_[i]);
                }
                ++kept;
            }
        }
        waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(kept), waiting_.end());
        if (events_[0].Any()) {
            AcceptNew(then);
        }
    }
}

void ConnectionIntake::AcceptNew(Clock::time_point now)
{
    while (HasRoom()) {
        Waiting waiting;
        const AcceptResult result = AcceptConnection(listening_, waiting.socket, waiting.address);
        if (result == AcceptResult::tryAgain) {
            continue;
        }
        if (result != AcceptResult::taken) {
            if (result == AcceptResult::outOfRoom) {
                pausedUntil_ = now + kAcceptPause;
            }
            return;
        }
        waiting.client = book_.perAddress.Take(AddressText(waiting.address.Native()));
        if (!waiting.client) {
            continue;  // closed at once: its address holds its share
        }
        waiting.deadline = now + kFirstHeadTime;
        // The first request is often there already.
        if (StillWaiting(waiting, SocketEvents{.readable = true}, now)) {
            waiting_.push_back(std::move(waiting));
        }
    }
}

// Looks at what the client has sent so far: hands the connection on once its first head is
// in, refuses it once the head is too large; drops it when the client left first. True while
// more is to come.
bool ConnectionIntake::StillWaiting(Waiting& waiting, SocketEvents events, Clock::time_point now)
{
    if (waiting.refused) {
        return Drain(waiting);
    }
    const ReadResult got = PeekAt(waiting.socket, firstBytes_.data(), firstBytes_.size());
    if (got.kind != ReadResult::Kind::bytes) {
        return got.kind == ReadResult::Kind::later;
    }
    const std::string_view bytes(firstBytes_.data(), got.size);
    const FirstHead head = JudgeFirstHead(bytes, kLargeHeadMemory);
    switch (head.kind) {
    case FirstHead::Kind::incomplete:
        if (got.size == 0 || events.closed) {
            return false;  // gone before the end of its first head
        }
        waiting.seen = bytes.size();
        WakeOnlyAbove(waiting.socket, bytes.size());
        return true;
    case FirstHead::Kind::refused:
        SendWithin(waiting.socket.get(), RefusalText(head.status, head.withBody), std::chrono::milliseconds(0));
        StopSending(waiting.socket);
        WakeOnlyAbove(waiting.socket, 0);
        waiting.refused = true;
        waiting.deadline = now + kDrainTime;
        return Drain(waiting);
    case FirstHead::Kind::answered:
        Hand(waiting, LaneFor(head));
        return false;
    }
    return false;
}

// Reads and drops a part of what a refused client still sends, one read per wake so that a
// fast sender cannot hold this thread; true until the client is done.
bool ConnectionIntake::Drain(Waiting& waiting)
{
    const ReadResult got = ReceiveNow(waiting.socket, firstBytes_.data(), firstBytes_.size());
    return (got.kind == ReadResult::Kind::bytes && got.size > 0) || got.kind == ReadResult::Kind::later;
}

MHD_Daemon* ConnectionIntake::LaneFor(const FirstHead& head) const
{
    if (head.largeBody) {
        return lanes_.largeBodies;
    }
    return head.footprint.MemoryUse() <= kConnectionMemory / 2 ? lanes_.smallHeads : lanes_.largeHeads;
}

void ConnectionIntake::Hand(Waiting& waiting, MHD_Daemon* daemon)
{
    if (waiting.seen > 0) {
        WakeOnlyAbove(waiting.socket, 0);
    }
    // Handed before the library may start it on a thread of its own.
    const SocketNative socket = waiting.socket.release();
    book_.perAddress.Hand(std::move(waiting.client), socket);
    if (!HandToDaemon(daemon, socket, waiting.address)) {
        book_.perAddress.Refused(socket);
    }
}
