#pragma once

// Small texts fetched from the web.

#include "platform/stop_flag.h"

#include <chrono>
#include <cstddef>
#include <string>

inline constexpr std::chrono::milliseconds kFetchConnectTimeout{5000};
inline constexpr std::chrono::milliseconds kFetchTotalTimeout{8000};
inline constexpr int kFetchMaxRedirects = 5;
// A small text is a few bytes; anything much larger is not one.
inline constexpr std::size_t kFetchMaxBodyBytes = 64 * 1024;

// GETs an http or https url, following at most kFetchMaxRedirects redirects to http or https,
// and returns the body of a 200 answer, or "Error: " and the reason: another status, another
// scheme, a body over kFetchMaxBodyBytes, no connection within kFetchConnectTimeout, no end
// within kFetchTotalTimeout. Gives up at once when stop is set.
std::string FetchSmallText(const std::string& url, const std::string& userAgent, const StopFlag& stop);
