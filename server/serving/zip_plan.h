#pragma once

#include "serving/zip_records.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

// The archive of a folder as planned when its request comes: the members in the order they are
// sent, each at its offset, and the archive's exact length. A deque grows without copying
// what it holds, so that the list of a large folder never stands in memory twice.
struct ZipPlan {
    std::deque<ZipMember> members;
    std::uint64_t centralOffset = 0;
    std::uint64_t centralSize = 0;
    std::uint64_t length = 0;
};

// Sets each member's offset, in the order given, and the sizes of the whole.
ZipPlan PlanZip(std::deque<ZipMember> members);

// The name of a folder's zip: its own name and ".zip". For the published folder itself
// (requestPath "" or "/") the last name of serveFolder; "share.zip" when that is a drive or
// file-system root.
std::string ZipFileName(std::string_view serveFolder, std::string_view requestPath);

// Whether a name can stand in a zip as a member's name below its folder: valid UTF-8 (the
// flag every member carries says so), no "\" (a zip's only separator is "/"), and short enough
// for the record's 16-bit length.
bool FitsZipName(std::string_view name);
