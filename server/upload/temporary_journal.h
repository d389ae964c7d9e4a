#pragma once

// The journal of temporary names: a process killed while it wrote an upload under a temporary
// name leaves a record of it, and the next start removes what such records name.

#include "common/platform/unique_handle.h"

#include <optional>
#include <string>

// Makes folder the journal (created with mode 0700 when missing, never through a link). Each
// record there names one temporary of a running or ended process; the temporaries of ended
// processes are removed first, then the folder is emptied as EmptyWorkFolder does. Until this
// is called, temporary names are not recorded.
void PrepareTemporaryJournal(const std::string& folder);

// Records that folder is to hold the temporary name, before the temporary is made. Gives the
// record, held until RemoveRecord; an empty one when there is no journal to record in. Nothing
// when a record of that name exists (another folder's temporary took the name).
std::optional<FileHandle> RecordTemporary(const FolderHandle& folder, const std::string& name);
// Removes the record of the temporary name, once the temporary is gone; never throws.
void RemoveRecord(const std::string& name, FileHandle& record) noexcept;
