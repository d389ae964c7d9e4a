// What a client of resumable uploads sends, and the records read back after a restart: a
// number is taken exactly when it is digits within the signed 64-bit range and reads back as
// its own digits; base64 is taken exactly when it is the encoding of what it decodes to;
// metadata that is taken has sound, unique keys and says the same when written again; the
// upload query gives one parameter's value; a record that is taken is sound and writes back
// as the same record.
//
// Input, in lines: a number, an Upload-Metadata value, a request target, and the rest a record.
#include "fuzz_check.h"
#include "site/temporary_names.h"
#include "text/base64.h"
#include "upload/resumable_protocol.h"
#include "upload/resumable_record.h"
#include "upload/upload_name.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace {

using velmora::fuzz::Require;

// An encoder of the test's own, with "=" padding, so that DecodeBase64 is judged by something
// other than its own counterpart.
std::string EncodeBase64(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t bits = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            // Bytes past the end count as zero bits, which keeps the group at 24 bits whatever its
            // length.
            bits = (bits << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0U);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // n bytes fill n + 1 characters and the rest is padding. For "A" alone, bits is
            // 0x410000: the first two groups of six are both 16, "Q", and k = 2 and 3 exceed n =
            // 1, which gives "QQ==".
            text += k <= n ? kAlphabet[(bits >> (18 - 6 * k)) & 0x3F] : '=';
        }
    }
    return text;
}

std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    // Text of blanks alone has no first byte to keep, and substr would throw if it were given npos
    // as its start.
    return first == std::string_view::npos ? std::string_view() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A refused text ends the check; what follows judges only numbers that were taken, blanks around
// them aside.
void CheckNumber(std::string_view text)
{
    const std::optional<std::uint64_t> number = ParseUploadNumber(text);
    const std::string_view digits = Trimmed(text);
    if (!number) {
        return;
    }
    // This also rules out empty digits, on which the size() - 1 further down relies.
    Require(!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos,
            "a number is digits alone");
    Require(*number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()),
            "a number is within the signed range");
    // Leading zeros are dropped but the last digit stays, because to_string writes none in front
    // yet gives "0" for zero: "007" becomes "7", and "000", where the search finds nothing, is cut
    // at index 2 and becomes "0".
    const std::string_view significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1));
    Require(std::to_string(*number) == significant, "a number reads back as its digits");
}

void CheckBase64(std::string_view text)
{
    const std::optional<std::string> decoded = DecodeBase64(text);
    if (!decoded) {
        return;
    }
    std::string encoded = EncodeBase64(*decoded);
    std::string unpadded = encoded;
    while (!unpadded.empty() && unpadded.back() == '=') {
        unpadded.pop_back();
    }
    // Padding may be whole or absent, not partial: for "A" both "QQ==" and "QQ" pass, "QQ=" does
    // not. Comparing the text itself also catches stray low bits, since "QR==" taken as "A" would
    // encode back as "QQ==".
    Require(text == encoded || text == unpadded, "base64 taken is the encoding of what it decodes to");
}

// Parses, writes the pairs out again and parses that, so that a key or value lost or altered on
// the way shows up as a difference.
void CheckMetadata(std::string_view text)
{
    const std::optional<UploadMetadata> metadata = ParseUploadMetadata(text);
    if (!metadata) {
        return;
    }
    std::set<std::string> keys;
    std::string again;
    for (const auto& [key, value] : *metadata) {
        Require(!key.empty() && keys.insert(key).second, "keys are not empty and come once");
        for (const char c : key) {
            // Bytes from 0x80 up fail whether char is signed or not: as negative values they miss
            // the lower bound, otherwise the upper one.
            Require(c > ' ' && c < 127 && c != ',', "a key is printable ASCII without blank or comma");
        }
        // An empty value is written as the key alone, without a blank: filename "A" followed by an
        // empty x gives "filename QQ==,x".
        again += (again.empty() ? "" : ",") + key + (value.empty() ? "" : " " + EncodeBase64(value));
    }
    const std::optional<UploadMetadata> reread = ParseUploadMetadata(again);
    Require(reread && *reread == *metadata, "metadata written again says the same");
    if (const std::optional<std::string> name = ClientNameOf(*metadata)) {
        bool found = false;
        for (const auto& [key, value] : *metadata) {
            // Either key will do here; which of them wins when both are present is left open.
            found = found || ((key == "filename" || key == "relativePath") && value == *name);
        }
        Require(found, "the client's name is the value of filename or relativePath");
    }
}

void CheckQuery(std::string_view target)
{
    const std::optional<std::string_view> value = UploadQueryValue(target);
    if (!value) {
        return;
    }
    Require(target.find('?') != std::string_view::npos, "only a query names an upload");
    // A "&" would mean the value ran on into the next parameter, a "#" that it ran into the
    // fragment.
    Require(value->find_first_of("&#") == std::string_view::npos, "the value is one parameter's");
    if (IsUploadId(*value)) {
        // 32 hexadecimal digits of 4 bits each make the 128 bits. A value that is no id is
        // allowed, as UploadQueryValue only extracts it.
        Require(value->size() == 32, "an id is 128 bits in hexadecimal");
    }
}

void CheckRecord(std::string_view text)
{
    const std::optional<UploadRecord> record = ParseRecord(text);
    if (!record) {
        return;
    }
    Require(IsUploadId(record->id) && IsPartialName(record->partial), "a record's names are of their forms");
    const std::optional<UploadName> name = ParseUploadName(record->name);
    // madeFolders counts among the name's own folders: for "a/b/f.txt" it can be at most 2. The
    // name is tested first because it is dereferenced here.
    Require(name && record->madeFolders <= name->folders.size(), "a record's name is one uploads take");
    Require(record->folder.empty() || record->folder.front() == '/', "a record's folder is a request path");
    const std::optional<UploadRecord> again = ParseRecord(RecordText(*record));
    // Compared field by field, so a field added to UploadRecord has to be added here as well, or
    // its loss in writing goes unnoticed.
    Require(again && again->id == record->id && again->share == record->share && again->folder == record->folder
                && again->name == record->name && again->partial == record->partial
                && again->length == record->length && again->created == record->created
                && again->client == record->client && again->madeFolders == record->madeFolders,
            "a record writes back as the same record");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view lines[3];
    // Each turn cuts one line off the front of input. Without a further line break the line takes
    // all that is left and the later ones stay empty, so a short input still runs every check.
    for (std::string_view& line : lines) {
        const std::size_t end = input.find('\n');
        line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    }
    CheckNumber(lines[0]);
    // The first line serves both parsers, as digits are base64 letters too.
    CheckBase64(lines[0]);
    CheckMetadata(lines[1]);
    CheckQuery(lines[2]);
    // What is left after three lines goes in whole, its own line breaks included.
    CheckRecord(input);
    return 0;
}
