#include "upload/new_file.h"

#include "platform/files.h"
#include "site/temporary_names.h"
#include "upload/temporary_journal.h"

#include <optional>
#include <system_error>

namespace {

// Random names collide only when something else makes names of that form.
constexpr int kNameAttempts = 100;

}  // namespace

NewFile CreateNewFile(const FolderHandle& folder)
{
    NewFile file;
    file.file = CreateUnnamedFile(folder);
    if (file.file) {
        return file;
    }
    return CreateNamedNewFile(folder);
}

NewFile CreateNamedNewFile(const FolderHandle& folder)
{
    NewFile file;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        file.tempName = RandomTempName();
        std::optional<FileHandle> record = RecordTemporary(folder, file.tempName);
        if (!record) {
            continue;
        }
        file.record = std::move(*record);
        try {
            file.file = CreateHiddenFile(folder, file.tempName);
        } catch (...) {
            RemoveRecord(file.tempName, file.record);
            throw;
        }
        if (file.file) {
            return file;
        }
        RemoveRecord(file.tempName, file.record);
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists), "create file");
}

bool NameNewFile(const FolderHandle& folder, NewFile& file, const std::string& name)
{
    if (!GiveNewFileName(folder, file.file, file.tempName, name)) {
        return false;
    }
    RemoveRecord(file.tempName, file.record);  // only once the temporary name is gone
    file.tempName.clear();
    return true;
}

void DiscardNewFile(const FolderHandle& folder, NewFile& file) noexcept
{
    if (file.tempName.empty()) {
        return;
    }
    // Only once the temporary is gone: else the record stays for the next start to finish.
    if (RemoveOpenFile(folder, file.tempName, file.file)) {
        RemoveRecord(file.tempName, file.record);
    }
    file.record.reset();
    file.tempName.clear();
}
