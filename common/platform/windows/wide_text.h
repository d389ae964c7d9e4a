#pragma once

// UTF-8 inside the program, UTF-16 at the system's W functions.

#include <optional>
#include <string>
#include <string_view>

// Nothing when text is not valid UTF-8: no name is ever guessed.
std::optional<std::wstring> WideFromUtf8(std::string_view text);
// Nothing when text holds an unpaired surrogate, which no UTF-8 name can spell.
std::optional<std::string> Utf8FromWide(std::wstring_view text);

// For texts shown or sent rather than names: what cannot be converted becomes U+FFFD, since a
// replaced character is better there than no text at all.
std::wstring WideFromUtf8Lossy(std::string_view text);
std::string Utf8FromWideLossy(std::wstring_view text);
