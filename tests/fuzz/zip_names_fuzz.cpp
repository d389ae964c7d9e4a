// The names of a folder's zip: whatever a folder is called, its Content-Disposition stays one
// header of printable ASCII whose filename*= gives the name back, the archive's own name is
// one name ending in ".zip", and a member name that fits holds strict UTF-8 without "\".
// The query test agrees with a plain reading of the target.
//
// Input: a name (a folder's, as the file system gives it), a line break, then a request target.
#include "fuzz_check.h"
#include "http/content_disposition.h"
#include "http/request_query.h"
#include "serving/zip_plan.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using velmora::fuzz::IsStrictUtf8;
using velmora::fuzz::Require;

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The value after filename*=UTF-8'' decoded into decoded; false when an escape is malformed.
bool DecodeExtended(std::string_view encoded, std::string& decoded)
{
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            decoded += encoded[i];
            continue;
        }
        if (i + 2 >= encoded.size()) {
            return false;
        }
        const int high = HexValue(encoded[i + 1]);
        const int low = HexValue(encoded[i + 2]);
        if (high < 0 || low < 0) {
            return false;
        }
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

void CheckDisposition(std::string_view name)
{
    const std::string header = AttachmentDisposition(name);
    for (const char c : header) {
        const auto byte = static_cast<unsigned char>(c);
        Require(byte >= 0x20 && byte < 0x7F, "the header is printable ASCII");
    }
    const std::string_view prefix = "attachment; filename=\"";
    Require(header.starts_with(prefix), "the header begins with the ASCII name");
    const std::size_t close = header.find('"', prefix.size());
    Require(close != std::string::npos, "the ASCII name is quoted");
    const std::string_view ascii = std::string_view(header).substr(prefix.size(), close - prefix.size());
    Require(ascii.size() == name.size(), "the ASCII name has a byte for each byte of the name");
    Require(ascii.find('\\') == std::string_view::npos && ascii.find('%') == std::string_view::npos,
            "no escape character in the ASCII name");
    const std::string_view extended = "\"; filename*=UTF-8''";
    Require(header.compare(close, extended.size(), extended) == 0, "the UTF-8 name follows");
    std::string decoded;
    Require(DecodeExtended(std::string_view(header).substr(close + extended.size()), decoded) && decoded == name,
            "filename*= gives the name back");
}

void CheckZipFileName(std::string_view name, std::string_view target)
{
    for (const std::string& fileName : {ZipFileName(name, target), ZipFileName("/srv/share", target)}) {
        Require(fileName.size() > 4 && fileName.ends_with(".zip"), "the archive's name ends in .zip after a name");
        Require(fileName.find('/') == std::string::npos, "the archive's name is one name");
    }
}

void CheckFitsZipName(std::string_view name)
{
    if (FitsZipName(name)) {
        Require(IsStrictUtf8(name), "a member name is UTF-8");
        Require(name.find('\\') == std::string_view::npos, "a member name has no backslash");
        Require(name.size() <= 0xFFFF, "a member name fits its 16-bit length");
    }
}

// The parameters after the first "?", split at "&"; the name is what comes before "=".
bool PlainlyHasParameter(std::string_view target, std::string_view name)
{
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) {
        return false;
    }
    std::string part;
    for (std::size_t i = question + 1; i <= target.size(); ++i) {
        if (i == target.size() || target[i] == '&') {
            if (part.substr(0, part.find('=')) == name) {
                return true;
            }
            part.clear();
        } else {
            part += target[i];
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineBreak = input.find('\n');
    const std::string_view name = input.substr(0, lineBreak);
    const std::string_view target = lineBreak == std::string_view::npos ? std::string_view() : input.substr(lineBreak + 1);
    CheckDisposition(name);
    CheckZipFileName(name, target);
    CheckFitsZipName(name);
    Require(HasQueryParameter(target, "zip") == PlainlyHasParameter(target, "zip"), "the query test reads the target plainly");
    return 0;
}
