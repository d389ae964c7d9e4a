/*
 * Lists what lies directly inside one folder, sorted by name. ReadFolderEntries walks the
 * directory and passes each name to LookAt, which queries it relative to the open folder and gives
 * nothing for what is neither a regular file nor a folder. The entries that remain are sorted with
 * NameOrderLess.
 */
#include "folder_entries.h"

#include "unique_dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Folds ASCII letters only, whatever the locale. Folding goes upwards, so "_" (0x5F) sorts after
// the letters: "ab" comes before "a_".
unsigned char FoldedByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

bool IsDotOrDotDot(std::string_view name)
{
    return name == "." || name == "..";
}

// Follows links: a link to a folder is a folder, a dangling link is nothing.
std::optional<FolderEntry> LookAt(int folderFd, const char* name)
{
    struct stat status {};
    if (::fstatat(folderFd, name, &status, 0) != 0) {
        return std::nullopt;
    }
    FolderEntry entry;
    if (S_ISDIR(status.st_mode)) {
        entry.kind = EntryKind::Folder;
    } else if (S_ISREG(status.st_mode)) {
        entry.kind = EntryKind::File;
    } else {
        return std::nullopt;
    }
    entry.name = name;
    entry.size = static_cast<std::uint64_t>(status.st_size);
    entry.modified = status.st_mtim.tv_sec;
    entry.device = status.st_dev;
    entry.inode = status.st_ino;
    return entry;
}

}  // namespace

bool NameOrderLess(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char left = FoldedByte(a[i]);
        const unsigned char right = FoldedByte(b[i]);
        if (left != right) {
            return left < right;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    // Reached only when the names differ at most in ASCII case. Comparing the raw bytes then puts
    // "A" before "a", so the order does not depend on how the directory was read.
    return a < b;
}

std::vector<FolderEntry> ReadFolderEntries(const std::string& folderPath)
{
    std::vector<FolderEntry> entries;
    const UniqueDir dir(::opendir(folderPath.c_str()));
    // A folder that cannot be opened gives the same empty list as an empty folder.
    if (!dir) {
        return entries;
    }
    // The descriptor belongs to the directory stream and must not be closed on its own.
    const int folderFd = ::dirfd(dir.get());
    entries.reserve(64);
    // An error part way through keeps what was read: the page shows what could be seen.
    for (;;) {
        const dirent* raw = ::readdir(dir.get());
        if (raw == nullptr) {
            break;
        }
        if (IsDotOrDotDot(raw->d_name)) {
            continue;
        }
        if (std::optional<FolderEntry> entry = LookAt(folderFd, raw->d_name)) {
            entries.push_back(std::move(*entry));
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return NameOrderLess(a.name, b.name); });
    return entries;
}
