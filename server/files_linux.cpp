// Folders and new files on Linux: everything relative to an open folder descriptor.
#include "platform.h"

#include "unique_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

namespace {

// O_DIRECTORY makes the open fail for anything but a folder, and O_CLOEXEC keeps the descriptor
// out of programs started later.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as any new file
constexpr mode_t kNewFolderMode = 0777;

// Reads errno as its first act, so callers must not make another system call between the failure
// and this one. The operation string is built before that.
[[noreturn]] void Fail(const std::string& operation)
{
    throw std::system_error(errno, std::generic_category(), operation);
}

NodeInfo InfoOf(const struct stat& status)
{
    NodeInfo info;
    // Devices, sockets and FIFOs match neither branch and keep the default kind of NodeInfo.
    if (S_ISDIR(status.st_mode)) {
        info.kind = NodeKind::Folder;
    } else if (S_ISREG(status.st_mode)) {
        info.kind = NodeKind::File;
    }
    info.size = static_cast<std::uint64_t>(status.st_size);
    info.modified = status.st_mtim.tv_sec;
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
    // Some file systems don't report a type in the listing; Unknown is kept apart from Other so
    // that a caller can look closer.
    case DT_UNKNOWN: return ListedKind::Unknown;
    default: return ListedKind::Other;
    }
}

std::string RandomTempName()
{
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof(value), 0) != sizeof(value)) {
        value = static_cast<std::uint64_t>(std::random_device{}());
    }
    constexpr char kDigits[] = "0123456789abcdef";
    std::string name = ".velmora-upload-";
    // One hexadecimal digit for every four bits, lowest first: 16 digits use up all 64 bits.
    for (int i = 0; i < 16; ++i, value >>= 4) {
        name += kDigits[value & 0xF];
    }
    return name + ".part";
}

// Links the unnamed file into folder. Without the privilege that AT_EMPTY_PATH asks for,
// the descriptor's entry under /proc names the same file.
int LinkUnnamed(const UniqueFd& folder, const NewFile& file, const std::string& name)
{
    if (::linkat(file.fd.get(), "", folder.get(), name.c_str(), AT_EMPTY_PATH) == 0) {
        return 0;
    }
    // These two errors can mean that the privilege is missing, so the second way is tried; any
    // other is final. The result is 0 or an errno value, never -1.
    if (errno != EPERM && errno != ENOENT) {
        return errno;
    }
    const std::string procPath = "/proc/self/fd/" + std::to_string(file.fd.get());
    // The /proc entry is a link, and AT_SYMLINK_FOLLOW makes linkat name the file behind it
    // instead of the link itself.
    return ::linkat(AT_FDCWD, procPath.c_str(), folder.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

}  // namespace

// Does not throw: on failure the descriptor is empty and errno tells why, which OpenFolderCreating
// depends on.
UniqueFd OpenFolder(const std::string& path)
{
    return UniqueFd(::open(path.c_str(), kFolderFlags));
}

UniqueFd OpenFolderAt(const UniqueFd& folder, const std::string& name)
{
    return UniqueFd(::openat(folder.get(), name.c_str(), kFolderFlags));
}

std::vector<ListedName> ListFolderNames(const UniqueFd& folder)
{
    std::vector<ListedName> names;
    // The listing takes a descriptor of its own, so that folder stays open for its caller.
    const int own = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        return names;
    }
    // From here on the stream owns the descriptor and closes it; only when fdopendir fails does it
    // have to be closed by hand.
    UniqueDir dir(::fdopendir(own));
    if (!dir) {
        ::close(own);
        return names;
    }
    ::rewinddir(dir.get());  // the duplicate shares its position with folder
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        // Skips "." and ".." alone; other names that start with a dot are listed.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        names.push_back({name, ListedKindOf(entry->d_type)});
    }
    return names;
}

std::optional<NodeInfo> LookAt(const UniqueFd& folder, const std::string& name)
{
    struct stat status {};
    // Flags of 0 follow links, so a link is described by its target and a dangling one gives
    // nullopt.
    if (::fstatat(folder.get(), name.c_str(), &status, 0) != 0) {
        return std::nullopt;
    }
    return InfoOf(status);
}

std::optional<NodeInfo> LookAt(const UniqueFd& folder)
{
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0) {
        return std::nullopt;
    }
    return InfoOf(status);
}

UniqueFd OpenFolderCreating(const std::string& path)
{
    UniqueFd folder = OpenFolder(path);
    if (folder) {
        return folder;
    }
    // Only a missing folder is created. A file in its place or a refused permission is reported as
    // it is.
    if (errno != ENOENT) {
        Fail("open(" + path + ")");
    }
    std::error_code error;
    // The error is left unread because the open that follows decides: if someone else made the
    // folder meanwhile, that is a success too.
    std::filesystem::create_directories(path, error);
    folder = OpenFolder(path);
    if (!folder) {
        Fail("create folder(" + path + ")");
    }
    return folder;
}

UniqueFd OpenSubfolderCreating(const UniqueFd& folder, const std::string& name)
{
    // With O_NOFOLLOW a link in the place of the subfolder is refused, so the result lies directly
    // in folder.
    constexpr int kFlags = kFolderFlags | O_NOFOLLOW;
    UniqueFd subfolder(::openat(folder.get(), name.c_str(), kFlags));
    if (subfolder) {
        return subfolder;
    }
    if (errno != ENOENT) {
        Fail("open(" + name + ")");
    }
    // EEXIST means that another process or thread created the name since the first open; the
    // second open then checks that it is a real folder.
    if (::mkdirat(folder.get(), name.c_str(), kNewFolderMode) != 0 && errno != EEXIST) {
        Fail("mkdir(" + name + ")");
    }
    subfolder.reset(::openat(folder.get(), name.c_str(), kFlags));
    if (!subfolder) {
        Fail("open(" + name + ")");
    }
    return subfolder;
}

// Gives an open file that isn't visible under its final name yet. An empty tempName marks an
// unnamed file, which vanishes when its descriptor closes; otherwise the file has a temporary
// name. NameNewFile and DiscardNewFile tell the two apart by that field.
NewFile CreateNewFile(const UniqueFd& folder, bool allowUnnamed)
{
    NewFile file;
    if (allowUnnamed) {
        file.fd.reset(::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode));
        if (file.fd) {
            return file;
        }
        // File systems without unnamed files say so in one of these ways.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            Fail("create file");
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        file.tempName = RandomTempName();
        // O_EXCL makes the call fail when the name is taken, so an existing file is never opened
        // or cut short. Only that failure is worth another random name.
        file.fd.reset(::openat(folder.get(), file.tempName.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode));
        if (file.fd) {
            return file;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    // No file was made under the last name tried, so it must not be left for DiscardNewFile to
    // remove.
    file.tempName.clear();
    Fail("create file");
}

bool NameNewFile(const UniqueFd& folder, NewFile& file, const std::string& name)
{
    // Linking, unlike renaming, fails when name exists, so no file is overwritten and there is no
    // gap between a check and the naming.
    const int error = file.tempName.empty()
        ? LinkUnnamed(folder, file, name)
        : (::linkat(folder.get(), file.tempName.c_str(), folder.get(), name.c_str(), 0) == 0 ? 0 : errno);
    // The file keeps its content and its temporary state, so the caller can try another name or
    // discard it.
    if (error == EEXIST) {
        return false;
    }
    if (error != 0) {
        // Fail reads errno, so the saved value is put back first.
        errno = error;
        Fail("link(" + name + ")");
    }
    DiscardNewFile(folder, file);  // the temporary name goes; the file stays under its own
    return true;
}

void DiscardNewFile(const UniqueFd& folder, NewFile& file) noexcept
{
    if (!file.tempName.empty()) {
        ::unlinkat(folder.get(), file.tempName.c_str(), 0);
        // Clearing the name makes a second call do nothing.
        file.tempName.clear();
    }
}

void WriteAll(const UniqueFd& file, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t written = ::write(file.get(), data.data(), data.size());
        if (written < 0) {
            // A signal arrived before anything was written; the same bytes are tried again.
            if (errno == EINTR) {
                continue;
            }
            Fail("write");
        }
        // A write may take only part of the data. After 4096 of 10000 bytes, the next round starts
        // with the remaining 5904.
        data.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool ReplaceFileWhole(const UniqueFd& folder, const std::string& name, std::string_view content) noexcept
{
    // Lies in the same folder as the target, because a rename can't cross file systems.
    const std::string temporary = "." + name + ".new";
    // O_TRUNC clears what an interrupted earlier run may have left, and mode 0600 keeps the
    // content to the owner.
    const int fd = ::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                            0600);
    if (fd < 0) {
        return false;
    }
    UniqueFd file(fd);
    try {
        WriteAll(file, content);
    } catch (...) {
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return false;
    }
    // The rename swaps the file in one step: whoever opens name gets the old content or the new,
    // never half of it. Until then a failure leaves the old file untouched.
    if (::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) {
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return false;
    }
    return true;
}

void RemoveFile(const UniqueFd& folder, const std::string& name) noexcept
{
    ::unlinkat(folder.get(), name.c_str(), 0);
}

// Returns only when the whole buffer is filled, since getrandom may deliver less than asked; on an
// error it throws, so a partly filled buffer is not passed off as complete.
void FillSecureRandom(void* buffer, std::size_t size)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t got = ::getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("getrandom");
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
}
