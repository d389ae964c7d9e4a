/*
 * Picks cookie values out of a request's headers, tries them against the session store, and writes
 * the cookie that hands out a session. The values are views into the request's headers, so the
 * request must outlive them.
 */
#include "login/session_cookie.h"

#include "common/ascii_case.h"

namespace {

constexpr std::string_view kCookieName = "FPWebSession";

void CollectValues(std::string_view header, std::string_view name, std::vector<std::string_view>& values)
{
    while (!header.empty()) {
        const auto end = header.find(';');
        const std::string_view pair = header.substr(0, end);
        // Without another ";" the rest becomes empty, which ends the loop. For "a=1; b=2" the
        // second pass sees " b=2", hence the trimming below.
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        const auto equals = pair.find('=');
        // A part without "=" is skipped, and the cookie name must match in case, unlike the header
        // name.
        if (equals != std::string_view::npos && TrimBlanks(pair.substr(0, equals)) == name) {
            values.push_back(TrimBlanks(pair.substr(equals + 1)));
        }
    }
}

}  // namespace

std::vector<std::string_view> CookieValues(const Request& request, std::string_view name)
{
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
    for (const std::string_view value : CookieValues(request, kCookieName)) {
        // Stops at the first live session, so cookies after it are not resumed.
        if (sessions.Resume(value)) {
            return true;
        }
    }
    return false;
}

std::string SessionCookieHeader(const std::string& id)
{
    return std::string(kCookieName) + "=" + id + "; Path=/; HttpOnly; SameSite=Lax";
}
