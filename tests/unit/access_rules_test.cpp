#include "http/same_site.h"
#include "login/basic_credentials.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

TEST(BasicCredentials, ReadsUserAndPasswordSplitAtTheFirstColon)
{
    struct Case {
        std::string header;
        std::optional<std::string> user, password;  // nothing: no credentials
    };
    const std::optional<std::string> none;
    const std::vector<Case> cases = {
        {"Basic YW5uYTpTZWNyZXQgMQ==", "anna", "Secret 1"},          // anna:Secret 1
        {"basic YW5uYTpTZWNyZXQgMQ==", "anna", "Secret 1"},          // scheme in any case
        {"BASIC \t YW5uYTpTZWNyZXQgMQ==  ", "anna", "Secret 1"},     // blanks around the token
        {"Basic YW5uYTpTZWNyZXQgMQ", "anna", "Secret 1"},            // padding left out
        {"Basic YTpiOmM=", "a", "b:c"},                              // a:b:c
        {"Basic OnB3", "", "pw"},                                    // :pw
        {"Basic dTo=", "u", ""},                                     // u:
        {"Basic 5byg5LiJOuWvhueggQ==", "\xE5\xBC\xA0\xE4\xB8\x89", "\xE5\xAF\x86\xE7\xA0\x81"},  // UTF-8
        {"Basic YQBiOmM=", "a\0b"s, "c"},                            // a NUL stays a byte of the name
        {"Basic YW5uYQ==", none, none},                              // no colon
        {"Basic ", none, none},
        {"Basic", none, none},
        {"", none, none},
        {"Bearer YW5uYTpTZWNyZXQgMQ==", none, none},                 // another scheme
        {"BasicYW5uYTpTZWNyZXQgMQ==", none, none},                   // no blank after the scheme
        {"Basic YW5uYTpTZWNyZXQgMQ=", none, none},                   // padding of the wrong length
        {"Basic YW5uYTpTZWNyZXQgMQ===", none, none},
        {"Basic YW5u YTpTZWNyZXQgMQ==", none, none},                 // a blank inside
        {"Basic YW5uYTpTZWNyZXQgM", none, none},                     // one digit over: 6 bits make no byte
        {"Basic YW5uYTpTZWNyZXQgMR==", none, none},                  // bits left over after the last byte
        {"Basic YW5uYTpTZW*yZXQgMQ==", none, none},                  // not a base64 digit
        {"Basic YW5uYTpTZWNyZXQgMQ==,Basic eDp5", none, none},
        {"Basic =", none, none},
        {"Basic ====", none, none},
    };
    for (const Case& c : cases) {
        const std::optional<BasicCredentials> read = ParseBasicAuthorization(c.header);
        ASSERT_EQ(read.has_value(), c.user.has_value()) << c.header;
        if (read) {
            EXPECT_EQ(read->user, *c.user) << c.header;
            EXPECT_EQ(read->password, *c.password) << c.header;
        }
    }
}

TEST(SameSite, OnlyHttpToTheSameHostAndPortIsTheSameSite)
{
    struct Case {
        std::string origin;
        std::optional<std::string> host;
        bool another;
    };
    const std::vector<Case> cases = {
        {"http://192.168.1.5:8080", "192.168.1.5:8080", false},
        {"HTTP://Files.Lan:8080", "files.lan:8080", false},      // scheme and host without case
        {"http://files.lan", "files.lan:80", false},             // 80 when left out, on either side
        {"http://files.lan:80", "files.lan", false},
        {"http://files.lan:", "files.lan", false},               // an empty port is the default
        {"http://files.lan:0080", "files.lan:80", false},
        {"http://[fe80::1]:8080", "[FE80::1]:8080", false},
        {"http://[::1]", "[::1]:80", false},
        {" http://files.lan:8080 ", "files.lan:8080", false},
        {"http://files.lan:8081", "files.lan:8080", true},       // another port
        {"http://files.lan", "files.lan:8080", true},
        {"http://evil.example:8080", "files.lan:8080", true},    // another host
        {"http://files.lan.evil.example:8080", "files.lan:8080", true},
        {"http://files.la:8080", "files.lan:8080", true},
        {"https://files.lan:8080", "files.lan:8080", true},      // another scheme
        {"null", "files.lan:8080", true},                        // a sandboxed or local page
        {"", "files.lan:8080", true},
        {"http://", "files.lan:8080", true},
        {"http://files.lan:8080/", "files.lan:8080", true},      // an origin has no path
        {"http://user@files.lan:8080", "files.lan:8080", true},
        {"http://files.lan:8080", std::nullopt, true},           // nothing to compare with
        {"http://files.lan:8080", "", true},
        {"http://files.lan:99999", "files.lan:99999", true},     // no such port
        {"http://files.lan:8x", "files.lan:8x", true},
        {"http://[::1]:8080", "[::2]:8080", true},
        {"http://[::1]", "[::1]:8080", true},
    };
    for (const Case& c : cases) {
        const std::optional<std::string_view> host = c.host ? std::optional<std::string_view>(*c.host) : std::nullopt;
        EXPECT_EQ(NamesAnotherSite(c.origin, host), c.another) << c.origin << " to " << c.host.value_or("(none)");
    }
}

}  // namespace
