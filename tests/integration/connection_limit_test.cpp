// One client cannot lock the others out: of the connections one address opens, those beyond
// its share are closed at once, wherever the ones it holds wait (for their first head, or kept
// alive in the library after a request); another address is served meanwhile, and the share
// is whole again once the client closes what it holds.
#include "http_client.h"
#include "server_process.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {
namespace {

constexpr int kDefaultShare = 128;  // connections one address may hold unless set otherwise
const std::string kClient = "127.0.0.1";  // the listener's own loopback, which has no privilege
// Two other addresses: a connection counts a moment longer than its client sees of it, until
// the library is done with it, so with a share of one the address that asked whether the server
// is up may still hold its share when the next question comes.
const std::string kOtherClient = "127.0.0.2";
const std::string kThirdClient = "127.0.0.3";
const std::string kFileBody = "the file";

using Clock = std::chrono::steady_clock;
constexpr auto kEventually = std::chrono::seconds(30);

// How a client holds its connections.
enum class Held {
    Silent,          // connected, nothing sent: the server waits for the first head
    KeptAlive,       // one request answered, the connection kept alive in the library
    KeptAliveLarge,  // the same after a head that needs the library's larger blocks of memory
};

// Room in this process for descriptors beyond the usual 1024; false when the hard limit is lower.
bool AllowDescriptors(rlim_t wanted)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return false;
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) {
            return false;
        }
        limit.rlim_cur = wanted;
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    return true;
}

std::string KeptAliveRequest(Held held)
{
    const std::string cookie = held == Held::KeptAliveLarge ? "Cookie: c=" + std::string(9000, 'v') + "\r\n" : "";
    return "GET /a.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n" + cookie + "\r\n";
}

// The status of the one answer read from connection; 0 when it closed first.
int ReadAnswerStatus(Connection& connection)
{
    std::string raw;
    char buffer[4096];
    while (const std::size_t n = connection.Receive(buffer, sizeof(buffer), 15)) {
        raw.append(buffer, n);
        if (raw.ends_with("\r\n\r\n" + kFileBody)) {
            break;
        }
    }
    return raw.starts_with("HTTP/1.1 ") ? std::stoi(raw.substr(9, 3)) : 0;
}

// Opens count connections from address, one after the other, each held that way.
std::vector<std::unique_ptr<Connection>> OpenHeld(std::uint16_t port, const std::string& address, int count,
                                                  Held held)
{
    std::vector<std::unique_ptr<Connection>> connections;
    for (int i = 0; i < count; ++i) {
        auto connection = std::make_unique<Connection>(port, address);
        if (held != Held::Silent) {
            connection->Send(KeptAliveRequest(held));
            const int status = ReadAnswerStatus(*connection);
            EXPECT_TRUE(status == 200 || status == 0) << "connection " << i << ": " << status;
        }
        connections.push_back(std::move(connection));
    }
    return connections;
}

// How many of the connections the server has closed, once at least expected have closed or
// the wait is over.
int ClosedByServer(std::vector<std::unique_ptr<Connection>>& connections, int expected)
{
    std::vector<bool> closed(connections.size(), false);
    int count = 0;
    for (const auto giveUp = Clock::now() + kEventually; Clock::now() < giveUp;) {
        for (std::size_t i = 0; i < connections.size(); ++i) {
            if (!closed[i] && connections[i]->ClosedByServer(0)) {
                closed[i] = true;
                ++count;
            }
        }
        if (count >= expected) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return count;
}

int GetStatus(std::uint16_t port, const std::string& address)
{
    return SendRaw(port, BuildRequest(port, "GET", "/a.txt", {}, ""), 15, address).status;
}

// Waits until address is served again; its last status.
int StatusOnceServed(std::uint16_t port, const std::string& address)
{
    int status = 0;
    for (const auto giveUp = Clock::now() + kEventually; Clock::now() < giveUp;) {
        status = GetStatus(port, address);
        if (status == 200) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
}

// Waits until address can hold its whole share again, and no more than that: nothing of it
// stays taken, nor is freed twice, once the connections it held have closed.
bool ShareIsWholeAgain(std::uint16_t port, const std::string& address, int share)
{
    for (const auto giveUp = Clock::now() + kEventually; Clock::now() < giveUp;) {
        auto held = OpenHeld(port, address, share, Held::Silent);
        const bool oneMoreClosed = GetStatus(port, address) == 0;
        if (oneMoreClosed && ClosedByServer(held, 0) == 0) {
            return true;
        }
        held.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(ConnectionLimit, OneClientCannotLockOutAnother)
{
    ASSERT_TRUE(AllowDescriptors(4096)) << "the hard limit of open files is below 4096";
    struct Case {
        std::string what;
        Held held;
        std::vector<std::string> args;
        int share;
        int opened;
    };
    const std::vector<Case> cases = {
        {"silent connections", Held::Silent, {}, kDefaultShare, 1000},
        {"kept-alive connections", Held::KeptAlive, {}, kDefaultShare, 1000},
        {"kept-alive connections after large heads", Held::KeptAliveLarge, {}, kDefaultShare, 1000},
        {"a share set at start-up", Held::KeptAlive, {"connections-per-address=5"}, 5, 40},
        {"a share set at start-up, silent", Held::Silent, {"connections-per-address=1"}, 1, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder share;
        share.WriteFile("a.txt", kFileBody);
        ServerProcess server(Publishing(share.path(), c.args));
        // Asked from another address, which keeps the client's share whole.
        ASSERT_EQ(GetStatus(server.port(), kOtherClient), 200);

        auto held = OpenHeld(server.port(), kClient, c.opened, c.held);
        EXPECT_EQ(GetStatus(server.port(), kClient), 0);  // closed at once, without an answer
        EXPECT_EQ(ClosedByServer(held, c.opened - c.share), c.opened - c.share);
        EXPECT_EQ(GetStatus(server.port(), kThirdClient), 200);

        held.clear();
        EXPECT_EQ(StatusOnceServed(server.port(), kClient), 200);
        EXPECT_TRUE(ShareIsWholeAgain(server.port(), kClient, c.share));
        EXPECT_TRUE(server.Running());
    }
}

}  // namespace
}  // namespace velmora::test
