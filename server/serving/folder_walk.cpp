/*
 * Walks a folder tree without recursion: stack_ holds one Level for each open folder from the top
 * down to the current one, and a Step handles one name of the last level or pops that level.
 * Entries the listing left unclear pass through FollowEntry, subfolders through EnterSubfolder,
 * and Enter alone pushes levels. Callers repeat Step until Finished, since false only means that
 * no folder was entered.
 */
#include "serving/folder_walk.h"

#include "serving/folder_entries.h"

#include <algorithm>
#include <utility>

FolderWalk::FolderWalk(FolderHandle top) : top_(std::move(top)) {}

bool FolderWalk::Step(WalkVisitor& visitor)
{
    if (top_) {
        // The top skips IsShownEntry and WantsFolder. If Enter refuses it, stack_ stays empty and
        // the walk is Finished.
        FolderHandle top = std::move(top_);  // leaves top_ empty
        return Enter(visitor, std::move(top), std::string());
    }
    if (stack_.empty()) {
        return false;
    }
    Level& level = stack_.back();
    if (level.next == level.names.size()) {
        stack_.pop_back();
        return false;
    }
    // next moves on first, so an entry that fails is passed over, not retried. level refers into
    // stack_, which Enter may reallocate, so it must not be used after the calls below.
    const ListedName& entry = level.names[level.next++];
    switch (entry.kind) {
    case ListedKind::File:
        if (IsShownEntry(entry.name, EntryKind::File)) {
            visitor.File(WalkFolder{level.folder, level.path}, entry.name, std::nullopt);
        }
        return false;
    case ListedKind::Folder:
        return EnterSubfolder(visitor, entry.name);
    case ListedKind::Link:
    case ListedKind::Unknown:
        return FollowEntry(visitor, entry.name);
    case ListedKind::Other:
        break;
    }
    return false;
}

// A link, or an entry the listing did not describe: what it leads to decides.
bool FolderWalk::FollowEntry(WalkVisitor& visitor, const std::string& name)
{
    const Level& level = stack_.back();
    const std::optional<NodeInfo> info = LookAt(level.folder, name);
    if (!info) {
        return false;
    }
    if (info->kind == NodeKind::File) {
        if (IsShownEntry(name, EntryKind::File)) {
            visitor.File(WalkFolder{level.folder, level.path}, name, info);
        }
        return false;
    }
    return info->kind == NodeKind::Folder && EnterSubfolder(visitor, name);
}

bool FolderWalk::EnterSubfolder(WalkVisitor& visitor, const std::string& name)
{
    const Level& level = stack_.back();
    const WalkFolder here{level.folder, level.path};
    if (!IsShownEntry(name, EntryKind::Folder) || !visitor.WantsFolder(here, name)) {
        return false;
    }
    FolderHandle folder = OpenFolderAt(level.folder, name);
    if (!folder) {
        visitor.Unopened(here, name);
        return false;
    }
    // Below the top, "a" stays "a"; inside it, "b" becomes "a/b", with no leading slash.
    std::string path = level.path.empty() ? name : level.path + '/' + name;
    return Enter(visitor, std::move(folder), std::move(path));
}

// A folder that is already on the walk's path (a link back to an ancestor) is not entered
// again; one whose identity cannot be read adds nothing.
bool FolderWalk::Enter(WalkVisitor& visitor, FolderHandle folder, std::string path)
{
    const std::optional<NodeInfo> identity = LookAt(folder);
    if (!identity) {
        return false;
    }
    // Only folders still open are compared: a link in "a/b" back to "a" stops here, but two
    // sibling links to one folder are both walked.
    const bool onPath = std::any_of(stack_.begin(), stack_.end(), [&](const Level& level) {
        return level.device == identity->device && level.inode == identity->inode;
    });
    if (onPath) {
        return false;
    }
    Level level;
    level.names = ListFolderNames(folder);
    SortByName(level.names, [](const ListedName& entry) -> const std::string& { return entry.name; });
    level.folder = std::move(folder);
    level.path = std::move(path);
    level.device = identity->device;
    level.inode = identity->inode;
    stack_.push_back(std::move(level));
    // folder and path have been moved from, so the visitor gets the stored level's members.
    const Level& entered = stack_.back();
    visitor.Entered(WalkFolder{entered.folder, entered.path}, *identity);
    return true;
}
