#pragma once

// The records of a zip archive that is stored (not compressed) and streamed: each member's
// local header, its data, a data descriptor with the CRC computed while the data was sent,
// then the central directory and its end. Pure functions: each record's size is known before
// anything is written, so the archive's length is exact in advance.
//
// Zip64 records are used only where a value does not fit the plain ones: a member of 4 GiB or
// more, a member that begins 4 GiB or more into the archive, more than 65,534 members, or a
// central directory beyond 4 GiB. Smaller archives stay readable by old readers.

#include "platform/time.h"

#include <cstdint>
#include <ctime>
#include <string>

// One member of the archive, as planned before it is sent.
struct ZipMember {
    std::string name;             // below the archived folder, "/"-separated; a folder's ends in "/"
    std::uint64_t size = 0;       // 0 for a folder
    std::uint64_t offset = 0;     // of its local header in the archive
    std::time_t modified = 0;
    std::uint32_t dosDateTime = 0;  // the modification time as the zip's local date and time
    std::uint32_t crc = 0;          // known once its data has been sent
    bool folder = false;
};

// The date and time fields of a zip (date in the high 16 bits, time in the low ones) of a local
// calendar time: even seconds, years 1980 to 2107 (earlier and later times are clamped).
std::uint32_t ZipDateTime(const LocalTime& time);

std::uint64_t LocalHeaderSize(const ZipMember& member);
// The data descriptor after a file's data; folders have none.
std::uint64_t DescriptorSize(const ZipMember& member);
std::uint64_t CentralHeaderSize(const ZipMember& member);
std::uint64_t CentralEndSize(std::uint64_t members, std::uint64_t centralOffset, std::uint64_t centralSize);
// Everything the member takes before the central directory: header, data, descriptor.
std::uint64_t MemberSize(const ZipMember& member);

void AppendLocalHeader(std::string& out, const ZipMember& member);
void AppendDescriptor(std::string& out, const ZipMember& member);
void AppendCentralHeader(std::string& out, const ZipMember& member);
// The end of the central directory, with the zip64 end record and its locator before it when
// a value needs them.
void AppendCentralEnd(std::string& out, std::uint64_t members, std::uint64_t centralOffset, std::uint64_t centralSize);
