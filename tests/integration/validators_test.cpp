// File answers name their version (ETag, Last-Modified), so that clients keep dates, ask
// whether their copy is still current, and never resume a download across a change of the
// file; folder and search pages are asked for anew each time.
#include "client_program.h"
#include "http_client.h"
#include "server_process.h"
#include "test_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace velmora::test;

// kMay and kMayDate are one instant, as a file time and as header text, so change both together.
// The cases below also use the neighbouring seconds, 13:45:29 and 13:45:31, written out by hand.
const std::time_t kMay = Utc(2024, 5, 17, 13, 45, 30);
constexpr char kMayDate[] = "Fri, 17 May 2024 13:45:30 GMT";

class ValidatorsTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the files appear in a folder the server was
    // already started on. The date is set after the write, because writing moves it to the
    // present.
    ValidatorsTest()
    {
        SetModified(share_.WriteFile("movie.bin", Version('a')), kMay);
        share_.MakeFolder("docs");
    }

    // 100000 bytes that tell one version from another at every place.
    static std::string Version(char letter) { return std::string(50000, letter) + std::string(50000, letter + 1); }

    // This member hides the free function of the same name inside the tests, hence the qualified
    // call in its body.
    HttpResponse Get(const std::string& target,
                     const std::vector<std::pair<std::string, std::string>>& headers = {}) const
    {
        return velmora::test::Get(server_.port(), target, headers);
    }

    TempFolder share_;
    TempFolder client_;
    // Declared after share_ because it needs that folder's path, and so destroyed before it.
    ServerProcess server_{Publishing(share_.path())};
};

TEST_F(ValidatorsTest, AFileCarriesAStrongETagAndItsDate)
{
    const HttpResponse answer = Get("/movie.bin");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.Header("Last-Modified"), kMayDate);
    const std::string etag = answer.Header("ETag");
    // Two quotes and at least one character between them. ASSERT ends the test here, since front()
    // and back() on an empty string are undefined.
    ASSERT_GE(etag.size(), 3u);
    EXPECT_EQ(etag.front(), '"');
    EXPECT_EQ(etag.back(), '"');
    EXPECT_EQ(Request(server_.port(), "HEAD", "/movie.bin").Header("ETag"), etag);
    EXPECT_EQ(Get("/movie.bin", {{"Range", "bytes=0-9"}}).Header("ETag"), etag);

    // A change within the same second and at the same size is another version (500 ns later:
    // Windows counts file times in steps of 100 ns).
    share_.WriteFile("movie.bin", Version('x'));
    // The entries are access time and modification time. The whole second stays kMay, so a tag
    // made from size and seconds alone would not change.
    const timespec later[2] = {{kMay, 500}, {kMay, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (share_.path() / "movie.bin").c_str(), later, 0), 0);
    EXPECT_NE(Get("/movie.bin").Header("ETag"), etag);
    // So is a file put in its place.
    fs::rename(share_.WriteFile("other.bin", Version('a')), share_.path() / "movie.bin");
    // Content, size and date now equal those of the first file, so a tag derived from these alone
    // would fail the next check.
    SetModified(share_.path() / "movie.bin", kMay);
    EXPECT_NE(Get("/movie.bin").Header("ETag"), etag);
}

TEST_F(ValidatorsTest, AClientThatHoldsTheVersionGets304WithoutABody)
{
    const std::string etag = Get("/movie.bin").Header("ETag");
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        int status;
    };
    // One matching tag in the list is enough, and the W/ prefix is ignored here. The tag without
    // its closing quote matches nothing. A date equal to or later than the file's gives 304,
    // unless it is unreadable or still to come, which counts as no condition.
    const std::vector<Case> cases = {
        {{{"If-None-Match", etag}}, 304},
        {{{"If-None-Match", "W/" + etag}}, 304},
        {{{"If-None-Match", "\"old\", " + etag}}, 304},
        {{{"If-None-Match", "*"}}, 304},
        {{{"If-None-Match", "\"old\""}}, 200},
        {{{"If-None-Match", etag.substr(0, etag.size() - 1)}}, 200},
        {{{"If-Modified-Since", kMayDate}}, 304},
        {{{"If-Modified-Since", "Friday, 17-May-24 13:45:30 GMT"}}, 304},
        {{{"If-Modified-Since", "Sat, 18 May 2024 00:00:00 GMT"}}, 304},
        {{{"If-Modified-Since", "Fri, 17 May 2024 13:45:29 GMT"}}, 200},
        {{{"If-Modified-Since", "yesterday"}}, 200},
        {{{"If-Modified-Since", "Fri, 31 Dec 9999 23:59:59 GMT"}}, 200},  // in the future
        // If-None-Match wins over If-Modified-Since, either way.
        {{{"If-None-Match", "\"old\""}, {"If-Modified-Since", kMayDate}}, 200},
        {{{"If-None-Match", etag}, {"If-Modified-Since", "Thu, 01 Jan 1970 00:00:00 GMT"}}, 304},
        {{{"If-None-Match", etag}, {"Range", "bytes=0-9"}}, 304},
    };
    for (const Case& c : cases) {
        // Only the first header's value labels a failure, so the cases that begin with the bare
        // etag print alike.
        const std::string name = c.headers.front().second;
        const HttpResponse answer = Get("/movie.bin", c.headers);
        EXPECT_EQ(answer.status, c.status) << name;
        EXPECT_EQ(answer.Header("ETag"), etag) << name;
        EXPECT_EQ(answer.Header("Last-Modified"), kMayDate) << name;
        if (c.status == 304) {
            EXPECT_EQ(answer.body, "") << name;
            EXPECT_FALSE(answer.HasHeader("Content-Type")) << name;
        } else {
            EXPECT_EQ(answer.body, Version('a')) << name;
        }
    }
    EXPECT_EQ(Request(server_.port(), "HEAD", "/movie.bin", {{"If-None-Match", etag}}).status, 304);

    // curl keeps the ETag and asks with it.
    const std::string url = "http://127.0.0.1:" + std::to_string(server_.port()) + "/movie.bin";
    const ProgramRun first =
        RunProgram({"curl", "-f", "-s", "--etag-save", "etag.txt", "-o", "movie.bin", url}, client_.path());
    EXPECT_EQ(first.exitCode, 0);
    // The body would go to again.bin, leaving the first download intact for the last check, and
    // the output holds nothing but the status code.
    const ProgramRun again = RunProgram(
        {"curl", "-s", "--etag-compare", "etag.txt", "-o", "again.bin", "-w", "%{http_code}", url}, client_.path());
    EXPECT_EQ(again.output, "304");
    EXPECT_EQ(ReadFileText(client_.path() / "movie.bin"), Version('a'));
}

TEST_F(ValidatorsTest, AResumeAcrossAChangeOfTheFileGetsTheNewWholeFile)
{
    const std::string etag = Get("/movie.bin").Header("ETag");
    // From 40000 on, 60000 bytes remain: 10000 of 'a' and 50000 of 'b'.
    const HttpResponse resumed = Get("/movie.bin", {{"Range", "bytes=40000-"}, {"If-Range", etag}});
    EXPECT_EQ(resumed.status, 206);
    EXPECT_EQ(resumed.body, Version('a').substr(40000));
    const HttpResponse byDate = Get("/movie.bin", {{"Range", "bytes=40000-"}, {"If-Range", kMayDate}});
    EXPECT_EQ(byDate.status, 206);
    EXPECT_EQ(byDate.body, Version('a').substr(40000));
    // If-Range is stricter than the conditions above: the weak form of the right tag fails, and so
    // does a date one second late, which If-Modified-Since would accept. The Range is then ignored
    // and the whole file sent.
    for (const std::string& weak : {"W/" + etag, std::string("\"other\""), std::string("Fri, 17 May 2024 13:45:31 GMT"),
                                    std::string("garbage")}) {
        EXPECT_EQ(Get("/movie.bin", {{"Range", "bytes=40000-"}, {"If-Range", weak}}).status, 200) << weak;
    }

    // The file changes (same size) while the client is away.
    share_.WriteFile("movie.bin", Version('p'));
    // The rewrite does not set the date back to kMay, so the old date is as outdated as the old
    // tag.
    for (const std::string& old : {etag, std::string(kMayDate)}) {
        const HttpResponse answer = Get("/movie.bin", {{"Range", "bytes=40000-"}, {"If-Range", old}});
        EXPECT_EQ(answer.status, 200) << old;
        // A part sent here would be joined to the client's first 40000 bytes of the old version.
        EXPECT_FALSE(answer.HasHeader("Content-Range")) << old;
        EXPECT_EQ(answer.body, Version('p')) << old;
        EXPECT_NE(answer.Header("ETag"), etag);
    }
}

TEST_F(ValidatorsTest, PagesAreAskedForAnewAndFilesAreNotMarked)
{
    // docs is empty, so a search in it finds nothing and must still answer 200.
    for (const std::string target : {"/", "/docs", "/docs/", "/SEARCH?q=movie", "/SEARCH/docs?q=x"}) {
        const HttpResponse page = Get(target);
        EXPECT_EQ(page.status, 200) << target;
        EXPECT_EQ(page.Header("Cache-Control"), "no-cache") << target;
        EXPECT_FALSE(page.HasHeader("ETag")) << target;
    }
    EXPECT_FALSE(Get("/movie.bin").HasHeader("Cache-Control"));
    EXPECT_FALSE(Get("/missing").HasHeader("Cache-Control"));
}

}  // namespace
