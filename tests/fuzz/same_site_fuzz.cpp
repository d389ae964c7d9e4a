// Origin against Host: an origin built from a Host by the browsers' rule is the same site,
// in any letter case and with the default port spelled out or not; anything that changes the
// scheme, adds a path or a user, or changes the host or port is another site, as are "null"
// and an origin with no Host to compare with.
//
// Input: the Host value, then "\n" and an origin to judge on its own.
#include "fuzz_check.h"
#include "http/same_site.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using velmora::fuzz::Require;

// A Host value a browser could have sent: a name or IPv4 address of letters, digits, "." and
// "-", and an optional port of 1 to 5 digits up to 65535.
bool IsPlainHost(std::string_view host)
{
    const std::size_t colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool ok = letter || (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!ok) {
            return false;
        }
    }
    if (colon == std::string_view::npos) {
        return true;
    }
    const std::string_view port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5) {
        return false;
    }
    unsigned value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535;
}

std::string Flipped(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

void CheckBuiltFrom(const std::string& host)
{
    const std::string origin = "http://" + host;
    Require(!NamesAnotherSite(origin, host), "the origin of a Host is the same site");
    Require(!NamesAnotherSite(Flipped(origin), host), "letter case makes no other site");
    if (host.find(':') == std::string::npos) {
        Require(!NamesAnotherSite(origin + ":80", host), "port 80 is the port left out");
        Require(!NamesAnotherSite(origin, host + ":80"), "port 80 is the port left out, on the Host too");
        Require(NamesAnotherSite(origin + ":81", host), "another port is another site");
    } else {
        Require(NamesAnotherSite(origin + "1", host), "another port is another site");
    }
    Require(NamesAnotherSite("https://" + host, host), "https is another site");
    Require(NamesAnotherSite(origin + "/", host), "an origin with a path is another site");
    Require(NamesAnotherSite("http://x@" + host, host), "an origin with a user is another site");
    Require(NamesAnotherSite("http://x" + host, host), "a longer host is another site");
    Require(NamesAnotherSite(origin, std::nullopt), "without a Host every origin is another site");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string host(input.substr(0, newline));
    if (IsPlainHost(host)) {
        CheckBuiltFrom(host);
    }
    Require(NamesAnotherSite("null", host), "\"null\" is another site");
    if (newline != std::string_view::npos) {
        const std::string_view origin = input.substr(newline + 1);
        const bool another = NamesAnotherSite(origin, host);
        Require(another == NamesAnotherSite(Flipped(std::string(origin)), host), "letter case never matters");
        Require(NamesAnotherSite(origin, std::nullopt), "without a Host every origin is another site");
    }
    return 0;
}
