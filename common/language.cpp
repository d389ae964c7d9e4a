#include "common/language.h"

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
