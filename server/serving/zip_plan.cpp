/*
 * Fixes a folder archive's layout before anything is sent, setting every offset first because the
 * central directory's size depends on them, and settles which names the archive and its members
 * may bear.
 */
#include "serving/zip_plan.h"

#include "text/escape.h"

#include <utility>

namespace {

constexpr std::size_t kLongestName = 0xFFFF;

std::string_view WithoutTrailing(std::string_view text, std::string_view separators)
{
    while (!text.empty() && separators.find(text.back()) != std::string_view::npos) {
        text.remove_suffix(1);
    }
    return text;
}

// What follows the last separator.
std::string_view LastName(std::string_view path, std::string_view separators)
{
    // Stripped first, so that "/a/b/" gives "b" and not an empty name; "/" alone still gives an
    // empty one.
    path = WithoutTrailing(path, separators);
    const std::size_t last = path.find_last_of(separators);
    return last == std::string_view::npos ? path : path.substr(last + 1);
}

}  // namespace

ZipPlan PlanZip(std::deque<ZipMember> members)
{
    ZipPlan plan;
    std::uint64_t offset = 0;
    for (ZipMember& member : members) {
        // A 10-byte "a.txt" with a timestamp takes 30 + 5 + 9 + 10 + 16 = 70 bytes, so the next
        // member begins at 70.
        member.offset = offset;
        offset += MemberSize(member);
    }
    plan.centralOffset = offset;
    for (const ZipMember& member : members) {
        // Needs the offset set above: one of 0xFFFFFFFF or more adds 12 bytes of zip64 field.
        plan.centralSize += CentralHeaderSize(member);
    }
    plan.length = plan.centralOffset + plan.centralSize
        + CentralEndSize(members.size(), plan.centralOffset, plan.centralSize);
    plan.members = std::move(members);
    return plan;
}

std::string ZipFileName(std::string_view serveFolder, std::string_view requestPath)
{
    std::string_view name = LastName(requestPath, "/");
    if (name.empty()) {
        // Both separators: the folder is given in the system's form, "/" or "\".
        name = LastName(serveFolder, "/\\");
        // The root of the file system or a drive ("D:") has no name of its own.
        if (name.empty() || name.back() == ':') {
            name = "share";
        }
    }
    return std::string(name) + ".zip";
}

bool FitsZipName(std::string_view name)
{
    return name.size() <= kLongestName && name.find('\\') == std::string_view::npos && IsValidUtf8(name);
}
