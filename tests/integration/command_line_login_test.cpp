// Clients that are not a browser, with a login set: they get 401 and a Basic challenge, never a
// page in place of the file, and with the user name and password in the request they get the
// file itself.
#include "client_program.h"
#include "http_client.h"
#include "server_process.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace velmora::test;

constexpr char kUser[] = "anna";
constexpr char kPassword[] = "Tulip:7 Zebra";  // a ":" in a password is part of it
constexpr char kBrowser[] =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36";
constexpr char kPhone[] = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)";
// "anna:Tulip:7 Zebra" in base64
constexpr char kRightBasic[] = "Basic YW5uYTpUdWxpcDo3IFplYnJh";
const std::string kReport = "quarterly report \xE4\xB8\xAD\r\n" + std::string(70000, 'r');

std::set<std::string> NamesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class CommandLineLoginTest : public ::testing::Test {
protected:
    static ServerOptions WithLogin(const fs::path& folder, const std::string& language = "C.UTF-8")
    {
        ServerOptions options = Publishing(folder, {std::string("user=") + kUser});
        options.env["VELMORA_PASSWORD"] = kPassword;
        options.env["LANG"] = language;
        return options;
    }

    std::string Url(const std::string& target) const
    {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + target;
    }
    ProgramRun Run(const std::vector<std::string>& args) const { return RunProgram(args, downloads_.path()); }
    fs::path SessionFolder() const { return server_.runtimeFolder() / "velmora" / "fpwebsessions"; }

    TempFolder share_;
    TempFolder downloads_;
    ServerProcess server_{(share_.WriteFile("report.txt", kReport), WithLogin(share_.path()))};
};

TEST_F(CommandLineLoginTest, ClientsWithoutCredentialsGet401AndSaveNothing)
{
    const ProgramRun curl = Run({"curl", "-f", "-s", "-S", "-O", Url("/report.txt")});
    EXPECT_EQ(curl.exitCode, 22) << curl.output;  // curl's code for an HTTP error
    const ProgramRun wget = Run({"wget", "-q", Url("/report.txt")});
    EXPECT_EQ(wget.exitCode, 6) << wget.output;   // wget's code for refused credentials
    EXPECT_TRUE(NamesIn(downloads_.path()).empty());

    // Whatever the client and the address, the same answer; Sec-Fetch headers change nothing.
    const std::vector<std::vector<std::pair<std::string, std::string>>> heads = {
        {},
        {{"User-Agent", "curl/7.88.1"}},
        {{"User-Agent", "Wget/1.21.3"}},
        {{"User-Agent", "rclone/v1.60.1"}},
        {{"User-Agent", "mozilla/5.0"}},
        {{"User-Agent", "Opera/9.80"}, {"Sec-Fetch-Mode", "navigate"}, {"Sec-Fetch-Site", "none"}},
        {{"Authorization", "Bearer YW5uYQ=="}},
        {{"Authorization", "Basic not-base64!"}},
    };
    for (const std::string target : {"/report.txt", "/", "/SEARCH?q=report", "/images/folder.png", "/missing"}) {
        for (const auto& head : heads) {
            const HttpResponse answer = Get(server_.port(), target, head);
            const std::string name = target + " " + (head.empty() ? "" : head.front().second);
            EXPECT_EQ(answer.status, 401) << name;
            EXPECT_EQ(answer.Header("WWW-Authenticate"), "Basic realm=\"Velmora\", charset=\"UTF-8\"") << name;
            EXPECT_EQ(answer.Header("Content-Type"), "text/plain; charset=utf-8") << name;
            EXPECT_EQ(answer.body, "Please log in: send your user name and password with the request.\r\n") << name;
            EXPECT_FALSE(answer.HasHeader("Set-Cookie")) << name;
        }
    }
    EXPECT_EQ(Request(server_.port(), "HEAD", "/report.txt").status, 401);
    EXPECT_TRUE(NamesIn(SessionFolder()).empty());
    EXPECT_EQ(NamesIn(share_.path()), std::set<std::string>{"report.txt"});
}

TEST_F(CommandLineLoginTest, BrowsersStillGoToTheLoginPageAndNeverSeeAChallenge)
{
    for (const std::string target : {"/report.txt", "/", "/images/folder.png", "/SEARCH?q=x"}) {
        for (const char* agent : {kBrowser, kPhone}) {
            const HttpResponse answer = Get(server_.port(), target, {{"User-Agent", agent}});
            EXPECT_EQ(answer.status, 307) << target;
            EXPECT_EQ(answer.Header("Location"), "/Authorization") << target;
            EXPECT_FALSE(answer.HasHeader("WWW-Authenticate")) << target;
        }
    }
    // Wrong credentials a browser might still hold get it the login page too.
    const HttpResponse wrong =
        Get(server_.port(), "/report.txt", {{"User-Agent", kBrowser}, {"Authorization", "Basic eDp5"}});
    EXPECT_EQ(wrong.status, 307);
    EXPECT_FALSE(wrong.HasHeader("WWW-Authenticate"));
}

TEST_F(CommandLineLoginTest, CurlAndWgetWithTheRightCredentialsDownloadTheFileExactly)
{
    const std::string userAndPassword = std::string(kUser) + ":" + kPassword;
    const ProgramRun curl =
        Run({"curl", "-f", "-s", "-S", "-u", userAndPassword, "-o", "by-curl.txt", Url("/report.txt")});
    EXPECT_EQ(curl.exitCode, 0) << curl.output;
    EXPECT_EQ(ReadFileText(downloads_.path() / "by-curl.txt"), kReport);
    // wget sends the credentials only after the challenge.
    const ProgramRun wget = Run({"wget", "-q", "--user", kUser, "--password", kPassword, "-O", "by-wget.txt",
                                 Url("/report.txt")});
    EXPECT_EQ(wget.exitCode, 0) << wget.output;
    EXPECT_EQ(ReadFileText(downloads_.path() / "by-wget.txt"), kReport);
    const ProgramRun resumed = Run({"curl", "-f", "-s", "-S", "-u", userAndPassword, "-r", "5-13", Url("/report.txt")});
    EXPECT_EQ(resumed.exitCode, 0);
    EXPECT_EQ(resumed.output, kReport.substr(5, 9));

    // Served as it is: no cookie, no session record, and the folder page and search work too.
    const HttpResponse page = Get(server_.port(), "/", {{"Authorization", kRightBasic}});
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("report.txt"), std::string::npos);
    EXPECT_FALSE(page.HasHeader("Set-Cookie"));
    const HttpResponse search =
        Get(server_.port(), "/SEARCH?q=report", {{"Authorization", "basic  YW5uYTpUdWxpcDo3IFplYnJh"}});
    EXPECT_EQ(search.status, 200);
    EXPECT_TRUE(NamesIn(SessionFolder()).empty());
    EXPECT_TRUE(server_.WaitForLog("INFO 127.0.0.1 got file: " + (share_.path() / "report.txt").string()));
    EXPECT_EQ(ReadFileText(server_.logFile()).find("login successful"), std::string::npos);
}

TEST_F(CommandLineLoginTest, CredentialsSentFromAnotherSitesPageAreNotLent)
{
    const std::string here = "http://127.0.0.1:" + std::to_string(server_.port());
    EXPECT_EQ(Get(server_.port(), "/report.txt", {{"Authorization", kRightBasic}, {"Origin", here}}).status, 200);
    for (const std::string& origin : {std::string("http://evil.example"), std::string("null"),
                                      "https://127.0.0.1:" + std::to_string(server_.port())}) {
        const HttpResponse answer =
            Get(server_.port(), "/report.txt", {{"Authorization", kRightBasic}, {"Origin", origin}});
        EXPECT_EQ(answer.status, 401) << origin;
        EXPECT_EQ(answer.body.find("quarterly"), std::string::npos) << origin;
        const HttpResponse browser =
            Get(server_.port(), "/report.txt",
                {{"Authorization", kRightBasic}, {"Origin", origin}, {"User-Agent", kBrowser}});
        EXPECT_EQ(browser.status, 307) << origin;
    }
}

TEST_F(CommandLineLoginTest, WrongCredentialsAreFailedLoginsThrottledLikeTheFormsAndThePasswordIsNeverWritten)
{
    const auto curlFrom = [&](const std::string& address, const std::string& password) {
        return Run({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--interface", address, "-u",
                    std::string(kUser) + ":" + password, Url("/report.txt")});
    };
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(curlFrom("127.0.0.2", "Guess:" + std::to_string(i) + "-Xylophone").output, "401") << i;
    }
    // Shut out, the right password included; others are not.
    const std::string rightRequest =
        BuildRequest(server_.port(), "GET", "/report.txt", {{"Authorization", kRightBasic}}, "");
    const HttpResponse refused = SendRaw(server_.port(), rightRequest, 15, "127.0.0.2");
    EXPECT_EQ(refused.status, 429);
    const int wait = std::atoi(refused.Header("Retry-After").c_str());
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, 600);
    EXPECT_EQ(curlFrom("127.0.0.2", kPassword).output, "429");
    EXPECT_EQ(curlFrom("127.0.0.3", kPassword).output, "200");
    // The same count as the form's: the form is shut out too.
    const HttpResponse form = SendRaw(server_.port(),
                                      BuildRequest(server_.port(), "POST", "/Authorization",
                                                   {{"Content-Type", "application/x-www-form-urlencoded"}},
                                                   "user=anna&password=x"),
                                      15, "127.0.0.2");
    EXPECT_EQ(form.status, 429);

    ASSERT_TRUE(server_.WaitForLog("WARN 127.0.0.2 too many failed logins, logins refused until "));
    EXPECT_TRUE(server_.WaitForLog("ERROR 127.0.0.2 authentication failed. Wrong username or password: anna\r\n"));
    EXPECT_TRUE(server_.WaitForOutput("Warning: 127.0.0.2 authentication failed."));
    const std::string log = ReadFileText(server_.logFile());
    const std::string output = server_.Output();
    for (const std::string secret : {"Xylophone", "Tulip", "Zebra", "R3Vlc3"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        EXPECT_EQ(output.find(secret), std::string::npos) << secret;
    }
}

TEST(CommandLineLoginLanguage, ChineseSystemsAnswerAndLogInChinese)
{
    TempFolder share;
    ServerOptions options = Publishing(share.path(), {"user=anna"});
    options.env["VELMORA_PASSWORD"] = "pw";
    options.env["LANG"] = "zh_CN.UTF-8";
    ServerProcess server(options);
    EXPECT_EQ(Get(server.port(), "/").body, "请先登录：随请求发送用户名和密码。\r\n");
    EXPECT_EQ(Get(server.port(), "/", {{"Authorization", "Basic YW5uYTp4"}}).status, 401);  // anna:x
    EXPECT_TRUE(server.WaitForLog("ERROR 127.0.0.1 认证失败。 用户名或密码错误: anna\r\n"));
}

}  // namespace
