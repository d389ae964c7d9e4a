/*
 * Turns a system error code into UTF-8 text: SystemText fetches and trims the system's wording,
 * and SystemMessage falls back to the number.
 */
#include "common/platform/windows/system_message.h"

#include "common/platform/windows/wide_text.h"

#include <memory>

namespace {

// Memory that the system allocated for the caller with LocalAlloc.
struct LocalMemoryRelease {
    void operator()(wchar_t* memory) const noexcept { ::LocalFree(memory); }
};

}  // namespace

std::optional<std::string> SystemText(DWORD code, HMODULE module)
{
    wchar_t* text = nullptr;
    // No insert arguments are passed, so placeholders such as %1 must stay as text. The system
    // allocates the buffer and stores its address in text, hence the cast below.
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS
        | (module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : 0);
    const DWORD length =
        ::FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // Owns the buffer before the string is built, so it is freed on every path; a null pointer is
    // not released.
    const std::unique_ptr<wchar_t, LocalMemoryRelease> allocated(text);
    std::wstring message(text != nullptr ? text : L"", text != nullptr ? length : 0);
    while (!message.empty()
           && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    if (message.empty()) {
        return std::nullopt;
    }
    return Utf8FromWideLossy(message);
}

std::string SystemMessage(DWORD code)
{
    return SystemText(code).value_or("error " + std::to_string(code));
}
