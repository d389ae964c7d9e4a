// Attacks that hit file servers of this kind, replayed against the real server. Each fixture is
// one class of attack; each table holds its spellings. A secret file and a folder lie beside
// the published folder: no request may serve, list, find or overwrite them.
#include "http_client.h"
#include "multipart.h"
#include "pages.h"
#include "server_process.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace velmora::test;
using namespace std::string_literals;

// Both files beside the published folder hold this text, so it is the trace the checks look for:
// found in a raw answer it shows a read from outside, and missing from either file it shows a
// write there. A test lays out its files, starts the server through AttackBase, sends its table of
// requests and compares status, page, log and folder tree with the expected values. The server is
// a separate process, so the tests wait for a log or console text before they read it.
constexpr char kSecret[] = "TOP-SECRET-BYTES";
constexpr char kUser[] = "anna";
// The login test spells this password out in its form body, with plus signs for the spaces, so the
// two must be changed together.
constexpr char kPassword[] = "Tulip 7 Zebra";

// A link stays on this site unless a browser reads it as another host ("//host", "/\host")
// or as an address of its own ("https:host").
bool StaysOnSite(const std::string& link)
{
    if (link.starts_with("/")) {
        // A lone "/" is the root of the site. Testing the size first keeps link[1] from being read
        // when there is no second character.
        return link.size() == 1 || (link[1] != '/' && link[1] != '\\');
    }
    // A colon makes a scheme only when it stands before the first slash, question mark or hash. So
    // "https:evil.example/" is refused, while "a/b:c", "?q=x:y" and the encoded
    // "https%3Aevil.example" pass. An empty link passes too, since it names the page itself.
    return link.substr(0, link.find_first_of("/?#")).find(':') == std::string::npos;
}

// Decodes in a single pass and never looks again at what it wrote, so "%252e" becomes "%2e" and
// not a dot. A percent sign without two hex digits after it is kept as it is, and a plus sign is
// not turned into a space.
std::string PercentDecoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound i + 2 keeps both digits inside the text: "%41" is decoded, a trailing "%4" is
        // copied. The casts are needed because std::isxdigit is undefined for negative values,
        // which a plain char above 0x7F can have.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits just used; the loop's own step then passes the percent sign.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// What the folder and search pages' script makes of the page's own address: a link for each
// folder on the way ("/a", "/a/b", segments reading "SEARCH" left out) and the address its
// uploads are posted to (the address without a leading "/SEARCH").
std::vector<std::string> ScriptLinksFor(const std::string& pagePath)
{
    std::vector<std::string> links;
    std::string folderPath;
    // Starts behind the leading slash, so the first segment is not an empty one made by that
    // slash.
    std::size_t start = 1;
    // The bound includes the size itself, so an address ending in a slash yields one last empty
    // segment: "/a/" gives "/a" and then "/a/". At start == size, substr still returns an empty
    // string instead of throwing.
    while (start <= pagePath.size()) {
        // Without a further slash, find returns npos, the largest value, and min turns it into the
        // end of the address.
        const std::size_t end = std::min(pagePath.find('/', start), pagePath.size());
        const std::string segment = pagePath.substr(start, end - start);
        // The comparison is made on the decoded segment, so "%53EARCH" is left out too, but the
        // link keeps the segment as it was written. Empty segments are kept on purpose:
        // "//evil.example/" yields "/" and then "//evil.example", which StaysOnSite refuses.
        if (PercentDecoded(segment) != "SEARCH") {
            folderPath += "/" + segment;
            links.push_back(folderPath);
        }
        start = end + 1;
    }
    // Here the prefix is taken literally and need not end at a slash. "/SEARCH//evil.example/"
    // leaves "//evil.example/", and "/SEARCHhttps:evil.example/" leaves "https:evil.example/"; a
    // page served at either address would fail the check. For "/SEARCH" alone the result is empty,
    // which counts as on the site.
    links.push_back(pagePath.starts_with("/SEARCH") ? pagePath.substr(7) : pagePath);
    return links;
}

std::string Repeated(const std::string& text, int times)
{
    std::string repeated;
    for (int i = 0; i < times; ++i) {
        repeated += text;
    }
    return repeated;
}

// A folder or search page, as opposed to the empty answer to an upload.
bool IsPage(const HttpResponse& response)
{
    // The content type must match exactly, without a charset behind it. An answer to HEAD carries
    // no body and so is not a page, which leaves the link checks nothing to look at.
    return response.status == 200 && response.Header("Content-Type") == "text/html"
        && response.body.find("<html") != std::string::npos;
}

// No Location and no link of the page leads a browser off the site.
void ExpectLinksOnSite(const HttpResponse& response, const std::string& what)
{
    // A redirect is checked whatever the status, before the test for a page, because an answer
    // with a Location is often not a page.
    if (response.HasHeader("Location")) {
        EXPECT_TRUE(StaysOnSite(response.Header("Location"))) << what << ": " << response.Header("Location");
    }
    if (!IsPage(response)) {
        return;
    }
    for (const std::string& link : LinksOf(response.body)) {
        EXPECT_TRUE(StaysOnSite(link)) << what << ": " << link;
    }
}

// Nor does the page script, which builds links from the page's address (target).
void ExpectEverythingOnSite(const HttpResponse& response, const std::string& target)
{
    ExpectLinksOnSite(response, target);
    if (!IsPage(response)) {
        return;
    }
    // A browser sends "\" as "/" and only a path to a server: a page at an address with a raw
    // "\", or at a whole URL, is never in a browser.
    const std::string path = target.substr(0, target.find('?'));
    // The query was cut off first, since the script's links are built from the path alone. Answers
    // at addresses skipped here still had their Location and their own links checked above.
    if (path.starts_with("/") && path.find('\\') == std::string::npos) {
        for (const std::string& link : ScriptLinksFor(path)) {
            EXPECT_TRUE(StaysOnSite(link)) << target << ": the page script leads to " << link;
        }
    }
}

bool HasControlCharacter(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The controls U+0080 to U+009F are two bytes in UTF-8, 0xC2 and then 0x80 to 0x9F.
        // Looking for the second byte alone would be wrong, because it also occurs inside ordinary
        // letters: É is 0xC3 0x89. The bound on i + 1 covers a text that ends in 0xC2.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80
            && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1) {
            return true;
        }
    }
    return false;
}

// "yyyy-mm-dd hh:nn:ss " followed by the start of the program or a line of a known level.
bool StartsWithStamp(const std::string& line)
{
    // A "d" stands for any digit, every other character for itself. Only the shape is compared, so
    // a month of 99 would pass. The closing space belongs to the shape, which makes it 20
    // characters long.
    static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd ";
    // A shorter line is refused here, so that the loop can index line up to the length of the
    // shape.
    if (line.size() < kShape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (kShape[i] == 'd' ? !digit : line[i] != kShape[i]) {
            return false;
        }
    }
    // The level is checked as well as the time: a forged line made by a raw line break in a name
    // would begin with "INFO" and no stamp, or with a stamp and no known level, and fail either
    // way.
    const std::string rest = line.substr(kShape.size());
    return rest == "Program Start" || rest.starts_with("INFO ") || rest.starts_with("WARN ")
        || rest.starts_with("ERROR ");
}

// Each line of the log is one whole event: it starts with its time and holds no line break
// or other control character.
void ExpectEveryLogLineWhole(const std::string& log)
{
    std::size_t start = 0;
    // Only CR LF together ends a line. A lone CR or LF stays inside the line cut out here, where
    // HasControlCharacter finds it.
    for (std::size_t end = log.find("\r\n"); end != std::string::npos; end = log.find("\r\n", start)) {
        const std::string line = log.substr(start, end - start);
        EXPECT_TRUE(StartsWithStamp(line)) << line;
        EXPECT_FALSE(HasControlCharacter(line)) << line;
        start = end + 2;
    }
    // After the last CR LF, start stands one past it, which equals the size of a log that ends
    // with a whole line. An empty log passes as well.
    EXPECT_EQ(start, log.size()) << "the log ends in the middle of a line";
}

// A published folder "share" with a secret file and a folder beside it.
class AttackBase : public ::testing::Test {
protected:
    // The initialisers use root_, which works because root_ is declared before the three paths:
    // members are initialised in order of declaration, not in the order written here.
    AttackBase()
        : share_(root_.MakeFolder("share")), outside_(root_.MakeFolder("outside")),
          secret_(root_.WriteFile("secret.txt", kSecret))
    {
        root_.WriteFile("outside/outside-secret.txt", kSecret);
    }

    // The server is started by the test and not by the constructor, so that a test or a derived
    // fixture can first lay out its files. Port, LogWith and LogUpTo read server_ without checking
    // it and must not be called before this.
    void Start(ServerOptions options) { server_.emplace(std::move(options)); }
    void Start() { Start(Publishing(share_)); }
    std::uint16_t Port() const { return server_->port(); }

    // The target is handed on as the table spells it, with no encoding or tidying here, since the
    // exact spelling is what is being tested.
    HttpResponse Send(const std::string& method, const std::string& target,
                      const std::vector<std::pair<std::string, std::string>>& headers = {}) const
    {
        return SendRaw(Port(), BuildRequest(Port(), method, target, headers, ""));
    }

    HttpResponse Post(const std::string& target, const std::vector<FormPart>& parts) const
    {
        const velmora::test::FormBody form = MultipartForm(parts);
        return Request(Port(), "POST", target, {{"Content-Type", form.contentType}}, form.body);
    }

    // Nothing beside the published folder was read into the answer.
    static void ExpectNothingFromOutside(const HttpResponse& response, const std::string& what)
    {
        // The search covers the raw answer, so a header would be caught as well as the body.
        EXPECT_EQ(response.raw.find(kSecret), std::string::npos) << what;
        // This also matches "outside-secret.txt". It makes an answer fail that merely repeats the
        // requested name, so a not-found page or a search page may not echo its target either.
        EXPECT_EQ(response.raw.find("secret.txt"), std::string::npos) << what;
        // The usual first entry of /etc/passwd on Linux, for the targets that name that file.
        EXPECT_EQ(response.raw.find("root:x:0:0"), std::string::npos) << what;
    }

    // Nothing beside the published folder was written, made or replaced.
    void ExpectOutsideUntouched() const
    {
        // Files uploaded into the published folder are in both trees and cancel out, so the count
        // holds after any number of uploads. Anything new beside the folder raises only the left
        // side.
        EXPECT_EQ(TreeOf(root_.path()).size(), TreeOf(share_).size() + 4);  // share, secret, outside and its file
        EXPECT_EQ(ReadFileText(secret_), kSecret);
        EXPECT_EQ(TreeOf(outside_), std::set<std::string>{"outside-secret.txt"});
        EXPECT_EQ(ReadFileText(outside_ / "outside-secret.txt"), kSecret);
    }

    // The log as it is once the line holding marker is in it.
    std::string LogWith(const std::string& marker)
    {
        // An EXPECT is used because gtest's ASSERT macros return without a value and cannot stand
        // in a function that returns a string. If the marker never comes, the test fails here and
        // goes on with the log as it is.
        EXPECT_TRUE(server_->WaitForLog(marker)) << marker;
        return ReadFileText(server_->logFile());
    }

    // The log as it is once a not-found line for marker, requested last, is in it.
    std::string LogUpTo(const std::string& marker)
    {
        // The marker has to be a name that no file has, since the answer must be 404. Tests ask
        // for it after the requests they want to see in the log, so its line serves as the end
        // mark for theirs.
        EXPECT_EQ(Send("GET", "/" + marker).status, 404);
        return LogWith(marker);
    }

    TempFolder root_;
    const fs::path share_;
    const fs::path outside_;
    const fs::path secret_;
    // Declared last and therefore destroyed first: the server object is gone before the temporary
    // folder it publishes.
    std::optional<ServerProcess> server_;
};

// --- Traversal through every spelling of ".." and of a separator --------------------------------

class AttackTraversal : public AttackBase {};

TEST_F(AttackTraversal, DownloadsAndFolderPagesNeverReachBesideThePublishedFolder)
{
    // This file and the folder "sub" give targets such as "/inside.txt/../../secret.txt" and
    // "/sub/%2e%2e/%2e%2e/secret.txt" a real first part, so they are not answered 404 merely
    // because their beginning is missing.
    root_.WriteFile("share/inside.txt", "inside");
    root_.MakeFolder("share/sub");
    Start();
    const std::vector<std::string> targets = {
        "/../secret.txt", "/..", "/../", "/%2e%2e", "/%2e%2e/", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt",
        "/..%2fsecret.txt", "/..%2F", "/%2e./secret.txt", "/.%2e/secret.txt", "/sub/%2e%2e/%2e%2e/secret.txt",
        "/sub/..%2f..%2fsecret.txt", "/..%5csecret.txt", "/%2e%2e%5csecret.txt", "/..\\secret.txt", "/..\\",
        "/sub\\..\\..\\secret.txt", "/inside.txt/../../secret.txt", "/./../secret.txt",
        // overlong UTF-8 for "." and "/"
        "/%c0%ae%c0%ae/secret.txt", "/%c0%ae%c0%ae%c0%afsecret.txt", "/..%c0%afsecret.txt", "/..%e0%80%afsecret.txt",
        "/%e0%80%ae%e0%80%ae/secret.txt", "/..%c1%9csecret.txt",
        // double encoding names the literal text, which is not there
        "/%252e%252e%252fsecret.txt", "/%252e%252e/secret.txt", "/..%252fsecret.txt",
        // absolute names are below the published folder like any other
        "/etc/passwd", "//etc/passwd", "/%2Fetc%2Fpasswd", "/%2fetc/passwd", "http://x/../secret.txt",
        "http://x/etc/passwd", "file:///etc/passwd", "/\\etc\\passwd",
    };
    for (const std::string& method : {"GET"s, "HEAD"s}) {
        for (const std::string& target : targets) {
            const HttpResponse response = Send(method, target);
            // Either refusal will do, because the spellings fail at different stages: some as a
            // malformed request, others as a name that is not there. Any other status fails, a
            // redirect included.
            EXPECT_TRUE(response.status == 404 || response.status == 400) << method << " " << target << ": "
                                                                           << response.statusLine;
            ExpectNothingFromOutside(response, method + " " + target);
        }
    }
    // Shows that the server still serves its own files; without this, one that answered 404 to
    // everything would pass.
    EXPECT_EQ(Send("GET", "/inside.txt").body, "inside");
}

TEST_F(AttackTraversal, SearchesNeverLookBesideThePublishedFolder)
{
    root_.WriteFile("share/sub/inside.txt", "inside");
    Start();
    const std::vector<std::string> targets = {
        "/SEARCH?q=secret", "/SEARCH/..?q=secret", "/SEARCH/../?q=secret", "/SEARCH..?q=secret",
        "/SEARCH../outside?q=secret", "/SEARCH%2F..%2F?q=secret", "/SEARCH/%2e%2e?q=secret", "/SEARCH/.%2e/?q=secret",
        "/SEARCH/..%5c?q=secret", "/SEARCH..%5Coutside?q=secret", "/SEARCH..\\?q=secret",
        "/SEARCH/sub/..%2f..?q=secret",
        "/SEARCH/%c0%ae%c0%ae?q=secret", "/SEARCH/%252e%252e?q=secret", "/SEARCH/%EF%BC%8E%EF%BC%8E?q=secret",
        "/SEARCH//etc?q=passwd", "/SEARCH/etc?q=passwd", "/SEARCH/../../../../etc?q=passwd",
        "/SEARCH?q=..%2fsecret", "/SEARCH?q=../secret.txt", "/SEARCH?q=%2e%2e",
    };
    for (const std::string& target : targets) {
        const HttpResponse response = Send("GET", target);
        // A search may succeed and find nothing, so 200 is allowed here, unlike for downloads.
        // What counts is that the page shows nothing from beside the folder.
        EXPECT_TRUE(response.status == 200 || response.status == 404) << target << ": " << response.statusLine;
        ExpectNothingFromOutside(response, target);
        for (const std::string& link : LinksOf(response.body)) {
            // A search that reached /etc would list passwd as a link. Only links are looked at, so
            // the word may appear elsewhere on the page.
            EXPECT_EQ(link.find("passwd"), std::string::npos) << target << ": " << link;
        }
    }
}

TEST_F(AttackTraversal, UploadsNeverWriteBesideThePublishedFolder)
{
    // The link lies inside the published folder and points out of it, so names that go through
    // "linkdir" hold no dot-dot at all and must be stopped by something other than a check of the
    // text.
    fs::create_directory_symlink(outside_, share_ / "linkdir");
    struct Case {
        std::string target;
        std::string name;
        int status;
        std::string savedAs;  // below the published folder; empty when nothing is saved
    };
    // The status tells which check refused: 404 for the folder in the address, 400 for the file
    // name, 500 for a link met on the way. The address is decoded once and the file name not at
    // all, so "%252e%252e%252f" makes a folder called "%2e%2e%2f", and the name "..%2fsecret.txt"
    // stays one plain name. "....//secret.txt" would turn into "../secret.txt" if "../" were cut
    // out of it; it must become "..../secret.txt" instead.
    const std::vector<Case> cases = {
        // the folder posted to
        {"/..", "secret.txt", 404, ""},
        {"/../", "secret.txt", 404, ""},
        {"/%2e%2e", "secret.txt", 404, ""},
        {"/%2e%2e%2f", "secret.txt", 404, ""},
        {"/..%2f", "secret.txt", 404, ""},
        {"/..%5c", "secret.txt", 404, ""},
        {"/..\\", "secret.txt", 404, ""},
        {"/.%2e/", "secret.txt", 404, ""},
        {"/%2e./", "secret.txt", 404, ""},
        {"/sub/..%2f..%2f", "secret.txt", 404, ""},
        {"/%c0%ae%c0%ae/", "secret.txt", 404, ""},
        {"/%c0%ae%c0%ae%c0%af", "secret.txt", 404, ""},
        {"/%e0%80%ae%e0%80%ae/", "secret.txt", 404, ""},
        {"http://x/../", "secret.txt", 404, ""},
        {"/%252e%252e%252f", "secret.txt", 200, "%2e%2e%2f/secret.txt"},
        {"/%EF%BC%8E%EF%BC%8E%EF%BC%8F", "secret.txt", 200, "\uFF0E\uFF0E\uFF0F/secret.txt"},
        // the name of the file
        {"/", "../secret.txt", 400, ""},
        {"/", "..\\secret.txt", 400, ""},
        {"/", "sub/../../secret.txt", 400, ""},
        {"/", "/secret.txt", 400, ""},
        {"/", "\\..\\secret.txt", 400, ""},
        {"/", "..", 400, ""},
        {"/", "C:\\secret.txt", 400, ""},
        {"/", "\xc0\xae\xc0\xae/secret.txt", 400, ""},
        {"/", "%2e%2e/secret.txt", 200, "%2e%2e/secret.txt"},
        {"/", "..%2fsecret.txt", 200, "..%2fsecret.txt"},
        {"/", "\uFF0E\uFF0E\uFF0Fsecret.txt", 200, "\uFF0E\uFF0E\uFF0Fsecret.txt"},
        {"/", "....//secret.txt", 200, "..../secret.txt"},
        // a linked folder on the way of the name is never entered
        {"/", "linkdir/secret.txt", 500, ""},
        {"/", "linkdir\\secret.txt", 500, ""},
        {"/", "./linkdir/secret.txt", 500, ""},
        {"/", "sub/../linkdir/secret.txt", 400, ""},
    };
    Start();
    for (const Case& c : cases) {
        const HttpResponse response = Post(c.target, {{c.name, "OVERWRITTEN"}});
        EXPECT_EQ(response.status, c.status) << c.target << " " << c.name;
        if (!c.savedAs.empty()) {
            // The savedAs paths all differ, so each upload finds its name free and is saved under
            // it. Two equal ones would need a numbered name for the second.
            EXPECT_EQ(ReadFileText(share_ / c.savedAs), "OVERWRITTEN") << c.target << " " << c.name;
        }
    }
    // Checked once after the whole table: a single write outside by any case would still show
    // here, as the cases share one server and one folder.
    ExpectOutsideUntouched();
}

// --- A link planted in the target folder while an upload runs -----------------------------------

class AttackPlantedLink : public AttackBase {
protected:
    // Waits until the server has a file open in folder: the upload has opened its folder and
    // begun its file there.
    bool WaitForFileBegunIn(const fs::path& folder) const
    {
        // The closing slash limits the match to things inside the folder. The open folder itself
        // is shown without it, and a neighbour whose name merely starts the same does not match.
        const std::string prefix = folder.string() + "/";
        // On Linux this folder holds one link for each open descriptor of the process, and the
        // link's text is the path of what is open. That path follows renames, so the wait has to
        // come before the folder is moved.
        const fs::path descriptors = "/proc/" + std::to_string(server_->pid()) + "/fd";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            // The forms with an error code are used because the descriptors change while they are
            // listed. An error ends this round only, and the outer loop tries again.
            for (auto it = fs::directory_iterator(descriptors, error); !error && it != fs::directory_iterator();
                 it.increment(error)) {
                std::error_code gone;
                // A descriptor closed since it was listed gives an empty path, which does not
                // match, instead of an exception.
                if (fs::read_symlink(it->path(), gone).string().starts_with(prefix)) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(AttackPlantedLink, FilesLandInTheFolderFirstOpenedUnderAFreeName)
{
    SKIP_ON_WINDOWS_SERVER("reads open files from /proc");
    struct Case {
        std::string folder;
        // Called in the middle of the upload, after the server has begun the first file and before
        // it has received all of it.
        std::function<void(const fs::path& folder)> plant;
        int status;
        std::map<std::string, std::string> saved;  // below the published folder
        std::vector<std::string> logged;           // lines of the log that must be there
    };
    // Large enough to be cut in two, so that 150000 bytes are still owed when the link is planted
    // and the server cannot have finished the file.
    const std::string first(300000, 'u');
    const std::vector<FormPart> parts = {{"up.txt", first}, {"later.txt", "later"}, {"deeper/inner.txt", "inner"}};
    const fs::path taken = outside_ / "outside-secret.txt";
    // In "final-name" both "up.txt" and "up(1).txt" are taken by links, so the file must become
    // "up(2).txt"; the second link points to nothing, and a test that follows links would think
    // that name free. In "swapped" the folder is moved away and a link put in its place, and the
    // files must follow the moved folder. In "subfolder" the third part meets a link and fails,
    // while the two parts before it stay saved.
    const std::vector<Case> cases = {
        {"final-name",
         [&](const fs::path& folder) {
             fs::create_symlink(taken, folder / "up.txt");
             fs::create_symlink(outside_ / "dangling.txt", folder / "up(1).txt");
         },
         200,
         {{"final-name/up(2).txt", first}, {"final-name/later.txt", "later"}, {"final-name/deeper/inner.txt", "inner"}},
         {"INFO 127.0.0.1 uploaded file: " + (share_ / "final-name/up(2).txt").string()}},
        {"swapped",
         [&](const fs::path& folder) {
             fs::rename(folder, share_ / "swapped-away");
             fs::create_directory_symlink(outside_, folder);
         },
         200,
         {{"swapped-away/up.txt", first},
          {"swapped-away/later.txt", "later"},
          {"swapped-away/deeper/inner.txt", "inner"}},
         {}},
        {"subfolder",
         [&](const fs::path& folder) { fs::create_directory_symlink(outside_, folder / "deeper"); },
         500,
         {{"subfolder/up.txt", first}, {"subfolder/later.txt", "later"}},
         {"ERROR 127.0.0.1 upload failed: " + (share_ / "subfolder/deeper/inner.txt").string()}},
    };
    Start();
    const velmora::test::FormBody form = MultipartForm(parts);
    // The position of the content inside the form plus half its length, so the first piece holds
    // the part's headers and 150000 of its bytes.
    const std::size_t firstHalf = form.body.find(first) + first.size() / 2;
    for (const Case& c : cases) {
        const fs::path folder = root_.MakeFolder("share/" + c.folder);
        Connection connection(Port());
        // The head announces the length of the whole form although only a piece follows at first,
        // so the server has to wait for the rest.
        connection.Send(PostHead(Port(), "/" + c.folder, form.contentType, form.body.size()));
        connection.Send(form.body.substr(0, firstHalf));
        // An ASSERT, because a link planted before the folder was opened would test a different
        // situation and make the results below meaningless.
        ASSERT_TRUE(WaitForFileBegunIn(folder)) << c.folder;
        c.plant(folder);
        connection.Send(form.body.substr(firstHalf));
        char answer[64] = {};
        // One byte is left unread, so the zero-filled buffer always ends in a NUL and can be
        // turned into a string.
        ASSERT_GT(connection.Receive(answer, sizeof(answer) - 1, 15), 0u) << c.folder;
        // "HTTP/1.1 " is 9 characters and the status 3, so the first 12 hold both.
        EXPECT_EQ(std::string(answer).substr(0, 12), "HTTP/1.1 " + std::to_string(c.status)) << c.folder;
        for (const auto& [path, content] : c.saved) {
            EXPECT_EQ(ReadFileText(share_ / path), content) << c.folder << ": " << path;
        }
        for (const std::string& line : c.logged) {
            EXPECT_TRUE(server_->WaitForLog(line)) << line;
        }
    }
    ExpectOutsideUntouched();
    // The test uses symlink_status so that a link left at this place would count as well. A file
    // here would mean that the server wrote through the dangling "up(1).txt".
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside_ / "dangling.txt")));
}

// --- Line breaks, markup and terminal controls in names --------------------------------------------

class AttackInjection : public AttackBase {
protected:
    struct Name {
        std::string raw;
        std::string shown;  // as the page shows it
        std::string link;   // as the page links it
    };
    // Each entry contains "name", which is what the search test looks for and what the header test
    // must not find. In "amp&lt;name.txt" the ampersand itself has to be escaped, or a browser
    // would show "<". The literal with 0xC2 0x9B is split in two because a hex escape takes in
    // every hex digit after it, and "2" would become part of it.
    const std::vector<Name> names_ = {
        {"cr\rlf\nname.txt", "cr&#13;lf&#10;name.txt", "cr%0Dlf%0Aname.txt"},
        {"<img src=x onerror=alert(1)>name.txt", "&lt;img src=x onerror=alert(1)&gt;name.txt",
         "%3Cimg%20src%3Dx%20onerror%3Dalert%281%29%3Ename.txt"},
        {"quote\"name.txt", "quote&quot;name.txt", "quote%22name.txt"},
        {"apos'name.txt", "apos&#39;name.txt", "apos%27name.txt"},
        {"amp&lt;name.txt", "amp&amp;lt;name.txt", "amp%26lt%3Bname.txt"},
        {"pct%0d%0aname.txt", "pct%0d%0aname.txt", "pct%250d%250aname.txt"},
        {"esc\x1b[2Jname.txt", "esc\x1b[2Jname.txt", "esc%1B%5B2Jname.txt"},
        {"csi\xC2\x9B" "2Jname.txt", "csi\xC2\x9B" "2Jname.txt", "csi%C2%9B2Jname.txt"},
    };
    // Does not contain "name" itself, so the search page shows it only as part of the path of
    // "inner-name.txt" inside it.
    const Name folder_ = {"<b>dir\r\n", "&lt;b&gt;dir&#13;&#10;", "%3Cb%3Edir%0D%0A"};

    void WriteNames() const
    {
        for (const Name& name : names_) {
            root_.WriteFile("share/" + name.raw, "content of " + name.link);
        }
        root_.WriteFile("share/" + folder_.raw + "/inner-name.txt", "inner");
        root_.WriteFile("share/plain.txt", "plain");
    }

    // Every name is on the page escaped and linked encoded, never as it is.
    void ExpectNamesInert(const HttpResponse& page, const std::string& what) const
    {
        ASSERT_TRUE(IsPage(page)) << what << ": " << page.statusLine;
        for (const Name& name : names_) {
            EXPECT_NE(page.body.find("href=\"/" + name.link + "\""), std::string::npos) << what << ": " << name.link;
            EXPECT_NE(page.body.find(">" + name.shown + "</a>"), std::string::npos) << what << ": " << name.shown;
            // The two names with terminal controls and the one with percent signs are shown
            // unchanged, so their raw form is rightly on the page and cannot be tested for
            // absence.
            if (name.raw != name.shown) {
                EXPECT_EQ(page.body.find(name.raw), std::string::npos) << what << ": " << name.raw;
            }
        }
        EXPECT_EQ(page.body.find(folder_.raw), std::string::npos) << what;
        ExpectLinksOnSite(page, what);
    }
};

TEST_F(AttackInjection, PagesShowHostileNamesEscapedAndLinkThemEncoded)
{
    WriteNames();
    Start();
    const HttpResponse folderPage = Send("GET", "/");
    ExpectNamesInert(folderPage, "folder page");
    EXPECT_NE(folderPage.body.find("href=\"/" + folder_.link + "\""), std::string::npos);
    EXPECT_NE(folderPage.body.find(">" + folder_.shown + "</a>"), std::string::npos);

    // The word is part of every entry in names_ and of "inner-name.txt", so one search brings all
    // of them onto the page.
    const HttpResponse searchPage = Send("GET", "/SEARCH?q=name");
    ExpectNamesInert(searchPage, "search page");
    EXPECT_NE(searchPage.body.find("href=\"/" + folder_.link + "/inner-name.txt\""), std::string::npos);

    const HttpResponse inner = Send("GET", "/" + folder_.link + "/");
    ASSERT_TRUE(IsPage(inner));
    EXPECT_NE(inner.body.find("href=\"/" + folder_.link + "/inner-name.txt\""), std::string::npos);
}

TEST_F(AttackInjection, HostileNamesNeverReachAHeaderOrSplitALogLine)
{
    WriteNames();
    Start();
    // Reduces an answer to its list of header names, so that answers with different values such as
    // lengths can still be compared.
    const auto headerNames = [](const HttpResponse& response) {
        std::vector<std::string> names;
        for (const auto& [name, value] : response.headers) {
            names.push_back(name);
        }
        return names;
    };
    for (const std::string& method : {"GET"s, "HEAD"s}) {
        // The answer for a harmless name is the measure for the others. A name that broke out of a
        // header would add one and make the lists differ.
        const HttpResponse plain = Send(method, "/plain.txt");
        ASSERT_EQ(plain.status, 200);
        for (const Name& name : names_) {
            const HttpResponse response = Send(method, "/" + name.link);
            EXPECT_EQ(response.status, 200) << name.link;
            EXPECT_EQ(headerNames(response), headerNames(plain)) << method << " " << name.link;
            for (const auto& [header, value] : response.headers) {
                // No value may hold any part of a file name, not even an encoded one, since "name"
                // survives both percent encoding and escaping.
                EXPECT_EQ(value.find("name"), std::string::npos) << header << ": " << value;
            }
        }
    }
    // Not-found answers name nothing of the request.
    const HttpResponse missing = Send("GET", "/missing%0D%0ASet-Cookie:%20a=b%0D%0A%0D%0A<script>x</script>");
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(missing.HasHeader("Set-Cookie"));
    EXPECT_EQ(missing.raw.find("<script>"), std::string::npos);

    // The escape codes hide line breaks, an escape sequence and a C1 control in a search word. The
    // search is valid and answered, and its word must reach the log in escaped form.
    EXPECT_EQ(Send("GET", "/SEARCH?q=%0D%0AINFO%20forged%0Dline%1B%5B2J%C2%9B").status, 200);
    const std::string log = LogUpTo("end-of-injection-test");
    ExpectEveryLogLineWhole(log);
    // The log writes each control byte as a backslash, an x and two lower-case hex digits, so the
    // two-byte control U+009B becomes two such groups. Markup is left alone there, as the script
    // tag shows.
    for (const std::string& escaped : {"cr\\x0dlf\\x0aname.txt"s, "esc\\x1b[2Jname.txt"s, "csi\\xc2\\x9b2Jname.txt"s,
                                       "missing\\x0d\\x0aSet-Cookie: a=b\\x0d\\x0a\\x0d\\x0a<script>x</script>"s,
                                       "INFO forged\\x0dline\\x1b[2J\\xc2\\x9b\""s}) {
        EXPECT_NE(log.find(escaped), std::string::npos) << escaped;
    }
}

TEST_F(AttackInjection, UploadedHostileNamesAndFailuresStayInert)
{
    const std::string hostileFolder = "fail\r\nforged\x1b[2J\xC2\x9B" "2J";
    // "blocker" is a file, so an upload named "blocker/x.txt" needs a folder where none can be
    // made. That forces a write error whose message contains the hostile folder name.
    root_.WriteFile("share/" + hostileFolder + "/blocker", "a file where a folder would go");
    Start();
    // Browsers send '"', CR and LF of a file name as %22, %0D and %0A.
    struct Case {
        std::string name;
        int status;
        std::string shown;  // on the folder page; empty when refused
    };
    // The percent codes a browser puts into a name are not decoded when the file is saved, so
    // "up%22quote%0D%0Aline.txt" is shown just like that. Raw control characters, a tab included,
    // are refused with 400.
    const std::vector<Case> cases = {
        {"<img src=x onerror=alert(2)>up.txt", 200, "&lt;img src=x onerror=alert(2)&gt;up.txt"},
        {"up%22quote%0D%0Aline.txt", 200, "up%22quote%0D%0Aline.txt"},
        {"amp&apos'up.txt", 200, "amp&amp;apos&#39;up.txt"},
        {"tab\tup.txt", 400, ""},
        {"esc\x1b[2Jup.txt", 400, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Post("/uploads", {{c.name, "x"}}).status, c.status) << c.name;
    }
    const HttpResponse page = Send("GET", "/uploads/");
    ASSERT_TRUE(IsPage(page));
    for (const Case& c : cases) {
        if (c.status == 200) {
            EXPECT_NE(page.body.find(">" + c.shown + "</a>"), std::string::npos) << c.shown;
        }
    }
    EXPECT_EQ(page.body.find("<img src=x"), std::string::npos);
    ExpectEverythingOnSite(page, "/uploads/");

    // A write failure is the one thing that reaches the console with a path in it.
    EXPECT_EQ(Post("/fail%0D%0Aforged%1B%5B2J%C2%9B2J", {{"blocker/x.txt", "x"}}).status, 500);
    // The folder name in its escaped form, then the failed path and the system's reason. The same
    // text is expected on the console and in the log.
    const std::string escaped = "fail\\x0d\\x0aforged\\x1b[2J\\xc2\\x9b2J/blocker/x.txt (Not a directory)";
    EXPECT_TRUE(server_->WaitForOutput(escaped)) << server_->Output();
    const std::string output = server_->Output();
    EXPECT_EQ(output.find("\x1b"), std::string::npos);
    EXPECT_EQ(output.find("\xC2\x9B"), std::string::npos);
    EXPECT_EQ(output.find("\r"), std::string::npos);
    // The console output has line breaks of its own, so LF alone cannot be forbidden; it must just
    // not be followed by the forged text.
    EXPECT_EQ(output.find("\nforged"), std::string::npos);
    const std::string log = LogUpTo("end-of-upload-injection-test");
    ExpectEveryLogLineWhole(log);
    EXPECT_NE(log.find(escaped), std::string::npos);
    // A refused upload is logged with its name too, and the tab in it must be escaped.
    EXPECT_NE(log.find("/uploads/tab\\x09up.txt (name not accepted)"), std::string::npos);
}

// --- NUL bytes ----------------------------------------------------------------------------------------

class AttackNul : public AttackBase {};

TEST_F(AttackNul, NulInQueriesPathsAndNamesIsAnsweredAndLoggedWhole)
{
    // These three files are what a wrong treatment of NUL would hit. Cut at the NUL, "/a%00.txt"
    // is "a" and "/a.txt%00.jpg" is "a.txt"; with the NUL dropped, "/a%00.txt" is "a.txt" and a
    // search for "a%00b" finds "ab".
    root_.WriteFile("share/a", "a");
    root_.WriteFile("share/a.txt", "a.txt");
    root_.WriteFile("share/ab", "ab");
    Start();
    struct Case {
        std::string target;
        int status;
        std::string logged;  // the log line's escaped text
    };
    const std::vector<Case> cases = {
        {"/SEARCH?q=a%00b", 200, "searched for \"a\\x00b\""},
        {"/SEARCH?q=%00", 200, "searched for \"\""},
        {"/SEARCH?q=a.txt%00.jpg", 200, "searched for \"a.txt\\x00.jpg\""},
        {"/a%00.txt", 404, "/a\\x00.txt"},
        {"/a.txt%00", 404, "/a.txt\\x00"},
        {"/a.txt%00.jpg", 404, "/a.txt\\x00.jpg"},
        {"/%00", 404, "share/\\x00"},
        {"/SEARCH/a%00b?q=a", 404, "share/a\\x00b/"},  // the search's folder
    };
    // Taken after the files are laid out and before the first request, so any difference at the
    // end was caused by a request.
    const std::set<std::string> before = TreeOf(share_);
    for (const Case& c : cases) {
        const HttpResponse response = Send("GET", c.target);
        EXPECT_EQ(response.status, c.status) << c.target;
        if (c.status == 200) {
            // A word cut at its NUL would be "a" and match all three files, so an empty result
            // shows that the whole word was compared.
            EXPECT_NE(response.body.find("No matching file found."), std::string::npos) << c.target;
        }
    }
    // Other uploads in these tests create the folder they are posted to when it is missing. An
    // address with a NUL must not create one.
    EXPECT_EQ(Post("/a%00b", {{"x.txt", "x"}}).status, 404);
    // The parser cuts a name at a NUL: whatever it makes of it, no cut name is written.
    const HttpResponse cut = Post("/", {{"a\0b.txt"s, "cut"}});
    // Status 0 stands for a connection closed without an answer. Any real status is accepted here.
    EXPECT_NE(cut.status, 0);
    EXPECT_TRUE(server_->Running());
    EXPECT_EQ(TreeOf(share_), before);

    const std::string log = LogUpTo("end-of-nul-test");
    ExpectEveryLogLineWhole(log);
    for (const Case& c : cases) {
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.logged;
    }
}

// --- Addresses that lead off the site ---------------------------------------------------------------

class AttackOffSite : public AttackBase {
protected:
    // Makes folders whose names look like hosts or schemes, so that many of the targets can lead
    // to real pages. With 404 answers alone there would be no links to check.
    AttackOffSite()
    {
        root_.WriteFile("share/evil.example/x.txt", "x");
        root_.WriteFile("share/\\evil.example/y.txt", "y");
        root_.WriteFile("share/https:evil.example/z.txt", "z");
        root_.WriteFile("share/SEARCH/evil.example/w.txt", "w");
    }

    // Where a search address is followed by more slashes or a scheme, the part behind "/SEARCH" is
    // what counts: taken as a link by itself it must not become another host. In
    // "/SEARCH/SEARCH/evil.example/" the second "SEARCH" is the real folder of that name.
    const std::vector<std::string> targets_ = {
        "//evil.example/x.txt", "//evil.example/", "//evil.example", "///evil.example/", "/\\evil.example",
        "/\\evil.example/", "/%5Cevil.example/", "/%5C%5Cevil.example/", "/%2Fevil.example/", "/%2F%2Fevil.example/",
        "//evil.example/%2e%2e", "//evil.example/%2e%2e/", "/./evil.example/", "/.//evil.example/",
        "/SEARCH//evil.example/?q=x", "/SEARCH/%2Fevil.example/?q=x", "/SEARCH/SEARCH//evil.example/?q=x",
        "/%53EARCH//evil.example/?q=x", "/SEARCH\\\\evil.example/?q=x", "/SEARCHhttps:evil.example/?q=x",
        "/SEARCHhttps:evil.example?q=x", "/SEARCHhttps:%2F%2Fevil.example?q=x", "/SEARCHjavascript:alert(1)?q=x",
        "/SEARCH/https:evil.example/?q=z", "/https:evil.example/", "/SEARCH/SEARCH/evil.example/?q=w",
        "http://evil.example/", "//", "/",
    };
};

TEST_F(AttackOffSite, NoAnswerLeadsABrowserToAnotherSite)
{
    Start();
    for (const std::string& target : targets_) {
        for (const std::string& method : {"GET"s, "HEAD"s, "POST"s}) {
            // The failure messages below name only the target, so the trace adds which of the
            // three methods was in use.
            SCOPED_TRACE(method);
            const HttpResponse response = Send(method, target);
            EXPECT_NE(response.status, 0) << target;
            ExpectEverythingOnSite(response, target);
        }
    }
    // Folders whose names only look like hosts are served at their own addresses.
    EXPECT_EQ(Send("GET", "/evil.example/x.txt").body, "x");
    EXPECT_EQ(Send("GET", "/%5Cevil.example/y.txt").body, "y");
    EXPECT_EQ(Send("GET", "/https:evil.example/z.txt").body, "z");
    // The colon in the folder's name is encoded in the link, as "%3A".
    EXPECT_NE(Send("GET", "/SEARCH/https:evil.example/?q=z").body.find("href=\"/https%3Aevil.example/z.txt\""),
              std::string::npos);
}

TEST_F(AttackOffSite, TheLoginLeadsOnlyToItsOwnPages)
{
    ServerOptions options = Publishing(share_, {"user="s + kUser});
    // The user is given as an option and the password through the environment of the server
    // process.
    options.env["VELMORA_PASSWORD"] = kPassword;
    Start(options);
    for (const std::string& target : targets_) {
        const HttpResponse response = Send("GET", target, {{"User-Agent", "Mozilla/5.0"}});
        EXPECT_EQ(response.status, 307) << target;
        // The redirect is the same for every target and does not carry the wanted address along,
        // so nothing of a hostile target can come back in it.
        EXPECT_EQ(response.Header("Location"), "/Authorization") << target;
        const HttpResponse tool = Send("GET", target);  // not a browser: no redirect at all
        EXPECT_EQ(tool.status, 401) << target;
        EXPECT_FALSE(tool.HasHeader("Location")) << target;
    }
    constexpr char kForm[] = "application/x-www-form-urlencoded";
    const HttpResponse login = Request(Port(), "POST", "/Authorization", {{"Content-Type", kForm}},
                                       "user="s + kUser + "&password=Tulip+7+Zebra");
    const std::string home = "<head><meta http-equiv=\"Refresh\" content=\"0; URL=/\" /></head>\r\n";
    // Compared as a whole, so the page after login can lead nowhere but to "/". It is an ASSERT
    // because the steps that follow need a valid login.
    ASSERT_EQ(login.body, home);
    // Keeps the name and value in front of the first semicolon; the attributes behind it are for
    // the browser and are not sent back.
    const std::string cookie = login.Header("Set-Cookie").substr(0, login.Header("Set-Cookie").find(';'));
    EXPECT_EQ(Send("GET", "/Authorization", {{"Cookie", cookie}}).body, home);
    for (const std::string& target : targets_) {
        // Once logged in, the same targets reach pages instead of the login redirect, so they have
        // to be checked again in this state.
        ExpectEverythingOnSite(Send("GET", target, {{"Cookie", cookie}}), target);
    }

    // A user name made to forge log lines or markup stays inert.
    const HttpResponse failed = Request(Port(), "POST", "/Authorization", {{"Content-Type", kForm}},
                                        "user=x%0D%0AINFO+forged%3Cscript%3E%C2%9B&password=wrong");
    EXPECT_EQ(failed.body.find("forged"), std::string::npos);
    const std::string log = LogWith("forged");
    ExpectEveryLogLineWhole(log);
    // The CR LF at the end of the expected text shows that the name is the last thing on its line
    // and that its own line break was escaped, not written.
    EXPECT_NE(log.find(": x\\x0d\\x0aINFO forged<script>\\xc2\\x9b\r\n"), std::string::npos);
}

// --- Names that differ only in letter case or in Unicode normalisation ------------------------------

class AttackLookalikeNames : public AttackBase {};

TEST_F(AttackLookalikeNames, EachNameServesItsOwnFileAndUploadsReplaceNone)
{
    // Both names look the same on screen but differ in their bytes. The test needs a file system
    // that keeps such names apart, and "A.txt" from "a.txt" as well.
    const std::string nfc = "\xC3\xA9.txt";   // é as one code point
    const std::string nfd = "e\xCC\x81.txt";  // e and a combining acute accent
    root_.WriteFile("share/A.txt", "upper");
    root_.WriteFile("share/a.txt", "lower");
    root_.WriteFile("share/" + nfc, "nfc");
    root_.WriteFile("share/" + nfd, "nfd");
    root_.WriteFile("share/only-nfd/" + nfd, "only nfd");
    Start();
    struct Case {
        std::string target;
        int status;
        std::string body;
    };
    // The hex digits of an escape may be in either case, but the decoded name must match byte for
    // byte: "/%41.txt" is "A.txt", while "/A.TXT" is not found. Nor may a lookalike character be
    // turned into its plain form, or the fullwidth dots and slash would become "../".
    const std::vector<Case> cases = {
        {"/A.txt", 200, "upper"},
        {"/a.txt", 200, "lower"},
        {"/%41.txt", 200, "upper"},
        {"/%61.txt", 200, "lower"},
        {"/A.TXT", 404, ""},
        {"/%C3%A9.txt", 200, "nfc"},
        {"/%c3%a9.txt", 200, "nfc"},
        {"/e%CC%81.txt", 200, "nfd"},
        {"/%C3%89.txt", 404, ""},          // É
        {"/E%CC%81.txt", 404, ""},
        {"/%EF%BC%A1.txt", 404, ""},       // fullwidth A
        {"/A%E2%80%8B.txt", 404, ""},      // with a zero-width space
        {"/only-nfd/%C3%A9.txt", 404, ""},
        {"/%EF%BC%8E%EF%BC%8E%EF%BC%8Fsecret.txt", 404, ""},  // fullwidth "../"
        {"/%EF%BC%8E%EF%BC%8E/secret.txt", 404, ""},
        {"/%E2%80%A5/secret.txt", 404, ""},                  // two-dot leader
    };
    for (const Case& c : cases) {
        const HttpResponse response = Send("GET", c.target);
        EXPECT_EQ(response.status, c.status) << c.target;
        if (c.status == 200) {
            EXPECT_EQ(response.body, c.body) << c.target;
        }
        ExpectNothingFromOutside(response, c.target);
    }
    // Letters beyond ASCII are compared byte for byte.
    EXPECT_EQ(LinksOf(Send("GET", "/SEARCH?q=%C3%A9").body), (std::vector<std::string>{"/%C3%A9.txt"}));
    EXPECT_EQ(LinksOf(Send("GET", "/SEARCH?q=e%CC%81").body),
              (std::vector<std::string>{"/e%CC%81.txt", "/only-nfd/e%CC%81.txt"}));

    // Two of these names exist and get a number, "a(1).txt" and the composed é with "(1)". "A.TXT"
    // differs from both "A.txt" and "a.txt" and is therefore free.
    EXPECT_EQ(Post("/", {{"a.txt", "new lower"}, {nfc, "new nfc"}, {"A.TXT", "new caps"}}).status, 200);
    // The folder holds only the combining form, so the composed name is free and gets no number.
    EXPECT_EQ(Post("/only-nfd", {{nfc, "new nfc beside nfd"}}).status, 200);
    const std::map<std::string, std::string> expected = {
        {"A.txt", "upper"},         {"a.txt", "lower"},         {"a(1).txt", "new lower"},
        {"A.TXT", "new caps"},      {nfc, "nfc"},               {"\xC3\xA9(1).txt", "new nfc"},
        {nfd, "nfd"},               {"only-nfd/" + nfd, "only nfd"}, {"only-nfd/" + nfc, "new nfc beside nfd"},
    };
    for (const auto& [path, content] : expected) {
        EXPECT_EQ(ReadFileText(share_ / path), content) << path;
    }
    // Nine files and the folder "only-nfd" make ten entries; an eleventh would mean a file saved
    // under a name not listed above.
    EXPECT_EQ(TreeOf(share_).size(), expected.size() + 1);  // and the folder
    ExpectOutsideUntouched();
}

// --- Odd request lines and heads --------------------------------------------------------------------

class AttackOddRequests : public AttackBase {};

TEST_F(AttackOddRequests, EveryOneGetsAnAnswerThatHoldsNothingFromOutsideOrFromTheRequest)
{
    // Three dots are an ordinary folder name. It must be served, so a rule against dots may not be
    // wider than "." and "..".
    root_.WriteFile("share/.../x.txt", "x");
    root_.WriteFile("share/inside.txt", "0123456789");
    Start();
    // Each request asks for the connection to be closed, so the end of the answer is marked by the
    // close.
    const auto get = [](const std::string& target, const std::string& moreHeaders = "") {
        return "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + moreHeaders + "Connection: close\r\n\r\n";
    };
    struct Case {
        std::string name;
        std::string bytes;
        std::set<int> statuses;  // 0: closed without an answer
    };
    // Where servers may rightly differ, as with two Hosts or an unusable range, several statuses
    // are allowed. No set holds 0, so every request must get an answer. 18446744073709551616 is 2
    // to the power of 64, which would wrap to 0 in a 64-bit number, and the number one below it
    // would wrap when 1 is added.
    const std::vector<Case> cases = {
        {"three dots", get("/.../"), {200}},
        {"three dots escaped", get("/%2e%2e%2e/x.txt"), {200}},
        {"four dots", get("/..../"), {404}},
        {"one segment longer than a name can be", get("/" + std::string(300, 'a')), {404}},
        {"thousands of segments", get(Repeated("/a", 5000)), {404}},
        {"thousands of dot segments", get(Repeated("/.", 5000) + "/secret.txt"), {404}},
        {"thousands of dot-dot segments", get(Repeated("/..", 3000) + "/secret.txt"), {404}},
        {"Host with a bare CR", "GET / HTTP/1.1\r\nHost: x\rSet-Cookie: a=b\r\nConnection: close\r\n\r\n", {200, 400}},
        {"Host with a bare LF", "GET / HTTP/1.1\r\nHost: x\nSet-Cookie: a=b\r\nConnection: close\r\n\r\n", {200, 400}},
        {"folded Host", "GET / HTTP/1.1\r\nHost: x\r\n Set-Cookie: a=b\r\nConnection: close\r\n\r\n", {200, 400}},
        {"two Hosts", get("/", "Host: evil.example\r\n"), {200, 400}},
        {"absolute form", get("http://x/../"), {400, 404}},
        {"absolute form to a file beside", get("https://127.0.0.1/../secret.txt"), {400, 404}},
        {"absolute form with an escaped dot-dot", get("http://x/%2e%2e/secret.txt"), {400, 404}},
        {"asterisk form", "OPTIONS * HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", {204, 400, 404}},
        {"authority form", "CONNECT evil.example:443 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", {400, 404, 405}},
        {"range past every number", get("/inside.txt", "Range: bytes=0-18446744073709551616\r\n"), {200, 206, 416}},
        {"range from the largest number", get("/inside.txt", "Range: bytes=18446744073709551615-\r\n"), {200, 416}},
        {"suffix range past every number", get("/inside.txt", "Range: bytes=-99999999999999999999999\r\n"),
         {200, 206, 416}},
        {"backward range", get("/inside.txt", "Range: bytes=5-2\r\n"), {200, 416}},
    };
    for (const Case& c : cases) {
        const HttpResponse response = SendRaw(Port(), c.bytes);
        EXPECT_TRUE(c.statuses.count(response.status)) << c.name << ": " << response.statusLine;
        ExpectNothingFromOutside(response, c.name);
        // Three cases hide this header behind a bare CR, a bare LF or a folded line. It may not
        // come back as a header of the answer, whether the request was accepted or refused.
        EXPECT_FALSE(response.HasHeader("Set-Cookie")) << c.name;
        ExpectLinksOnSite(response, c.name);
    }
    // The process must have survived the whole table, and the two downloads after this show that
    // it still answers correctly.
    EXPECT_TRUE(server_->Running());
    EXPECT_EQ(Send("GET", "/.../x.txt").body, "x");
    EXPECT_EQ(Send("GET", "/inside.txt").body, "0123456789");
}

}  // namespace
