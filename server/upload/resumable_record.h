#pragma once

// The record of an unfinished resumable upload, kept in the program's state folder so that the
// upload goes on after a restart: what it holds, and its text. The text is read back as
// untrusted as a client's: every field is checked again.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// When the upload was last written is the partial's own time of last write, which every write
// keeps true without touching the record.
struct UploadRecord {
    std::string id;       // IsUploadId
    std::string share;    // the published folder the upload belongs to
    std::string folder;   // the decoded request path of the folder it was created at
    std::string name;     // the client's name below that folder, as ParseUploadName reads it
    std::string partial;  // the partial data's name (IsPartialName) in the file's own folder
    std::uint64_t length = 0;
    std::time_t created = 0;
    std::string client;   // the address that created it, for the limit per address
    // How many of the name's last folders the creation made: they go again when the upload
    // ends with nothing saved in them.
    std::size_t madeFolders = 0;
};

// The record as text: a first line naming the format, then one "key=value" line per field,
// with "%", control bytes and DEL written as "%" and two hexadecimal digits.
std::string RecordText(const UploadRecord& record);

// The record a text holds; nothing when it is not one whole record of this format with every
// field sound (an id, a partial name of the partial form, a name ParseUploadName takes, a
// folder without "..", no more made folders than the name has).
std::optional<UploadRecord> ParseRecord(std::string_view text);
