#pragma once

#include "platform/stop_flag.h"
#include "text/interface_texts.h"

#include <string>

inline constexpr char kBuiltInVersion[] = "20240002";

// The update check's address: VELMORA_UPDATE_URL from the environment when set, else the
// build setting.
std::string UpdateFileUrl();

// GETs url and returns the body of a 200 answer, or "Error: " and the reason. Gives up within
// about eight seconds, and at once when stop is set.
std::string FetchVersionText(const std::string& url, const StopFlag& stop);

// Whether the fetched text means "no newer version": the text is exactly the built-in version,
// or it starts with "error" in any letter case (a failed check is reported as up to date).
bool IsUpToDate(const std::string& versionText);

// Runs the whole check and prints its result on the console.
void RunUpdateCheck(const InterfaceTexts& texts, const std::string& url, const StopFlag& stop);
