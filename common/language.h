#pragma once

#include <string_view>

// Both programs show Chinese texts exactly when the process locale is Chinese as used in
// mainland China (language_territory "zh_CN"); every other locale gets English.
bool IsChineseLocaleName(std::string_view localeName);

// Whether the system's language is Chinese as used in mainland China. Linux reads the process
// locale from the environment (the first set of LC_ALL, LC_MESSAGES, LANG) by the rule above.
bool IsChineseSystem();
