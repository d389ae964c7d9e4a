// Methods the server does not serve are refused honestly (405, nothing changed) instead of
// being answered like a GET; OPTIONS names what each address takes.
#include "client_program.h"
#include "http_client.h"
#include "multipart.h"
#include "server_process.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace velmora::test;

constexpr char kEveryMethod[] = "GET, HEAD, POST, OPTIONS";
constexpr char kReadingMethods[] = "GET, HEAD, OPTIONS";

// Every file below folder with its content.
std::map<std::string, std::string> ContentsOf(const fs::path& folder)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        tree[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? ReadFileText(entry.path()) : "/";
    }
    return tree;
}

class MethodsTest : public ::testing::Test {
protected:
    MethodsTest()
    {
        share_.WriteFile("notes.txt", "the notes");
        share_.WriteFile("docs/a.txt", "a");
    }

    std::string Url(const std::string& target) const
    {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + target;
    }
    ProgramRun Run(const std::vector<std::string>& args) const { return RunProgram(args, client_.path()); }

    TempFolder share_;
    TempFolder client_;
    ServerProcess server_{Publishing(share_.path())};
};

TEST_F(MethodsTest, CurlUploadOntoAFileIsRefusedAndChangesNothing)
{
    client_.WriteFile("notes.txt", "replaced!");
    const ProgramRun put =
        Run({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-T", "notes.txt", Url("/notes.txt")});
    EXPECT_EQ(put.output, "405");
    const ProgramRun failing = Run({"curl", "-f", "-s", "-T", "notes.txt", Url("/notes.txt")});
    EXPECT_EQ(failing.exitCode, 22);
    const ProgramRun deleting = Run({"curl", "-f", "-s", "-X", "DELETE", Url("/notes.txt")});
    EXPECT_EQ(deleting.exitCode, 22);
    EXPECT_EQ(ReadFileText(share_.path() / "notes.txt"), "the notes");
}

TEST_F(MethodsTest, OtherMethodsGet405WithAllowEverywhereAndOptionsGets204)
{
    const auto before = ContentsOf(share_.path());
    struct Case {
        std::string target;
        std::string allow;
    };
    const std::vector<Case> cases = {
        {"/notes.txt", kEveryMethod}, {"/docs", kEveryMethod},     {"/docs/", kEveryMethod},
        {"/", kEveryMethod},          {"/missing", kEveryMethod},  {"/images/folder.png", kEveryMethod},
        {"/SEARCH?q=a", kReadingMethods}, {"/SEARCH/docs?q=a", kReadingMethods},
    };
    for (const Case& c : cases) {
        for (const char* method : {"PUT", "DELETE", "PROPFIND", "PATCH", "MKCOL", "MOVE", "COPY", "get", "TRACE"}) {
            const HttpResponse answer =
                Request(server_.port(), method, c.target, {{"Destination", "/moved"}, {"Content-Type", "text/plain"}},
                        "new body");
            EXPECT_EQ(answer.status, 405) << method << " " << c.target;
            EXPECT_EQ(answer.Header("Allow"), c.allow) << method << " " << c.target;
            EXPECT_EQ(answer.body, "This address does not take this method.\r\n") << method << " " << c.target;
        }
        const HttpResponse options = Request(server_.port(), "OPTIONS", c.target);
        EXPECT_EQ(options.status, 204) << c.target;
        EXPECT_EQ(options.Header("Allow"), c.allow) << c.target;
        EXPECT_EQ(options.body, "") << c.target;
        EXPECT_FALSE(options.HasHeader("Content-Type")) << c.target;
    }
    EXPECT_EQ(ContentsOf(share_.path()), before);
    EXPECT_EQ(Get(server_.port(), "/notes.txt").body, "the notes");
}

// The page's upload script posts to the address it shows; at a search address nothing can be
// saved, so the answer says so instead of a search page with 200.
TEST_F(MethodsTest, AnUploadToASearchAddressIsAnError)
{
    const auto before = ContentsOf(share_.path());
    const FormBody upload = MultipartForm({{"photo.jpg", std::string(50000, 'p')}});
    for (const std::string target : {"/SEARCH?q=a", "/SEARCH", "/SEARCH/docs", "/SEARCHdocs?q=x"}) {
        const HttpResponse answer =
            Request(server_.port(), "POST", target, {{"Content-Type", upload.contentType}}, upload.body);
        EXPECT_EQ(answer.status, 405) << target;
        EXPECT_EQ(answer.Header("Allow"), kReadingMethods) << target;
        EXPECT_EQ(answer.body, "This address takes no uploads; upload into a folder.\r\n") << target;
    }
    EXPECT_EQ(ContentsOf(share_.path()), before);
    const HttpResponse intoFolder =
        Request(server_.port(), "POST", "/docs", {{"Content-Type", upload.contentType}}, upload.body);
    EXPECT_EQ(intoFolder.status, 200);
    EXPECT_EQ(ReadFileText(share_.path() / "docs" / "photo.jpg"), std::string(50000, 'p'));
}

TEST(MethodsWithLogin, TheGateComesFirstAndTheLoginPageAnswersEveryMethodButPost)
{
    TempFolder share;
    share.WriteFile("notes.txt", "the notes");
    ServerOptions options = Publishing(share.path(), {"user=anna"});
    options.env["VELMORA_PASSWORD"] = "pw";
    ServerProcess server(options);
    EXPECT_EQ(Request(server.port(), "DELETE", "/notes.txt").status, 401);
    EXPECT_EQ(Request(server.port(), "OPTIONS", "/notes.txt").status, 401);
    EXPECT_EQ(Request(server.port(), "OPTIONS", "/notes.txt", {{"User-Agent", "Mozilla/5.0"}}).status, 307);
    // anna:pw
    const std::vector<std::pair<std::string, std::string>> basic = {{"Authorization", "Basic YW5uYTpwdw=="}};
    const HttpResponse deleting = Request(server.port(), "DELETE", "/notes.txt", basic);
    EXPECT_EQ(deleting.status, 405);
    EXPECT_EQ(deleting.Header("Allow"), kEveryMethod);
    EXPECT_EQ(Request(server.port(), "OPTIONS", "/", basic).status, 204);
    for (const std::string method : {"PUT", "DELETE", "OPTIONS", "PROPFIND"}) {
        const HttpResponse login = Request(server.port(), method, "/Authorization");
        EXPECT_EQ(login.status, 200) << method;
        EXPECT_NE(login.body.find("<form"), std::string::npos) << method;
    }
    EXPECT_EQ(ReadFileText(share.path() / "notes.txt"), "the notes");
}

}  // namespace
