// The language on Linux: the process locale, as the environment sets it.
#include "common/language.h"

#include <cstdlib>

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
