#include "language.h"

#include <cstdlib>

bool IsChineseLocaleName(std::string_view localeName)
{
    // "zh_CN" followed by nothing, an encoding (".UTF-8") or a modifier ("@x").
    constexpr std::string_view chinese = "zh_CN";
    if (localeName.substr(0, chinese.size()) != chinese) {
        return false;
    }
    const std::string_view rest = localeName.substr(chinese.size());
    return rest.empty() || rest.front() == '.' || rest.front() == '@';
}

bool IsChineseSystem()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return IsChineseLocaleName(value);
        }
    }
    return false;
}
