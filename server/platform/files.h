#pragma once

// Files and folders: everything is named relative to an open folder, and what differs
// between systems (handles, names, temporaries) stays behind these functions.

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

// The private per-user folder for session records and upload temporaries, created with
// mode 0700. Throws StartupError when it is a link, not owned by the user, or open to others.
std::string PreparePrivateFolder();

// Creates folder (mode 0700) when missing, then deletes every file below it; folders stay,
// and so does a file that a running process holds locked (another server's upload record).
// Never follows a link: a link is removed as a file. Failures are ignored.
void EmptyWorkFolder(const std::string& folder);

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

// A file being written that has no name in its folder yet, so no one sees it half written.
// Where the file system allows, it has no name at all and vanishes with its descriptor;
// elsewhere it has a hidden temporary name (tempName) that DiscardNewFile removes, recorded
// in the journal (record, kept locked) so that a process killed meanwhile leaves no trace.
struct NewFile {
    FileHandle file;
    std::string tempName;
    FileHandle record;
};
NewFile CreateNewFile(const FolderHandle& folder, bool allowUnnamed = true);
// Gives the new file its name; false when an entry of that name exists, which is never
// replaced (a dangling link or a folder counts as existing).
bool NameNewFile(const FolderHandle& folder, NewFile& file, const std::string& name);
// Removes what is left of a file that got no name; never throws.
void DiscardNewFile(const FolderHandle& folder, NewFile& file) noexcept;
// Writes all of data at the file's current end.
void WriteAll(const FileHandle& file, std::string_view data);

// Replaces the file name inside folder with content, whole: written under a temporary name
// first, so a reader never sees half of it. A link is never followed. False on any error.
bool ReplaceFileWhole(const FolderHandle& folder, const std::string& name, std::string_view content) noexcept;
// Removes the file name inside folder (a link is removed, not followed); errors are ignored.
void RemoveFile(const FolderHandle& folder, const std::string& name) noexcept;

// --- Files by path -----------------------------------------------------------------
// For the activity log, which lives in a folder of its own that no client names.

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

// Makes folder the journal of temporary names (created with mode 0700 when missing, never
// through a link). Each record there names one temporary of a running or ended process; the
// temporaries of ended processes are removed first, then the folder is emptied as
// EmptyWorkFolder does. Until this is called, temporary names are not recorded.
void PrepareTemporaryJournal(const std::string& folder);
