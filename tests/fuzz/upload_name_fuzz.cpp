// Upload names: a name that is accepted never starts with a separator, holds no "..", NUL,
// ":" or other control byte or a segment of the server's temporary forms, stays valid UTF-8
// and, joined to the target folder, stays in it;
// a refused name has a reason to be refused. Numbering a taken name finds a free one, each
// number giving another name, and the numbered name is a plain file name again.
//
// Input: the client's name, then, one per line, the names already taken in its folder.
#include "fuzz_check.h"
#include "site/temporary_names.h"
#include "upload/upload_name.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using velmora::fuzz::IsStrictUtf8;
using velmora::fuzz::Require;
using velmora::fuzz::SplitAt;
using velmora::fuzz::StaysInside;

constexpr std::size_t kLongestSegment = 255;
constexpr std::string_view kTargetFolder = "/srv/share/uploads";

bool HasForbiddenByte(std::string_view name)
{
    return std::any_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 32 || byte == 127 || c == ':';
    });
}

// A name that the folder rules may take as one entry of a folder.
bool IsPlainEntryName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos
        && !HasForbiddenByte(name) && IsStrictUtf8(name);
}

// Why a name must be refused, if it must.
bool MustBeRefused(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\' || HasForbiddenByte(name) || !IsStrictUtf8(name)) {
        return true;
    }
    const std::vector<std::string_view> segments = SplitAt(name, "/\\");
    const bool tooLongOrDotDot = std::any_of(segments.begin(), segments.end(), [](std::string_view segment) {
        return segment == ".." || segment.size() > kLongestSegment || IsTemporaryName(segment);
    });
    return tooLongOrDotDot || segments.back().empty() || segments.back() == ".";
}

void CheckAccepted(std::string_view clientName, const UploadName& name)
{
    Require(clientName.front() != '/' && clientName.front() != '\\', "an accepted name does not start with a separator");
    std::vector<std::string> expected;
    for (const std::string_view segment : SplitAt(clientName, "/\\")) {
        if (!segment.empty() && segment != ".") {
            expected.emplace_back(segment);
        }
    }
    std::vector<std::string> got = name.folders;
    got.push_back(name.fileName);
    Require(got == expected, "the folders and the file name are the name's segments, empty and \".\" left out");

    std::string path(kTargetFolder);
    for (const std::string& segment : got) {
        Require(IsPlainEntryName(segment), "every folder and the file name is a plain entry name");
        Require(segment.size() <= kLongestSegment, "no segment is longer than a file system takes");
        path += '/';
        path += segment;
    }
    Require(StaysInside(kTargetFolder, path) && path.size() > kTargetFolder.size(),
            "an accepted name stays below the target folder");
}

void CheckNumbering(const std::string& fileName, const std::set<std::string>& taken)
{
    Require(NumberedName(fileName, 0) == fileName, "number 0 is the name itself");
    const std::size_t lastDot = fileName.rfind('.');
    const std::string_view extension =
        lastDot == std::string::npos ? std::string_view() : std::string_view(fileName).substr(lastDot);

    // Each number gives another name, so the first free one is found within one try more than
    // there are taken names: the search cannot loop.
    std::set<std::string> seen;
    std::optional<std::string> chosen;
    for (unsigned n = 0; n <= taken.size(); ++n) {
        const std::string numbered = NumberedName(fileName, n);
        Require(seen.insert(numbered).second, "each number gives another name");
        Require(NumberedName(fileName, n) == numbered, "numbering is stable");
        Require(numbered.ends_with(extension), "a numbered name keeps the extension");
        Require(IsPlainEntryName(numbered), "a numbered name is a plain entry name");
        if (numbered.size() <= kLongestSegment) {
            const std::optional<UploadName> again = ParseUploadName(numbered);
            Require(again && again->folders.empty() && again->fileName == numbered,
                    "a numbered name is accepted as a file name of its own");
        }
        if (!chosen && !taken.contains(numbered)) {
            chosen = numbered;
        }
    }
    Require(chosen.has_value() && !taken.contains(*chosen), "a free name is found");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> lines = SplitAt(input, "\n");
    const std::string_view clientName = lines.front();

    const std::optional<UploadName> name = ParseUploadName(clientName);
    Require(name.has_value() != MustBeRefused(clientName), "a name is refused exactly when it breaks a rule");
    if (!name) {
        return 0;
    }
    CheckAccepted(clientName, *name);
    const std::set<std::string> taken(lines.begin() + 1, lines.end());
    CheckNumbering(name->fileName, taken);
    return 0;
}
