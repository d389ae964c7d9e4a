/*
 * Tests login sessions kept as one small file each, named after the session's id. Start makes an
 * id and writes its record, and Resume accepts the id while the session has been idle no longer
 * than fifteen minutes and counts as its latest use. The store asks a clock function for the time,
 * so the tests move now_ instead of waiting, then look at the files to see what was written,
 * removed or left alone. The last test runs on several threads and watches the record while it is
 * being replaced.
 */
#include "login/session_id.h"
#include "login/session_store.h"

#include "temp_folder.h"
#include "test_time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace {

using namespace velmora::test;
using namespace std::chrono_literals;
using namespace std::string_literals;
using TimePoint = SessionStore::TimePoint;

TEST(SessionId, OnlyTheGuidFormIsAnId)
{
    // The form is 36 characters with hyphens at 8, 13, 18 and 23 and hexadecimal digits elsewhere.
    // The case with the s suffix keeps its NUL, so it has the right length and fails on the
    // character alone.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF", true},
        {"6f9619ff-8b86-d011-b42d-00c04fc964ff", true},
        {"", false},
        {"6F9619FF-8B86-D011-B42D-00C04FC964F", false},    // one digit short
        {"6F9619FF-8B86-D011-B42D-00C04FC964FFA", false},  // one too many
        {"6F9619FF8B86-D011-B42D-00C04FC964FF-", false},   // a hyphen moved
        {"6F9619FG-8B86-D011-B42D-00C04FC964FF", false},   // not a hexadecimal digit
        {"../../../../../../../../../etc/passwd", false},  // 36 characters, a path
        {"6F9619FF/8B86/D011/B42D/00C04FC964FF", false},
        {"6F9619FF-8B86-D011-B42D-00C04FC964F\0"s, false},
        {"{F9619FF-8B86-D011-B42D-00C04FC964F}", false},
    };
    for (const auto& [text, isId] : cases) {
        EXPECT_EQ(IsSessionId(text), isId) << text;
    }
    EXPECT_EQ(CanonicalSessionId("6f9619ff-8b86-d011-b42d-00c04fc964ff"), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
}

TEST(SessionId, NewIdsAreRandomVersionFourGuidsInUpperCase)
{
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = NewSessionId();
        ASSERT_TRUE(IsSessionId(id)) << id;
        EXPECT_EQ(id, CanonicalSessionId(id));
        // Index 14 opens the third group and holds the version. Index 19 opens the fourth, whose
        // top two bits are fixed at 10, which leaves 8, 9, A or B.
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

// A store over a temporary session folder, with a clock the test moves.
class SessionStoreTest : public ::testing::Test {
protected:
    // Half a second past a whole second, so that a second's rounding shows in the records.
    TimePoint now_ = std::chrono::system_clock::from_time_t(Utc(2026, 3, 14, 12, 0, 0)) + 500ms;
    TempFolder folder_;
    // Declared after now_ and folder_, which it uses, and so destroyed before them, while the
    // folder still exists for its last writes. Being optional, it can also be ended in the middle
    // of a test.
    std::optional<SessionStore> store_{std::in_place, folder_.path().string(), [this] { return now_; }};

    std::set<std::string> Files() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    std::string Record(const std::string& id) const { return ReadFileText(folder_.path() / id); }
    // Records hold local time in whole seconds, so the expected text goes through localtime as
    // well.
    std::string LocalText(TimePoint time) const
    {
        const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
        const std::tm local = *std::localtime(&seconds);
        char text[32];
        std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
        return text;
    }
    std::string LastOf(const std::string& id) const
    {
        const std::string record = Record(id);
        const auto at = record.find("Last=");
        // Skips the five characters of "Last=" and takes the 19 of a stamp such as "2026-03-14
        // 12:00:00".
        return at == std::string::npos ? "" : record.substr(at + 5, 19);
    }
};

TEST_F(SessionStoreTest, StartWritesTheRecordAndTheIdResumesInEitherCase)
{
    const std::string id = store_->Start();
    EXPECT_EQ(Files(), std::set<std::string>{id});
    const std::string stamp = LocalText(now_);
    EXPECT_EQ(Record(id), "[Session]\nStart=" + stamp + "\nTimeout=15\nLast=" + stamp + "\n");
    EXPECT_TRUE(store_->Resume(id));
    std::string lower = id;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The id in lower case has to find the same session and, as the next check shows, make no
    // second file.
    EXPECT_TRUE(store_->Resume(lower));
    EXPECT_EQ(Files(), std::set<std::string>{id});
}

TEST_F(SessionStoreTest, ExactlyFifteenMinutesIdleIsLiveAndOneTickMoreIsExpired)
{
    const std::string id = store_->Start();
    now_ += 15min;
    EXPECT_TRUE(store_->Resume(id));  // and this request starts the fifteen minutes again
    now_ += 15min;
    EXPECT_TRUE(store_->Resume(id));
    // Idle time is measured finer than the whole seconds in the record, so the smallest step past
    // the limit expires the session, and the failed Resume removes its file.
    now_ += 15min + 1ns;
    EXPECT_FALSE(store_->Resume(id));
    EXPECT_TRUE(Files().empty());
    now_ -= 1h;  // the record is gone for good, whatever the time
    EXPECT_FALSE(store_->Resume(id));
}

TEST_F(SessionStoreTest, ValuesThatAreNoLiveIdTouchNoFile)
{
    const std::string id = store_->Start();
    const std::string before = Record(id);
    // The list has paths, a well-formed id that was never given out, the live id with a blank
    // after it, and the live id with its first digit replaced by a dot.
    for (const std::string& value : std::vector<std::string>{"", "../" + id, "../../../../../../../../../etc/passwd",
                                    "6F9619FG-8B86-D011-B42D-00C04FC964FF", "6F9619FF-8B86-D011-B42D-00C04FC964FF",
                                    id + " ", std::string(".").append(id, 1)}) {
        EXPECT_FALSE(store_->Resume(value)) << value;
    }
    EXPECT_EQ(Files(), std::set<std::string>{id});
    EXPECT_EQ(Record(id), before);
}

TEST_F(SessionStoreTest, LastIsWrittenAtMostOnceASecondAndAllOfItAtTheEnd)
{
    const std::string id = store_->Start();
    const TimePoint started = now_;
    // The clock starts at half past a second, so 900 ms later it shows the next second. A write
    // made now would change the text, which is how the check below can tell that none was.
    now_ = started + 900ms;
    ASSERT_TRUE(store_->Resume(id));
    EXPECT_EQ(LastOf(id), LocalText(started));  // kept in memory only
    now_ = started + 1s;
    ASSERT_TRUE(store_->Resume(id));
    EXPECT_EQ(LastOf(id), LocalText(now_));
    now_ = started + 1600ms;
    ASSERT_TRUE(store_->Resume(id));
    // Only 600 ms have passed since the last write, so the file keeps the older time until the
    // store's end writes the newer one.
    EXPECT_EQ(LastOf(id), LocalText(started + 1s));
    store_.reset();
    EXPECT_EQ(LastOf(id), LocalText(started + 1600ms));
}

TEST_F(SessionStoreTest, ExpiredSessionsNobodyPresentsAreRemoved)
{
    const std::string forgotten = store_->Start();
    now_ += 10min;
    const std::string used = store_->Start();
    now_ += 10min;
    // After 20 minutes the first session is past its limit and the second, idle for 10, is not.
    // Resuming the second also clears away the first.
    ASSERT_TRUE(store_->Resume(used));
    EXPECT_EQ(Files(), std::set<std::string>{used});
}

TEST_F(SessionStoreTest, LoggingInInALoopKeepsABoundedNumberOfRecords)
{
    const std::string first = store_->Start();
    now_ += 1s;
    const std::string second = store_->Start();
    now_ += 1s;
    // Starts at 2 because two sessions exist already; the loop fills the store exactly to its
    // limit.
    for (std::size_t i = 2; i < SessionStore::kMaxSessions; ++i) {
        store_->Start();
    }
    now_ += 1s;
    ASSERT_TRUE(store_->Resume(first));  // now the second one has been idle longest
    // One session more than the limit makes room by dropping the one idle longest, not the one
    // started first.
    store_->Start();
    EXPECT_EQ(Files().size(), SessionStore::kMaxSessions);
    EXPECT_TRUE(store_->Resume(first));
    EXPECT_FALSE(store_->Resume(second));
}

// Windows refuses to open a file while another name is being put in its place, so a reader
// there may find nothing for a moment; what it does read must be whole all the same.
#ifdef _WIN32
constexpr bool kOpenRefusedWhileReplaced = true;
#else
constexpr bool kOpenRefusedWhileReplaced = false;
#endif

// Many requests of one browser at once, each a second after the last: every read of the
// record finds it whole.
TEST(SessionStoreConcurrency, RecordsAreNeverTornUnderConcurrentRequests)
{
    TempFolder folder;
    std::atomic<std::int64_t> ticks{0};
    const TimePoint origin = std::chrono::system_clock::from_time_t(Utc(2026, 3, 14, 12, 0, 0));
    // Each look at the clock counts one tick and four ticks make a second, so time moves on with
    // the requests and the record is rewritten again and again while the reader looks on. The
    // counter is atomic because several threads may advance it.
    SessionStore store(folder.path().string(), [&] { return origin + std::chrono::seconds(ticks++ / 4); });
    const std::string id = store.Start();
    std::atomic<bool> done{false};
    std::atomic<int> tornReads{0};
    std::thread reader([&] {
        while (!done) {
            const std::string record = ReadFileText(folder.path() / id);
            // A whole record is the fixed text plus two stamps of 19 characters, so any other
            // length means it was read half written. An empty read is excused only where opening
            // may be refused.
            if (record.size() != std::string("[Session]\nStart=\nTimeout=15\nLast=\n").size() + 2 * 19
                && !(kOpenRefusedWhileReplaced && record.empty())) {
                ++tornReads;
            }
        }
    });
    std::vector<std::thread> browsers;
    for (int t = 0; t < 4; ++t) {
        browsers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                EXPECT_TRUE(store.Resume(id));
            }
        });
    }
    for (auto& browser : browsers) {
        browser.join();
    }
    // Set once the browsers have finished, so the reader watches throughout, and before the join,
    // which would otherwise wait forever.
    done = true;
    reader.join();
    EXPECT_EQ(tornReads, 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{id});  // no temporary left behind
}

}  // namespace
