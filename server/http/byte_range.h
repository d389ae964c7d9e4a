#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// What a "Range" header asks of a file of a given size.
//   None:          no header, another unit, or a syntax this server does not understand:
//                  the whole file, 200.
//   Multiple:      more than one range: the whole file, 200 (no multipart answers).
//   Single:        one satisfiable range, bytes first..last (both included, last < size): 206.
//   Unsatisfiable: one range that starts at or after the end of the file, a zero-length
//                  suffix, or any range of an empty file: 416.
struct RangeRequest {
    enum class Kind { None, Multiple, Single, Unsatisfiable };

    Kind kind = Kind::None;
    std::uint64_t first = 0;
    std::uint64_t last = 0;

    bool operator==(const RangeRequest&) const = default;
};

// Pure: reads only its arguments. headerValue is the raw value of the header, if one was sent.
RangeRequest ParseRange(std::optional<std::string_view> headerValue, std::uint64_t fileSize);
