// Folders and files on Linux: everything relative to an open folder descriptor, but for the
// work folders found at start-up and the log.
#include "platform/files.h"

#include "common/platform/linux/program_folder_linux.h"
#include "common/platform/linux/unique_fd.h"
#include "platform/linux/unique_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as any new file
constexpr mode_t kNewFolderMode = 0777;
// A held file is locked (flock) by its process for as long as its descriptor is open; opening
// one never follows a link, and a FIFO put in its place never blocks the open.
constexpr int kHeldFileFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

[[noreturn]] void Fail(const std::string& operation)
{
    throw std::system_error(errno, std::generic_category(), operation);
}

NodeInfo InfoOf(const struct stat& status)
{
    NodeInfo info;
    if (S_ISDIR(status.st_mode)) {
        info.kind = NodeKind::Folder;
    } else if (S_ISREG(status.st_mode)) {
        info.kind = NodeKind::File;
    }
    info.size = static_cast<std::uint64_t>(status.st_size);
    info.modified = status.st_mtim.tv_sec;
    info.modifiedNanoseconds = status.st_mtim.tv_nsec;
    info.device = static_cast<std::uint64_t>(status.st_dev);
    info.inode = static_cast<std::uint64_t>(status.st_ino);
    return info;
}

ListedKind ListedKindOf(unsigned char type)
{
    switch (type) {
    case DT_DIR: return ListedKind::Folder;
    case DT_REG: return ListedKind::File;
    case DT_LNK: return ListedKind::Link;
    case DT_UNKNOWN: return ListedKind::Unknown;
    default: return ListedKind::Other;
    }
}

// Links the unnamed file into folder. Without the privilege that AT_EMPTY_PATH asks for,
// the descriptor's entry under /proc names the same file.
int LinkUnnamed(const FolderHandle& folder, const FileHandle& file, const std::string& name)
{
    if (::linkat(file.get(), "", folder.get(), name.c_str(), AT_EMPTY_PATH) == 0) {
        return 0;
    }
    if (errno != EPERM && errno != ENOENT) {
        return errno;
    }
    const std::string procPath = "/proc/self/fd/" + std::to_string(file.get());
    return ::linkat(AT_FDCWD, procPath.c_str(), folder.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// --- Work folders ------------------------------------------------------------------------

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// $HOME, else the home folder of the user's account (a program started with an empty
// environment still finds one).
std::string HomeFolder()
{
    const std::string home = EnvironmentValue("HOME");
    if (!home.empty()) {
        return home;
    }
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// Removes the regular file name inside folder unless another process holds it locked: a
// running server keeps the records of its unfinished uploads locked. The lock is held while
// the name goes, so that such a server never takes a record that is about to vanish.
void RemoveUnlessLocked(int folderFd, const std::string& name)
{
    const FileHandle file(::openat(folderFd, name.c_str(), O_RDONLY | kHeldFileFlags));
    if (file && ::flock(static_cast<int>(file.get()), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        return;
    }
    ::unlinkat(folderFd, name.c_str(), 0);
}

// The listing of an open folder, which takes its descriptor over; an empty one when the folder
// cannot be listed (the descriptor is closed then).
UniqueDir ListingOf(UniqueFd folder)
{
    UniqueDir dir(::fdopendir(folder.get()));
    if (dir) {
        folder.release();  // closed with the listing
    }
    return dir;
}

// Deletes the files below the open folder, except those locked by a running process; follows
// no link (a link is unlinked as a file).
void DeleteFilesBelow(UniqueFd folder)
{
    const UniqueDir dir = ListingOf(std::move(folder));
    if (!dir) {
        return;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat info {};
        if (::fstatat(::dirfd(dir.get()), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            UniqueFd child(::openat(::dirfd(dir.get()), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child) {
                DeleteFilesBelow(std::move(child));
            }
        } else if (S_ISREG(info.st_mode)) {
            RemoveUnlessLocked(::dirfd(dir.get()), name);
        } else {
            ::unlinkat(::dirfd(dir.get()), name.c_str(), 0);
        }
    }
}

}  // namespace

std::string CurrentFolder()
{
    std::error_code error;
    const auto path = std::filesystem::current_path(error);
    return error ? std::string(".") : path.string();
}

std::string StateFolder()
{
    std::string state = EnvironmentValue("XDG_STATE_HOME");
    if (state.empty() || state.front() != '/') {
        const std::string home = HomeFolder();
        if (home.empty()) {
            return {};
        }
        state = home + "/.local/state";
    }
    std::error_code error;
    std::filesystem::create_directories(state, error);
    return WithSlash(state) + "velmora/";
}

std::vector<std::string> LogFolderCandidates()
{
    std::vector<std::string> folders;
    const std::string programFolder = ProgramFolderForOwnFiles();
    if (!programFolder.empty()) {
        folders.push_back(WithSlash(programFolder));
    }
    if (std::string state = StateFolder(); !state.empty()) {
        folders.push_back(std::move(state));
    }
    return folders;
}

void EmptyWorkFolder(const std::string& folder)
{
    ::mkdir(folder.c_str(), 0700);
    UniqueFd own(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (own) {
        DeleteFilesBelow(std::move(own));
    }
}

FolderHandle OpenFolder(const std::string& path)
{
    return FolderHandle(::open(path.c_str(), kFolderFlags));
}

FolderHandle OpenFolderAt(const FolderHandle& folder, const std::string& name)
{
    return FolderHandle(::openat(folder.get(), name.c_str(), kFolderFlags));
}

std::vector<ListedName> ListFolderNames(const FolderHandle& folder)
{
    std::vector<ListedName> names;
    // The listing takes a descriptor of its own, so that folder stays open for its caller.
    const UniqueDir dir = ListingOf(UniqueFd(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0)));
    if (!dir) {
        return names;
    }
    ::rewinddir(dir.get());  // the duplicate shares its position with folder
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        names.push_back({name, ListedKindOf(entry->d_type)});
    }
    return names;
}

std::optional<NodeInfo> LookAt(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return InfoOf(status);
}

std::optional<NodeInfo> LookAt(const FolderHandle& folder, const std::string& name)
{
    struct stat status {};
    if (::fstatat(folder.get(), name.c_str(), &status, 0) != 0) {
        return std::nullopt;
    }
    return InfoOf(status);
}

std::optional<NodeInfo> LookAt(const FolderHandle& folder)
{
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0) {
        return std::nullopt;
    }
    return InfoOf(status);
}

std::optional<NodeInfo> LookAt(const FileHandle& file)
{
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return std::nullopt;
    }
    return InfoOf(status);
}

FileHandle OpenFileForReading(const std::string& path)
{
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) {
        Fail("open(" + path + ")");
    }
    return fd;
}

std::size_t ReadAt(const FileHandle& file, std::uint64_t offset, char* buffer, std::size_t size)
{
    const ssize_t got = ::pread(file.get(), buffer, size, static_cast<off_t>(offset));
    if (got < 0) {
        Fail("pread");
    }
    return static_cast<std::size_t>(got);
}

int HandOverToLibrary(FileHandle file)
{
    return static_cast<int>(file.release());
}

void CloseLibraryDescriptor(int descriptor) noexcept
{
    ::close(descriptor);
}

FolderHandle OpenFolderCreating(const std::string& path, std::vector<CreatedFolder>* created)
{
    FolderHandle folder = OpenFolder(path);
    if (folder) {
        return folder;
    }
    if (errno != ENOENT) {
        Fail("open(" + path + ")");
    }
    // Up to the deepest folder that exists, then down again making each missing level.
    std::vector<std::string> missing;
    std::string existing = path;
    while (!folder && errno == ENOENT) {
        while (existing.size() > 1 && existing.back() == '/') {
            existing.pop_back();
        }
        const std::size_t slash = existing.rfind('/');
        if (slash == std::string::npos || existing == "/") {
            Fail("create folder(" + path + ")");
        }
        missing.push_back(existing.substr(slash + 1));
        existing.resize(slash == 0 ? 1 : slash);
        folder = OpenFolder(existing);
    }
    if (!folder) {
        Fail("open(" + existing + ")");
    }
    for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
        folder = OpenSubfolderCreating(folder, *name, created);
    }
    return folder;
}

FolderHandle OpenSubfolderCreating(const FolderHandle& folder, const std::string& name, std::vector<CreatedFolder>* created)
{
    constexpr int kFlags = kFolderFlags | O_NOFOLLOW;
    FolderHandle subfolder(::openat(folder.get(), name.c_str(), kFlags));
    if (subfolder) {
        return subfolder;
    }
    if (errno != ENOENT) {
        Fail("open(" + name + ")");
    }
    const bool made = ::mkdirat(folder.get(), name.c_str(), kNewFolderMode) == 0;
    if (!made && errno != EEXIST) {
        Fail("mkdir(" + name + ")");
    }
    if (made && created != nullptr) {
        created->push_back(CreatedFolder{OpenFolderAt(folder, "."), name});
    }
    subfolder.reset(::openat(folder.get(), name.c_str(), kFlags));
    if (!subfolder) {
        Fail("open(" + name + ")");
    }
    return subfolder;
}

void RemoveEmptyFolder(const FolderHandle& folder, const std::string& name) noexcept
{
    // Removing a directory entry never follows a link: a link there fails with ENOTDIR.
    ::unlinkat(folder.get(), name.c_str(), AT_REMOVEDIR);
}

FileHandle CreateUnnamedFile(const FolderHandle& folder)
{
    FileHandle file(::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode));
    // File systems without unnamed files say so in one of these ways.
    if (!file && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        Fail("create file");
    }
    return file;
}

FileHandle CreateHiddenFile(const FolderHandle& folder, const std::string& name)
{
    FileHandle file(::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             kNewFileMode));
    if (!file && errno != EEXIST) {
        Fail("create file");
    }
    return file;
}

bool GiveNewFileName(const FolderHandle& folder, const FileHandle& file, const std::string& temporary,
                     const std::string& name)
{
    const int error = temporary.empty()
        ? LinkUnnamed(folder, file, name)
        : (::linkat(folder.get(), temporary.c_str(), folder.get(), name.c_str(), 0) == 0 ? 0 : errno);
    if (error == EEXIST) {
        return false;
    }
    if (error != 0) {
        errno = error;
        Fail("link(" + name + ")");
    }
    if (!temporary.empty()) {
        ::unlinkat(folder.get(), temporary.c_str(), 0);  // the file stays under its own name
    }
    return true;
}

FileHandle CreateHeldFile(const FolderHandle& folder, const std::string& name)
{
    FileHandle file(::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | kHeldFileFlags, 0600));
    if (!file) {
        if (errno == EEXIST) {
            return file;
        }
        Fail("create held file");
    }
    // Another process may have found the file empty, taken it for one of an ended process and
    // removed it: then the lock comes only after that, on a file without a name.
    struct stat status {};
    if (::flock(file.get(), LOCK_EX) != 0 || ::fstat(file.get(), &status) != 0) {
        Fail("hold file");
    }
    if (status.st_nlink == 0) {
        return FileHandle();
    }
    return file;
}

FileHandle OpenUnheldFile(const FolderHandle& folder, const std::string& name)
{
    FileHandle file(::openat(folder.get(), name.c_str(), O_RDONLY | kHeldFileFlags));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)
        || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        return FileHandle();
    }
    return file;
}

bool RemoveOpenFile(const FolderHandle& folder, const std::string& name, FileHandle& file) noexcept
{
    // The lock is held while the name goes, so that no other process takes the file meanwhile.
    const bool gone = ::unlinkat(folder.get(), name.c_str(), 0) == 0 || errno == ENOENT;
    file.reset();
    return gone;
}

std::string FolderPathOf(const FolderHandle& folder)
{
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(folder.get()), error);
    if (error) {
        throw std::system_error(error, "folder path");
    }
    return path.string();
}

void RemoveRegularFile(const std::string& folderPath, const std::string& name)
{
    // A relative path would be read from the current folder, which could be anywhere.
    if (folderPath.empty() || folderPath.front() != '/') {
        return;
    }
    const FolderHandle folder(::open(folderPath.c_str(), kFolderFlags | O_NOFOLLOW));
    struct stat status {};
    if (folder && ::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(status.st_mode)) {
        ::unlinkat(folder.get(), name.c_str(), 0);
    }
}

FolderHandle OpenOwnFolder(const std::string& path)
{
    ::mkdir(path.c_str(), 0700);
    return FolderHandle(::open(path.c_str(), kFolderFlags | O_NOFOLLOW));
}

void WriteAll(const FileHandle& file, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t written = ::write(file.get(), data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("write");
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
}

FileHandle OpenFileForAppendingAt(const FolderHandle& folder, const std::string& name)
{
    FileHandle file(::openat(folder.get(), name.c_str(), O_WRONLY | O_APPEND | kHeldFileFlags));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return FileHandle();
    }
    return file;
}

void FlushToDisk(const FileHandle& file)
{
    if (::fdatasync(file.get()) != 0) {
        Fail("fdatasync");
    }
}

void StartWritingBack(const FileHandle& file, std::uint64_t offset, std::uint64_t length) noexcept
{
    ::sync_file_range(file.get(), static_cast<off64_t>(offset), static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
}

std::optional<std::uint64_t> FreeSpaceIn(const FolderHandle& folder)
{
    struct statvfs volume {};
    if (::fstatvfs(folder.get(), &volume) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
}

bool ReplaceFileWhole(const FolderHandle& folder, const std::string& name, std::string_view content) noexcept
{
    const std::string temporary = "." + name + ".new";
    const FileHandle file(::openat(folder.get(), temporary.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) {
        return false;
    }
    try {
        WriteAll(file, content);
    } catch (...) {
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return false;
    }
    if (::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) {
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return false;
    }
    return true;
}

void RemoveFile(const FolderHandle& folder, const std::string& name) noexcept
{
    ::unlinkat(folder.get(), name.c_str(), 0);
}

bool CreateFolder(const std::string& path)
{
    return ::mkdir(path.c_str(), 0700) == 0;
}

// O_NONBLOCK: a FIFO planted under the name must not hang the caller; for a regular file it
// changes nothing.
FileHandle OpenFileForAppending(const std::string& path)
{
    return FileHandle(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600));
}

void TruncateFile(const FileHandle& file, std::uint64_t size) noexcept
{
    while (::ftruncate(file.get(), static_cast<off_t>(size)) != 0 && errno == EINTR) {
    }
}

bool RenameFile(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void RemoveFile(const std::string& path) noexcept
{
    ::unlink(path.c_str());
}
