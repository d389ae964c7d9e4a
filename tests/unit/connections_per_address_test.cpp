#include "http/connections_per_address.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Slot = ConnectionsPerAddress::Slot;

// Whether address may open one more connection now; the trial one ends at once.
bool HasRoom(ConnectionsPerAddress& counts, const std::string& address)
{
    return static_cast<bool>(counts.Take(address));
}

TEST(ConnectionsPerAddress, EachAddressHoldsItsShareAndNoMore)
{
    ConnectionsPerAddress counts(2);
    std::vector<Slot> held;
    held.push_back(counts.Take("192.0.2.1"));
    held.push_back(counts.Take("192.0.2.1"));
    EXPECT_TRUE(held[0] && held[1]);
    EXPECT_FALSE(HasRoom(counts, "192.0.2.1"));
    EXPECT_TRUE(HasRoom(counts, "192.0.2.10"));
    EXPECT_TRUE(HasRoom(counts, "2001:db8::1"));

    Slot moved = std::move(held[0]);  // moving a slot neither frees it nor counts it twice
    held[1] = std::move(moved);       // taking another's place frees the one replaced
    EXPECT_TRUE(HasRoom(counts, "192.0.2.1"));
    held.push_back(counts.Take("192.0.2.1"));
    EXPECT_FALSE(HasRoom(counts, "192.0.2.1"));
    held.clear();
    EXPECT_TRUE(HasRoom(counts, "192.0.2.1"));
}

// A connection handed to the library counts until the library is done with it, whichever way
// that happens, and is then freed exactly once.
TEST(ConnectionsPerAddress, AHandedConnectionCountsUntilTheLibraryEndsIt)
{
    constexpr int kSocket = 7;
    const std::string address = "192.0.2.1";
    struct Case {
        std::string what;
        std::function<void(ConnectionsPerAddress&, Slot& adopted)> end;
    };
    const std::vector<Case> cases = {
        {"served, then closed",
         [](ConnectionsPerAddress& counts, Slot& adopted) {
             adopted = counts.Adopt(kSocket);
             EXPECT_TRUE(adopted);
             EXPECT_FALSE(counts.Adopt(kSocket));  // only once
             EXPECT_FALSE(HasRoom(counts, "192.0.2.1"));
             adopted = Slot();
         }},
        {"refused by the library at once", [](ConnectionsPerAddress& counts, Slot&) { counts.Refused(kSocket); }},
        {"closed by the library before it started, its socket number handed again",
         [](ConnectionsPerAddress& counts, Slot&) {
             counts.Hand(counts.Take("192.0.2.99"), kSocket);
             EXPECT_FALSE(HasRoom(counts, "192.0.2.99"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectionsPerAddress counts(1);
        counts.Hand(counts.Take(address), kSocket);
        EXPECT_FALSE(HasRoom(counts, address));
        Slot adopted;
        c.end(counts, adopted);
        EXPECT_TRUE(HasRoom(counts, address));
        std::vector<Slot> again;
        again.push_back(counts.Take(address));
        EXPECT_TRUE(again.back());
        EXPECT_FALSE(HasRoom(counts, address));  // freed once, not twice
    }
}

TEST(ConnectionsPerAddress, AdoptingAnUnknownSocketGivesNothing)
{
    ConnectionsPerAddress counts(1);
    EXPECT_FALSE(counts.Adopt(3));
    counts.Refused(3);
    EXPECT_TRUE(HasRoom(counts, "192.0.2.1"));
}

}  // namespace
