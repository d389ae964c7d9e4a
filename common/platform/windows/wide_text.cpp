/*
 * Converts in two system calls: the first gets no buffer and returns the size needed, the second
 * fills a string of that size. The strict pair passes a flag that makes invalid input fail and
 * returns nullopt; the lossy pair passes no flag and returns an empty string when the conversion
 * fails.
 */
#include "common/platform/windows/wide_text.h"

#include <windows.h>

#include <climits>

std::optional<std::wstring> WideFromUtf8(std::string_view text)
{
    // The system call fails for a length of 0, so without this an empty text would look invalid.
    if (text.empty()) {
        return std::wstring();
    }
    if (text.size() > INT_MAX) {
        return std::nullopt;
    }
    const int size = static_cast<int>(text.size());
    const int wide = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (wide <= 0) {
        return std::nullopt;
    }
    // With an explicit input length no terminating null is counted, so the string has exactly the
    // text's size.
    std::wstring result(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, result.data(), wide);
    return result;
}

std::optional<std::string> Utf8FromWide(std::wstring_view text)
{
    if (text.empty()) {
        return std::string();
    }
    // A UTF-16 unit takes at most three bytes in UTF-8, so within this limit the byte count fits
    // in an int.
    if (text.size() > INT_MAX / 4) {
        return std::nullopt;
    }
    const int size = static_cast<int>(text.size());
    const int bytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0, nullptr,
                                            nullptr);
    if (bytes <= 0) {
        return std::nullopt;
    }
    std::string result(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, result.data(), bytes, nullptr, nullptr);
    return result;
}

std::wstring WideFromUtf8Lossy(std::string_view text)
{
    if (text.empty() || text.size() > INT_MAX) {
        return std::wstring();
    }
    const int size = static_cast<int>(text.size());
    const int wide = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(wide > 0 ? wide : 0), L'\0');
    if (wide > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, result.data(), wide);
    }
    return result;
}

std::string Utf8FromWideLossy(std::wstring_view text)
{
    // A text over the limit also gives "", which callers cannot tell from empty input.
    if (text.empty() || text.size() > INT_MAX / 4) {
        return std::string();
    }
    const int size = static_cast<int>(text.size());
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), bytes, nullptr, nullptr);
    }
    return result;
}
