#pragma once

#include <optional>
#include <string_view>

// Whether the Origin header of a request names another site than the Host it was sent to, so
// that a form of that site, posted by the user's browser, must not act here.
// The same site is "http://" followed by the Host's host[:port]: the scheme and the host
// compared without letter case, a missing port read as 80 on either side. Anything else is
// another site: "null" (a sandboxed or local page), "https:", a path, no Host to compare with.
bool NamesAnotherSite(std::string_view origin, std::optional<std::string_view> host);
