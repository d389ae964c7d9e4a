/*
 * Decides from the first bytes of a request whether its head has ended, fits the size and memory
 * limits and announces a large body. JudgeFirstHead drives the rest: HeadLength finds the end,
 * FootprintOf counts what the head takes up, RefusalOf turns that into a status, and
 * AnnouncesLargeBody looks at heads that pass. The functions work on views of the caller's bytes
 * and keep no state between calls.
 */
#include "http/head_size_rules.h"

#include "common/ascii_case.h"
#include "http/http_types.h"

#include <algorithm>

namespace {

// A head as received, cut into its lines; blank lines before the request line are skipped.
class HeadLines {
public:
    explicit HeadLines(std::string_view head) : rest_(head) {}

    // The next line without its line end; nothing after the empty line that ends the head.
    std::optional<std::string_view> Next()
    {
        while (!rest_.empty()) {
            const std::size_t end = std::min(rest_.find('\n'), rest_.size());
            std::string_view line = rest_.substr(0, end);
            // A last line may lack its LF when the head was cut off; the minimum then keeps the
            // removal within the view.
            rest_.remove_prefix(std::min(end + 1, rest_.size()));
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            if (!line.empty()) {
                first_ = false;
                return line;
            }
            if (!first_) {
                break;
            }
        }
        return std::nullopt;
    }

private:
    std::string_view rest_;
    bool first_ = true;
};

// Both views point into the head's bytes, which must outlive them.
struct HeaderLine {
    std::string_view name;
    std::string_view value;  // without the blanks around it
};

std::optional<HeaderLine> SplitHeader(std::string_view line)
{
    // Only the first colon splits, so "Host: a:80" keeps "a:80" as its value.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    return HeaderLine{line.substr(0, colon), TrimBlanks(line.substr(colon + 1))};
}

// Whether a Content-Length value is a number of at least minimum; anything else is not.
bool LengthAtLeast(std::string_view value, std::uint64_t minimum)
{
    if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    // Leading zeros must not count towards the digit limit below; a value of zeros alone becomes
    // empty and gives 0.
    value.remove_prefix(std::min(value.find_first_not_of('0'), value.size()));
    if (value.size() > 19) {
        return true;  // beyond any length counted in 64 bits
    }
    // Nineteen nines stay below 2^64 (about 1.8e19), so the sum cannot wrap.
    std::uint64_t length = 0;
    for (const char c : value) {
        length = length * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return length >= minimum;
}

}  // namespace

// Rounds blocks up to 16 bytes. A head of 100 bytes with 3 values and a 20-byte cookie gives 112 +
// 192 + 32 = 336.
std::size_t HeadFootprint::MemoryUse() const
{
    constexpr std::size_t kValueRecord = 64;
    const auto aligned = [](std::size_t size) { return (size + 15) / 16 * 16; };
    return aligned(headBytes) + values * kValueRecord + (cookieBytes ? aligned(*cookieBytes + 1) : 0);
}

std::optional<int> RefusalOf(const HeadFootprint& head, std::size_t requestLineBytes, std::size_t memory)
{
    constexpr int kUriTooLong = 414;
    constexpr int kHeaderFieldsTooLarge = 431;
    // Tested first, since an overlong request line also makes the whole head too long and would
    // otherwise get 431.
    if (requestLineBytes > kMaxHead) {
        return kUriTooLong;
    }
    if (head.headBytes > kMaxHead || head.MemoryUse() + kAnswerRoom > memory) {
        return kHeaderFieldsTooLarge;
    }
    return std::nullopt;
}

// The length includes blank lines before the request line and the empty line at the end; 0 means
// the head has not ended. For "GET / HTTP/1.1\r\n\r\n" the first LF is at 15 and CR LF follows, so
// the result is 18.
std::size_t HeadLength(std::string_view bytes)
{
    std::size_t start = 0;
    while (bytes.substr(start, 1) == "\n" || bytes.substr(start, 2) == "\r\n") {
        start += bytes[start] == '\n' ? 1 : 2;
    }
    for (std::size_t at = bytes.find('\n', start); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
        if (bytes.substr(at + 1, 1) == "\n") {
            return at + 2;
        }
        if (bytes.substr(at + 1, 2) == "\r\n") {
            return at + 3;
        }
    }
    return 0;
}

HeadFootprint FootprintOf(std::string_view head)
{
    HeadFootprint footprint;
    footprint.headBytes = head.size();
    HeadLines lines(head);
    if (const auto requestLine = lines.Next()) {
        const std::size_t query = requestLine->find('?');
        if (query != std::string_view::npos) {
            const std::string_view arguments = requestLine->substr(query);
            // One value more than there are "&": "?a=1&b=2" counts 2.
            footprint.values += 1 + static_cast<std::size_t>(std::count(arguments.begin(), arguments.end(), '&'));
        }
    }
    while (const auto line = lines.Next()) {
        ++footprint.values;
        const std::size_t colon = line->find(':');
        // Only the first Cookie line is measured; later ones count as plain headers.
        if (footprint.cookieBytes || colon == std::string_view::npos
            || !EqualsIgnoringAsciiCase(line->substr(0, colon), "Cookie")) {
            continue;
        }
        std::string_view value = line->substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        footprint.cookieBytes = value.size();
        // "Cookie: a=1; b=2" adds 2 here to the 1 for its line, with 8 cookie bytes.
        footprint.values += 1 + static_cast<std::size_t>(std::count_if(value.begin(), value.end(), [](char c) {
            return c == ';' || c == ',';
        }));
    }
    return footprint;
}

bool AnnouncesLargeBody(std::string_view head)
{
    HeadLines lines(head);
    lines.Next();  // the request line
    while (const auto line = lines.Next()) {
        const auto header = SplitHeader(*line);
        if (!header) {
            continue;
        }
        // This header gives no length in advance, so the body counts as large.
        if (EqualsIgnoringAsciiCase(header->name, "Transfer-Encoding")) {
            return true;
        }
        if (EqualsIgnoringAsciiCase(header->name, "Content-Length")) {
            return LengthAtLeast(header->value, kLargeBody);
        }
    }
    return false;
}

FirstHead JudgeFirstHead(std::string_view bytes, std::size_t memory)
{
    // One byte past the limit is enough to prove a head too long, so the work stays bounded
    // however much has arrived.
    bytes = bytes.substr(0, kMaxHead + 1);
    const std::size_t head = HeadLength(bytes);
    FirstHead verdict;
    // More bytes may still end the head, so the verdict stays as constructed.
    if (head == 0 && bytes.size() <= kMaxHead) {
        return verdict;
    }
    // The head, or more than any head that is answered.
    const std::string_view seen = bytes.substr(0, head > 0 ? head : bytes.size());
    verdict.footprint = FootprintOf(seen);
    HeadLines lines(seen);
    const std::optional<std::string_view> requestLine = lines.Next();
    // Without an end of the head, a second line proves that the request line ended. Otherwise all
    // bytes seen count as request line, which gives 414 rather than 431.
    const bool requestLineEnds = head > 0 || lines.Next().has_value();
    const std::size_t requestLineBytes = requestLine && requestLineEnds ? requestLine->size() : seen.size();
    if (const auto refusal = RefusalOf(verdict.footprint, requestLineBytes, memory)) {
        verdict.kind = FirstHead::Kind::refused;
        verdict.status = *refusal;
        // An answer to HEAD carries no body.
        verdict.withBody = !requestLine || !requestLine->starts_with("HEAD ");
        return verdict;
    }
    // Reached only with a whole head: an unfinished one has kMaxHead + 1 bytes here and was
    // refused above.
    verdict.kind = FirstHead::Kind::answered;
    verdict.largeBody = AnnouncesLargeBody(seen);
    return verdict;
}
