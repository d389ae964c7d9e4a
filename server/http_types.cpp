/*
 * Finds a request header by scanning the list in order; the returned view points into the
 * request's own strings.
 */
#include "http_types.h"

#include "ascii_case.h"

std::optional<std::string_view> Request::Header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoringAsciiCase(key, name)) {
            return std::string_view(value);
        }
    }
    return std::nullopt;
}
