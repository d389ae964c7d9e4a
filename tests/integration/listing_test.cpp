/*
 * Starts the server on a tree full of awkward names and checks the HTML pages it gives for
 * folders. One small folder with fixed times and sizes is compared byte for byte in two languages,
 * while the rest of the tree is checked through the links on its pages. The fixture builds both
 * before a test starts its own server. A walk from the top page then requests each new link and
 * compares the contents with the path asked for, which ties the encoding of links to the decoding
 * of requests.
 */
#include "http_client.h"
#include "pages.h"
#include "server_process.h"
#include "test_time.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace velmora::test;

// Expects a hex digit and checks nothing. Setting bit 0x20 turns A-F into a-f, so 'F' and 'f' both
// give 15.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

// Turns a link back into the name on disk: "/%24Recycle.Bin" gives "/$Recycle.Bin", since 2 * 16 +
// 4 = 36 is the dollar sign. A plus sign stays a plus sign.
std::string PercentDecoded(const std::string& link)
{
    std::string out;
    for (std::size_t i = 0; i < link.size(); ++i) {
        // Needs two more characters after the percent sign; a cut-off escape at the end is copied
        // as it stands.
        if (link[i] == '%' && i + 2 < link.size()) {
            out += static_cast<char>(HexValue(link[i + 1]) * 16 + HexValue(link[i + 2]));
            i += 2;
        } else {
            out += link[i];
        }
    }
    return out;
}

// A published tree of hostile names. Every file holds "file:" and its path below the tree,
// so a fetched link shows which file it reached.
class ListingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_ON_WINDOWS_SERVER("the tree holds names Windows cannot hold (line breaks, \\, \", <, ?, bytes that are "
                               "no UTF-8) and a FIFO; WindowsServer lists names of every script");
    }

    ListingTest()
    {
        // Each name holds something that a URL, an HTML page or a log line must escape, or bytes
        // outside ASCII. "\xFF" is not UTF-8 at all.
        for (const char* name : {"new\nline.txt", "back\\slash.txt", "100%.txt", "#hash.txt", "a&b.txt",
                                 "it's \"quoted\".txt", "<b>.txt", "with blank.txt", "a+b.txt",
                                 "\xE4\xB8\xAD\xE6\x96\x87.txt", "\xFF.txt", "q?x=1.txt"}) {
            AddFile(name);
        }
        // The two spellings differ only in case: this one must be left out of listings, while
        // "$Recycle.Bin" is an ordinary folder and must appear.
        tree_.MakeFolder("$RECYCLE.BIN");
        AddFile("$Recycle.Bin/kept.txt");
        AddFile("sub #1 & 100%/inner file.txt");
        AddFile("new\nfolder/x.txt");
        AddFile("locked/secret.txt");
        // Only the owner may enter, which matters when the server runs as another user.
        fs::permissions(tree_.path() / "locked", fs::perms(0700));
        MakeFifo("pipe");
        // The contents name the path as seen through the link "outside", so the walk can check
        // this file like the others.
        outside_.WriteFile("target/elsewhere.txt", "file:outside/elsewhere.txt");
        fs::create_directory_symlink(outside_.path() / "target", tree_.path() / "outside");
        MakeKnownFolder();
    }

    std::string Root() const { return tree_.path().string(); }

    // UTC keeps the times on the page independent of the machine's zone, and LANG picks the
    // language of page and log.
    ServerOptions Options(const std::string& language = "C.UTF-8") const
    {
        ServerOptions options;
        options.args = {"path=" + Root()};
        options.env = {{"TZ", "UTC"}, {"LANG", language}};
        return options;
    }

    void AddFile(const std::string& relative) { tree_.WriteFile(relative, "file:" + relative); }

    // A separate void method because ASSERT_EQ returns from its function, which a constructor does
    // not allow.
    void MakeFifo(const std::string& relative) const
    {
        ASSERT_EQ(::mkfifo((tree_.path() / relative).c_str(), 0644), 0);
    }

    // /known: a folder with known times and sizes, for the page byte for byte.
    void MakeKnownFolder() const
    {
        const fs::path known = tree_.MakeFolder("known");
        tree_.MakeFolder("known/$RECYCLE.BIN");
        SetModified(tree_.MakeFolder("known/$Recycle.Bin"), Utc(2024, 5, 17, 0, 0, 0));
        SetModified(tree_.MakeFolder("known/Photos"), Utc(2024, 5, 17, 13, 45, 31));
        const fs::path elsewhere = outside_.MakeFolder("known-target");
        // The row for the link shows this time, that of the folder it leads to, not the time of
        // the link.
        SetModified(elsewhere, Utc(2023, 1, 2, 3, 4, 5));
        fs::create_directory_symlink(elsewhere, known / "outside");
        struct KnownFile {
            std::string name;
            std::size_t size;
            std::time_t modified;
        };
        // Odd seconds test the rounding down to even ones: 23:59:59 is shown as 23:59:58. 00:00:01
        // becomes midnight, and midnight is shown as the date alone. 1572864 bytes are 1.5 MiB.
        const std::vector<KnownFile> files = {
            {"<b>.txt", 0, Utc(2020, 2, 29, 23, 59, 59)},
            {"a&b 'c'.txt", 1572864, Utc(2024, 5, 17, 0, 0, 1)},
            {"bad\xFF.dat", 10, Utc(2021, 6, 30, 12, 0, 0)},
            {"May.jpg", 2359296, Utc(2024, 5, 17, 0, 0, 0)},
            {"notes.TXT", 0, Utc(1999, 12, 31, 18, 30, 0)},
            {"README", 1048576, Utc(2024, 1, 1, 8, 0, 2)},
            {"say \"hi\".txt", 1, Utc(2024, 5, 17, 13, 45, 30)},
        };
        for (const KnownFile& file : files) {
            // The file is written first and its time set afterwards, as writing would set the time
            // to now.
            SetModified(tree_.WriteFile("known/" + file.name, std::string(file.size, 'x')), file.modified);
        }
        MakeFifo("known/pipe");
    }

    // The expected rows in page order: folders first, then files, each by name without regard to
    // case, so May.jpg comes after bad. Sizes are in MiB: 2359296 bytes show as 2.2, and even an
    // empty file shows 0.1. The type column falls back to the bare extension ("dat") or to
    // nothing. A byte that is not UTF-8 stays %FF in the link but is shown as the replacement
    // character. Only the folder word depends on the language.
    static std::vector<std::string> KnownRows(const std::string& folderText)
    {
        return {
            FolderRow("/known/%24Recycle.Bin", "$Recycle.Bin", "2024-05-17", folderText),
            FolderRow("/known/outside", "outside", "2023-01-02 03:04:04", folderText),
            FolderRow("/known/Photos", "Photos", "2024-05-17 13:45:30", folderText),
            FileRow("/known/%3Cb%3E.txt", "&lt;b&gt;.txt", "2020-02-29 23:59:58", "text/plain", "0.1"),
            FileRow("/known/a%26b%20%27c%27.txt", "a&amp;b &#39;c&#39;.txt", "2024-05-17", "text/plain", "1.5"),
            FileRow("/known/bad%FF.dat", "bad\xEF\xBF\xBD.dat", "2021-06-30 12:00:00", "dat", "0.1"),
            FileRow("/known/May.jpg", "May.jpg", "2024-05-17", "image/jpeg", "2.2"),
            FileRow("/known/notes.TXT", "notes.TXT", "1999-12-31 18:30:00", "text/plain", "0.1"),
            FileRow("/known/README", "README", "2024-01-01 08:00:02", "", "1"),
            FileRow("/known/say%20%22hi%22.txt", "say &quot;hi&quot;.txt", "2024-05-17 13:45:30", "text/plain",
                    "0.1"),
        };
    }

    TempFolder tree_;
    TempFolder outside_;
};

TEST_F(ListingTest, KnownFolderPageIsExactInEnglish)
{
    ServerProcess server(Options());
    const HttpResponse answer = Get(server.port(), "/known");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.Header("Content-Type"), "text/html");
    EXPECT_EQ(answer.body, ExpectedFolderPage("en", KnownRows("Folder")));
    // The line end in the expected text proves that the path stops there, without a slash added.
    EXPECT_TRUE(server.WaitForLog("INFO 127.0.0.1 got list from folder: " + Root() + "/known\r\n"));
}

TEST_F(ListingTest, KnownFolderPageIsExactInChinese)
{
    ServerProcess server(Options("zh_CN.UTF-8"));
    // Asked with a trailing slash this time: the page has the same rows, and the log keeps the
    // slash.
    const HttpResponse answer = Get(server.port(), "/known/");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, ExpectedFolderPage("zh", KnownRows("\xE7\x9B\xAE\xE5\xBD\x95")));
    EXPECT_TRUE(server.WaitForLog(
        "INFO 127.0.0.1 \xE8\x8E\xB7\xE5\x8F\x96\xE6\x96\x87\xE4\xBB\xB6\xE5\x88\x97\xE8\xA1\xA8\xE4\xBA\x8E"
        "\xE7\x9B\xAE\xE5\xBD\x95: "
        + Root() + "/known/"));
}

TEST_F(ListingTest, TopFolderLinksEveryEntryByItsEncodedName)
{
    ServerProcess server(Options());
    const HttpResponse answer = Get(server.port(), "/");
    ASSERT_EQ(answer.status, 200);
    const std::vector<std::string> links = LinksOf(answer.body);
    // The folder's zip, then folders, then files, each in name order; the FIFO and "$RECYCLE.BIN"
    // are left out.
    const std::vector<std::string> expected = {
        "?zip", "/%24Recycle.Bin", "/known", "/locked", "/new%0Afolder", "/outside", "/sub%20%231%20%26%20100%25",
        "/%23hash.txt", "/100%25.txt", "/%3Cb%3E.txt", "/a%26b.txt", "/a%2Bb.txt", "/back%5Cslash.txt",
        "/it%27s%20%22quoted%22.txt", "/new%0Aline.txt", "/q%3Fx%3D1.txt", "/with%20blank.txt", "/%E4%B8%AD%E6%96%87.txt",
        "/%FF.txt",
    };
    EXPECT_EQ(links, expected);
    // In the visible text a line break becomes a character reference, while the link has it as
    // %0A.
    EXPECT_NE(answer.body.find(">new&#10;line.txt</a>"), std::string::npos);
    EXPECT_NE(answer.body.find(">it&#39;s &quot;quoted&quot;.txt</a>"), std::string::npos);
    EXPECT_NE(answer.body.find(">\xEF\xBF\xBD.txt</a>"), std::string::npos);
    EXPECT_TRUE(server.WaitForLog("INFO 127.0.0.1 got list from folder: " + Root() + "\r\n"));
}

// Follows every link of every folder page reached from the top: a file link brings back that
// very file, a folder link a folder page; only names that are not UTF-8 cannot be asked for.
TEST_F(ListingTest, EveryLinkLeadsBackToItsEntry)
{
    ServerProcess server(Options());
    const std::string pageHead = Golden("folder_page_head_en.html");
    // Both names hold the byte 0xFF, so they are listed, but asking for them gives 404.
    const std::set<std::string> unreachable = {"/%FF.txt", "/known/bad%FF.dat"};
    std::vector<std::string> pending = {"/"};
    // Holds each target ever queued. A link seen before is not queued again, so the walk ends and
    // no file is counted twice.
    std::set<std::string> seen(pending.begin(), pending.end());
    std::size_t files = 0;
    while (!pending.empty()) {
        const std::string target = pending.back();
        pending.pop_back();
        const HttpResponse answer = Get(server.port(), target);
        if (unreachable.count(target) != 0) {
            EXPECT_EQ(answer.status, 404) << target;
            continue;
        }
        ASSERT_EQ(answer.status, 200) << target;
        // A folder page is known by its fixed beginning; an answer that starts otherwise is taken
        // as a file.
        if (answer.body.rfind(pageHead, 0) != 0) {
            const std::string relative = PercentDecoded(target).substr(1);
            // Files in /known are empty or filled with 'x', so they are counted but not compared.
            if (answer.body.rfind("file:", 0) == 0) {
                EXPECT_EQ(answer.body, "file:" + relative) << target;
            }
            // The unreachable names left the loop earlier and are not counted: 11 of the 12 top
            // files and 6 of the 7 known ones remain.
            ++files;
            continue;
        }
        for (const std::string& link : LinksOf(answer.body)) {
            // The zip of each folder is relative to its page; zip_test reads those.
            if (link != "?zip" && seen.insert(link).second) {
                pending.push_back(link);
            }
        }
    }
    // 12 top files, kept.txt, inner file.txt, x.txt, secret.txt, elsewhere.txt, the known ones.
    EXPECT_EQ(files, 11u + 5u + 6u);
    EXPECT_TRUE(seen.count("/outside/elsewhere.txt") != 0);
    EXPECT_TRUE(seen.count("/sub%20%231%20%26%20100%25/inner%20file.txt") != 0);
    // The log writes the line break in the name as \x0a, so the entry stays on one line.
    EXPECT_TRUE(server.WaitForLog("INFO 127.0.0.1 got list from folder: " + Root() + "/new\\x0afolder\r\n"));
}

TEST_F(ListingTest, FolderTheServerMayNotReadGivesAPageWithoutRows)
{
    ServerOptions options = Options();
    options.user = "nobody";
    ServerProcess server(options);

    const HttpResponse locked = Get(server.port(), "/locked");
    EXPECT_EQ(locked.status, 200);
    // An unreadable folder gives the normal page with no rows at all, so the name of the file
    // inside does not show.
    EXPECT_EQ(locked.body, ExpectedFolderPage("en", {}));
    EXPECT_TRUE(server.WaitForLog("INFO 127.0.0.1 got list from folder: " + Root() + "/locked\r\n"));

    // The same server does list what it may read.
    const HttpResponse known = Get(server.port(), "/known");
    EXPECT_EQ(known.body, ExpectedFolderPage("en", KnownRows("Folder")));
}

}  // namespace
