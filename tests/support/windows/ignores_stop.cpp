// A program that makes the server's stop event "Local\VelmoraStop-<pid>" and never looks at it:
// the stand-in for a server that hangs, which only the forced end after the grace time stops.
#include <windows.h>

#include <string>

int main()
{
    const std::wstring name = L"Local\\VelmoraStop-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    if (event == nullptr) {
        return 2;
    }
    ::Sleep(INFINITE);
    return 0;
}
