// Authorization headers: whatever is read as Basic credentials is exactly what the header's
// base64 token carries, split at its first ":"; and any user name without ":" with any
// password, encoded by the clients' rule, is read back whole, with or without padding.
//
// Input: a header value; the same bytes also serve as "user:password" to encode.
#include "fuzz_check.h"
#include "login/basic_credentials.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using velmora::fuzz::Require;

constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 written independently of the reader under test.
std::string Encode(std::string_view bytes, bool padded)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            if (k <= n) {
                text += kDigits[(group >> (18 - 6 * k)) & 63];
            } else if (padded) {
                text += '=';
            }
        }
    }
    return text;
}

std::string_view WithoutPadding(std::string_view token)
{
    while (!token.empty() && token.back() == '=') {
        token.remove_suffix(1);
    }
    return token;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

void CheckWhatIsRead(std::string_view header)
{
    const std::optional<BasicCredentials> read = ParseBasicAuthorization(header);
    if (!read) {
        return;
    }
    Require(read->user.find(':') == std::string::npos, "a user name read holds no \":\"");
    const std::string_view value = Trimmed(header);
    Require(value.size() > 6 && (value[0] == 'B' || value[0] == 'b'), "only the Basic scheme is read");
    const std::string_view token = Trimmed(value.substr(6));
    Require(Encode(read->user + ":" + read->password, false) == WithoutPadding(token),
            "what is read is exactly what the token carries");
}

void CheckRoundTrip(std::string_view bytes)
{
    const std::size_t colon = bytes.find(':');
    const std::string user(bytes.substr(0, colon));
    const std::string password(colon == std::string_view::npos ? "" : bytes.substr(colon + 1));
    for (const bool padded : {true, false}) {
        const std::string header = "Basic " + Encode(user + ":" + password, padded);
        const std::optional<BasicCredentials> read = ParseBasicAuthorization(header);
        Require(read && read->user == user && read->password == password, "encoded credentials are read back whole");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckWhatIsRead(input);
    CheckRoundTrip(input);
    return 0;
}
