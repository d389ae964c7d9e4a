/*
 * Looks up headers and trims blanks, giving views that copy nothing and need the original text
 * kept alive.
 */
#include "http/http_types.h"

#include "common/ascii_case.h"

std::optional<std::string_view> Request::Header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoringAsciiCase(key, name)) {
            return std::string_view(value);
        }
    }
    return std::nullopt;
}

std::string_view TrimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // The backward search cannot fail here, since a character to keep was found.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
