/*
 * Reads a settings file whole and replaces it whole on Windows. UTF-8 paths are converted to wide
 * text first, and one that does not convert is refused before any file is touched. A replacement
 * makes the missing folders, writes and flushes a temporary file beside the target, and moves it
 * over the target last. The helpers return false and leave the reason in the thread's last error,
 * so it has to be read before another system call overwrites it.
 */
#include "launcher/core/platform/settings_file.h"

#include "common/platform/unique_handle.h"
#include "common/platform/windows/system_message.h"
#include "common/platform/windows/wide_text.h"

#include <algorithm>

namespace {

std::string Failure(const std::string& path, DWORD code)
{
    return path + ": " + SystemMessage(code);
}

HANDLE Native(const FileHandle& file)
{
    return reinterpret_cast<HANDLE>(file.get());
}

// The folder and every missing folder above it; false with the last error set when one cannot be made.
bool CreateFolders(std::wstring folder)
{
    // Without this, "D:\a\" would split into "D:\a" and an empty last name.
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.pop_back();
    }
    // Ends the recursion, and covers a file directly below the root, such as "\config.ini", whose
    // folder part is empty.
    if (folder.empty()) {
        return true;
    }
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // A plain file has the folder's name. The attribute query succeeded, so the error code
        // must be set by hand.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            ::SetLastError(ERROR_DIRECTORY);
            return false;
        }
        return true;
    }
    const std::size_t separator = folder.find_last_of(L"\\/");
    // CreateDirectoryW makes only the last level, so parents come first: for D:\a\b with neither
    // folder there, D:\a is made, then D:\a\b.
    if (separator != std::wstring::npos && !CreateFolders(folder.substr(0, separator))) {
        return false;
    }
    // Another process may have made the folder since the attribute check; that counts as success.
    return ::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

bool WriteAll(HANDLE file, std::string_view content)
{
    while (!content.empty()) {
        // WriteFile takes a 32-bit count. The minimum is taken in size_t, before the cast, so a
        // large size is not cut off: 3 MiB and 5 bytes go out as three full chunks and one of 5.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1 << 20));
        DWORD written = 0;
        // Success with nothing written counts as failure, or the loop could go on forever.
        if (!::WriteFile(file, content.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        content.remove_prefix(written);
    }
    return true;
}

// A new file beside the one it will replace; removed again unless it was moved into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::wstring& target)
    {
        for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
            path_ = target + L".tmp-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
            // CREATE_NEW refuses an existing name, and share mode 0 keeps others from opening the
            // file while it is being written.
            file_.reset(reinterpret_cast<std::intptr_t>(::CreateFileW(
                path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)));
            // A taken name leads to the next number; any other error would just repeat.
            if (!file_ && ::GetLastError() != ERROR_FILE_EXISTS) {
                break;
            }
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (!moved_ && !path_.empty()) {
            const DWORD code = ::GetLastError();  // the failure being reported
            file_.reset();
            ::DeleteFileW(path_.c_str());
            ::SetLastError(code);
        }
    }

    bool IsOpen() const { return static_cast<bool>(file_); }
    HANDLE Handle() const { return Native(file_); }

    // Closes the file and puts it in target's place; false with the last error set when it cannot.
    bool MoveTo(const std::wstring& target)
    {
        // The file must be closed first, because its share mode forbids renaming it while open.
        // Write-through makes the call wait until the move is on disk.
        if (!::CloseHandle(reinterpret_cast<HANDLE>(file_.release()))
            || !::MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return false;
        }
        moved_ = true;
        return true;
    }

private:
    std::wstring path_;
    FileHandle file_;
    bool moved_ = false;
};

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* content, std::string* error)
{
    content->clear();
    const std::optional<std::wstring> wide = WideFromUtf8(path);
    if (!wide) {
        *error = path + ": not a valid file name";
        return false;
    }
    // Sharing everything lets the read succeed while another process has the file open for
    // writing, and does not stop others from renaming or deleting it.
    const FileHandle file(reinterpret_cast<std::intptr_t>(
        ::CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!file) {
        const DWORD code = ::GetLastError();
        // The second code means that a folder on the way is missing, which also reads as an empty
        // file.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            return true;
        }
        *error = Failure(path, code);
        return false;
    }
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(Native(file), buffer, sizeof buffer, &got, nullptr)) {
            *error = Failure(path, ::GetLastError());
            return false;
        }
        if (got == 0) {
            return true;
        }
        content->append(buffer, got);
    }
}

bool ReplaceWholeFile(const std::string& path, std::string_view content, std::string* error)
{
    const std::optional<std::wstring> target = WideFromUtf8(path);
    if (!target) {
        *error = path + ": not a valid file name";
        return false;
    }
    const std::size_t separator = target->find_last_of(L"\\/");
    if (separator != std::wstring::npos && !CreateFolders(target->substr(0, separator))) {
        *error = path + ": the folder " + Utf8FromWideLossy(target->substr(0, separator)) + " cannot be created: "
            + SystemMessage(::GetLastError());
        return false;
    }
    TemporaryFile temporary(*target);
    if (!temporary.IsOpen()) {
        *error = Failure(path, ::GetLastError());
        return false;
    }
    // The first step that fails ends the chain, so the last error belongs to it and the move
    // happens only after a complete flush.
    if (!WriteAll(temporary.Handle(), content) || !::FlushFileBuffers(temporary.Handle())
        || !temporary.MoveTo(*target)) {
        *error = Failure(path, ::GetLastError());
        return false;
    }
    return true;
}
