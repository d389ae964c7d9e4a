#include "upload/temporary_journal.h"

#include "platform/files.h"
#include "site/temporary_names.h"

#include <cstddef>
#include <string_view>
#include <system_error>

// A record is a file in the journal folder named like the temporary it stands for, holding the
// full path of the temporary's folder and a line break. Its process holds it from before the
// temporary is made until after the temporary's name is gone, so that a start takes only the
// records of processes that have ended.

namespace {

constexpr std::size_t kMaxRecordSize = 8192;

// Set once at start-up, before any thread makes new files; only read after that. Empty:
// temporary names are not recorded.
FolderHandle journal;

// The folder path a record holds; nothing when it holds no such path (its process ended
// before writing it).
std::optional<std::string> ReadRecord(const FileHandle& record)
{
    std::string content(kMaxRecordSize, '\0');
    std::size_t size = 0;
    while (size < content.size()) {
        const std::size_t got = ReadAt(record, size, content.data() + size, content.size() - size);
        if (got == 0) {
            break;
        }
        size += got;
    }
    content.resize(size);
    if (content.size() < 2 || content.back() != '\n') {
        return std::nullopt;
    }
    content.pop_back();
    if (content.find_first_of(std::string_view("\n\0", 2)) != std::string::npos) {
        return std::nullopt;
    }
    return content;
}

// Removes the temporary that the record name stands for, and the record, unless the process
// that made them still runs (it holds the record).
void ClearRecord(const FolderHandle& journalFolder, const std::string& name)
{
    try {
        FileHandle record = OpenUnheldFile(journalFolder, name);
        if (!record) {
            return;
        }
        if (const std::optional<std::string> folderPath = ReadRecord(record)) {
            RemoveRegularFile(*folderPath, name);
        }
        RemoveOpenFile(journalFolder, name, record);
    } catch (const std::system_error&) {
        // An unreadable record stays; the folder is emptied of it afterwards where possible.
    }
}

}  // namespace

void PrepareTemporaryJournal(const std::string& folder)
{
    FolderHandle journalFolder = OpenOwnFolder(folder);
    if (!journalFolder) {
        return;
    }
    for (const ListedName& entry : ListFolderNames(journalFolder)) {
        if (IsTempName(entry.name)) {
            ClearRecord(journalFolder, entry.name);
        }
    }
    EmptyWorkFolder(folder);
    journal = std::move(journalFolder);
}

std::optional<FileHandle> RecordTemporary(const FolderHandle& folder, const std::string& name)
{
    if (!journal) {
        return FileHandle();
    }
    const std::string content = FolderPathOf(folder) + "\n";
    FileHandle record = CreateHeldFile(journal, name);
    if (!record) {
        return std::nullopt;
    }
    try {
        WriteAll(record, content);
    } catch (...) {
        RemoveOpenFile(journal, name, record);
        throw;
    }
    return record;
}

void RemoveRecord(const std::string& name, FileHandle& record) noexcept
{
    if (record) {
        RemoveOpenFile(journal, name, record);
    }
}
