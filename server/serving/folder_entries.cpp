/*
 * Reads one folder into entries that carry name, kind, size, time and identity, leaving out what
 * visitors should not see, and defines a name order that ignores ASCII case. Reading lists the
 * names first, then looks at each one, filters it and sorts what remains.
 */
#include "serving/folder_entries.h"

#include "platform/files.h"
#include "site/temporary_names.h"

#include <algorithm>
#include <optional>

namespace {

// A folder of that exact name holds the recycled files of a drive.
constexpr std::string_view kRecycleBinName = "$RECYCLE.BIN";

// Unsigned, so that bytes from 128 up, as in UTF-8 names, sort after ASCII even where char is
// signed.
unsigned char FoldedByte(char c)
{
    return static_cast<unsigned char>(UpperAscii(c));
}

}  // namespace

bool IsShownEntry(std::string_view name, EntryKind kind)
{
    // A plain file named like the recycle bin is still shown.
    return !IsTemporaryName(name) && !(kind == EntryKind::Folder && name == kRecycleBinName);
}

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
    // Equal so far, so the shorter name goes first: "ab" before "ABC".
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    // Names differing only in case are ordered by their raw bytes, "README" before "readme", so
    // two different names never tie.
    return a < b;
}

std::vector<FolderEntry> ReadFolderEntries(const std::string& folderPath)
{
    std::vector<FolderEntry> entries;
    const FolderHandle folder = OpenFolder(folderPath);
    if (!folder) {
        return entries;
    }
    std::vector<ListedName> names = ListFolderNames(folder);
    entries.reserve(names.size());
    for (ListedName& listed : names) {
        const std::optional<NodeInfo> info = LookAt(folder, listed.name);
        // An entry may vanish between the listing and this look; it is skipped and the rest still
        // listed.
        if (!info || info->kind == NodeKind::Other) {
            continue;
        }
        const EntryKind kind = info->kind == NodeKind::Folder ? EntryKind::Folder : EntryKind::File;
        if (!IsShownEntry(listed.name, kind)) {
            continue;
        }
        FolderEntry entry;
        entry.name = std::move(listed.name);
        entry.kind = kind;
        entry.size = info->size;
        entry.modified = info->modified;
        entry.device = info->device;
        entry.inode = info->inode;
        entries.push_back(std::move(entry));
    }
    SortByName(entries, [](const FolderEntry& entry) -> const std::string& { return entry.name; });
    return entries;
}
