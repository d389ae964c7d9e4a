// A form that another site's page makes the user's browser post here (an upload or a login)
// is refused and writes nothing; posts from the pages of this server, and clients that send no
// Origin, are served.
#include "http_client.h"
#include "multipart.h"
#include "server_process.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace velmora::test;

std::vector<std::string> OtherSites(std::uint16_t port)
{
    const std::string p = std::to_string(port);
    return {"http://evil.example", "http://evil.example:" + p, "null", "https://127.0.0.1:" + p,
            "http://127.0.0.1:" + std::to_string(port + 1), "http://127.0.0.1", "http://127.0.0.1:" + p + "/x",
            "http://localhost:" + p};
}

TEST(OtherSite, AnUploadFromAnotherSiteIsRefusedAndWritesNothing)
{
    TempFolder share;
    ServerProcess server(Publishing(share.path()));
    const FormBody upload = MultipartForm({{"dropped.exe", std::string(20000, 'x')}});
    const auto post = [&](const std::string& target, std::vector<std::pair<std::string, std::string>> headers) {
        headers.emplace_back("Content-Type", upload.contentType);
        return Request(server.port(), "POST", target, headers, upload.body);
    };
    for (const std::string& origin : OtherSites(server.port())) {
        for (const std::string target : {"/", "/new/folder"}) {
            const HttpResponse answer = post(target, {{"Origin", origin}});
            EXPECT_EQ(answer.status, 403) << origin << " " << target;
            EXPECT_EQ(answer.body, "Refused: the form comes from another site.\r\n") << origin;
        }
    }
    EXPECT_TRUE(TreeOf(share.path()).empty());
    EXPECT_TRUE(server.WaitForLog("WARN 127.0.0.1 refused a form from another site: http://evil.example\r\n"));
    EXPECT_TRUE(server.WaitForLog("WARN 127.0.0.1 refused a form from another site: null\r\n"));
    EXPECT_EQ(ReadFileText(server.logFile()).find("uploaded"), std::string::npos);

    // The server's own page (the Host it was sent to, any letter case), and no Origin at all.
    const std::string here = "http://127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(post("/a", {{"Origin", here}}).status, 200);
    EXPECT_EQ(post("/b", {{"Origin", "HTTP://127.0.0.1:" + std::to_string(server.port())}}).status, 200);
    std::string underName = BuildRequest(server.port(), "POST", "/c",
                                         {{"Origin", "http://files.lan"}, {"Content-Type", upload.contentType}},
                                         upload.body);
    underName.replace(underName.find("Host: "), 6 + 10 + std::to_string(server.port()).size(), "Host: FILES.lan:80");
    EXPECT_EQ(SendRaw(server.port(), underName).status, 200);
    EXPECT_EQ(post("/d", {}).status, 200);
    EXPECT_EQ(TreeOf(share.path()), (std::set<std::string>{"a", "a/dropped.exe", "b", "b/dropped.exe", "c",
                                                            "c/dropped.exe", "d", "d/dropped.exe"}));
}

TEST(OtherSite, ALoginFromAnotherSiteIsRefusedAndGivesNoSession)
{
    TempFolder share;
    ServerOptions options = Publishing(share.path(), {"user=anna"});
    options.env["VELMORA_PASSWORD"] = "pw";
    ServerProcess server(options);
    const fs::path sessions = server.runtimeFolder() / "velmora" / "fpwebsessions";
    const auto logIn = [&](std::vector<std::pair<std::string, std::string>> headers) {
        headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        return Request(server.port(), "POST", "/Authorization", headers, "user=anna&password=pw");
    };
    for (const std::string& origin : OtherSites(server.port())) {
        const HttpResponse answer = logIn({{"Origin", origin}, {"User-Agent", "Mozilla/5.0"}});
        EXPECT_EQ(answer.status, 403) << origin;
        EXPECT_FALSE(answer.HasHeader("Set-Cookie")) << origin;
    }
    EXPECT_TRUE(TreeOf(sessions).empty());
    EXPECT_TRUE(server.WaitForLog("WARN 127.0.0.1 refused a form from another site: null\r\n"));
    EXPECT_EQ(ReadFileText(server.logFile()).find("login successful"), std::string::npos);

    const HttpResponse own = logIn({{"Origin", "http://127.0.0.1:" + std::to_string(server.port())}});
    EXPECT_EQ(own.status, 200);
    const std::string cookie = own.Header("Set-Cookie").substr(0, own.Header("Set-Cookie").find(';'));
    EXPECT_EQ(logIn({}).status, 200);
    EXPECT_EQ(TreeOf(sessions).size(), 2u);

    // Logged in, an upload from another site is refused all the same.
    const FormBody upload = MultipartForm({{"dropped.exe", "x"}});
    const std::vector<std::pair<std::string, std::string>> head = {
        {"Cookie", cookie}, {"Origin", "http://evil.example"}, {"Content-Type", upload.contentType}};
    const HttpResponse dropped = Request(server.port(), "POST", "/", head, upload.body);
    EXPECT_EQ(dropped.status, 403);
    EXPECT_FALSE(fs::exists(share.path() / "dropped.exe"));
}

}  // namespace
