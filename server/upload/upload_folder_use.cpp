/*
 * Keeps one entry per held mark in a process-wide multiset, keyed by the folder's identity rather
 * than its path. A folder counts as in use while at least one entry for it remains. Marking and
 * asking expect the caller to hold the mutex, whereas releasing a mark takes it itself.
 */
#include "upload/upload_folder_use.h"

#include <set>

namespace folder_use {
namespace {

struct Registry {
    std::mutex mutex;
    std::multiset<FolderId> marked;  // guarded by mutex
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

std::optional<FolderId> IdOf(const std::optional<NodeInfo>& info)
{
    if (!info || info->kind != NodeKind::Folder) {
        return std::nullopt;
    }
    return FolderId{info->device, info->inode};
}

}  // namespace

std::unique_lock<std::mutex> Lock()
{
    return std::unique_lock<std::mutex>(TheRegistry().mutex);
}

Mark::Mark(const FolderHandle& folder)
{
    if (const std::optional<FolderId> id = IdOf(LookAt(folder))) {
        TheRegistry().marked.insert(*id);
        id_ = *id;
        held_ = true;
    }
}

Mark::~Mark()
{
    Release();
}

Mark::Mark(Mark&& other) noexcept : id_(other.id_), held_(std::exchange(other.held_, false)) {}

Mark& Mark::operator=(Mark&& other) noexcept
{
    if (this != &other) {
        Release();
        id_ = other.id_;
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

// Locks a mutex that is not recursive, so a held mark must not be released under Lock(); empty and
// moved-from marks return before locking.
void Mark::Release() noexcept
{
    if (!held_) {
        return;
    }
    held_ = false;
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    // Erases a single entry by iterator: erasing by value would also drop the marks of other parts
    // in the same folder.
    if (const auto found = registry.marked.find(id_); found != registry.marked.end()) {
        registry.marked.erase(found);
    }
}

bool IsMarked(const FolderHandle& parent, const std::string& name)
{
    const std::optional<FolderId> id = IdOf(LookAt(parent, name));
    return id && TheRegistry().marked.count(*id) > 0;
}

}  // namespace folder_use
