#pragma once

#include "platform/files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The walk through a folder and every folder below it that the search and the zip of a folder
// share, so that both cover what the folder pages show: depth first, entries in name order
// (NameOrderLess), links followed, FIFOs, devices, sockets and hidden entries (IsShownEntry)
// left out, and a link back to a folder on the walk's path not entered again, so that the walk
// always ends.

// The folder the walk is in, as its visitor sees it.
struct WalkFolder {
    const FolderHandle& handle;
    // Below the walk's top, "/"-separated: "" for the top itself, "a/b" further down.
    const std::string& path;
};

// What the walk tells about the entries it meets.
class WalkVisitor {
public:
    virtual ~WalkVisitor() = default;
    // A regular file name in folder. info is given when the walk had to look at the entry (a
    // link, or a kind the listing did not tell); else nothing, and the visitor looks if it
    // needs to.
    virtual void File(const WalkFolder& folder, const std::string& name, const std::optional<NodeInfo>& info) = 0;
    // Whether to enter the folder name in folder: a visitor may leave a folder out.
    virtual bool WantsFolder(const WalkFolder&, const std::string&) { return true; }
    // A folder has been entered: it is the walk's folder now; info is what it is.
    virtual void Entered(const WalkFolder&, const NodeInfo&) {}
    // The folder name in folder could not be opened: nothing below it is walked.
    virtual void Unopened(const WalkFolder&, const std::string&) {}
};

class FolderWalk {
public:
    // Begins at top (no walk at all when it is empty); Entered is told of the top on the first Step.
    explicit FolderWalk(FolderHandle top);

    // Takes one entry of the folder the walk is in, or leaves that folder once it is done.
    // True when a folder was entered. Nothing happens once Finished.
    bool Step(WalkVisitor& visitor);
    bool Finished() const { return stack_.empty() && !top_; }

private:
    // One folder on the walk's path: its entries in name order and how far the walk is.
    struct Level {
        FolderHandle folder;
        std::vector<ListedName> names;
        std::size_t next = 0;
        std::string path;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };

    bool FollowEntry(WalkVisitor& visitor, const std::string& name);
    bool EnterSubfolder(WalkVisitor& visitor, const std::string& name);
    bool Enter(WalkVisitor& visitor, FolderHandle folder, std::string path);

    FolderHandle top_;
    std::vector<Level> stack_;
};
