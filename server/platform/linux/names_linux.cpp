// Names on Linux: any byte but "/" and NUL may be in a name, so nothing is read differently.
#include "platform/names.h"

char PathSeparator()
{
    return '/';
}

std::string SystemPathOf(std::string_view requestPath)
{
    return std::string(requestPath);
}

bool IsForeignPath(std::string_view)
{
    return false;
}

bool IsRefusedName(std::string_view)
{
    return false;
}
