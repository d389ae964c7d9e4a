#pragma once

#include "common/ascii_case.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

enum class EntryKind { Folder, File };

// One entry of a folder as the pages show it. Links are followed: kind, size, time and
// identity are those of what the name leads to.
struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::File;
    std::uint64_t size = 0;
    std::time_t modified = 0;  // last write
    // Identity of the target, so that a walk through linked folders can notice one it has seen.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The order of entries in pages: ASCII letters compared as upper case (other bytes as they
// are, so "_x" follows the letters), then plain byte order between names equal so far.
bool NameOrderLess(std::string_view a, std::string_view b);

// Puts items in that order; each name is folded once, into one buffer, rather than at every
// comparison.
template <typename Item, typename NameOf>
void SortByName(std::vector<Item>& items, NameOf nameOf)
{
    struct Key {
        std::size_t offset;
        std::size_t length;
        std::size_t index;
    };
    std::size_t total = 0;
    for (const Item& item : items) {
        total += nameOf(item).size();
    }
    std::string folded;
    folded.reserve(total);
    std::string one;
    std::vector<Key> keys(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        UpperCaseAscii(nameOf(items[i]), one);
        keys[i] = Key{folded.size(), one.size(), i};
        folded += one;
    }
    const std::string_view all = folded;
    // string_view compares bytes as unsigned, as NameOrderLess does.
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        const int order = all.substr(a.offset, a.length).compare(all.substr(b.offset, b.length));
        return order != 0 ? order < 0 : nameOf(items[a.index]) < nameOf(items[b.index]);
    });
    std::vector<Item> sorted;
    sorted.reserve(items.size());
    for (const Key& key : keys) {
        sorted.push_back(std::move(items[key.index]));
    }
    items = std::move(sorted);
}

// Whether folder pages, the search and zips show an entry of that name and kind: never one of
// the server's temporaries (IsTemporaryName), nor the folder that holds the recycled files of
// a drive.
bool IsShownEntry(std::string_view name, EntryKind kind);

// Reads the folder once and returns the folders and regular files it shows (IsShownEntry) in
// name order, "." and ".." left out. Anything else (a FIFO, socket or device, a dangling link, an entry that
// cannot be looked at) is left out as well, so that no request can block on it.
// A folder that cannot be opened gives no entries.
std::vector<FolderEntry> ReadFolderEntries(const std::string& folderPath);
