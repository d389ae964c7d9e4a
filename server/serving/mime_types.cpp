/*
 * Maps a file name to a content type: the name is cut to its last path component, the part from
 * its last dot is put in lower case, and the table is searched from top to bottom for an exact
 * match. Table keys therefore need the dot and lower case letters, or they can never match.
 */
#include "serving/mime_types.h"

#include "common/ascii_case.h"

#include <array>
#include <utility>

namespace {

constexpr std::string_view kUnknownType = "application/octet-stream";

// Deliberately short: a type the browser cannot show is better offered for saving than guessed.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypesByExtension{{
    {".txt", "text/plain"},
    {".html", "text/html"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".png", "image/png"},
    {".pdf", "application/pdf"},
    {".doc", "application/msword"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".xls", "application/vnd.ms-excel"},
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {".ppt", "application/vnd.ms-powerpoint"},
    {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {".mp3", "audio/mpeg"},
    {".wav", "audio/x-wav"},
    {".avi", "video/x-msvideo"},
    {".mp4", "video/mp4"},
    {".webm", "video/webm"},
}};

std::string_view NameOf(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string MimeTypeOf(std::string_view fileName)
{
    const std::string_view name = NameOf(fileName);
    // Searching the bare name keeps a folder's dot out: "/a.b/readme" has no extension. The last
    // dot decides, so "x.txt.PDF" gives ".pdf".
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return std::string(kUnknownType);
    }
    const std::string extension = LowerCaseAscii(name.substr(dot));
    for (const auto& [known, type] : kTypesByExtension) {
        if (extension == known) {
            return std::string(type);
        }
    }
    return std::string(kUnknownType);
}
