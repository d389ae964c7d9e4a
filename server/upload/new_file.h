#pragma once

// Uploaded files on their way to the disk: written in the folder they will be named in, so
// that no one sees one half written and a broken-off upload leaves nothing behind.

#include "common/platform/unique_handle.h"

#include <string>

// A file being written that has no name in its folder yet. Where the file system allows, it
// has no name at all and vanishes with its handle; elsewhere it has a hidden temporary name
// (tempName) that DiscardNewFile removes, recorded in the journal (record, held) so that a
// process killed meanwhile leaves no trace after the next start.
struct NewFile {
    FileHandle file;
    std::string tempName;
    FileHandle record;
};

// A new file in folder, unnamed where the file system allows, else under a temporary name.
NewFile CreateNewFile(const FolderHandle& folder);
// A new file in folder under a temporary name, whatever the file system allows.
NewFile CreateNamedNewFile(const FolderHandle& folder);
// Gives the new file its name; false when an entry of that name exists, which is never
// replaced (a dangling link or a folder counts as existing).
bool NameNewFile(const FolderHandle& folder, NewFile& file, const std::string& name);
// Removes what is left of a file that got no name; never throws.
void DiscardNewFile(const FolderHandle& folder, NewFile& file) noexcept;
