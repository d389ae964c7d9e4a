#pragma once

#include <string_view>

// Both programs show Chinese texts exactly when the process locale is Chinese as used in
// mainland China (language_territory "zh_CN"); every other locale gets English.
bool IsChineseLocaleName(std::string_view localeName);

// Reads the process locale from the environment (the first set of LC_ALL, LC_MESSAGES, LANG).
bool IsChineseSystem();
