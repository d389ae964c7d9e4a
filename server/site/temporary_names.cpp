/*
 * Makes and recognises two forms of temporary name, one for uploads and one for partial data. A
 * NameForm describes each, and RandomName and HasForm both work from it, so making and testing
 * cannot drift apart. NamesTemporary applies the combined test to each segment of a path.
 */
#include "site/temporary_names.h"

#include "platform/random.h"
#include "text/hex_digits.h"

#include <cstddef>
#include <cstdint>

namespace {

// A form of temporary name: prefix, digits lowercase hexadecimal digits, suffix.
struct NameForm {
    // The views point at string literals, which live as long as the program.
    std::string_view prefix;
    std::size_t digits;
    std::string_view suffix;
};

constexpr NameForm kUploadForm{".velmora-upload-", 16, ".part"};
constexpr NameForm kPartialForm{".velmora-resumable-", 16, ".partial"};

std::string RandomName(const NameForm& form)
{
    std::uint64_t value = 0;
    FillSecureRandom(&value, sizeof(value));
    std::string name(form.prefix);
    // One 64-bit value yields at most 16 random digits; a form with more would end in zeros.
    for (std::size_t i = 0; i < form.digits; ++i, value >>= 4) {
        name += kLowerHexDigits[value & 0xF];
    }
    return name + std::string(form.suffix);
}

bool HasForm(std::string_view name, const NameForm& form)
{
    // The exact length comes first, so prefix and suffix cannot overlap and the substr below holds
    // just the digits; an upload name has 16 + 16 + 5 = 37 bytes.
    if (name.size() != form.prefix.size() + form.digits + form.suffix.size() || !name.starts_with(form.prefix)
        || !name.ends_with(form.suffix)) {
        return false;
    }
    const std::string_view digits = name.substr(form.prefix.size(), form.digits);
    return digits.find_first_not_of(kLowerHexDigits) == std::string_view::npos;
}

}  // namespace

std::string RandomTempName()
{
    return RandomName(kUploadForm);
}

bool IsTempName(std::string_view name)
{
    return HasForm(name, kUploadForm);
}

std::string RandomPartialName()
{
    return RandomName(kPartialForm);
}

bool IsPartialName(std::string_view name)
{
    return HasForm(name, kPartialForm);
}

bool IsTemporaryName(std::string_view name)
{
    return IsTempName(name) || IsPartialName(name);
}

bool NamesTemporary(std::string_view requestPath)
{
    while (!requestPath.empty()) {
        const std::size_t end = requestPath.find_first_of("/\\");
        if (IsTemporaryName(requestPath.substr(0, end))) {
            return true;
        }
        // Skips the separator too; the last segment has none and empties the path, which ends the
        // loop.
        requestPath.remove_prefix(end == std::string_view::npos ? requestPath.size() : end + 1);
    }
    return false;
}
