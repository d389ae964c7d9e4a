// Request targets: what DecodeRequestPath lets through never names anything outside the
// published folder, and never holds a ".." segment, a NUL byte or invalid UTF-8.
#include "fuzz_check.h"
#include "http/request_path.h"
#include "serving/search.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using velmora::fuzz::IsStrictUtf8;
using velmora::fuzz::Require;
using velmora::fuzz::SplitAt;
using velmora::fuzz::StaysInside;

// Published folders as start-up leaves them: absolute, without a trailing "/" but for the root.
constexpr std::array<std::string_view, 4> kFolders = {"/srv/share", "/", "/home/anna/共享 文件", "/srv/a+b%20"};

// Takes the raw path as well as the strict result, so that the last two checks can hold the one
// against the other.
void CheckDecoded(std::string_view raw, const std::string& decoded)
{
    Require(decoded.find('\0') == std::string::npos, "a decoded path holds no NUL");
    Require(IsStrictUtf8(decoded), "a decoded path is valid UTF-8");
    // Both separators split, so a ".." between backslashes counts too: "/a\..\b" has the segments
    // "", "a", ".." and "b" and fails.
    for (const std::string_view segment : SplitAt(decoded, "/\\")) {
        Require(segment != "..", "a decoded path has no \"..\" segment");
    }
    Require(decoded.empty() || decoded.front() == '/', "a decoded path is empty or starts with \"/\"");
    // An escape spends three bytes on one, as "%41" does for "A", so a longer result would mean
    // bytes made up.
    Require(decoded.size() <= raw.size(), "decoding never lengthens a path");
    Require(DecodeLoosely(raw) == decoded, "a well-formed path decodes the same loosely");
}

void CheckTarget(const std::string& folder, const std::string& decoded)
{
    const std::string target = TargetPathOf(folder, decoded);
    Require(StaysInside(folder, target), "the target of a decoded path stays in the published folder");
    // A bare prefix is not enough: "/srv/share2" begins with "/srv/share", but the byte at index
    // 10 is "2", not "/", so it fails. The root has its own case because it already ends in the
    // separator, and "/a" has no second "/" after it.
    const bool textually = folder == "/" ? target.front() == '/'
                                         : target.compare(0, folder.size(), folder) == 0
                                               && (target.size() == folder.size() || target[folder.size()] == '/');
    Require(textually, "the target is the published folder or below it, segment-wise");

    // What follows "/SEARCH" may still make ".." ("/SEARCH.."): such a search must be refused.
    if (IsSearchPath(decoded)) {
        const SearchScope scope = SearchScopeOf(folder, decoded);
        Require(!scope.folder.empty() && scope.folder.back() == '/', "a search folder ends in \"/\"");
        Require(scope.relative.empty() || scope.relative.front() == '/', "a search's relative path starts with \"/\"");
        // Containment is asked only of a scope marked confined; one that is not may name a folder
        // outside.
        Require(!scope.confined || StaysInside(folder, scope.folder), "a confined search stays in the published folder");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte is read below and size - 1 would wrap around for an empty input.
    if (size == 0) {
        return 0;
    }
    // The first byte picks the folder, the rest is the target: a byte of 6 gives 6 % 4 = 2, the
    // third folder.
    const std::string folder(kFolders[data[0] % kFolders.size()]);
    const std::string_view target(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::string raw = RawRequestPath(target);
    Require(raw.empty() || raw.front() == '/', "a raw path is empty or starts with \"/\"");
    Require(raw.find('?') == std::string::npos, "a raw path ends before the query");
    Require(DecodeLoosely(raw).size() <= raw.size(), "loose decoding never lengthens a path");

    // Refusal is a valid outcome, so the checks above, which need no strict result, have already
    // run for refused paths too.
    const std::optional<std::string> decoded = DecodeRequestPath(raw);
    if (!decoded) {
        return 0;
    }
    CheckDecoded(raw, *decoded);
    CheckTarget(folder, *decoded);
    return 0;
}
