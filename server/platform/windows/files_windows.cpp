// Folders and new files on Windows: everything relative to an open folder handle, through the
// native open that takes a root folder (NtCreateFile with RootDirectory), UTF-16 at the system.
// "Never through a link" opens the reparse point itself and refuses it.
#include "platform/files.h"

#include "common/platform/windows/system_message.h"
#include "common/platform/windows/wide_text.h"

#include <windows.h>
#include <winternl.h>

#include <fcntl.h>
#include <io.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <system_error>

namespace {

// Newer than the headers' default target; the values are fixed by the system.
constexpr DWORD kErrorDiskQuotaExceeded = 1295;
constexpr DWORD kErrorStoppedOnSymlink = 681;
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;

// --- Errors -------------------------------------------------------------------------------
// Errors carry the system's own code (shown in console lines) and compare equal to the
// portable conditions that the callers test (std::errc::permission_denied and the like).

std::errc PortableConditionOf(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
        return std::errc::no_such_file_or_directory;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
        return std::errc::permission_denied;
    case ERROR_WRITE_PROTECT:
        return std::errc::read_only_file_system;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return std::errc::file_exists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kErrorDiskQuotaExceeded:
        return std::errc::no_space_on_device;
    case ERROR_DIRECTORY:
        return std::errc::not_a_directory;
    case kErrorStoppedOnSymlink:
    case ERROR_CANT_RESOLVE_FILENAME:
        return std::errc::too_many_symbolic_link_levels;
    case ERROR_DIR_NOT_EMPTY:
        return std::errc::directory_not_empty;
    case ERROR_FILENAME_EXCED_RANGE:
        return std::errc::filename_too_long;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NO_UNICODE_TRANSLATION:
        return std::errc::invalid_argument;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return std::errc::not_enough_memory;
    case ERROR_TOO_MANY_OPEN_FILES:
        return std::errc::too_many_files_open;
    case ERROR_NOT_SAME_DEVICE:
        return std::errc::cross_device_link;
    case ERROR_BUSY:
        return std::errc::device_or_resource_busy;
    default:
        return std::errc::io_error;
    }
}

class SystemErrors final : public std::error_category {
public:
    const char* name() const noexcept override { return "windows"; }

    std::string message(int code) const override
    {
        return SystemMessage(static_cast<DWORD>(code));
    }

    std::error_condition default_error_condition(int code) const noexcept override
    {
        return std::make_error_condition(PortableConditionOf(static_cast<DWORD>(code)));
    }
};

const std::error_category& SystemErrorCategory()
{
    static const SystemErrors category;
    return category;
}

[[noreturn]] void Fail(DWORD code, const std::string& operation)
{
    throw std::system_error(static_cast<int>(code), SystemErrorCategory(), operation);
}

// The native calls report an NTSTATUS; these are the ones that decide something here.
constexpr NTSTATUS kStatusSuccess = 0;
constexpr NTSTATUS kStatusObjectNameCollision = static_cast<NTSTATUS>(0xC0000035);
constexpr NTSTATUS kStatusDeletePending = static_cast<NTSTATUS>(0xC0000056);
constexpr NTSTATUS kStatusNameInvalid = static_cast<NTSTATUS>(0xC0000033);
constexpr NTSTATUS kStatusNameTooLong = static_cast<NTSTATUS>(0xC0000106);
constexpr NTSTATUS kStatusStoppedOnLink = static_cast<NTSTATUS>(0x8000002D);

DWORD ErrorOf(NTSTATUS status)
{
    return ::RtlNtStatusToDosError(status);
}

// --- Opening ------------------------------------------------------------------------------

HANDLE NativeOf(std::intptr_t native)
{
    return reinterpret_cast<HANDLE>(native);
}

template <typename Kind>
HANDLE NativeOf(const UniqueHandle<Kind>& handle)
{
    return NativeOf(handle.get());
}

// What an open gave: the handle (as a file until the caller says what it is) or the error.
struct Opened {
    FileHandle handle;
    NTSTATUS status = kStatusSuccess;
    bool created = false;

    explicit operator bool() const { return static_cast<bool>(handle); }
    DWORD Error() const { return ErrorOf(status); }
};

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A held file is open without delete sharing: no other process can open it for deletion, as
// an open of an unheld one asks, until its handle is closed.
constexpr ULONG kHeldFileSharing = FILE_SHARE_READ;
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// Opens name below root, or the full NT path name when root is null. Synchronous I/O, so
// that reads, writes and listings on the handle complete in the call.
Opened OpenNative(HANDLE root, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                  ULONG options, ULONG attributes = FILE_ATTRIBUTE_NORMAL)
{
    Opened opened;
    if (name.size() * sizeof(wchar_t) > 0xFFFE) {
        opened.status = kStatusNameTooLong;
        return opened;
    }
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.data());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, root, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    opened.status = ::NtCreateFile(&handle, access | SYNCHRONIZE, &object, &io, nullptr, attributes, share,
                                   disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (opened.status >= 0) {
        opened.handle.reset(reinterpret_cast<std::intptr_t>(handle));
        opened.created = io.Information == FILE_CREATED;
    }
    return opened;
}

// One entry's name inside a folder; "." is the folder itself. Nothing for a name that would
// reach further (a separator, a stream after ":") or is no UTF-8.
std::optional<std::wstring> EntryName(const std::string& name)
{
    if (name == ".") {
        return std::wstring();
    }
    if (name.empty() || name == ".." || name.find_first_of(std::string_view("/\\:\0", 4)) != std::string::npos) {
        return std::nullopt;
    }
    return WideFromUtf8(name);
}

Opened OpenEntry(HANDLE folder, const std::string& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                 ULONG options, ULONG attributes = FILE_ATTRIBUTE_NORMAL)
{
    const std::optional<std::wstring> entry = EntryName(name);
    if (!entry) {
        Opened refused;
        refused.status = kStatusNameInvalid;
        return refused;
    }
    return OpenNative(folder, *entry, access, share, disposition, options, attributes);
}

// The full path of path, as the W functions read it (relative to the current folder, "/"
// taken as "\"; "D:" as the drive's root).
std::optional<std::wstring> FullPathOf(const std::string& path)
{
    std::optional<std::wstring> wide = WideFromUtf8(path);
    if (!wide || wide->empty()) {
        return std::nullopt;
    }
    // A published drive root arrives as "D:", which alone would name the current folder of
    // that drive.
    if (wide->size() == 2 && (*wide)[1] == L':') {
        *wide += L'\\';
    }
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(wide->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            return std::nullopt;
        }
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

// How much of a full path names the volume, its separator included: "C:\", "\\server\share\",
// "\\?\C:\", "\\?\UNC\server\share\".
std::size_t RootLength(std::wstring_view full)
{
    const auto afterParts = [full](std::size_t position, int parts) {
        for (int i = 0; i < parts; ++i) {
            const std::size_t separator = full.find(L'\\', position);
            if (separator == std::wstring_view::npos) {
                return full.size();
            }
            position = separator + 1;
        }
        return position;
    };
    if (full.starts_with(L"\\\\?\\UNC\\")) {
        return afterParts(8, 2);
    }
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) {
        return afterParts(4, 1);
    }
    if (full.starts_with(L"\\\\")) {
        return afterParts(2, 2);
    }
    return full.size() >= 3 && full[1] == L':' && full[2] == L'\\' ? 3 : 0;
}

// A full path in the native form that NtCreateFile takes without a root.
std::wstring NativePathOf(std::wstring full)
{
    while (full.size() > RootLength(full) && full.back() == L'\\') {
        full.pop_back();
    }
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) {
        return L"\\??\\" + full.substr(4);
    }
    if (full.starts_with(L"\\\\")) {
        return L"\\??\\UNC\\" + full.substr(2);
    }
    return L"\\??\\" + full;
}

Opened OpenPath(const std::string& path, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options)
{
    const std::optional<std::wstring> full = FullPathOf(path);
    if (!full) {
        Opened refused;
        refused.status = kStatusNameInvalid;
        return refused;
    }
    return OpenNative(nullptr, NativePathOf(*full), access, share, disposition, options);
}

bool IsReparsePoint(HANDLE handle)
{
    FILE_BASIC_INFO basic{};
    return !::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic))
        || (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsPlainFolder(HANDLE handle)
{
    FILE_BASIC_INFO basic{};
    return ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic))
        && (basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY;
}

// An open of something that must not be a link: the reparse point itself was opened, and is
// refused here.
Opened RefuseLink(Opened opened)
{
    if (opened && IsReparsePoint(NativeOf(opened.handle))) {
        opened.handle.reset();
        opened.status = kStatusStoppedOnLink;
    }
    return opened;
}

FolderHandle AsFolder(Opened opened)
{
    return FolderHandle(opened.handle.release());
}

// A handle of its own to an open folder, for a listing that must not share its position.
FolderHandle ReopenFolder(const FolderHandle& folder)
{
    return AsFolder(OpenNative(NativeOf(folder), L"", kFolderAccess, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE));
}

// Deletes the open entry: its name goes as soon as the handle is closed (at once where the
// file system can). False when it cannot go (a folder with entries, a file in use).
bool DeleteOpen(HANDLE handle)
{
    DWORD posix = kDispositionDelete | kDispositionPosixSemantics;
    if (::SetFileInformationByHandle(handle, kFileDispositionInfoEx, &posix, sizeof(posix))) {
        return true;
    }
    if (::GetLastError() == ERROR_DIR_NOT_EMPTY) {
        return false;
    }
    FILE_DISPOSITION_INFO classic{TRUE};
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &classic, sizeof(classic));
}

// Deletes the entry name inside folder, a link itself and never what it leads to; a folder
// only when asked for one.
bool DeleteEntry(HANDLE folder, const std::string& name, bool folderWanted)
{
    const Opened opened = OpenEntry(folder, name, DELETE | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN,
                                    FILE_OPEN_REPARSE_POINT | (folderWanted ? FILE_DIRECTORY_FILE : 0));
    if (!opened) {
        return false;
    }
    const HANDLE handle = NativeOf(opened.handle);
    if (folderWanted ? !IsPlainFolder(handle) : IsPlainFolder(handle)) {
        return false;
    }
    return DeleteOpen(handle);
}

// Renames the open file to name inside folder; ReplaceIfExists false: the name is taken
// when any entry of it exists, its letter case folded as the file system does.
NTSTATUS RenameOpen(HANDLE file, HANDLE folder, const std::wstring& name, bool replace)
{
    const std::size_t nameBytes = name.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFORMATION, FileName) + nameBytes + sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = folder;
    rename->FileNameLength = static_cast<ULONG>(nameBytes);
    std::copy(name.begin(), name.end(), rename->FileName);
    IO_STATUS_BLOCK io{};
    return ::NtSetInformationFile(file, &io, rename, static_cast<ULONG>(buffer.size()), FileRenameInformation);
}

// --- What a handle leads to -----------------------------------------------------------------

// 100-nanosecond ticks between 1601-01-01, where FILETIME counts from, and 1970-01-01.
constexpr std::int64_t kTicksTo1970 = 116444736000000000;
constexpr std::int64_t kTicksPerSecond = 10000000;

void SetModified(NodeInfo& info, const FILETIME& written)
{
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime)
        - kTicksTo1970;
    std::int64_t seconds = ticks / kTicksPerSecond;
    std::int64_t rest = ticks % kTicksPerSecond;
    if (rest < 0) {
        --seconds;
        rest += kTicksPerSecond;
    }
    info.modified = static_cast<std::time_t>(seconds);
    info.modifiedNanoseconds = static_cast<long>(rest * 100);
}

std::optional<NodeInfo> InfoOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION file{};
    if (!::GetFileInformationByHandle(handle, &file)) {
        return std::nullopt;
    }
    NodeInfo info;
    if ((file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        info.kind = NodeKind::Folder;
    } else if (::GetFileType(handle) == FILE_TYPE_DISK) {
        info.kind = NodeKind::File;
        info.size = (static_cast<std::uint64_t>(file.nFileSizeHigh) << 32) | file.nFileSizeLow;
    }
    SetModified(info, file.ftLastWriteTime);
    // The 128-bit identity where the file system has one (ReFS); else the 64-bit index.
    FILE_ID_INFO id{};
    if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof(id))) {
        std::uint64_t halves[2] = {};
        static_assert(sizeof(halves) == sizeof(id.FileId.Identifier));
        std::copy_n(id.FileId.Identifier, sizeof(halves), reinterpret_cast<unsigned char*>(halves));
        info.device = id.VolumeSerialNumber;
        info.inode = halves[0] ^ halves[1];
    } else {
        info.device = file.dwVolumeSerialNumber;
        info.inode = (static_cast<std::uint64_t>(file.nFileIndexHigh) << 32) | file.nFileIndexLow;
    }
    return info;
}

// Deletes the files below the open folder, except those a running process holds open
// without delete sharing; follows no link (a link is deleted as a file).
void DeleteFilesBelow(const FolderHandle& folder)
{
    for (const ListedName& entry : ListFolderNames(folder)) {
        if (entry.kind != ListedKind::Folder) {
            DeleteEntry(NativeOf(folder), entry.name, false);
            continue;
        }
        Opened child = RefuseLink(OpenEntry(NativeOf(folder), entry.name, kFolderAccess, kShareAll, FILE_OPEN,
                                            FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT));
        if (child) {
            DeleteFilesBelow(AsFolder(std::move(child)));
        } else if (child.status == kStatusStoppedOnLink) {
            DeleteEntry(NativeOf(folder), entry.name, false);  // a link that lists as a folder
        }
    }
}

// Ends a path shown to users with the separator.
std::string WithSeparator(std::string folder)
{
    if (folder.empty() || folder.back() != '\\') {
        folder += '\\';
    }
    return folder;
}

std::optional<std::string> EnvironmentValue(const wchar_t* name)
{
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            return std::nullopt;
        }
        if (length < value.size()) {
            value.resize(length);
            return Utf8FromWide(value);
        }
        value.resize(length);
    }
}

std::optional<std::string> ExecutableFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return std::nullopt;
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.rfind(L'\\');
    if (separator == std::wstring::npos) {
        return std::nullopt;
    }
    path.resize(separator + 1);
    return Utf8FromWide(path);
}

// Memory that the shell allocated for the caller with CoTaskMemAlloc.
struct TaskMemoryRelease {
    void operator()(wchar_t* memory) const noexcept { ::CoTaskMemFree(memory); }
};

std::optional<std::string> LocalAppDataFolder()
{
    wchar_t* path = nullptr;
    const HRESULT found = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path);
    const std::unique_ptr<wchar_t, TaskMemoryRelease> allocated(path);
    std::optional<std::string> folder;
    if (SUCCEEDED(found)) {
        folder = Utf8FromWide(path);
    }
    if (!folder || folder->empty()) {
        folder = EnvironmentValue(L"LOCALAPPDATA");
    }
    return folder && !folder->empty() ? folder : std::nullopt;
}

}  // namespace

std::string CurrentFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
        if (length == 0) {
            return ".";
        }
        if (length < path.size()) {
            path.resize(length);
            return Utf8FromWide(path).value_or(".");
        }
        path.resize(length);
    }
}

std::string StateFolder()
{
    const std::optional<std::string> local = LocalAppDataFolder();
    return local ? WithSeparator(*local) + "Velmora\\" : std::string();
}

std::vector<std::string> LogFolderCandidates()
{
    std::vector<std::string> folders;
    if (const std::optional<std::string> executable = ExecutableFolder()) {
        folders.push_back(*executable);
    }
    if (std::string state = StateFolder(); !state.empty()) {
        folders.push_back(std::move(state));
    }
    return folders;
}

void EmptyWorkFolder(const std::string& folder)
{
    if (const FolderHandle own = OpenOwnFolder(folder)) {
        DeleteFilesBelow(own);
    }
}

FolderHandle OpenFolder(const std::string& path)
{
    return AsFolder(OpenPath(path, kFolderAccess, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE));
}

FolderHandle OpenFolderAt(const FolderHandle& folder, const std::string& name)
{
    return AsFolder(OpenEntry(NativeOf(folder), name, kFolderAccess, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE));
}

std::vector<ListedName> ListFolderNames(const FolderHandle& folder)
{
    std::vector<ListedName> names;
    // A handle of its own: the listing's position belongs to the handle.
    const FolderHandle own = ReopenFolder(folder);
    if (!own) {
        return names;
    }
    std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));
    const DWORD bufferBytes = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
    while (::GetFileInformationByHandleEx(NativeOf(own), FileFullDirectoryInfo, buffer.data(), bufferBytes)) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(bytes);
            const std::wstring_view wide(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            const std::optional<std::string> name = Utf8FromWide(wide);
            // A name with an unpaired surrogate has no UTF-8 spelling: no request could name it.
            if (name && *name != "." && *name != "..") {
                ListedKind kind = ListedKind::File;
                if ((entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                    kind = ListedKind::Link;
                } else if ((entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                    kind = ListedKind::Folder;
                }
                names.push_back({*name, kind});
            }
            if (entry->NextEntryOffset == 0) {
                break;
            }
            bytes += entry->NextEntryOffset;
        }
    }
    return names;
}

std::optional<NodeInfo> LookAt(const FolderHandle& folder, const std::string& name)
{
    const Opened opened = OpenEntry(NativeOf(folder), name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0);
    return opened ? InfoOf(NativeOf(opened.handle)) : std::nullopt;
}

std::optional<NodeInfo> LookAt(const FolderHandle& folder)
{
    return InfoOf(NativeOf(folder));
}

std::optional<NodeInfo> LookAt(const FileHandle& file)
{
    return InfoOf(NativeOf(file));
}

std::optional<NodeInfo> LookAt(const std::string& path)
{
    const Opened opened = OpenPath(path, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0);
    return opened ? InfoOf(NativeOf(opened.handle)) : std::nullopt;
}

FileHandle OpenFileForReading(const std::string& path)
{
    // Others may read and write the file meanwhile, but not delete or rename it.
    Opened opened = OpenPath(path, FILE_GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
                             FILE_NON_DIRECTORY_FILE);
    if (!opened) {
        Fail(opened.Error(), "open(" + path + ")");
    }
    if (::GetFileType(NativeOf(opened.handle)) != FILE_TYPE_DISK) {
        Fail(ERROR_INVALID_FUNCTION, "open(" + path + ")");
    }
    return std::move(opened.handle);
}

std::size_t ReadAt(const FileHandle& file, std::uint64_t offset, char* buffer, std::size_t size)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // A read at an offset moves the position of a synchronous handle: it is put back, for
    // whoever reads the file from its position afterwards (the C library descriptor).
    LARGE_INTEGER position{};
    ::SetFilePointerEx(NativeOf(file), LARGE_INTEGER{}, &position, FILE_CURRENT);
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
    const bool read = ::ReadFile(NativeOf(file), buffer, wanted, &got, &at);
    const DWORD error = ::GetLastError();
    ::SetFilePointerEx(NativeOf(file), position, nullptr, FILE_BEGIN);
    if (!read) {
        if (error == ERROR_HANDLE_EOF) {
            return 0;
        }
        Fail(error, "read");
    }
    return got;
}

int HandOverToLibrary(FileHandle file)
{
    const int descriptor = ::_open_osfhandle(file.get(), _O_RDONLY | _O_BINARY);
    if (descriptor >= 0) {
        file.release();  // the descriptor owns the handle now
    }
    return descriptor;
}

void CloseLibraryDescriptor(int descriptor) noexcept
{
    ::_close(descriptor);
}

FolderHandle OpenFolderCreating(const std::string& path, std::vector<CreatedFolder>* created)
{
    Opened opened = OpenPath(path, kFolderAccess, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE);
    if (opened) {
        return AsFolder(std::move(opened));
    }
    const auto isMissing = [](const Opened& open) {
        const DWORD error = open.Error();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    };
    if (!isMissing(opened)) {
        Fail(opened.Error(), "open(" + path + ")");
    }
    // Up to the deepest folder that exists, then down again making each missing level.
    const std::optional<std::wstring> full = FullPathOf(path);
    if (!full) {
        Fail(ERROR_INVALID_NAME, "open(" + path + ")");
    }
    const std::size_t root = RootLength(*full);
    std::wstring existing = *full;
    std::vector<std::wstring> missing;
    while (!opened && isMissing(opened)) {
        while (existing.size() > root && existing.back() == L'\\') {
            existing.pop_back();
        }
        const std::size_t separator = existing.rfind(L'\\');
        if (existing.size() <= root || separator == std::wstring::npos) {
            Fail(opened.Error(), "create folder(" + path + ")");
        }
        missing.push_back(existing.substr(separator + 1));
        existing.resize(std::max(separator, root));
        opened = OpenNative(nullptr, NativePathOf(existing), kFolderAccess, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE);
    }
    if (!opened) {
        Fail(opened.Error(), "open(" + Utf8FromWide(existing).value_or(path) + ")");
    }
    FolderHandle folder = AsFolder(std::move(opened));
    for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
        folder = OpenSubfolderCreating(folder, Utf8FromWide(*name).value_or(""), created);
    }
    return folder;
}

FolderHandle OpenSubfolderCreating(const FolderHandle& folder, const std::string& name, std::vector<CreatedFolder>* created)
{
    Opened opened = RefuseLink(OpenEntry(NativeOf(folder), name, kFolderAccess, kShareAll, FILE_OPEN_IF,
                                         FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT));
    if (!opened) {
        Fail(opened.Error(), "open(" + name + ")");
    }
    if (opened.created && created != nullptr) {
        created->push_back(CreatedFolder{ReopenFolder(folder), name});
    }
    return AsFolder(std::move(opened));
}

void RemoveEmptyFolder(const FolderHandle& folder, const std::string& name) noexcept
{
    DeleteEntry(NativeOf(folder), name, true);
}

FileHandle CreateUnnamedFile(const FolderHandle&)
{
    return FileHandle();  // no file system here makes files without a name
}

FileHandle CreateHiddenFile(const FolderHandle& folder, const std::string& name)
{
    // Held exclusively while it is written.
    Opened opened = OpenEntry(NativeOf(folder), name, FILE_GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE, 0,
                              FILE_CREATE, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, FILE_ATTRIBUTE_HIDDEN);
    if (!opened && opened.status != kStatusObjectNameCollision) {
        Fail(opened.Error(), "create file");
    }
    return std::move(opened.handle);
}

// The rename takes the temporary name away with it.
bool GiveNewFileName(const FolderHandle& folder, const FileHandle& file, const std::string&, const std::string& name)
{
    const std::optional<std::wstring> entry = EntryName(name);
    if (!entry || entry->empty()) {
        Fail(ERROR_INVALID_NAME, "rename(" + name + ")");
    }
    // Visible under its own name: the hidden mark was for the temporary one.
    FILE_BASIC_INFO basic{};
    if (::GetFileInformationByHandleEx(NativeOf(file), FileBasicInfo, &basic, sizeof(basic))
        && (basic.FileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0) {
        basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
        if (basic.FileAttributes == 0) {
            basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        }
        basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;  // 0: left as they are
        basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
        ::SetFileInformationByHandle(NativeOf(file), FileBasicInfo, &basic, sizeof(basic));
    }
    const NTSTATUS status = RenameOpen(NativeOf(file), NativeOf(folder), *entry, false);
    // A name being deleted is still taken until its last handle closes.
    if (status == kStatusObjectNameCollision || status == kStatusDeletePending) {
        return false;
    }
    if (status < 0) {
        Fail(ErrorOf(status), "rename(" + name + ")");
    }
    return true;
}

FileHandle CreateHeldFile(const FolderHandle& folder, const std::string& name)
{
    Opened opened = OpenEntry(NativeOf(folder), name, FILE_GENERIC_WRITE | DELETE, kHeldFileSharing, FILE_CREATE,
                              FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    if (!opened && opened.status != kStatusObjectNameCollision) {
        Fail(opened.Error(), "create held file");
    }
    return std::move(opened.handle);
}

FileHandle OpenUnheldFile(const FolderHandle& folder, const std::string& name)
{
    Opened opened = RefuseLink(OpenEntry(NativeOf(folder), name, FILE_GENERIC_READ | DELETE, kHeldFileSharing,
                                         FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT));
    return std::move(opened.handle);
}

bool RemoveOpenFile(const FolderHandle& folder, const std::string& name, FileHandle& file) noexcept
{
    bool gone = file && DeleteOpen(NativeOf(file));
    file.reset();
    if (!gone) {
        gone = DeleteEntry(NativeOf(folder), name, false);
    }
    return gone;
}

std::string FolderPathOf(const FolderHandle& folder)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(NativeOf(folder), path.data(), static_cast<DWORD>(path.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            Fail(::GetLastError(), "folder path");
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length);
    }
    const std::optional<std::string> utf8 = Utf8FromWide(path);
    if (!utf8) {
        Fail(ERROR_NO_UNICODE_TRANSLATION, "folder path");
    }
    return *utf8;
}

void RemoveRegularFile(const std::string& folderPath, const std::string& name)
{
    const Opened folder = RefuseLink(OpenPath(folderPath, kFolderAccess, kShareAll, FILE_OPEN,
                                              FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT));
    if (!folder) {
        return;
    }
    const Opened file = RefuseLink(OpenEntry(NativeOf(folder.handle), name, DELETE | FILE_READ_ATTRIBUTES, kShareAll,
                                             FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT));
    if (file) {
        DeleteOpen(NativeOf(file.handle));
    }
}

FolderHandle OpenOwnFolder(const std::string& path)
{
    return AsFolder(RefuseLink(OpenPath(path, kFolderAccess, kShareAll, FILE_OPEN_IF,
                                        FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT)));
}

void WriteAll(const FileHandle& file, std::string_view data)
{
    while (!data.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1U << 30));
        if (!::WriteFile(NativeOf(file), data.data(), chunk, &written, nullptr)) {
            Fail(::GetLastError(), "write");
        }
        data.remove_prefix(written);
    }
}

// Written at its end: full write access (flushing to the disk asks for it) with the position
// put at the end. Shared with every access, so that a newer writer and the removal of the file
// are never locked out by an older handle.
FileHandle OpenFileForAppendingAt(const FolderHandle& folder, const std::string& name)
{
    Opened opened = RefuseLink(OpenEntry(NativeOf(folder), name, FILE_GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE,
                                         kShareAll, FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT));
    if (!opened) {
        return FileHandle();
    }
    LARGE_INTEGER end{};
    if (!::SetFilePointerEx(NativeOf(opened.handle), end, nullptr, FILE_END)) {
        return FileHandle();
    }
    return std::move(opened.handle);
}

void FlushToDisk(const FileHandle& file)
{
    if (!::FlushFileBuffers(NativeOf(file))) {
        Fail(::GetLastError(), "flush");
    }
}

// Windows writes a file back by itself and takes no such request.
void StartWritingBack(const FileHandle&, std::uint64_t, std::uint64_t) noexcept
{
}

std::optional<std::uint64_t> FreeSpaceIn(const FolderHandle& folder)
{
    // A folder path as the question takes it: ending in a separator.
    const std::optional<std::wstring> path = WideFromUtf8(WithSeparator(FolderPathOf(folder)));
    ULARGE_INTEGER available{};
    if (!path || !::GetDiskFreeSpaceExW(path->c_str(), &available, nullptr, nullptr)) {
        return std::nullopt;
    }
    return available.QuadPart;
}

bool ReplaceFileWhole(const FolderHandle& folder, const std::string& name, std::string_view content) noexcept
{
    try {
        const std::optional<std::wstring> entry = EntryName(name);
        if (!entry || entry->empty()) {
            return false;
        }
        const std::string temporary = "." + name + ".new";
        const auto create = [&] {
            return OpenEntry(NativeOf(folder), temporary, FILE_GENERIC_WRITE | DELETE, 0, FILE_CREATE,
                             FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
        };
        Opened opened = create();
        if (!opened && opened.status == kStatusObjectNameCollision) {
            // Left by a run that ended while writing: deleted as it is, a link included.
            DeleteEntry(NativeOf(folder), temporary, false);
            opened = create();
        }
        if (!opened) {
            return false;
        }
        try {
            WriteAll(opened.handle, content);
        } catch (const std::system_error&) {
            DeleteOpen(NativeOf(opened.handle));
            return false;
        }
        if (RenameOpen(NativeOf(opened.handle), NativeOf(folder), *entry, true) < 0) {
            DeleteOpen(NativeOf(opened.handle));
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

void RemoveFile(const FolderHandle& folder, const std::string& name) noexcept
{
    DeleteEntry(NativeOf(folder), name, false);
}

bool CreateFolder(const std::string& path)
{
    const std::optional<std::wstring> wide = WideFromUtf8(path);
    return wide && ::CreateDirectoryW(wide->c_str(), nullptr) != 0;
}

// Append-only access: every write lands at the end, whoever else appends meanwhile.
FileHandle OpenFileForAppending(const std::string& path)
{
    const std::optional<std::wstring> wide = WideFromUtf8(path);
    if (!wide) {
        return FileHandle();
    }
    const HANDLE file = ::CreateFileW(wide->c_str(), FILE_APPEND_DATA | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    return FileHandle(reinterpret_cast<std::intptr_t>(file));
}

void TruncateFile(const FileHandle& file, std::uint64_t size) noexcept
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    ::SetFileInformationByHandle(NativeOf(file), FileEndOfFileInfo, &end, sizeof(end));
}

bool RenameFile(const std::string& from, const std::string& to)
{
    const std::optional<std::wstring> wideFrom = WideFromUtf8(from);
    const std::optional<std::wstring> wideTo = WideFromUtf8(to);
    return wideFrom && wideTo && ::MoveFileExW(wideFrom->c_str(), wideTo->c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void RemoveFile(const std::string& path) noexcept
{
    if (const std::optional<std::wstring> wide = WideFromUtf8(path)) {
        ::DeleteFileW(wide->c_str());
    }
}
