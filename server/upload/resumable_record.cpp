/*
 * Writes the record of an unfinished upload as text and reads it back, refusing what does not hold
 * together. RecordText escapes each value, so that a line break in the text can only be the end of
 * a line. ParseRecord goes the other way: it checks the format line, lets Fields split and
 * unescape the rest into a map, then tests the values before it fills an UploadRecord. The two
 * must change together, since keys, their number and the escaping are agreed between them and
 * nowhere else.
 */
#include "upload/resumable_record.h"

#include "http/request_path.h"
#include "platform/names.h"
#include "site/temporary_names.h"
#include "text/hex_digits.h"
#include "upload/resumable_protocol.h"
#include "upload/upload_name.h"

#include <map>

namespace {

constexpr std::string_view kFormatLine = "velmora resumable upload 1";

std::string Escaped(std::string_view value)
{
    std::string text;
    text.reserve(value.size());
    for (const char c : value) {
        // Unsigned, because a negative char would pass the test for control bytes and give a wrong
        // index into the digits below. UTF-8 bytes from 128 up are therefore written unchanged.
        const auto byte = static_cast<unsigned char>(c);
        // "%" is escaped too, else a name holding "%41" would come back as "A". A "%" followed by
        // a line break becomes "%25%0A".
        if (byte < 32 || byte == 127 || c == '%') {
            text += '%';
            text += kUpperHexDigits[byte >> 4];
            text += kUpperHexDigits[byte & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}

std::optional<std::string> Unescaped(std::string_view text)
{
    std::string value;
    value.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            value += text[i];
            continue;
        }
        // Both digits must still be there: in "%0" i + 2 equals the size and the text is refused,
        // in "%0A" it is one less and the result is the byte 10.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = HexDigitValue(text[i + 1]);
        const int low = HexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        value += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return value;
}

std::optional<std::uint64_t> Number(const std::map<std::string, std::string>& fields, const std::string& key)
{
    const auto found = fields.find(key);
    // A missing field and a malformed number look the same to the caller, which refuses the record
    // for either.
    return found != fields.end() ? ParseUploadNumber(found->second) : std::nullopt;
}

// The fields of the text, each once; nothing when a line is no "key=value" or a key repeats.
std::optional<std::map<std::string, std::string>> Fields(std::string_view text)
{
    std::map<std::string, std::string> fields;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            return std::nullopt;  // a record ends with its line break: a cut one is no record
        }
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        // Split at the first "=" only: the keys contain none, and Escaped leaves those in a value
        // alone, so "name=a=b" gives the value "a=b".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            return std::nullopt;
        }
        std::optional<std::string> value = Unescaped(line.substr(equals + 1));
        // emplace reports false for a key already in the map, so a repeated field spoils the
        // record instead of one value silently winning.
        if (!value || !fields.emplace(std::string(line.substr(0, equals)), std::move(*value)).second) {
            return std::nullopt;
        }
    }
    return fields;
}

// A folder as a decoded request path names it: below the published folder, and nothing the
// system would read as more than folder names.
bool IsSoundFolder(const std::string& folder)
{
    // A zero byte can arrive here because Unescaped turns "%00" into one. The empty folder is the
    // published folder itself: FolderKey strips the "/" from its path.
    return folder.find('\0') == std::string::npos && !HasDotDotSegment(folder) && !IsForeignPath(folder)
        && folder.find("//") == std::string::npos && (folder.empty() || folder.front() == '/');
}

}  // namespace

std::string RecordText(const UploadRecord& record)
{
    std::string text(kFormatLine);
    text += '\n';
    const auto add = [&text](std::string_view key, std::string_view value) {
        text += key;
        text += '=';
        text += Escaped(value);
        text += '\n';
    };
    add("id", record.id);
    add("share", record.share);
    add("folder", record.folder);
    add("name", record.name);
    add("partial", record.partial);
    add("length", std::to_string(record.length));
    add("created", std::to_string(record.created));
    add("client", record.client);
    add("made-folders", std::to_string(record.madeFolders));
    return text;
}

std::optional<UploadRecord> ParseRecord(std::string_view text)
{
    // The byte after the format line must be the line break, so that a format whose name merely
    // begins the same, such as one ending in "10", is not taken for this one.
    if (!text.starts_with(kFormatLine) || text.substr(kFormatLine.size(), 1) != "\n") {
        return std::nullopt;
    }
    const std::optional<std::map<std::string, std::string>> fields = Fields(text.substr(kFormatLine.size() + 1));
    // Together with the nine lookups below this admits exactly the known fields, without extras. A
    // field added to RecordText needs this count raised, and records written before then no longer
    // parse.
    if (!fields || fields->size() != 9) {
        return std::nullopt;
    }
    const auto field = [&fields](const std::string& key) -> std::optional<std::string> {
        const auto found = fields->find(key);
        return found != fields->end() ? std::optional<std::string>(found->second) : std::nullopt;
    };
    UploadRecord record;
    const std::optional<std::uint64_t> length = Number(*fields, "length");
    const std::optional<std::uint64_t> created = Number(*fields, "created");
    const std::optional<std::uint64_t> made = Number(*fields, "made-folders");
    const std::optional<std::string> id = field("id");
    const std::optional<std::string> share = field("share");
    const std::optional<std::string> folder = field("folder");
    const std::optional<std::string> name = field("name");
    const std::optional<std::string> partial = field("partial");
    const std::optional<std::string> client = field("client");
    if (!length || !created || !made || !id || !share || !folder || !name || !partial || !client) {
        return std::nullopt;
    }
    const std::optional<UploadName> parsed = ParseUploadName(*name);
    // Runs after the presence test above, which makes the dereferences valid. The folder count is
    // compared with the parsed name, since madeFolders counts back from that name's last folder.
    if (!IsUploadId(*id) || share->empty() || !IsSoundFolder(*folder) || !parsed || !IsPartialName(*partial)
        || *made > parsed->folders.size()) {
        return std::nullopt;
    }
    record.id = *id;
    record.share = *share;
    record.folder = *folder;
    record.name = *name;
    record.partial = *partial;
    record.length = *length;
    record.created = static_cast<std::time_t>(*created);
    record.client = *client;
    record.madeFolders = static_cast<std::size_t>(*made);
    return record;
}
