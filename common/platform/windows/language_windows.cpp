#include "common/language.h"

#include <windows.h>

bool IsChineseSystem()
{
    // Simplified Chinese as used in mainland China; Taiwan, Hong Kong, Singapore: English.
    constexpr LANGID kChineseSimplifiedChina = 0x0804;
    return ::GetSystemDefaultLangID() == kChineseSimplifiedChina;
}
