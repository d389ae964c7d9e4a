#pragma once

// The system's own words for an error code, for messages shown or logged.

#include <windows.h>

#include <string>

// UTF-8, without the final period, or "error <code>" when the system has no text for it.
std::string SystemMessage(DWORD code);
