// Names on Windows. The system takes "\" and "/" alike as separators, reads a device name
// in any folder (with any extension), opens a data stream after ":", and trims trailing dots
// and blanks from a name; such names would reach something other than the file they spell.
// Pure rules, no system call: they are tested on every system.
#include "common/ascii_case.h"
#include "platform/names.h"

#include <array>

namespace {

// Characters that no name may hold on Windows: the stream separator and the wildcards.
constexpr std::string_view kForbiddenCharacters = ":*?\"<>|";

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool HasForbiddenCharacter(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 32 || kForbiddenCharacters.find(c) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

bool EqualsFolded(std::string_view text, std::string_view upper)
{
    if (text.size() != upper.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (UpperAscii(text[i]) != upper[i]) {
            return false;
        }
    }
    return true;
}

// COM and LPT take a digit, or one of the superscripts 1, 2 and 3 that the system counts
// as digits there.
bool IsPortNumber(std::string_view text)
{
    static constexpr std::array<std::string_view, 3> kSuperscripts = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    if (text.size() == 1) {
        return text[0] >= '0' && text[0] <= '9';
    }
    for (const std::string_view superscript : kSuperscripts) {
        if (text == superscript) {
            return true;
        }
    }
    return false;
}

// The system reads the part before the first "." as the device, blanks after it ignored.
bool IsDeviceName(std::string_view segment)
{
    static constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    std::string_view base = segment.substr(0, segment.find('.'));
    while (!base.empty() && base.back() == ' ') {
        base.remove_suffix(1);
    }
    for (const std::string_view device : kDevices) {
        if (EqualsFolded(base, device)) {
            return true;
        }
    }
    return base.size() > 3 && (EqualsFolded(base.substr(0, 3), "COM") || EqualsFolded(base.substr(0, 3), "LPT"))
        && IsPortNumber(base.substr(3));
}

// A name the system trims ("a." and "a " both open "a"; "." and ".." are no names at all).
bool IsTrimmedName(std::string_view segment)
{
    return !segment.empty() && (segment.back() == '.' || segment.back() == ' ');
}

}  // namespace

char PathSeparator()
{
    return '\\';
}

std::string SystemPathOf(std::string_view requestPath)
{
    std::string path(requestPath);
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

bool IsForeignPath(std::string_view requestPath)
{
    if (HasForbiddenCharacter(requestPath)) {
        return true;
    }
    // Segments between separators; the path's first and last may be empty ("/" and "/a/"),
    // one inside may not: two separators in a row begin "\\server", "\\?\" and "\\.\" forms.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= requestPath.size(); ++i) {
        if (i < requestPath.size() && !IsSeparator(requestPath[i])) {
            continue;
        }
        const std::string_view segment = requestPath.substr(start, i - start);
        const bool inside = start > 0 && i < requestPath.size();
        if ((inside && segment.empty()) || IsTrimmedName(segment) || IsDeviceName(segment)) {
            return true;
        }
        start = i + 1;
    }
    return false;
}

bool IsRefusedName(std::string_view segment)
{
    return segment.empty() || HasForbiddenCharacter(segment) || IsTrimmedName(segment) || IsDeviceName(segment);
}
