/*
 * Works out which bytes of a file a Range header value selects. ParseRange has ParseRanges turn
 * the text into WrittenRange values by syntax alone; the file size matters only in Resolve, which
 * a lone range reaches. A syntax failure travels up as nullopt and ends as kind None, just as if
 * no header had been sent.
 */
#include "http/byte_range.h"

#include "common/ascii_case.h"
#include "http/http_types.h"
#include "text/decimal.h"

#include <limits>
#include <vector>

namespace {

using Kind = RangeRequest::Kind;

// A byte range as written, before it is held against the file size. A missing first is a
// suffix ("-n"); a missing last runs to the end ("a-").
struct WrittenRange {
    std::optional<std::uint64_t> first;
    std::optional<std::uint64_t> last;
};

std::optional<WrittenRange> ParseOneRange(std::string_view text)
{
    const auto dash = text.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view firstText = TrimBlanks(text.substr(0, dash));
    const std::string_view lastText = TrimBlanks(text.substr(dash + 1));
    WrittenRange range;
    if (!firstText.empty()) {
        range.first = ParseDecimal(firstText, std::numeric_limits<std::uint64_t>::max());
        if (!range.first) {
            return std::nullopt;
        }
    }
    if (!lastText.empty()) {
        range.last = ParseDecimal(lastText, std::numeric_limits<std::uint64_t>::max());
        if (!range.last) {
            return std::nullopt;
        }
    }
    // A lone "-" names nothing. Past this check a range without first has a last, which Resolve
    // relies on when it reads the suffix length.
    if (!range.first && !range.last) {
        return std::nullopt;
    }
    // A backwards range such as "9-5" is malformed and voids the whole header; it is not reported
    // as unsatisfiable.
    if (range.first && range.last && *range.last < *range.first) {
        return std::nullopt;
    }
    return range;
}

// The ranges after "bytes=", split at ","; empty list elements are allowed and skipped.
// nullopt when the unit is not "bytes" or any element is malformed.
std::optional<std::vector<WrittenRange>> ParseRanges(std::string_view value)
{
    constexpr std::string_view kUnit = "bytes";
    value = TrimBlanks(value);
    if (!EqualsIgnoringAsciiCase(value.substr(0, kUnit.size()), kUnit)) {
        return std::nullopt;
    }
    value = TrimBlanks(value.substr(kUnit.size()));
    if (value.empty() || value.front() != '=') {
        return std::nullopt;
    }
    value.remove_prefix(1);

    std::vector<WrittenRange> ranges;
    while (true) {
        const auto comma = value.find(',');
        // Without a further comma the count is npos, so substr takes the rest and the last element
        // is handled before the loop ends.
        const std::string_view element = TrimBlanks(value.substr(0, comma));
        if (!element.empty()) {
            auto range = ParseOneRange(element);
            if (!range) {
                return std::nullopt;
            }
            ranges.push_back(*range);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        value.remove_prefix(comma + 1);
    }
    // "bytes=," gets here with no range. A returned list is therefore never empty, and ParseRange
    // can call front() on it.
    if (ranges.empty()) {
        return std::nullopt;
    }
    return ranges;
}

RangeRequest Resolve(const WrittenRange& range, std::uint64_t fileSize)
{
    const RangeRequest unsatisfiable{Kind::Unsatisfiable, 0, 0};
    // Checked first, because fileSize - 1 below would wrap around for an empty file.
    if (fileSize == 0) {
        return unsatisfiable;
    }
    if (!range.first) {
        const std::uint64_t suffix = *range.last;
        if (suffix == 0) {
            return unsatisfiable;
        }
        // Of 1000 bytes, "-200" gives 800 to 999 and "-5000" gives 0 to 999. The comparison keeps
        // the unsigned subtraction from wrapping.
        const std::uint64_t first = suffix >= fileSize ? 0 : fileSize - suffix;
        return {Kind::Single, first, fileSize - 1};
    }
    if (*range.first >= fileSize) {
        return unsatisfiable;
    }
    // An end past the file is cut back: of 1000 bytes, both "900-5000" and "900-" give 900 to 999.
    const std::uint64_t last = range.last && *range.last < fileSize ? *range.last : fileSize - 1;
    return {Kind::Single, *range.first, last};
}

}  // namespace

RangeRequest ParseRange(std::optional<std::string_view> headerValue, std::uint64_t fileSize)
{
    if (!headerValue) {
        return {};
    }
    const auto ranges = ParseRanges(*headerValue);
    if (!ranges) {
        return {};
    }
    // Counted as written: several ranges give Multiple even if they overlap or lie past the end of
    // the file.
    if (ranges->size() > 1) {
        return {Kind::Multiple, 0, 0};
    }
    return Resolve(ranges->front(), fileSize);
}
