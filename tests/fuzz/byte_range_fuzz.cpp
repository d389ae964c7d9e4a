// Range headers: an answered range never reaches past the file and is never empty, what the
// syntax decides does not depend on the file size, and more than one range is the whole file.
//
// Input: the file size in decimal on the first line (a line that is no number gives its length
// as the size), then the header value; without a line break no header was sent.
#include "fuzz_check.h"
#include "http/byte_range.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using Kind = RangeRequest::Kind;
using velmora::fuzz::Require;

std::uint64_t SizeFrom(std::string_view line)
{
    std::uint64_t size = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), size);
    return error == std::errc() && end == line.data() + line.size() ? size : line.size();
}

void CheckAnswer(std::string_view header, const RangeRequest& range, std::uint64_t size)
{
    switch (range.kind) {
    case Kind::Single:
        Require(range.first <= range.last, "a range's first byte is not after its last");
        Require(range.last < size, "a range ends inside the file");
        break;
    case Kind::Multiple:
        Require(header.find(',') != std::string_view::npos, "more than one range is written with \",\"");
        Require(range.first == 0 && range.last == 0, "more than one range asks for no bytes of its own");
        break;
    case Kind::Unsatisfiable:
    case Kind::None:
        break;
    }
    if (size == 0) {
        Require(range.kind != Kind::Single, "nothing of an empty file is a range");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    const std::uint64_t fileSize = SizeFrom(input.substr(0, lineEnd));
    if (lineEnd == std::string_view::npos) {
        Require(ParseRange(std::nullopt, fileSize) == RangeRequest{}, "no header asks for the whole file");
        return 0;
    }
    const std::string_view header = input.substr(lineEnd + 1);

    const RangeRequest range = ParseRange(header, fileSize);
    CheckAnswer(header, range, fileSize);

    // The syntax alone decides between no range, several ranges and one range: another size
    // may only change whether that one range can be served.
    for (const std::uint64_t other : {std::uint64_t{0}, std::uint64_t{1}, fileSize / 2, fileSize + 1, ~std::uint64_t{0}}) {
        const RangeRequest again = ParseRange(header, other);
        CheckAnswer(header, again, other);
        const bool oneRange = range.kind == Kind::Single || range.kind == Kind::Unsatisfiable;
        const bool oneRangeAgain = again.kind == Kind::Single || again.kind == Kind::Unsatisfiable;
        Require(oneRange == oneRangeAgain && (oneRange || range.kind == again.kind),
                "the file size does not change how the header reads");
        // A larger file can serve every range a smaller one can.
        if (other > fileSize && range.kind == Kind::Single) {
            Require(again.kind == Kind::Single && again.last >= range.last, "a larger file serves the range too");
        }
    }

    // Blanks and tabs around the value are not part of it.
    const std::string padded = " \t" + std::string(header) + "\t ";
    Require(ParseRange(padded, fileSize) == range, "blanks around the value change nothing");
    return 0;
}
