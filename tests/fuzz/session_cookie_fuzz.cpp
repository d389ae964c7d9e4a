// Cookie headers and session IDs: every cookie value read is a piece of a Cookie header,
// trimmed and without ";"; a cookie written among any others is found; a live session's ID
// among them lets the request in, in either letter case; and only the GUID text form (8-4-4-4-12
// hexadecimal digits and "-") is ever taken for a session ID.
//
// Input: header lines "Name: value"; a line without ":" is the value of a Cookie header.
#include "fuzz_check.h"
#include "login/session_cookie.h"
#include "login/session_id.h"
#include "login/session_store.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using velmora::fuzz::Require;
using velmora::fuzz::SplitAt;

constexpr std::string_view kSessionCookie = "FPWebSession";

bool IsGuidText(std::string_view text)
{
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (hyphenPlace ? c != '-' : !hex) {
            return false;
        }
    }
    return true;
}

bool IsBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

bool IsCookieHeaderName(std::string_view name)
{
    constexpr std::string_view kCookie = "cookie";
    if (name.size() != kCookie.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != kCookie[i]) {
            return false;
        }
    }
    return true;
}

// One session started once, in a session folder of this run's own.
class LiveSession {
public:
    LiveSession() : store_(folder_.Path()), id_(store_.Start()) {}

    SessionStore& Store() { return store_; }
    const std::string& Id() const { return id_; }

private:
    velmora::fuzz::ScratchFolder folder_;
    SessionStore store_;
    std::string id_;
};

LiveSession& TheSession()
{
    static LiveSession session;
    return session;
}

void CheckSessionId(std::string_view text)
{
    const bool accepted = IsSessionId(text);
    Require(accepted == IsGuidText(text), "a session ID is exactly the GUID text form, digits of either case");
    if (!accepted) {
        return;
    }
    const std::string canonical = CanonicalSessionId(text);
    Require(IsSessionId(canonical), "the canonical form of an ID is an ID");
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char upper = c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
        Require(canonical[i] == upper, "the canonical form is the ID in upper case");
    }
}

Request RequestWith(std::string_view input)
{
    Request request;
    for (const std::string_view line : SplitAt(input, "\n")) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            request.headers.emplace_back("Cookie", line);
        } else {
            request.headers.emplace_back(line.substr(0, colon), line.substr(colon + 1));
        }
    }
    return request;
}

// Every value lies inside one Cookie header's value, in header order and in order within it.
void CheckValuesArePieces(const Request& request, const std::vector<std::string_view>& values)
{
    std::size_t header = 0;
    const char* after = nullptr;
    for (const std::string_view value : values) {
        Require(value.find(';') == std::string_view::npos, "a cookie value holds no \";\"");
        if (value.empty()) {
            continue;  // an empty value is a piece of any header, wherever it points
        }
        Require(!IsBlankOrTab(value.front()) && !IsBlankOrTab(value.back()), "a cookie value is trimmed");
        bool inside = false;
        for (; header < request.headers.size(); ++header, after = nullptr) {
            const auto& [name, text] = request.headers[header];
            const char* begin = text.data();
            const char* end = begin + text.size();
            if (IsCookieHeaderName(name) && value.data() >= begin && value.data() + value.size() <= end
                && (after == nullptr || value.data() >= after)) {
                inside = true;
                after = value.data() + value.size();
                break;
            }
        }
        Require(inside, "every cookie value is a piece of a Cookie header, in order");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const std::string_view line : SplitAt(input, "\n")) {
        CheckSessionId(line);
    }

    Request request = RequestWith(input);
    const std::vector<std::string_view> values = CookieValues(request, kSessionCookie);
    CheckValuesArePieces(request, values);
    for (const std::string_view value : values) {
        CheckSessionId(value);
    }

    // The live session's ID, in lower case, written among the others: found and let in.
    LiveSession& session = TheSession();
    std::string id = session.Id();
    for (char& c : id) {
        c = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string before = request.headers.empty() ? "" : request.headers.front().second;
    const std::string written = before + ";" + std::string(kSessionCookie) + "=" + id + "; x=1";
    request.headers.emplace_back("cookie", written);
    const std::vector<std::string_view> withId = CookieValues(request, kSessionCookie);
    CheckValuesArePieces(request, withId);
    const std::string& added = request.headers.back().second;
    const char* expected = added.data() + before.size() + 1 + kSessionCookie.size() + 1;
    bool found = false;
    for (const std::string_view value : withId) {
        found = found || (value.data() == expected && value == id);
    }
    Require(found, "a cookie written among others is found");
    Require(PresentsLiveSession(session.Store(), request), "a live session's ID lets the request in");
    return 0;
}
