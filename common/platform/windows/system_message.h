#pragma once

// The system's own words for an error code, for messages shown or logged.

#include <windows.h>

#include <optional>
#include <string>

// UTF-8 without the line end and the final period, from `module`'s message table when one is
// given (WinHTTP keeps its own); nothing when there is no text for the code.
std::optional<std::string> SystemText(DWORD code, HMODULE module = nullptr);

// SystemText, or "error <code>" when the system has no text for it.
std::string SystemMessage(DWORD code);
