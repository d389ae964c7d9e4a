/*
 * Turns an Authorization header value into a user name and password by checking the scheme,
 * decoding the base64 and splitting at the first colon; a failure at any step gives nothing.
 */
#include "login/basic_credentials.h"

#include "common/ascii_case.h"
#include "http/http_types.h"
#include "text/base64.h"

#include <cstdint>

namespace {

constexpr std::string_view kScheme = "Basic";


}  // namespace

std::optional<BasicCredentials> ParseBasicAuthorization(std::string_view headerValue)
{
    const std::string_view value = TrimBlanks(headerValue);
    // The size test comes first, so that reading the character just past the scheme stays within
    // the value.
    if (value.size() <= kScheme.size() || !EqualsIgnoringAsciiCase(value.substr(0, kScheme.size()), kScheme)
        || (value[kScheme.size()] != ' ' && value[kScheme.size()] != '\t')) {
        return std::nullopt;
    }
    const std::optional<std::string> decoded = DecodeBase64(TrimBlanks(value.substr(kScheme.size())));
    if (!decoded) {
        return std::nullopt;
    }
    const std::size_t colon = decoded->find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    // "a:b:c" gives user "a" and password "b:c"; either part may be empty.
    return BasicCredentials{decoded->substr(0, colon), decoded->substr(colon + 1)};
}
