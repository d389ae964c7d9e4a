/*
 * Checks ActivityLog against real files in temporary folders, from opening the log to rotation and
 * recovery after a failed write. A test queues lines with LogLine, calls Flush to bring them to
 * log.txt, and then reads the file back from disk. ReadLogLines splits the text at CR LF, and
 * ReadMessages builds on it to check and cut off the time stamps. Tests that need a full file
 * overwrite log.txt behind the already open log, so the log has to judge the file as it stands at
 * the flush, not as it was when opened.
 */
#include "server_process.h"
#include "site/activity_log.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace {

using velmora::test::ReadFileText;
using velmora::test::TempFolder;
namespace fs = std::filesystem;

// Length of "2024-03-05 14:07:09 ": ten characters of date, a space, eight of time and the closing
// space. It must match the pattern in LooksLikeStamp.
constexpr std::size_t kStampLength = 20;

// A fresh log in its own temporary folder.
struct TestLog {
    // Declared before log, so the folder exists first and is destroyed last, after the log that
    // writes into it.
    TempFolder temp;
    ActivityLog log;

    // Open joins the folder and the file name without adding a separator, hence the trailing "/".
    TestLog() { EXPECT_TRUE(log.Open(temp.path().string() + "/")); }
    fs::path File(const std::string& name = "log.txt") const { return temp.path() / name; }
};

// Replaces the whole file. Binary mode keeps the line ends exactly as given, and the temporary
// stream closes at the end of the statement, so the content is in the file on return.
void WriteFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// With prefix "old " and count 2 this gives "old 0\r\nold 1\r\n". The running number makes a lost
// or moved line show up in a comparison.
std::string NumberedLines(const std::string& prefix, std::size_t count, const char* lineEnd = "\r\n")
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += prefix + std::to_string(i) + lineEnd;
    }
    return text;
}

// Checks only the shape: a 'd' in the pattern stands for one digit, and the other characters must
// match exactly. A month of 99 would pass.
bool LooksLikeStamp(std::string_view line)
{
    static constexpr std::string_view kPattern = "dddd-dd-dd dd:dd:dd ";
    if (line.size() < kPattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kPattern.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (kPattern[i] == 'd' ? !digit : line[i] != kPattern[i]) {
            return false;
        }
    }
    return true;
}

// The lines of a log file; every line, the last one too, must end in CR LF.
std::vector<std::string> ReadLogLines(const fs::path& file)
{
    const std::string text = ReadFileText(file);
    std::vector<std::string> lines;
    // For "a\r\nb\r\n" start goes 0, 3, 6 and the loop ends at the size of the text, so a closing
    // CR LF adds no empty line. An empty file gives no lines.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "last line of " << file << " lacks CR LF";
            // The unfinished tail is still returned, so that the caller's own comparison shows it
            // besides the failure recorded here.
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The lines of a log file without their time stamps.
std::vector<std::string> ReadMessages(const fs::path& file)
{
    std::vector<std::string> messages;
    for (const std::string& line : ReadLogLines(file)) {
        EXPECT_TRUE(LooksLikeStamp(line)) << line;
        // A start beyond the end would make substr throw, so a line shorter than a stamp becomes
        // an empty message after the failed expectation.
        messages.push_back(line.substr(std::min(kStampLength, line.size())));
    }
    return messages;
}

// Sets the time zone of the process for one test.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned. tzset then makes the C library take up the new zone.
        if (const char* old = std::getenv("TZ")) {
            saved_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone()
    {
        // A variable that was not set before is removed again, since an empty TZ is not the same
        // as none.
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Empty when TZ was not set at construction.
    std::optional<std::string> saved_;
};

TEST(ActivityLogTimestamp, IsLocalTimeZeroPaddedOn24HourClock)
{
    // POSIX counts zones westward, so "-8" lies eight hours east of UTC and time 0 reads 08:00:00.
    // The object must live until the last call of FormatLogTimestamp.
    const TimeZone eightHoursEast("XST-8");
    const struct {
        std::time_t time;
        const char* expected;
    } cases[] = {
        {0, "1970-01-01 08:00:00 "},
        {1709618829, "2024-03-05 14:07:09 "},
        {946655999, "1999-12-31 23:59:59 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatLogTimestamp(c.time), c.expected) << c.time;
    }
}

TEST(ActivityLogOpen, CreatesFolderAndFilePrivateAndKeepsExistingLines)
{
    const TempFolder temp;
    const std::string folder = (temp.path() / "logs").string() + "/";
    ActivityLog log;
    ASSERT_TRUE(log.Open(folder));
    EXPECT_EQ(log.FilePath(), folder + "log.txt");
    // The folder must come out as 0700 and the file as 0600, so other users can neither list nor
    // read the log.
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(log.FilePath()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::file_size(log.FilePath()), 0u);

    // A second log opened on the same folder must append to what is there; truncating on open
    // would lose the lines of earlier runs.
    WriteFile(log.FilePath(), "earlier line\r\n");
    ActivityLog again;
    ASSERT_TRUE(again.Open(folder));
    EXPECT_EQ(ReadFileText(again.FilePath()), "earlier line\r\n");
}

TEST(ActivityLogOpen, FailsWhenTheFileCannotBeOpened)
{
    const TempFolder temp;
    temp.MakeFolder("blocked/log.txt");
    // The first folder lacks its parent too, and Open is expected to create one level at most. In
    // the second, a folder already holds the name log.txt. After a failure FilePath must stay
    // empty.
    for (const fs::path& folder : {temp.path() / "two" / "levels", temp.path() / "blocked"}) {
        ActivityLog log;
        EXPECT_FALSE(log.Open(folder.string() + "/")) << folder;
        EXPECT_EQ(log.FilePath(), "") << folder;
    }
}

TEST(ActivityLog, LinesAreStampedEscapedAndEndInCrLf)
{
    TestLog t;
    // The clock may tick between the calls, so each stamp is compared with every second from
    // before to after instead of with a single one.
    const std::time_t before = std::time(nullptr);
    t.log.LogLine("Program Start");
    t.log.LogLine("INFO 10.0.0.7 got file: /a\nb\xff.txt");
    const std::time_t after = std::time(nullptr);
    t.log.Flush();

    const std::string text = ReadFileText(t.File());
    const std::vector<std::string> lines = ReadLogLines(t.File());
    ASSERT_EQ(lines.size(), 2u) << text;
    for (const std::string& line : lines) {
        bool stampedNow = false;
        for (std::time_t time = before; time <= after; ++time) {
            stampedNow = stampedNow || line.starts_with(FormatLogTimestamp(time));
        }
        EXPECT_TRUE(stampedNow) << line;
    }
    const std::string firstStamp = lines[0].substr(0, kStampLength);
    const std::string secondStamp = lines[1].substr(0, kStampLength);
    // The line feed and the byte 0xff must appear as the four characters \x0a and \xff. A raw line
    // feed would let one message pass for two lines.
    EXPECT_EQ(text, firstStamp + "Program Start\r\n" + secondStamp + "INFO 10.0.0.7 got file: /a\\x0ab\\xff.txt\r\n");
}

TEST(ActivityLog, LinesFromManyThreadsKeepTheirOrderAndNeverInterleave)
{
    // 8 times 5000 makes 40000 lines, which stays below the rotation at 50000, so all of them can
    // be found in one file.
    constexpr int kThreads = 8;
    constexpr int kLinesEach = 5000;
    // The 40 repeated letters differ by thread ('a' for 0, 'h' for 7), so a line mixed from two
    // threads cannot equal the expected text.
    const auto message = [](int thread, int line) {
        return "INFO thread " + std::to_string(thread) + " line " + std::to_string(line) + " " + std::string(40, 'a' + thread);
    };
    TestLog t;
    std::atomic<int> running = kThreads;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        // The thread number is captured by value, because the loop variable changes while the
        // thread runs.
        threads.emplace_back([&, thread] {
            for (int line = 0; line < kLinesEach; ++line) {
                t.log.LogLine(message(thread, line));
            }
            --running;
        });
    }
    // Flushing while the writers are busy is the point here: lines queued during a write must
    // neither get lost nor move.
    while (running > 0) {
        t.log.Flush();
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Lines may have been queued after the last flush of the loop, so one more is needed once all
    // writers have ended.
    t.log.Flush();

    const std::vector<std::string> messages = ReadMessages(t.File());
    ASSERT_EQ(messages.size(), std::size_t{kThreads * kLinesEach});
    // Holds the next line number expected from each thread. Threads may alternate freely, but a
    // thread's own lines must come in order without gaps or repeats.
    std::vector<int> next(kThreads, 0);
    for (const std::string& text : messages) {
        const int thread = std::stoi(text.substr(std::string("INFO thread ").size()));
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << text;
        ASSERT_EQ(text, message(thread, next[thread])) << "out of order or mixed";
        ++next[thread];
    }
}

TEST(ActivityLog, FlushWithNothingQueuedLeavesTheFileAlone)
{
    TestLog t;
    t.log.LogLine("Program Start");
    t.log.Flush();
    struct stat before {};
    ASSERT_EQ(::stat(t.File().c_str(), &before), 0);

    t.log.Flush();
    struct stat after {};
    ASSERT_EQ(::stat(t.File().c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    // The size alone would not reveal a write of nothing or a rewrite of the same text, so the
    // modification time is compared down to the nanosecond.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // Opening it for appending would bring it back.
    fs::remove(t.File());
    t.log.Flush();
    EXPECT_FALSE(fs::exists(t.File()));
}

TEST(ActivityLog, RotatesOnceTheFileHoldsFiftyThousandLines)
{
    // The count is taken before the new lines are added: with 49999 lines "new" becomes the
    // 50000th and stays in the file. Line feeds count with or without CR, and an unfinished last
    // line counts as one.
    const struct {
        const char* name;
        std::string content;
        bool rotates;
    } cases[] = {
        {"49999 lines", NumberedLines("old ", 49999), false},
        {"50000 lines", NumberedLines("old ", 50000), true},
        {"49999 lines and an unfinished one", NumberedLines("old ", 49999) + "unfinished", true},
        {"50000 lines ending in LF alone", NumberedLines("old ", 50000, "\n"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestLog t;
        WriteFile(t.File(), c.content);
        t.log.LogLine("new");
        t.log.Flush();
        const std::string text = ReadFileText(t.File());
        if (c.rotates) {
            EXPECT_EQ(ReadFileText(t.File("log(1).txt")), c.content);
            EXPECT_EQ(ReadMessages(t.File()), std::vector<std::string>{"new"});
        } else {
            EXPECT_FALSE(fs::exists(t.File("log(1).txt")));
            // The old lines carry no stamps, so ReadMessages would report them; the raw text is
            // compared instead.
            EXPECT_TRUE(text.starts_with(c.content));
            EXPECT_TRUE(text.ends_with("new\r\n"));
        }
    }
}

TEST(ActivityLog, RotationShiftsMissingFilesAndDropsTheOldestOnTheFourth)
{
    TestLog t;
    std::vector<std::string> fullFiles;  // newest last
    // After round 4, log(1) holds round 4, log(2) round 3 and log(3) round 2, while round 1 is
    // gone. The first three rounds rotate with some of the numbered files still missing.
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE("rotation " + std::to_string(round));
        const std::string full = NumberedLines("round " + std::to_string(round) + " line ", ActivityLog::kRotateAtLines);
        WriteFile(t.File(), full);
        fullFiles.push_back(full);
        t.log.LogLine("after " + std::to_string(round));
        t.log.Flush();

        EXPECT_EQ(ReadMessages(t.File()), std::vector<std::string>{"after " + std::to_string(round)});
        for (std::size_t number = 1; number <= 3; ++number) {
            const fs::path rotated = t.File("log(" + std::to_string(number) + ").txt");
            if (number <= fullFiles.size()) {
                // Number 1 is the newest: in round 4 it maps to index 3 and number 3 to index 1,
                // which is round 2.
                EXPECT_EQ(ReadFileText(rotated), fullFiles[fullFiles.size() - number]) << rotated;
            } else {
                EXPECT_FALSE(fs::exists(rotated)) << rotated;
            }
        }
    }
    const auto files = std::distance(fs::directory_iterator(t.temp.path()), fs::directory_iterator());
    // log.txt and its three rotated files, with nothing temporary left over.
    EXPECT_EQ(files, 4);
}

TEST(ActivityLog, FailedRotationAppendsToTheFullFile)
{
    TestLog t;
    // A folder with something in it can be neither replaced by a rename nor deleted by a plain
    // remove, so every step of the rotation is blocked.
    for (const char* name : {"log(1).txt", "log(2).txt", "log(3).txt"}) {
        t.temp.WriteFile(fs::path(name) / "in the way");
    }
    const std::string full = NumberedLines("old ", ActivityLog::kRotateAtLines);
    WriteFile(t.File(), full);
    t.log.LogLine("kept");
    t.log.Flush();

    const std::string text = ReadFileText(t.File());
    EXPECT_TRUE(text.starts_with(full));
    // Exactly one stamped line may follow the full content; losing the message would be worse than
    // a file that grows past the limit.
    EXPECT_EQ(text.substr(full.size() + kStampLength), "kept\r\n");
}

// Ways to make a flush fail even for root, each with its repair.
struct Breakage {
    // Shown in the trace of a failing case.
    const char* name;
    std::function<void(const fs::path& file)> breakLog;
    std::function<void(const fs::path& file)> repairLog;
    // All messages log.txt must hold at the end, which depends on whether the repair takes the
    // first line away.
    std::vector<std::string> messagesAfterRepair;
};

// A folder cannot be opened for writing, whoever asks.
void ReplaceWithFolder(const fs::path& file)
{
    fs::remove(file);
    fs::create_directory(file);
}

void RemoveFolder(const fs::path& file)
{
    fs::remove(file);
}

TEST(ActivityLog, LinesSurviveAFailedWriteInOrderAndOnce)
{
    struct rlimit savedLimit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
    const Breakage cases[] = {
        {"log.txt replaced by a folder (its first line goes with it)", ReplaceWithFolder, RemoveFolder,
         {"second", "third", "fourth"}},
        {"file size limit reached after a few bytes",
         [&](const fs::path& file) {
             // Exceeding the limit raises SIGXFSZ, which ends the process by default; ignored, it
             // leaves the write to fail with an error. Ten bytes are fewer than a time stamp, so
             // the write stops inside the first pending line. The hard limit is kept so that the
             // soft one can be raised again.
             std::signal(SIGXFSZ, SIG_IGN);
             const struct rlimit tight = {fs::file_size(file) + 10, savedLimit.rlim_max};
             ::setrlimit(RLIMIT_FSIZE, &tight);
         },
         [&](const fs::path&) {
             ::setrlimit(RLIMIT_FSIZE, &savedLimit);
             std::signal(SIGXFSZ, SIG_DFL);
         },
         {"first", "second", "third", "fourth"}},
    };
    for (const Breakage& c : cases) {
        SCOPED_TRACE(c.name);
        TestLog t;
        t.log.LogLine("first");
        t.log.Flush();
        const std::string written = ReadFileText(t.File());

        t.log.LogLine("second");
        t.log.LogLine("third");
        c.breakLog(t.File());
        t.log.Flush();
        // Read before the repair, which may delete the file. With a folder in its place there is
        // nothing to compare, so the earlier text stands in.
        const bool regularFile = fs::is_regular_file(t.File());
        const std::string afterFailure = regularFile ? ReadFileText(t.File()) : written;
        // The size limit holds for the whole process, so it is lifted before an expectation can
        // report anything.
        c.repairLog(t.File());
        EXPECT_EQ(afterFailure, written) << "a failed flush left part of its lines behind";

        // The two lines of the failed flush must be written before this one, each once.
        t.log.LogLine("fourth");
        t.log.Flush();
        EXPECT_EQ(ReadMessages(t.File()), c.messagesAfterRepair);
    }
}

TEST(ActivityLog, KeepsTheNewestLinesAndSaysHowManyWereDropped)
{
    constexpr std::size_t kOverflow = 5;
    TestLog t;
    for (std::size_t i = 0; i < ActivityLog::kMaxPendingLines + kOverflow; ++i) {
        t.log.LogLine("line " + std::to_string(i));
    }
    // The count must also survive a flush that fails.
    ReplaceWithFolder(t.File());
    t.log.Flush();
    RemoveFolder(t.File());
    t.log.Flush();

    const std::vector<std::string> messages = ReadMessages(t.File());
    ASSERT_EQ(messages.size(), ActivityLog::kMaxPendingLines + 1);
    EXPECT_EQ(messages[0], "WARN 5 log lines were dropped because too many lines were waiting to be written");
    for (std::size_t i = 1; i < messages.size(); ++i) {
        ASSERT_EQ(messages[i], "line " + std::to_string(i - 1 + kOverflow));
    }
}

}  // namespace
