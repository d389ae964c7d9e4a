#pragma once

#include "platform/files.h"

#include <cstdint>
#include <mutex>
#include <utility>

// Folders that files still being uploaded will be named in. A file on its way has no name in
// its folder yet, so that folder looks empty to everyone else: an upload that removes the
// empty folders it made must leave these alone, or a parallel upload of the same folder (a
// browser sends each file of a folder upload as a request of its own) would lose its folder
// just before naming its file there.
//
// Opening the folders of a file part and removing the empty folders of an ended upload both
// run under Lock(), so a folder is either removed before another request opens it (which then
// makes it anew) or seen in use and kept.
namespace folder_use {

using FolderId = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

// Serialises opening a file part's folder with removing empty folders.
std::unique_lock<std::mutex> Lock();

// The mark of one file part on its folder, held until the file is named or discarded.
class Mark {
public:
    Mark() = default;
    // Marks the open folder; the caller holds Lock().
    explicit Mark(const FolderHandle& folder);
    ~Mark();
    Mark(Mark&& other) noexcept;
    Mark& operator=(Mark&& other) noexcept;

private:
    void Release() noexcept;

    FolderId id_{};
    bool held_ = false;
};

// Whether a file part has marked the folder name inside parent; the caller holds Lock().
bool IsMarked(const FolderHandle& parent, const std::string& name);

}  // namespace folder_use
