/*
 * Gathers the session cookie's values from a request's Cookie headers, tries them against the
 * session store, and builds the header value that hands a session's id to the browser.
 */
#include "session_cookie.h"

#include "ascii_case.h"

namespace {

constexpr std::string_view kCookieName = "FPWebSession";

std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

void CollectValues(std::string_view header, std::string_view name, std::vector<std::string_view>& values)
{
    while (!header.empty()) {
        const auto end = header.find(';');
        const std::string_view pair = header.substr(0, end);
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        const auto equals = pair.find('=');
        // Only the first "=" splits, so "FPWebSession=a=b" yields "a=b"; a pair without "=" is
        // skipped, and the name must match in case.
        if (equals != std::string_view::npos && Trimmed(pair.substr(0, equals)) == name) {
            values.push_back(Trimmed(pair.substr(equals + 1)));
        }
    }
}

}  // namespace

std::vector<std::string_view> CookieValues(const Request& request, std::string_view name)
{
    // These views refer to the request's header text without copying it, so that text must outlive
    // them.
    std::vector<std::string_view> values;
    for (const auto& [header, value] : request.headers) {
        if (EqualsIgnoringAsciiCase(header, "Cookie")) {
            CollectValues(value, name, values);
        }
    }
    return values;
}

bool PresentsLiveSession(SessionStore& sessions, const Request& request)
{
    // A request can carry the name more than once, so a stale value in front must not hide a live
    // one behind it.
    for (const std::string_view value : CookieValues(request, kCookieName)) {
        if (sessions.Resume(value)) {
            return true;
        }
    }
    return false;
}

std::string SessionCookieHeader(const std::string& id)
{
    // The id goes in unescaped, so it must hold no ";". Without Expires or Max-Age the browser
    // keeps it as a session cookie.
    return std::string(kCookieName) + "=" + id + "; Path=/; HttpOnly; SameSite=Lax";
}
