/*
 * Runs the real server over a temporary tree and compares the result pages of "/SEARCH" with the
 * expected rows, links and order. The fixture fills the tree before a test body begins; a test
 * adds what it needs and then starts a server of its own, so the server sees a finished tree.
 * Small results are compared as whole pages or as lists of links, the huge one by counting rows.
 * The last two tests compare figures of the server process, such as peak memory, threads and
 * descriptors, before and after a heavy search.
 */
#include "http_client.h"
#include "pages.h"
#include "server_process.h"
#include "test_time.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace velmora::test;

// Add gives this time to the files it writes, so the date column can be compared as fixed text.
const std::time_t kMay = Utc(2024, 5, 17, 13, 45, 30);

// The no-match row is the page's single row, so a comparison with this page also proves that no
// result was listed.
std::string NoMatchPage()
{
    return ExpectedPage("en", {"<tr><td>No matching file found.</td></tr>"});
}

// Counts the rows that begin with a link. The no-match row has plain text in its cell and is not
// counted, so a page without results gives 0.
std::size_t RowCount(const std::string& page)
{
    std::size_t rows = 0;
    for (std::size_t at = page.find("<tr><td><a "); at != std::string::npos; at = page.find("<tr><td><a ", at + 1)) {
        ++rows;
    }
    return rows;
}

// A published tree where the words "may" and "jpg" are spread over file and folder names.
class SearchTest : public ::testing::Test {
protected:
    // A skip in SetUp makes gtest leave out the test body. The constructor has run by then, so the
    // tree is built even where the test is skipped.
    void SetUp() override
    {
        SKIP_ON_WINDOWS_SERVER("the tree holds a name with \"<\" and a FIFO; WindowsServer searches names of every "
                               "script");
    }

    // The sizes show how the size column rounds: 2359296 bytes are 2.25 MiB and appear as "2.2",
    // while 10 bytes and even 0 bytes appear as "0.1". The FIFO at the end has both words in its
    // name but is no regular file, so it must stay out of the results.
    SearchTest()
    {
        Add("Photos/2024/May-2024.JPG", 2359296);
        Add("Photos/holiday_may.jpg", 10);
        Add("Photos/May.png", 10);
        Add("jpg/notes-may.txt", 10);         // "jpg" only in its folder's name
        Add("may jpg folder/inside.txt", 10); // folders are never results
        // The name needs escaping in two ways: percent escapes in the link and entities in the
        // visible text.
        Add("<b>may&'.jpg", 0);
        Add("a/b/c/file.txt", 10);
        Add("cat and dog.txt", 10);
        Add("ES/x/hit.txt", 10);
        Add("SEARCH/hit.txt", 10);
        ::mkfifo((tree_.path() / "may.jpg.fifo.jpg").c_str(), 0644);
    }

    void Add(const std::string& relative, std::size_t size)
    {
        // The time is set after the content is written, since writing would change it again.
        SetModified(tree_.WriteFile(relative, std::string(size, 'x')), kMay);
    }

    std::string Root() const { return tree_.path().string(); }
    ServerOptions Options() const { return Publishing(tree_.path()); }

    TempFolder tree_;
    // Lies outside the published tree, for files that a search must not reach.
    TempFolder outside_;
};

TEST_F(SearchTest, FindsFilesHoldingEveryWordDepthFirstInNameOrder)
{
    ServerProcess server(Options());
    // "MAY" must find "may" and "May", and "jpg" must find ".JPG". "May.png" and "notes-may.txt"
    // hold just one of the two words in their own names and stay out. The log line below keeps the
    // letter case as typed and shows the plus sign as a blank.
    const HttpResponse answer = Get(server.port(), "/SEARCH/?q=MAY+jpg");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.Header("Content-Type"), "text/html");
    // Everything below Photos/2024 comes before the later entries of Photos.
    EXPECT_EQ(answer.body,
              ExpectedPage("en", {
                                     FileRow("/%3Cb%3Emay%26%27.jpg", "&lt;b&gt;may&amp;&#39;.jpg",
                                             "2024-05-17 13:45:30", "image/jpeg", "0.1"),
                                     FileRow("/Photos/2024/May-2024.JPG", "May-2024.JPG", "2024-05-17 13:45:30",
                                             "image/jpeg", "2.2"),
                                     FileRow("/Photos/holiday_may.jpg", "holiday_may.jpg", "2024-05-17 13:45:30",
                                             "image/jpeg", "0.1"),
                                 }));
    EXPECT_TRUE(server.WaitForLog("INFO 127.0.0.1 searched for \"MAY jpg\" in folder: " + Root() + "/\r\n"));
}

TEST_F(SearchTest, CoversOnlyTheFolderAfterSearchAndLinksFromTheTop)
{
    ServerProcess server(Options());
    const HttpResponse photos = Get(server.port(), "/SEARCH/Photos?q=may");
    // The links start at the published folder although the search began in Photos. The order
    // ignores letter case: by byte value "May.png" would come before "holiday_may.jpg".
    EXPECT_EQ(LinksOf(photos.body), (std::vector<std::string>{"/Photos/2024/May-2024.JPG", "/Photos/holiday_may.jpg",
                                                               "/Photos/May.png"}));
    EXPECT_TRUE(server.WaitForLog("searched for \"may\" in folder: " + Root() + "/Photos/\r\n"));

    const HttpResponse deep = Get(server.port(), "/SEARCH/a?q=file");
    ASSERT_EQ(LinksOf(deep.body), std::vector<std::string>{"/a/b/c/file.txt"});
    EXPECT_NE(deep.body.find(">file.txt</a>"), std::string::npos);
    // Opening the link from the result must give the file itself, here ten times "x".
    EXPECT_EQ(Get(server.port(), "/a/b/c/file.txt").body, std::string(10, 'x'));

    // "/SEARCHES/x" searches the folder "ES/x" inside the published folder.
    EXPECT_EQ(LinksOf(Get(server.port(), "/SEARCHES/x?q=hit").body), std::vector<std::string>{"/ES/x/hit.txt"});
}

TEST_F(SearchTest, QueriesThatFindNothingShowTheNoMatchRow)
{
    ServerProcess server(Options());
    // Besides empty and absent queries there is a leading blank, which finds nothing although "cat
    // and dog.txt" exists. The others search a folder without a match, a missing folder and a file
    // in place of a folder; "folder" occurs in a folder's name only.
    for (const std::string target : {"/SEARCH?q=", "/SEARCH/?q=+cat", "/SEARCH", "/SEARCH/Photos?q=cat",
                                     "/SEARCH/missing?q=may", "/SEARCH/Photos/May.png?q=may", "/SEARCH?q=folder"}) {
        const HttpResponse answer = Get(server.port(), target);
        EXPECT_EQ(answer.status, 200) << target;
        // EXPECT_TRUE on the comparison keeps two whole pages out of the failure message, which
        // lists the links found instead.
        EXPECT_TRUE(answer.body == NoMatchPage()) << target << " found " << ::testing::PrintToString(LinksOf(answer.body));
    }
}

TEST_F(SearchTest, BlankRunsAndPlusSignsSeparateWords)
{
    ServerProcess server(Options());
    // The words may come in either order, and blanks at the end do no harm.
    for (const std::string target : {"/SEARCH?q=cat%20%20dog", "/SEARCH?q=dog+cat", "/SEARCH?q=cat++++dog+++"}) {
        EXPECT_EQ(LinksOf(Get(server.port(), target).body), std::vector<std::string>{"/cat%20and%20dog.txt"})
            << target;
    }
    // The two targets that begin with "cat" send two and four blanks, yet the logged query has a
    // single one.
    EXPECT_TRUE(server.WaitForLog("searched for \"cat dog\" in folder: "));
}

TEST_F(SearchTest, NeverLeavesThePublishedFolder)
{
    // The name matches "may", so it would be listed if a search got to it.
    outside_.WriteFile("secret-may.jpg", "secret");
    ServerProcess server(Options());
    // What follows "/SEARCH" is taken as a path below the published folder: "/SEARCH.." means
    // "..", and "/SEARCH/../etc" means "../etc". Such a path is answered with 404 and not with an
    // empty result page.
    for (const std::string target : {"/SEARCH..?q=may", "/SEARCH/..?q=may", "/SEARCH/%2e%2e?q=may",
                                     "/SEARCH/a/..%2F..?q=may", "/SEARCH..%5C?q=may", "/SEARCH/../etc?q=x"}) {
        const HttpResponse answer = Get(server.port(), target);
        EXPECT_EQ(answer.status, 404) << target;
        EXPECT_EQ(answer.body.find("secret"), std::string::npos) << target;
    }
    EXPECT_TRUE(server.WaitForLog("WARN 127.0.0.1 got 404 File Not Found: " + Root() + "/../\r\n"));
    // A ".." segment after "/SEARCH/" names the search's folder too, not a path beside it.
    EXPECT_TRUE(server.WaitForLog("WARN 127.0.0.1 got 404 File Not Found: " + Root() + "/../etc/\r\n"));
    // Read after both waits, so the refused searches are already in the log when it is checked for
    // the request's own path.
    EXPECT_EQ(ReadFileText(server.logFile()).find("/SEARCH/"), std::string::npos);
}

TEST_F(SearchTest, LinkBackToAnAncestorIsNotFollowedButOtherLinksAre)
{
    Add("loop/inner/found-me.txt", 1);
    // "back" leads up to "loop", "again" leads sideways to "loop/inner". The walk reaches the file
    // through "again" and through "inner" and skips "back" both times, so one file gives two
    // results, one for each path.
    fs::create_directory_symlink(tree_.path() / "loop", tree_.path() / "loop/inner/back");
    fs::create_directory_symlink(tree_.path() / "loop/inner", tree_.path() / "loop/again");
    ServerProcess server(Options());
    const HttpResponse answer = Get(server.port(), "/SEARCH/loop?q=found");
    EXPECT_EQ(LinksOf(answer.body),
              (std::vector<std::string>{"/loop/again/found-me.txt", "/loop/inner/found-me.txt"}));
}

TEST_F(SearchTest, UnreadableFoldersAreSkippedByAnOrdinaryUser)
{
    Add("locked/may-secret.jpg", 1);
    // Mode 0700 lets the owner in but not the user "nobody", under whom the server runs.
    fs::permissions(tree_.path() / "locked", fs::perms(0700));
    ServerOptions options = Options();
    options.user = "nobody";
    ServerProcess server(options);
    const std::vector<std::string> links = LinksOf(Get(server.port(), "/SEARCH?q=may").body);
    EXPECT_EQ(std::count(links.begin(), links.end(), "/locked/may-secret.jpg"), 0);
    // Five files of the fixture have "may" in their names. Finding them all shows that the walk
    // goes on past the folder it cannot open.
    EXPECT_EQ(links.size(), 5u);
}

// Many matches stream out as they are found: memory does not grow with the page.
TEST_F(SearchTest, HundredThousandMatchesKeepMemoryFlat)
{
    for (int folder = 0; folder < 100; ++folder) {
        const fs::path path = tree_.MakeFolder("many/" + std::to_string(folder));
        for (int file = 0; file < 1000; ++file) {
            // Empty files are enough here, since the search looks at names.
            const int fd = ::open((path / ("match-" + std::to_string(file) + ".dat")).c_str(),
                                  O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    ServerProcess server(Options());
    // This search walks the same 100000 files without a match, so the first peak already includes
    // the cost of the walk. What the second search adds comes from its result rows.
    ASSERT_EQ(RowCount(Get(server.port(), "/SEARCH/many?q=nothing-matches").body), 0u);
    const std::uint64_t peakBefore = server.StatusKb("VmHWM");
    const HttpResponse answer = Get(server.port(), "/SEARCH/many?q=match");
    EXPECT_EQ(RowCount(answer.body), 100000u);
    // The last nine characters are "</html>" and CR LF, so a page cut off at the end fails here.
    EXPECT_EQ(answer.body.substr(answer.body.size() - 9), "</html>\r\n");
    const std::uint64_t peakAfter = server.StatusKb("VmHWM");
    // The limit is 64 MiB, in kB. The peak does not fall while the server runs, so the unsigned
    // difference cannot wrap.
    EXPECT_LT(peakAfter - peakBefore, 64u * 1024) << "peak kB before " << peakBefore << ", after " << peakAfter;
}

// The thread count once the threads of finished connections have ended.
int SettledThreadCount(const ServerProcess& server)
{
    // Five equal readings in a row, 100 ms apart, count as settled; a changed reading starts the
    // count again.
    int count = server.ThreadCount();
    for (int unchanged = 0; unchanged < 5;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int now = server.ThreadCount();
        unchanged = now == count ? unchanged + 1 : 0;
        count = now;
    }
    return count;
}

// Two links per level to the level below: a walk through every path would not end for ages.
// A client that goes away must end it.
TEST_F(SearchTest, ClientThatGoesAwayEndsTheWalk)
{
    // With two links on each of 40 levels there are 2^40 paths to the bottom, about a million
    // million. None of the links leads to an ancestor, so the rule against loops does not shorten
    // the walk.
    constexpr int kLevels = 40;
    for (int level = 0; level < kLevels; ++level) {
        const fs::path folder = tree_.MakeFolder("maze/" + std::to_string(level));
        for (const char* name : {"left", "right"}) {
            fs::create_directory_symlink(tree_.path() / "maze" / std::to_string(level + 1), folder / name);
        }
    }
    // The links of the last level need a folder to lead to, and the loop above makes just 0 to 39.
    tree_.MakeFolder("maze/" + std::to_string(kLevels));
    ServerProcess server(Options());
    // One request is served before counting, so what the server sets up for it is part of both
    // counts.
    ASSERT_EQ(Get(server.port(), "/").status, 200);
    const int threadsBefore = SettledThreadCount(server);
    const int descriptorsBefore = server.OpenDescriptorCount();
    {
        Connection connection(server.port());
        connection.Send("GET /SEARCH/maze/0?q=nothing HTTP/1.1\r\nHost: x\r\n\r\n");
        char buffer[4096];
        // The head arrives while the walk has barely begun, and the extra thread below shows that
        // the walk is still running. Without both checks the test could pass on a search that had
        // already ended. Leaving the block then drops the connection.
        ASSERT_GT(connection.Receive(buffer, sizeof(buffer), 15), 0u);  // the head of the page
        ASSERT_GT(server.ThreadCount(), threadsBefore);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.ThreadCount() > threadsBefore && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The loop above also ends at its deadline, so the count is checked again here.
    EXPECT_EQ(server.ThreadCount(), threadsBefore);
    EXPECT_LE(server.OpenDescriptorCount(), descriptorsBefore + 1);  // the log file may be open for a flush
    EXPECT_EQ(Get(server.port(), "/SEARCH/Photos?q=png").status, 200);
}

}  // namespace
