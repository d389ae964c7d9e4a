#pragma once

// Files and folders: everything is named relative to an open folder, and what differs
// between systems (handles, names, new files, held files) stays behind these functions.

#include "common/platform/unique_handle.h"
#include "platform/startup_error.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// --- Folders ----------------------------------------------------------------------

// The full path of the current working folder.
std::string CurrentFolder();

// Folders for the log files, in order of preference, each ending in "/": the folder of the
// executable when the program may write there (on Linux not when it is under /usr, where
// packages install it), then the per-user state folder.
std::vector<std::string> LogFolderCandidates();
// The per-user folder for what must outlive a run, ending in the separator: on Linux
// "$XDG_STATE_HOME/velmora/" (default "~/.local/state/velmora/"), on Windows
// "%LOCALAPPDATA%\Velmora\". Its parents are made when missing, the folder itself is not.
// Empty when the system names no such folder.
std::string StateFolder();

// The private per-user folder for session records and upload temporaries, created with
// mode 0700. Throws StartupError when it is a link, not owned by the user, or open to others.
std::string PreparePrivateFolder();

// Creates folder (mode 0700) when missing, then deletes every file below it; folders stay,
// and so does a file that a running process holds (see CreateHeldFile).
// Never follows a link: a link is removed as a file. Failures are ignored.
void EmptyWorkFolder(const std::string& folder);
// Opens the folder at path, first creating it with mode 0700 when missing; never through a
// link in its last step. An empty handle when it cannot be opened.
FolderHandle OpenOwnFolder(const std::string& path);

// --- Reading folders --------------------------------------------------------------
// Everything is named relative to an open folder, so that a walk or an upload stays in the
// folder it opened whatever links appear on the way meanwhile. Errors are reported through
// std::system_error unless a function says otherwise.

enum class NodeKind { Folder, File, Other };

// What a name leads to, links followed.
struct NodeInfo {
    NodeKind kind = NodeKind::Other;
    std::uint64_t size = 0;
    std::time_t modified = 0;  // last write
    long modifiedNanoseconds = 0;  // within that second
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// What a folder listing tells about an entry without looking at it.
enum class ListedKind { Folder, File, Link, Other, Unknown };

struct ListedName {
    std::string name;
    ListedKind kind = ListedKind::Unknown;
};

// Opens a folder, links followed; an empty handle when it cannot be opened.
FolderHandle OpenFolder(const std::string& path);
FolderHandle OpenFolderAt(const FolderHandle& folder, const std::string& name);
// The full path of the open folder, as the system names it now (links resolved).
std::string FolderPathOf(const FolderHandle& folder);

// The names in an open folder, "." and ".." left out. An error part way through keeps what
// was read; a folder that cannot be read gives none.
std::vector<ListedName> ListFolderNames(const FolderHandle& folder);

// What the path leads to (links followed); nothing when it does not exist.
std::optional<NodeInfo> LookAt(const std::string& path);
// What the name inside folder leads to (links followed); nothing when it does not exist.
std::optional<NodeInfo> LookAt(const FolderHandle& folder, const std::string& name);
// The open folder or file itself.
std::optional<NodeInfo> LookAt(const FolderHandle& folder);
std::optional<NodeInfo> LookAt(const FileHandle& file);

// --- Reading files ----------------------------------------------------------------

// Opens a file for reading, links followed; a FIFO put in its place never blocks the open.
FileHandle OpenFileForReading(const std::string& path);
// Reads at most size bytes from offset without moving the file's position; fewer at its end.
std::size_t ReadAt(const FileHandle& file, std::uint64_t offset, char* buffer, std::size_t size);
// The C library descriptor the HTTP library sends the file from; the library closes it.
// -1 when the system cannot give one, and the file is closed.
int HandOverToLibrary(FileHandle file);
// Closes such a descriptor when the library did not take it.
void CloseLibraryDescriptor(int descriptor) noexcept;

// --- Writing new files ------------------------------------------------------------

// A folder this process made, named relative to its open parent, so that it can be removed
// again when nothing was put into it.
struct CreatedFolder {
    FolderHandle parent;
    std::string name;
};

// Opens the folder at path, first creating it and its missing parents one level at a time;
// links are followed in the part that exists. Each folder made is appended to created.
FolderHandle OpenFolderCreating(const std::string& path, std::vector<CreatedFolder>* created = nullptr);
// Opens the folder name inside folder, creating it when missing; a link is never followed.
// A folder made is appended to created.
FolderHandle OpenSubfolderCreating(const FolderHandle& folder, const std::string& name,
                               std::vector<CreatedFolder>* created = nullptr);
// Removes the folder name inside folder when it is empty; a link or a file is left alone.
// Errors are ignored.
void RemoveEmptyFolder(const FolderHandle& folder, const std::string& name) noexcept;

// A new file is written in the folder it will be named in, without a name yet or under a
// hidden temporary one, so that no one sees it half written.

// Creates a file in folder that has no name at all, for writing: it vanishes with its handle
// unless GiveNewFileName names it. An empty handle where the file system has no such files.
FileHandle CreateUnnamedFile(const FolderHandle& folder);
// Creates the file name in folder for writing, marked hidden where the system has such a mark
// (elsewhere a name beginning with "." hides it); a link is never followed. An empty handle
// when an entry of that name exists.
FileHandle CreateHiddenFile(const FolderHandle& folder, const std::string& name);
// Gives the new file its name in folder and takes away its temporary name (empty for an
// unnamed file); false when an entry of that name exists, which is never replaced (a dangling
// link or a folder counts as existing).
bool GiveNewFileName(const FolderHandle& folder, const FileHandle& file, const std::string& temporary,
                     const std::string& name);
// Removes the entry name in folder, which file has open (a new file that got no name, a held
// file), then closes file: a held file is still held while its name goes, so that no other
// process takes it meanwhile. True when the name is gone; never throws.
bool RemoveOpenFile(const FolderHandle& folder, const std::string& name, FileHandle& file) noexcept;
// Writes all of data at the file's current end.
void WriteAll(const FileHandle& file, std::string_view data);
// Opens the regular file name in folder, which exists, for writing at its end (WriteAll), so
// that it can later be named (GiveNewFileName) or removed; a link is never followed. An empty
// handle when it is missing or no regular file.
FileHandle OpenFileForAppendingAt(const FolderHandle& folder, const std::string& name);
// Writes what the system holds of the file to the disk.
void FlushToDisk(const FileHandle& file);
// Asks the system to begin writing length bytes of the file from offset to the disk, without
// waiting, so that a later FlushToDisk finds little left to do. Nothing where the system has
// no such request; errors are ignored.
void StartWritingBack(const FileHandle& file, std::uint64_t offset, std::uint64_t length) noexcept;
// The bytes that the user may still write on the volume that holds folder; nothing when the
// system cannot tell.
std::optional<std::uint64_t> FreeSpaceIn(const FolderHandle& folder);

// Replaces the file name inside folder with content, whole: written under a temporary name
// first, so a reader never sees half of it. A link is never followed. False on any error.
bool ReplaceFileWhole(const FolderHandle& folder, const std::string& name, std::string_view content) noexcept;
// Removes the file name inside folder (a link is removed, not followed); errors are ignored.
void RemoveFile(const FolderHandle& folder, const std::string& name) noexcept;

// --- Files by path -----------------------------------------------------------------
// For the activity log, which lives in a folder of its own that no client names, and for
// files whose folder was recorded by its path.

// Creates the folder at path, one level, that only its owner may use; false when it exists
// already or cannot be made.
bool CreateFolder(const std::string& path);
// Opens the file at path for appending (WriteAll), creating it, readable by its owner only,
// when missing; an empty handle when it cannot be opened. A FIFO put in its place never
// blocks the open.
FileHandle OpenFileForAppending(const std::string& path);
// Cuts the file back to size bytes; errors are ignored.
void TruncateFile(const FileHandle& file, std::uint64_t size) noexcept;
// Gives the file at from the path to, replacing a file there; false on any error.
bool RenameFile(const std::string& from, const std::string& to);
// Removes the file at path (a link is removed, not followed); errors are ignored.
void RemoveFile(const std::string& path) noexcept;
// Removes the regular file name in the folder at folderPath, a full path; nothing is removed
// when the folder's last step or the file is a link. Errors are ignored.
void RemoveRegularFile(const std::string& folderPath, const std::string& name);

// --- Files held by their process ---------------------------------------------------------
// A held file is held by the process that created or opened it until its handle is closed
// (by a lock, or by the sharing it allows): while that process runs, no other one can open it
// with OpenUnheldFile, and a process that ended holds nothing. EmptyWorkFolder leaves held files
// alone.

// Creates the file name in folder, which must not exist, and holds it; a link is never
// followed. An empty handle when an entry of that name exists, or when another process took
// the new file for an unheld one and removed it before it was held.
FileHandle CreateHeldFile(const FolderHandle& folder, const std::string& name);
// Opens the regular file name in folder for reading and holds it; an empty handle when it is
// missing, a link, no regular file, or held by a running process.
FileHandle OpenUnheldFile(const FolderHandle& folder, const std::string& name);
