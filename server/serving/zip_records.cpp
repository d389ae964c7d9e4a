#include "serving/zip_records.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;

// A field of this value says that the zip64 record holds the real one.
constexpr std::uint32_t kMarker32 = 0xFFFFFFFF;
constexpr std::uint16_t kMarker16 = 0xFFFF;

constexpr std::uint16_t kVersionPlain = 20;
constexpr std::uint16_t kVersionZip64 = 45;
// Made by a Unix system, so that readers take the mode in the external attributes.
constexpr std::uint16_t kMadeByUnix = 3 << 8;
// Bit 3: CRC and sizes follow the data; bit 11: names are UTF-8.
constexpr std::uint16_t kFlagDescriptor = 0x0008;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint32_t kFileAttributes = 0100644u << 16;
constexpr std::uint32_t kFolderAttributes = (040755u << 16) | 0x10;  // 0x10: the DOS folder bit

constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kTimestampExtraId = 0x5455;
constexpr std::uint64_t kTimestampExtraSize = 9;  // id, size, flags, modification time
constexpr std::uint8_t kTimestampHasModified = 1;

constexpr std::uint64_t kLocalHeaderFixed = 30;
constexpr std::uint64_t kCentralHeaderFixed = 46;
constexpr std::uint64_t kEndFixed = 22;
constexpr std::uint64_t kZip64EndFixed = 56;
constexpr std::uint64_t kZip64LocatorSize = 20;

bool Overflows32(std::uint64_t value)
{
    return value >= kMarker32;
}

bool LargeData(const ZipMember& member)
{
    return Overflows32(member.size);
}

// Whether a reader needs zip64 for any value of this member.
bool NeedsZip64(const ZipMember& member)
{
    return LargeData(member) || Overflows32(member.offset);
}

// The Unix time fits the timestamp extra field's signed 32 bits.
bool HasTimestamp(const ZipMember& member)
{
    return member.modified >= std::numeric_limits<std::int32_t>::min()
        && member.modified <= std::numeric_limits<std::int32_t>::max();
}

std::uint64_t TimestampExtraSize(const ZipMember& member)
{
    return HasTimestamp(member) ? kTimestampExtraSize : 0;
}

// The local header's zip64 field holds both sizes, as zero: they follow in the descriptor.
std::uint64_t LocalZip64ExtraSize(const ZipMember& member)
{
    return LargeData(member) ? 4 + 16 : 0;
}

// The central header's zip64 field holds only the values that do not fit: both sizes, then the
// offset.
std::uint64_t CentralZip64ExtraSize(const ZipMember& member)
{
    const std::uint64_t values = (LargeData(member) ? 2 : 0) + (Overflows32(member.offset) ? 1 : 0);
    return values == 0 ? 0 : 4 + 8 * values;
}

bool NeedsZip64End(std::uint64_t members, std::uint64_t centralOffset, std::uint64_t centralSize)
{
    return members >= kMarker16 || Overflows32(centralOffset) || Overflows32(centralSize);
}

void Put16(std::string& out, std::uint64_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint64_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, (value >> 16) & 0xFFFF);
}

void Put64(std::string& out, std::uint64_t value)
{
    Put32(out, value & 0xFFFFFFFF);
    Put32(out, value >> 32);
}

std::uint32_t Clamped32(std::uint64_t value)
{
    return Overflows32(value) ? kMarker32 : static_cast<std::uint32_t>(value);
}

std::uint16_t Version(const ZipMember& member)
{
    return NeedsZip64(member) ? kVersionZip64 : kVersionPlain;
}

std::uint16_t Flags(const ZipMember& member)
{
    return member.folder ? kFlagUtf8 : kFlagUtf8 | kFlagDescriptor;
}

void PutTimestampExtra(std::string& out, const ZipMember& member)
{
    if (!HasTimestamp(member)) {
        return;
    }
    Put16(out, kTimestampExtraId);
    Put16(out, 5);
    out += static_cast<char>(kTimestampHasModified);
    Put32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(member.modified)));
}

}  // namespace

std::uint32_t ZipDateTime(const LocalTime& time)
{
    if (time.year < 1980) {
        return (0 << 25) | (1 << 21) | (1 << 16);  // 1980-01-01 00:00:00
    }
    if (time.year > 2107) {
        return (127u << 25) | (12 << 21) | (31 << 16) | (23 << 11) | (59 << 5) | 29;
    }
    const std::uint32_t date = (static_cast<std::uint32_t>(time.year - 1980) << 9) | (time.month << 5) | time.day;
    const std::uint32_t clock = (time.hour << 11) | (time.minute << 5) | (std::min(time.second, 59) / 2);
    return (date << 16) | clock;
}

std::uint64_t LocalHeaderSize(const ZipMember& member)
{
    return kLocalHeaderFixed + member.name.size() + TimestampExtraSize(member) + LocalZip64ExtraSize(member);
}

std::uint64_t DescriptorSize(const ZipMember& member)
{
    if (member.folder) {
        return 0;
    }
    return LargeData(member) ? 24 : 16;
}

std::uint64_t CentralHeaderSize(const ZipMember& member)
{
    return kCentralHeaderFixed + member.name.size() + TimestampExtraSize(member) + CentralZip64ExtraSize(member);
}

std::uint64_t CentralEndSize(std::uint64_t members, std::uint64_t centralOffset, std::uint64_t centralSize)
{
    const bool zip64 = NeedsZip64End(members, centralOffset, centralSize);
    return kEndFixed + (zip64 ? kZip64EndFixed + kZip64LocatorSize : 0);
}

std::uint64_t MemberSize(const ZipMember& member)
{
    return LocalHeaderSize(member) + member.size + DescriptorSize(member);
}

void AppendLocalHeader(std::string& out, const ZipMember& member)
{
    Put32(out, kLocalHeaderSignature);
    Put16(out, Version(member));
    Put16(out, Flags(member));
    Put16(out, 0);  // stored
    Put32(out, member.dosDateTime);
    Put32(out, 0);  // CRC: in the descriptor
    // Sizes: in the descriptor (and zero for a folder); the zip64 field says they are 64-bit there.
    Put32(out, LargeData(member) ? kMarker32 : 0);
    Put32(out, LargeData(member) ? kMarker32 : 0);
    Put16(out, member.name.size());
    Put16(out, TimestampExtraSize(member) + LocalZip64ExtraSize(member));
    out += member.name;
    PutTimestampExtra(out, member);
    if (LargeData(member)) {
        Put16(out, kZip64ExtraId);
        Put16(out, 16);
        Put64(out, 0);
        Put64(out, 0);
    }
}

void AppendDescriptor(std::string& out, const ZipMember& member)
{
    if (member.folder) {
        return;
    }
    Put32(out, kDescriptorSignature);
    Put32(out, member.crc);
    if (LargeData(member)) {
        Put64(out, member.size);
        Put64(out, member.size);
    } else {
        Put32(out, member.size);
        Put32(out, member.size);
    }
}

void AppendCentralHeader(std::string& out, const ZipMember& member)
{
    Put32(out, kCentralHeaderSignature);
    Put16(out, kMadeByUnix | kVersionZip64);
    Put16(out, Version(member));
    Put16(out, Flags(member));
    Put16(out, 0);  // stored
    Put32(out, member.dosDateTime);
    Put32(out, member.crc);
    Put32(out, Clamped32(member.size));
    Put32(out, Clamped32(member.size));
    Put16(out, member.name.size());
    Put16(out, TimestampExtraSize(member) + CentralZip64ExtraSize(member));
    Put16(out, 0);  // comment
    Put16(out, 0);  // disk
    Put16(out, 0);  // internal attributes
    Put32(out, member.folder ? kFolderAttributes : kFileAttributes);
    Put32(out, Clamped32(member.offset));
    out += member.name;
    PutTimestampExtra(out, member);
    if (const std::uint64_t zip64 = CentralZip64ExtraSize(member); zip64 != 0) {
        Put16(out, kZip64ExtraId);
        Put16(out, zip64 - 4);
        if (LargeData(member)) {
            Put64(out, member.size);
            Put64(out, member.size);
        }
        if (Overflows32(member.offset)) {
            Put64(out, member.offset);
        }
    }
}

void AppendCentralEnd(std::string& out, std::uint64_t members, std::uint64_t centralOffset, std::uint64_t centralSize)
{
    if (NeedsZip64End(members, centralOffset, centralSize)) {
        const std::uint64_t zip64EndOffset = centralOffset + centralSize;
        Put32(out, kZip64EndSignature);
        Put64(out, kZip64EndFixed - 12);  // the record's size after this field
        Put16(out, kMadeByUnix | kVersionZip64);
        Put16(out, kVersionZip64);
        Put32(out, 0);  // this disk
        Put32(out, 0);  // the disk of the central directory
        Put64(out, members);
        Put64(out, members);
        Put64(out, centralSize);
        Put64(out, centralOffset);
        Put32(out, kZip64LocatorSignature);
        Put32(out, 0);  // the disk of the zip64 end record
        Put64(out, zip64EndOffset);
        Put32(out, 1);  // disks in all
    }
    const std::uint16_t count = members >= kMarker16 ? kMarker16 : static_cast<std::uint16_t>(members);
    Put32(out, kEndSignature);
    Put16(out, 0);  // this disk
    Put16(out, 0);  // the disk of the central directory
    Put16(out, count);
    Put16(out, count);
    Put32(out, Clamped32(centralSize));
    Put32(out, Clamped32(centralOffset));
    Put16(out, 0);  // comment
}
