#include "http/same_site.h"

#include "common/ascii_case.h"
#include "http/http_types.h"

#include <cstdint>

namespace {

constexpr std::string_view kScheme = "http://";
constexpr std::uint32_t kDefaultPort = 80;

struct HostAndPort {
    std::string_view host;
    std::uint32_t port = kDefaultPort;
};

// host[:port] with an IPv6 host in brackets. Nothing when the port is not a number of at
// most 65535 or the text holds what no host has ("/", "@", blanks, an empty host).
std::optional<HostAndPort> ReadHostAndPort(std::string_view text)
{
    std::size_t colon = text.rfind(':');
    if (colon != std::string_view::npos && text.find(']', colon) != std::string_view::npos) {
        colon = std::string_view::npos;  // a colon inside an IPv6 address
    }
    HostAndPort result;
    result.host = text.substr(0, colon);
    if (colon != std::string_view::npos) {
        const std::string_view digits = text.substr(colon + 1);
        if (digits.size() > 5) {
            return std::nullopt;
        }
        // An empty port after ":" is the default port.
        std::uint32_t port = digits.empty() ? kDefaultPort : 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            port = port * 10 + static_cast<std::uint32_t>(c - '0');
        }
        if (port > 65535) {
            return std::nullopt;
        }
        result.port = port;
    }
    if (result.host.empty() || result.host.find_first_of("/@?# \t\\") != std::string_view::npos) {
        return std::nullopt;
    }
    return result;
}

}  // namespace

bool NamesAnotherSite(std::string_view origin, std::optional<std::string_view> host)
{
    origin = TrimBlanks(origin);
    if (!host || origin.size() < kScheme.size()
        || !EqualsIgnoringAsciiCase(origin.substr(0, kScheme.size()), kScheme)) {
        return true;
    }
    const auto ours = ReadHostAndPort(TrimBlanks(*host));
    const auto theirs = ReadHostAndPort(origin.substr(kScheme.size()));
    return !ours || !theirs || ours->port != theirs->port || !EqualsIgnoringAsciiCase(ours->host, theirs->host);
}
