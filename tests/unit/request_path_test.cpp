/*
 * Follows a request target on its way to a file: the raw path is cut off before the query, decoded
 * and checked, and then joined to the published folder. A path that could lead out of the folder
 * or be read differently by a browser or by Windows gives no value instead of a repaired one. The
 * loose decoder is the exception, as it keeps what it can't decode.
 */
#include "http/request_path.h"

#include <gtest/gtest.h>

namespace {

TEST(RequestPath, RawPathBeforeTheQuery)
{
    // The root is the empty path, so joining it to the published folder adds nothing.
    EXPECT_EQ(RawRequestPath("/"), "");
    EXPECT_EQ(RawRequestPath("/?q=1"), "");
    EXPECT_EQ(RawRequestPath("/a/b?x"), "/a/b");
    // A target without its leading slash gains one, so a path that isn't empty starts with "/".
    EXPECT_EQ(RawRequestPath("a"), "/a");
    EXPECT_EQ(RawRequestPath(""), "");
}

TEST(RequestPath, DecodesAndConfines)
{
    struct Case {
        std::string raw;
        std::optional<std::string> decoded;
    };
    const std::optional<std::string> refused;
    const auto notOnWindows = []([[maybe_unused]] std::string decoded) -> std::optional<std::string> {
#ifdef _WIN32
        return std::nullopt;
#else
        return decoded;
#endif
    };
    // The checks apply to the decoded text: "/%2e%2e/secret" becomes "/../secret" and is refused.
    // A backslash parts segments on every system, so "/..%5csecret" is refused on Linux too. Only
    // a whole ".." segment counts, which is why "/..x/x.." is a plain name there. Decoding happens
    // once: "%2B" ends as "+", while a bare "+" becomes a blank.
    const std::vector<Case> cases = {
        {"", ""},
        {"/Photos%202024", "/Photos 2024"},
        {"/a+b.txt", "/a b.txt"},
        {"/a%2Bb.txt", "/a+b.txt"},
        {"/%E4%B8%AD", "/\xE4\xB8\xAD"},
        {"/%e4%b8%ad", "/\xE4\xB8\xAD"},
        {"/a%2Fb", "/a/b"},
        // a "." segment and names ending in "." are trimmed by Windows: they name nothing there
        {"/./x", notOnWindows("/./x")},
        {"/...", notOnWindows("/...")},
        {"/..x/x..", notOnWindows("/..x/x..")},
        // ".." in every spelling
        {"/..", refused},
        {"/../secret", refused},
        {"/a/../../secret", refused},
        {"/%2e%2e/secret", refused},
        {"/%2E%2E%2Fsecret", refused},
        {"/..%2fsecret", refused},
        {"/..%5csecret", refused},
        {"/a/..\\secret", refused},
        {"/a\\..\\secret", refused},
        {"/a/%2e.", refused},
        // "//" reads as another host to a browser
        {"//evil.example/x", refused},
        {"/%2Fevil.example/x", refused},
        {"/SEARCH//evil.example", refused},
        {"/a//b", refused},
        {"/a/", "/a/"},
        // malformed escapes, NUL and invalid UTF-8
        {"/%", refused},
        {"/%4", refused},
        {"/%zz", refused},
        {"/a%g1", refused},
        {"/%00", refused},
        {"/a%00.txt", refused},
        {"/%ff.txt", refused},
        {"/%C0%AF", refused},        // overlong "/"
        {"/%ED%A0%80", refused},     // surrogate
        {"/%F4%90%80%80", refused},  // above U+10FFFF
        {"/%E4%B8", refused},        // cut short
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeRequestPath(c.raw), c.decoded) << c.raw;
    }
}

// What Windows reads as devices, streams, shares or trimmed names names nothing there; other
// systems take them as plain names.
TEST(RequestPath, NamesWindowsReadsDifferently)
{
#ifdef _WIN32
    const bool plainNames = false;
#else
    const bool plainNames = true;
#endif
    // The second text is what the path decodes to where such names are plain; on Windows each of
    // these paths is refused.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a:b", "/a:b"},
        {"/nul", "/nul"},
        {"/x/CON.txt", "/x/CON.txt"},
        {"/a.", "/a."},
        {"/a%20", "/a "},
        {"/a%3F*%22%3C%3E%7C", "/a?*\"<>|"},
        {"/%5C%5Cserver%5Cshare", "/\\\\server\\share"},
    };
    for (const auto& [raw, decoded] : cases) {
        EXPECT_EQ(DecodeRequestPath(raw), plainNames ? std::optional(decoded) : std::nullopt) << raw;
    }
}

// The request path joins the published folder with the system's separator.
TEST(RequestPath, TargetBelowThePublishedFolder)
{
    struct Case {
        std::string folder;
        std::string requestPath;
        std::string target;
    };
#ifdef _WIN32
    const std::vector<Case> cases = {
        {"C:\\share", "", "C:\\share"},
        {"C:\\share", "/Photos/May.jpg", "C:\\share\\Photos\\May.jpg"},
        {"\\", "", "\\"},
        {"\\", "/Windows", "\\Windows"},
    };
#else
    // The root folder already ends in the separator: "/" with "/etc" gives "/etc", not "//etc".
    const std::vector<Case> cases = {
        {"/srv/share", "", "/srv/share"},
        {"/srv/share", "/Photos/May.jpg", "/srv/share/Photos/May.jpg"},
        {"/", "", "/"},
        {"/", "/etc", "/etc"},
    };
#endif
    for (const Case& c : cases) {
        EXPECT_EQ(TargetPathOf(c.folder, c.requestPath), c.target) << c.folder << " " << c.requestPath;
    }
}

TEST(RequestPath, LooseDecodingKeepsMalformedEscapes)
{
    // "%zz" is no escape and stays, "+" becomes a blank, "%41" becomes "A", and the last "%" has
    // no digits after it and stays too.
    EXPECT_EQ(DecodeLoosely("/a%zz+%41%"), "/a%zz A%");
}

}  // namespace
