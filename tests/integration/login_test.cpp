#include "http_client.h"
#include "multipart.h"
#include "pages.h"
#include "server_process.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

using namespace velmora::test;

constexpr char kUser[] = "anna";
constexpr char kPassword[] = "Tulip 7 Zebra";
constexpr char kUrlEncoded[] = "application/x-www-form-urlencoded";
const std::string kLoginForm = Golden("login_form_en.html");
const std::string kLoginPage = kLoginForm + "</div>\r\n</body>\r\n</html>\r\n";
const std::string kErrorPage =
    kLoginForm + "<p class=\"error-message\">Wrong username or password, please try again.</p></div>\r\n</body>\r\n</html>\r\n";
// Requests that mean a browser say so, as every browser does.
constexpr char kBrowser[] = "Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0";
const std::string kHomePage = "<head><meta http-equiv=\"Refresh\" content=\"0; URL=/\" /></head>\r\n";

std::set<std::string> NamesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The password travels in the environment, as the launcher hands it over.
ServerOptions WithLogin(const fs::path& folder)
{
    ServerOptions options = Publishing(folder, {std::string("user=") + kUser});
    options.env["VELMORA_PASSWORD"] = kPassword;
    return options;
}

class LoginTest : public ::testing::Test {
protected:
    TempFolder share_;
    ServerProcess server_{(share_.WriteFile("a.txt", "file a"), WithLogin(share_.path()))};

    fs::path SessionFolder() const { return server_.workFolder() / "fpwebsessions"; }

    HttpResponse Post(const std::string& body, const std::string& contentType = kUrlEncoded,
                      std::vector<std::pair<std::string, std::string>> headers = {}) const
    {
        headers.emplace_back("Content-Type", contentType);
        return Request(server_.port(), "POST", "/Authorization", headers, body);
    }
    HttpResponse PostFrom(const std::string& source, const std::string& body) const
    {
        return SendRaw(server_.port(),
                       BuildRequest(server_.port(), "POST", "/Authorization", {{"Content-Type", kUrlEncoded}}, body),
                       15, source);
    }
    HttpResponse GetWithCookie(const std::string& target, const std::string& cookie) const
    {
        return Get(server_.port(), target, {{"Cookie", cookie}});
    }
    // Logs in and returns the session ID of the cookie.
    std::string LogIn() const
    {
        const HttpResponse response = Post(std::string("user=") + kUser + "&password=Tulip+7+Zebra");
        const std::string cookie = response.Header("Set-Cookie");
        const std::string prefix = "FPWebSession=";
        EXPECT_EQ(cookie.rfind(prefix, 0), 0u) << response.raw;
        return cookie.substr(prefix.size(), 36);
    }
};

TEST_F(LoginTest, EveryBrowserRequestWithoutALiveSessionIsSentToTheLoginPageAndLeavesNoTrace)
{
    const std::vector<std::string> requests = {
        "GET / HTTP/1.1", "GET /a.txt HTTP/1.1", "GET /images/folder.png HTTP/1.1", "GET /SEARCH?q=a HTTP/1.1",
        "HEAD /a.txt HTTP/1.1", "DELETE /a.txt HTTP/1.1", "GET /nothing HTTP/1.1", "GET /../etc HTTP/1.1",
        "GET /a.txt HTTP/1.0", "GET /images/folder.png HTTP/1.0",
    };
    for (const std::string& line : requests) {
        const HttpResponse response =
            SendRaw(server_.port(), line + "\r\nHost: x\r\nUser-Agent: " + kBrowser + "\r\nConnection: close\r\n\r\n");
        const bool http11 = line.ends_with("1.1");
        EXPECT_EQ(response.status, http11 ? 307 : 302) << line;
        EXPECT_EQ(response.Header("Location"), "/Authorization") << line;
        EXPECT_EQ(response.body, "") << line;
        EXPECT_FALSE(response.HasHeader("Set-Cookie")) << line;
    }
    const FormBody upload = MultipartForm({{"new.txt", "content"}});
    EXPECT_EQ(Request(server_.port(), "POST", "/up", {{"Content-Type", upload.contentType}, {"User-Agent", kBrowser}},
                      upload.body)
                  .status,
              307);
    EXPECT_EQ(Request(server_.port(), "POST", "/up", {{"Content-Type", upload.contentType}}, upload.body).status, 401);

    ASSERT_EQ(Post("user=x&password=y").status, 200);  // leaves a line to wait for
    ASSERT_TRUE(server_.WaitForLog("authentication failed"));
    const std::string log = ReadFileText(server_.logFile());
    EXPECT_EQ(log.find("got "), std::string::npos) << log;
    EXPECT_EQ(log.find("uploaded"), std::string::npos) << log;
    EXPECT_EQ(NamesIn(share_.path()), std::set<std::string>{"a.txt"});
    EXPECT_TRUE(NamesIn(SessionFolder()).empty());  // no record without a login
}

TEST(LoginOff, WithOnlyOneCredentialNothingAsksForALogin)
{
    TempFolder share;
    share.WriteFile("a.txt", "file a");
    ServerOptions userOnly = Publishing(share.path(), {"user=anna"});
    userOnly.env["VELMORA_PASSWORD"] = "";
    ServerOptions passwordOnly = Publishing(share.path());
    passwordOnly.env["VELMORA_PASSWORD"] = "secret";
    for (ServerOptions& options : {std::ref(userOnly), std::ref(passwordOnly)}) {
        ServerProcess server(options);
        EXPECT_EQ(Get(server.port(), "/a.txt").body, "file a");
        for (const std::string method : {"GET", "POST"}) {
            const HttpResponse login = Request(server.port(), method, "/Authorization", {}, "user=anna&password=secret");
            EXPECT_EQ(login.status, 200);
            EXPECT_EQ(login.body, kHomePage);
            EXPECT_FALSE(login.HasHeader("Set-Cookie"));
        }
    }
}

TEST_F(LoginTest, TheLoginPageIsShownForEveryMethodButPost)
{
    for (const std::string method : {"GET", "HEAD", "PUT", "DELETE", "post"}) {
        const HttpResponse response = Request(server_.port(), method, "/Authorization?next=/x");
        EXPECT_EQ(response.status, 200) << method;
        EXPECT_EQ(response.Header("Content-Type"), "text/html") << method;
        EXPECT_EQ(response.body, method == "HEAD" ? "" : kLoginPage) << method;
    }
}

TEST(LoginPageLanguage, ChineseSystemsGetTheChineseForm)
{
    TempFolder share;
    ServerOptions options = WithLogin(share.path());
    options.env["LANG"] = "zh_CN.UTF-8";
    ServerProcess server(options);
    EXPECT_EQ(Get(server.port(), "/Authorization").body,
              Golden("login_form_zh.html") + "</div>\r\n</body>\r\n</html>\r\n");
}

TEST_F(LoginTest, WrongLoginsGetTheFormWithTheErrorLineAndAreLoggedWithoutThePassword)
{
    struct Case {
        std::string name, contentType, body, loggedUser;
    };
    const FormBody multipartWrong =
        MultipartForm({{"", "anna", "user", false}, {"", "tulip 7 zebra", "password", false}});
    const std::vector<Case> cases = {
        {"wrong password", kUrlEncoded, "user=anna&password=nope", "anna"},
        {"password in another case", kUrlEncoded, "user=anna&password=tulip+7+zebra", "anna"},
        {"trailing blank", kUrlEncoded, "user=anna&password=Tulip+7+Zebra+", "anna"},
        {"user in another case", kUrlEncoded, "user=Anna&password=Tulip+7+Zebra", "Anna"},
        {"the first field of a name wins", kUrlEncoded, "user=x&user=anna&password=Tulip+7+Zebra", "x"},
        {"no password field", kUrlEncoded, "user=anna", "anna"},
        {"no fields", kUrlEncoded, "", ""},
        {"not a form", "text/plain", "user=anna&password=Tulip+7+Zebra", ""},
        {"no content type", "", "user=anna&password=Tulip+7+Zebra", ""},
        {"huge password", kUrlEncoded, "user=anna&password=Tulip+7+Zebra" + std::string(1 << 20, 'x'), "anna"},
        {"huge user", kUrlEncoded, "user=" + std::string(1 << 20, 'u') + "&password=Tulip+7+Zebra",
         std::string(4096, 'u')},
        {"line break in the user name", kUrlEncoded, "user=ev%0D%0Ail&password=x", "ev\\x0d\\x0ail"},
        {"multipart, wrong password", multipartWrong.contentType, multipartWrong.body, "anna"},
    };
    for (const Case& c : cases) {
        const HttpResponse response = Post(c.body, c.contentType);
        EXPECT_EQ(response.status, 200) << c.name;
        EXPECT_EQ(response.body, kErrorPage) << c.name;
        EXPECT_FALSE(response.HasHeader("Set-Cookie")) << c.name;
        EXPECT_TRUE(server_.WaitForLog("ERROR 127.0.0.1 authentication failed. Wrong username or password: "
                                       + c.loggedUser + "\r\n"))
            << c.name;
    }
    EXPECT_TRUE(server_.WaitForOutput("Warning: 127.0.0.1 authentication failed."));
    const std::string log = ReadFileText(server_.logFile());
    EXPECT_EQ(log.find("ebra"), std::string::npos);
    EXPECT_EQ(server_.Output().find("ebra"), std::string::npos);
    EXPECT_TRUE(NamesIn(SessionFolder()).empty());
    EXPECT_EQ(NamesIn(share_.path()), std::set<std::string>{"a.txt"});
    EXPECT_TRUE(server_.Running());
}

// The browser sends an upload on to the login page when its session has ended: that is no
// failed login, and nothing of it is saved.
TEST_F(LoginTest, AnUploadSentOnToTheLoginPageIsNoLoginAttempt)
{
    const FormBody upload = MultipartForm({{"photo.jpg", std::string(100000, 'p')}, {"b.txt", "b"}});
    const HttpResponse response = Post(upload.body, upload.contentType);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, kLoginPage);
    ASSERT_EQ(Post("user=marker&password=y").status, 200);
    ASSERT_TRUE(server_.WaitForLog("Wrong username or password: marker"));
    const std::string log = ReadFileText(server_.logFile());
    EXPECT_EQ(log.find("authentication failed"), log.rfind("authentication failed")) << log;
    EXPECT_EQ(NamesIn(share_.path()), std::set<std::string>{"a.txt"});
}

TEST_F(LoginTest, ARightLoginGetsOneHttpOnlyCookieThatOpensTheFolder)
{
    const FormBody multipart = MultipartForm({{"", "anna", "User", false}, {"", kPassword, "PASSWORD", false},
                                              {"", "x", "user", false}});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {kUrlEncoded, "user=anna&password=Tulip+7+Zebra"},
        {kUrlEncoded, "USER=anna&PASSWORD=Tulip%207%20Zebra"},
        {kUrlEncoded, "remember=1&password=Tulip+7+Zebra&user=anna&user=bob&password=x"},
        {multipart.contentType, multipart.body},
    };
    const std::regex cookieForm("FPWebSession=([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}); "
                                "Path=/; HttpOnly; SameSite=Lax");
    std::set<std::string> ids;
    for (const auto& [contentType, body] : cases) {
        const HttpResponse response = Post(body, contentType);
        EXPECT_EQ(response.status, 200) << body;
        EXPECT_EQ(response.body, kHomePage) << body;
        std::smatch match;
        const std::string cookie = response.Header("Set-Cookie");
        ASSERT_TRUE(std::regex_match(cookie, match, cookieForm)) << response.raw;
        EXPECT_EQ(response.raw.find("Set-Cookie"), response.raw.rfind("Set-Cookie")) << "one cookie only";
        ids.insert(match[1]);
        const HttpResponse page = GetWithCookie("/", "FPWebSession=" + std::string(match[1]));
        EXPECT_EQ(page.status, 200);
        EXPECT_NE(page.body.find("a.txt"), std::string::npos);
    }
    EXPECT_EQ(ids.size(), cases.size());
    EXPECT_EQ(NamesIn(SessionFolder()), ids);
    const std::string record = ReadFileText(SessionFolder() / *ids.begin());
    EXPECT_TRUE(std::regex_match(record, std::regex("\\[Session\\]\nStart=[0-9: -]{19}\nTimeout=15\nLast=[0-9: -]{19}\n")))
        << record;
    EXPECT_TRUE(server_.WaitForLog("INFO 127.0.0.1 login successful.\r\n"));
}

TEST_F(LoginTest, ABrowserThatIsLoggedInIsSentHomeByTheLoginPage)
{
    const std::string cookie = "FPWebSession=" + LogIn();
    EXPECT_EQ(GetWithCookie("/Authorization", cookie).body, kHomePage);
    const HttpResponse post = Post("user=x&password=y", kUrlEncoded, {{"Cookie", cookie}});
    EXPECT_EQ(post.body, kHomePage);
    EXPECT_FALSE(post.HasHeader("Set-Cookie"));
    EXPECT_EQ(Get(server_.port(), "/images/folder.png", {{"Cookie", cookie}}).status, 200);
    ASSERT_EQ(Post("user=marker&password=y").status, 200);
    ASSERT_TRUE(server_.WaitForLog("Wrong username or password: marker"));
    EXPECT_EQ(ReadFileText(server_.logFile()).find("Wrong username or password: x"), std::string::npos);
}

TEST_F(LoginTest, CookieHeadersOfEveryShapeGiveTheRightAnswerAndTouchNothingElse)
{
    const std::string id = LogIn();
    std::string lower = id;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string manyCookies;
    for (int i = 0; i < 400; ++i) {
        manyCookies += "c" + std::to_string(i) + "=value; ";
    }
    const std::string unknown = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    const std::set<std::string> runtimeBefore = NamesIn(server_.workFolder());
    struct Case {
        std::string name;
        std::vector<std::string> cookieHeaders;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"the cookie alone", {"FPWebSession=" + id}, true},
        {"among many cookies", {manyCookies + "FPWebSession=" + id + "; last=1"}, true},
        {"lower-case digits", {"FPWebSession=" + lower}, true},
        {"an unknown ID first", {"FPWebSession=" + unknown + "; FPWebSession=" + id}, true},
        {"in a second Cookie header", {"a=b", "FPWebSession=" + id}, true},
        {"blanks around", {" FPWebSession = " + id + " ;"}, true},
        {"an unknown ID", {"FPWebSession=" + unknown}, false},
        {"a path", {"FPWebSession=../../../../../../../../../etc/passwd"}, false},
        {"an absolute path", {"FPWebSession=/tmp/" + id.substr(5)}, false},
        {"right length, other characters", {"FPWebSession=" + std::string(8, 'Z') + id.substr(8)}, false},
        {"the ID with more after it", {"FPWebSession=" + id + "0"}, false},
        {"the ID under another name", {"FPWEBSESSION=" + id, "fpwebsession=" + id}, false},
        {"quoted", {"FPWebSession=\"" + id + "\""}, false},
        {"empty", {"FPWebSession=", "FPWebSession"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> headers;
        for (const std::string& value : c.cookieHeaders) {
            headers.emplace_back("Cookie", value);
        }
        headers.emplace_back("User-Agent", kBrowser);
        const HttpResponse response = Get(server_.port(), "/a.txt", headers);
        EXPECT_EQ(response.status, c.passes ? 200 : 307) << c.name;
    }
    EXPECT_EQ(NamesIn(SessionFolder()), std::set<std::string>{id});
    EXPECT_EQ(NamesIn(server_.workFolder()), runtimeBefore);
    EXPECT_TRUE(server_.Running());
}

TEST_F(LoginTest, TwentyFailedLoginsShutOneAddressOutAndNoOther)
{
    for (int i = 0; i < 25; ++i) {  // posts without a password are no guesses
        ASSERT_EQ(PostFrom("127.0.0.3", "user=anna").status, 200);
    }
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(PostFrom("127.0.0.2", "user=anna&password=guess" + std::to_string(i)).body, kErrorPage);
    }
    const HttpResponse refused = PostFrom("127.0.0.2", "user=anna&password=Tulip+7+Zebra");
    EXPECT_EQ(refused.status, 429);
    const int wait = std::atoi(refused.Header("Retry-After").c_str());
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, 600);
    EXPECT_FALSE(refused.HasHeader("Set-Cookie"));
    EXPECT_EQ(PostFrom("127.0.0.2", "user=anna&password=guess").status, 429);
    EXPECT_EQ(Get(server_.port(), "/a.txt", {{"User-Agent", kBrowser}}).status, 307);  // everything else still goes to the login

    EXPECT_EQ(PostFrom("127.0.0.3", "user=anna&password=Tulip+7+Zebra").body, kHomePage);
    EXPECT_EQ(Post("user=anna&password=Tulip+7+Zebra").body, kHomePage);

    ASSERT_TRUE(server_.WaitForLog("INFO 127.0.0.1 login successful."));
    const std::string log = ReadFileText(server_.logFile());
    const std::string warning = "WARN 127.0.0.2 too many failed logins, logins refused until ";
    EXPECT_NE(log.find(warning), std::string::npos) << log;
    EXPECT_EQ(log.find(warning), log.rfind(warning)) << "said once";
    EXPECT_EQ(log.find("WARN 127.0.0.3"), std::string::npos);
}

}  // namespace
