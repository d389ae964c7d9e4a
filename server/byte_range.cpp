/*
 * Turns a Range header and a file size into one decision: a single span, unsatisfiable, multiple,
 * or the default request when the header is absent or malformed. ParseRange has ParseSpecs split
 * and check the text first, and only a lone spec reaches Resolve, which holds it against the size.
 * Syntax is thus judged without the size, and one bad element discards the whole header.
 */
#include "byte_range.h"

#include <strings.h>

#include <limits>
#include <vector>

namespace {

using Kind = RangeRequest::Kind;

// A range spec as written, before it is held against the file size. A missing first is a
// suffix ("-n"); a missing last runs to the end ("a-").
struct RangeSpec {
    // ParseSpec sets at least one of the two, and Resolve relies on it: without first it reads
    // last unchecked.
    std::optional<std::uint64_t> first;
    std::optional<std::uint64_t> last;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Decimal digits only; nullopt for anything else, including a value beyond 64 bits.
std::optional<std::uint64_t> ParseNumber(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before it happens. With 1844674407370955161 read so far, a further 5
        // gives exactly the largest value and passes, while a 6 is refused.
        if (value > (kMax - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::optional<RangeSpec> ParseSpec(std::string_view text)
{
    // Splits at the first dash, so "1-2-3" leaves "2-3" as the last number and fails there.
    const auto dash = text.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view firstText = Trim(text.substr(0, dash));
    const std::string_view lastText = Trim(text.substr(dash + 1));
    RangeSpec spec;
    if (!firstText.empty()) {
        spec.first = ParseNumber(firstText);
        if (!spec.first) {
            return std::nullopt;
        }
    }
    if (!lastText.empty()) {
        spec.last = ParseNumber(lastText);
        if (!spec.last) {
            return std::nullopt;
        }
    }
    // A lone "-" names no bytes.
    if (!spec.first && !spec.last) {
        return std::nullopt;
    }
    // A backward range such as "500-200" is malformed, not unsatisfiable, so it voids the header.
    if (spec.first && spec.last && *spec.last < *spec.first) {
        return std::nullopt;
    }
    return spec;
}

// The specs after "bytes=", split at ","; empty list elements are allowed and skipped.
// nullopt when the unit is not "bytes" or any element is malformed.
std::optional<std::vector<RangeSpec>> ParseSpecs(std::string_view value)
{
    constexpr std::string_view kUnit = "bytes";
    value = Trim(value);
    // The length is checked first because a string_view has no terminator to stop the comparison.
    // Case is ignored.
    if (value.size() < kUnit.size() || ::strncasecmp(value.data(), kUnit.data(), kUnit.size()) != 0) {
        return std::nullopt;
    }
    value = Trim(value.substr(kUnit.size()));
    if (value.empty() || value.front() != '=') {
        return std::nullopt;
    }
    value.remove_prefix(1);

    std::vector<RangeSpec> specs;
    while (true) {
        const auto comma = value.find(',');
        // Without a comma the count is npos, and substr then takes all that is left.
        const std::string_view element = Trim(value.substr(0, comma));
        if (!element.empty()) {
            auto spec = ParseSpec(element);
            if (!spec) {
                return std::nullopt;
            }
            specs.push_back(*spec);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        value.remove_prefix(comma + 1);
    }
    // Only commas and blanks, as in "bytes=,": no spec at all counts as malformed.
    if (specs.empty()) {
        return std::nullopt;
    }
    return specs;
}

RangeRequest Resolve(const RangeSpec& spec, std::uint64_t fileSize)
{
    const RangeRequest unsatisfiable{Kind::Unsatisfiable, 0, 0};
    // An empty file has no byte to send, and fileSize - 1 below would wrap around.
    if (fileSize == 0) {
        return unsatisfiable;
    }
    if (!spec.first) {
        const std::uint64_t suffix = *spec.last;
        if (suffix == 0) {
            return unsatisfiable;
        }
        // For a file of 1000 bytes, "-300" starts at 700; "-2000" asks for more than there is and
        // starts at 0.
        const std::uint64_t first = suffix >= fileSize ? 0 : fileSize - suffix;
        return {Kind::Single, first, fileSize - 1};
    }
    if (*spec.first >= fileSize) {
        return unsatisfiable;
    }
    // Both ends are inclusive. With 1000 bytes, "900-2000" is cut to 900-999, and "900-" ends at
    // 999 too.
    const std::uint64_t last = spec.last && *spec.last < fileSize ? *spec.last : fileSize - 1;
    return {Kind::Single, *spec.first, last};
}

}  // namespace

RangeRequest ParseRange(std::optional<std::string_view> headerValue, std::uint64_t fileSize)
{
    if (!headerValue) {
        return {};
    }
    const auto specs = ParseSpecs(*headerValue);
    if (!specs) {
        return {};
    }
    // Several specs are not resolved; SendFile answers this kind with the whole file.
    if (specs->size() > 1) {
        return {Kind::Multiple, 0, 0};
    }
    return Resolve(specs->front(), fileSize);
}
