// Sets the named stop event "Local\VelmoraStop-<pid>" of each running process whose program file
// is the one given, as the launcher does before it would end the server by force.
// Exit code: 0 when an event was set, 2 when no such process runs, 3 when it has no such event.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>

namespace {

std::wstring FullPath(const wchar_t* path)
{
    wchar_t full[32768];
    const DWORD length = GetFullPathNameW(path, 32768, full, nullptr);
    return length > 0 && length < 32768 ? std::wstring(full, length) : std::wstring(path);
}

std::wstring ProgramOf(DWORD pid)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        return L"";
    }
    wchar_t path[32768];
    DWORD length = 32768;
    const BOOL ok = QueryFullProcessImageNameW(process, 0, path, &length);
    CloseHandle(process);
    return ok ? std::wstring(path, length) : std::wstring();
}

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE)
           == CSTR_EQUAL;
}

bool SetStopEvent(DWORD pid)
{
    const std::wstring name = L"Local\\VelmoraStop-" + std::to_wstring(pid);
    const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (event == nullptr) {
        return false;
    }
    const BOOL ok = SetEvent(event);
    CloseHandle(event);
    return ok != FALSE;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fwprintf(stderr, L"usage: set_stop_event <program path>\n");
        return 1;
    }
    const std::wstring program = FullPath(argv[1]);
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 1;
    }
    int result = 2;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId() || !SamePath(ProgramOf(entry.th32ProcessID), program)) {
            continue;
        }
        if (SetStopEvent(entry.th32ProcessID)) {
            std::wprintf(L"%lu\n", entry.th32ProcessID);
            result = 0;
        } else if (result != 0) {
            result = 3;
        }
    }
    CloseHandle(snapshot);
    return result;
}
