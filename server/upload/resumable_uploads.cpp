/*
 * Keeps uploads that arrive in pieces alive across requests and restarts, until they are saved
 * under a free name, ended or expired. Create enters an upload in the table, then makes its
 * partial file and its record. TakeOver hands a Writer the right to append, and the Writer's
 * SaveWhenWhole renames the complete partial. Finish is the shared way out for uploads that end
 * unsaved. Each upload has its own mutex for disk work and writing, while mutex_ guards the table;
 * code that needs both takes the upload's mutex first. At start, Adopt rebuilds the table from the
 * records on disk.
 */
#include "upload/resumable_uploads.h"

#include "http/request_path.h"
#include "platform/files.h"
#include "platform/names.h"
#include "platform/random.h"
#include "site/activity_log.h"
#include "site/temporary_names.h"
#include "text/hex_digits.h"
#include "text/interface_texts.h"
#include "upload/resumable_protocol.h"
#include "upload/upload_folder_use.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <vector>

namespace {

// Opens recordsFolder, making it and its parent (the state folder, whose own parents exist)
// when missing.
FolderHandle OpenRecordsFolder(const std::string& recordsFolder)
{
    if (recordsFolder.empty()) {
        return FolderHandle();
    }
    // The search starts at the last character but one, so a trailing separator is not taken for
    // the end of the parent: with '/' as separator, both "/x/state/uploads" and
    // "/x/state/uploads/" give "/x/state".
    const std::size_t parentEnd = recordsFolder.find_last_of(PathSeparator(), recordsFolder.size() - 2);
    if (parentEnd != std::string::npos) {
        OpenOwnFolder(recordsFolder.substr(0, parentEnd));
    }
    return OpenOwnFolder(recordsFolder);
}

// Records are a few hundred bytes; anything longer is no record of ours.
constexpr std::size_t kMaxRecordSize = 16 * 1024;
// Numbered names tried before the save gives up on a folder full of them.
constexpr unsigned kMaxNumber = 1000000;
// Random partial names collide only when something else makes names of that form.
constexpr int kNameAttempts = 100;
// The disk is asked to take the data in steps of this size while it arrives, so that the flush
// of the whole file at its end does not wait for all of it at once.
constexpr std::uint64_t kWriteBackStep = 16 * 1024 * 1024;

std::string NewUploadId()
{
    // Sixteen random bytes become 32 characters, high half first: 0x3C gives "3c". The id also
    // names the record file, so it must keep a form that IsUploadId accepts, or the next start
    // passes over the record.
    unsigned char bytes[16];
    FillSecureRandom(bytes, sizeof(bytes));
    std::string id;
    for (const unsigned char byte : bytes) {
        id += kLowerHexDigits[byte >> 4];
        id += kLowerHexDigits[byte & 0xF];
    }
    return id;
}

std::string JoinPath(std::string folder, std::string_view name)
{
    if (folder.empty() || folder.back() != PathSeparator()) {
        folder += PathSeparator();
    }
    folder += name;
    return folder;
}

std::optional<std::string> ReadWhole(const FileHandle& file)
{
    // One byte more than the limit is asked for, so that a file of exactly 16384 bytes is told
    // apart from a longer one. Reads may come back short, hence the loop until the end of the file
    // or a full buffer.
    std::string content(kMaxRecordSize + 1, '\0');
    std::size_t size = 0;
    while (size < content.size()) {
        const std::size_t got = ReadAt(file, size, content.data() + size, content.size() - size);
        if (got == 0) {
            break;
        }
        size += got;
    }
    if (size > kMaxRecordSize) {
        return std::nullopt;
    }
    content.resize(size);
    return content;
}

// The folders of name below folder, opened one by one and never through a link (a missing one
// is made again: its partial is gone then, which the caller finds out).
std::vector<FolderHandle> OpenChain(const FolderHandle& folder, const UploadName& name)
{
    std::vector<FolderHandle> chain;
    const FolderHandle* parent = &folder;
    for (const std::string& segment : name.folders) {
        chain.push_back(OpenSubfolderCreating(*parent, segment));
        // Taken anew each round: a push_back may move the handles to other memory, so a pointer
        // from an earlier round must not be used after it.
        parent = &chain.back();
    }
    return chain;
}

}  // namespace

// State of one upload, shared by the table, the requests at work on it and its Writer. The mutex
// guards offset, turn, cut and hold. The record's folder, client and length are set before the
// upload enters the table and stay as they are, so they are read without the mutex. touched and
// over are atomic because ExpireOld and Find read them without it. over goes from false to true
// once and never back.
struct ResumableUploads::Upload {
    UploadRecord record;
    UploadName name;
    std::mutex mutex;
    FileHandle hold;  // the record, held while this process serves the upload
    std::uint64_t offset = 0;
    std::atomic<std::time_t> touched{0};
    unsigned turn = 0;              // of the PATCH that may write now
    std::function<void()> cut;      // ends that PATCH's connection
    std::atomic<bool> over{false};  // saved, ended or expired
};

// Adoption runs to its end before the expiry thread starts, so nothing competes for the table
// meanwhile. The thread comes last also because an exception leaving the constructor with a
// joinable thread would terminate the process. Without a records folder neither happens, and
// Create throws.
ResumableUploads::ResumableUploads(const std::vector<std::string>& recordsFolders, std::string share,
                                   ActivityLog& log, const InterfaceTexts& texts)
    : share_(std::move(share)), log_(log), texts_(texts)
{
    for (const std::string& folder : recordsFolders) {
        records_ = OpenRecordsFolder(folder);
        if (records_) {
            break;
        }
    }
    if (!records_) {
        return;
    }
    for (const ListedName& entry : ListFolderNames(records_)) {
        if (IsUploadId(entry.name)) {
            try {
                Adopt(entry.name);
            } catch (const std::system_error&) {
                // A record that cannot be read or a partial that cannot be looked at stays.
            }
        }
    }
    expiry_ = std::thread([this] { ExpireHourly(); });
}

// The thread was not started when no records folder could be opened, hence the joinable test.
// stopping_ is set under expiryMutex_, since otherwise the wake-up could fall between the thread's
// test and its sleep and be lost for an hour. The join must come before the members the thread
// uses are destroyed.
ResumableUploads::~ResumableUploads()
{
    if (expiry_.joinable()) {
        {
            const std::lock_guard lock(expiryMutex_);
            stopping_ = true;
        }
        expiryWake_.notify_all();
        expiry_.join();
    }
}

// A server that nobody sends uploads to still removes the partial data of expired ones.
void ResumableUploads::ExpireHourly()
{
    std::unique_lock lock(expiryMutex_);
    while (!expiryWake_.wait_for(lock, std::chrono::hours(1), [this] { return stopping_; })) {
        // Released during the disk work so that the destructor can set stopping_ at once. A stop
        // set in that time is not missed: wait_for tests the predicate before it sleeps.
        lock.unlock();
        try {
            ExpireOld();
        } catch (...) {
            // Out of memory: the next hour or request tries again.
        }
        lock.lock();
    }
}

// Holding the record comes first, since only the holder may judge or remove it. Leaving early with
// nothing removed closes the handle and lets the record go again.
void ResumableUploads::Adopt(const std::string& id)
{
    auto upload = std::make_shared<Upload>();
    upload->hold = OpenUnheldFile(records_, id);
    if (!upload->hold) {
        return;  // another server serves it
    }
    const std::optional<std::string> text = ReadWhole(upload->hold);
    std::optional<UploadRecord> record = text ? ParseRecord(*text) : std::nullopt;
    if (!record || record->id != id || record->share != share_) {
        return;  // not ours: left as it is
    }
    upload->record = std::move(*record);
    upload->name = *ParseUploadName(upload->record.name);
    const std::lock_guard lock(upload->mutex);
    const FolderHandle folder = OpenFileFolder(*upload);
    const std::optional<NodeInfo> partial = folder ? LookAt(folder, upload->record.partial) : std::nullopt;
    // Without its partial the upload cannot go on, so the record goes too, with no log line and no
    // table entry: a client asking for the id gets Unknown. A folder that does not open counts the
    // same.
    if (!partial || partial->kind != NodeKind::File) {
        RemoveOpenFile(records_, id, upload->hold);
        return;
    }
    upload->offset = partial->size;
    // The time of the last activity is not in the record, so the partial's modification time
    // stands in for it. Created at 1000 and last written at 5000, the upload expires at 5000 +
    // 86400 = 91400, restart or not.
    upload->touched = std::max(upload->record.created, partial->modified);
    if (std::time(nullptr) - upload->touched >= kLifetime) {
        Finish(*upload, texts_.ResumableExpiredText, upload->record.client);
        return;
    }
    const std::lock_guard table(mutex_);
    uploads_[id] = std::move(upload);
}

// Gives the folder the partial lies in, opened anew from the share down, or an empty handle when
// that is not possible. Callers must test the result, and an opened folder does not mean that the
// partial is still there.
FolderHandle ResumableUploads::OpenFileFolder(const Upload& upload) const
{
    FolderHandle folder = OpenFolder(TargetPathOf(share_, upload.record.folder));
    if (!folder || upload.name.folders.empty()) {
        return folder;
    }
    try {
        std::vector<FolderHandle> chain = OpenChain(folder, upload.name);
        // Only the deepest handle is needed; those of the folders above close with the vector.
        return std::move(chain.back());
    } catch (const std::system_error&) {
        return FolderHandle();  // a file or a link where a folder was
    }
}

// Builds the path as text for the log and for SavedUpload; files are opened through folder handles
// instead.
std::string ResumableUploads::FileFolderPath(const Upload& upload) const
{
    std::string path = TargetPathOf(share_, upload.record.folder);
    for (const std::string& segment : upload.name.folders) {
        path = JoinPath(path, segment);
    }
    return path;
}

// The deepest first, each closed before its parent's turn: Windows keeps a folder removed while
// open until its last handle closes. A folder a multipart upload is about to name a file in stays.
void ResumableUploads::RemoveMadeFolders(const Upload& upload) const
{
    const std::size_t count = upload.name.folders.size();
    // A count above the number of folders can only come from a record that does not fit its name;
    // the subtraction in the loop below would wrap around with it.
    if (upload.record.madeFolders == 0 || upload.record.madeFolders > count) {
        return;
    }
    try {
        const auto lock = folder_use::Lock();
        const FolderHandle target = OpenFolder(TargetPathOf(share_, upload.record.folder));
        if (!target) {
            return;
        }
        std::vector<FolderHandle> chain = OpenChain(target, upload.name);
        // Folders made by the creation are the deepest ones, since below a new folder nothing can
        // exist yet. For a/b/c with madeFolders 2, count is 3: i = 3 removes c from b, i = 2
        // removes b from a, and a, which was there before, stays.
        for (std::size_t i = count; i > count - upload.record.madeFolders; --i) {
            const FolderHandle& parent = i >= 2 ? chain[i - 2] : target;
            chain[i - 1].reset();
            if (!folder_use::IsMarked(parent, upload.name.folders[i - 1])) {
                RemoveEmptyFolder(parent, upload.name.folders[i - 1]);
            }
        }
    } catch (...) {
        // A folder that cannot be opened any more stays; nothing is lost.
    }
}

// The caller holds the upload's mutex. Writing is stopped first: over and the raised turn make a
// Writer's next Append return false, and cut ends its connection. Then the partial goes, then the
// folders, which must be empty by then, and last the record, so that a stop halfway leaves a
// record for the next start to find.
void ResumableUploads::Finish(Upload& upload, const std::string& logText, const std::string& client)
{
    upload.over = true;
    ++upload.turn;
    if (upload.cut) {
        upload.cut();
        upload.cut = nullptr;
    }
    // The handle lives only inside this if: it must be closed before RemoveMadeFolders removes the
    // same folder.
    if (const FolderHandle folder = OpenFileFolder(upload)) {
        RemoveFile(folder, upload.record.partial);
    }
    RemoveMadeFolders(upload);
    RemoveOpenFile(records_, upload.record.id, upload.hold);
    // Starts a second lifetime, in which the id still answers Gone. After another 24 hours
    // ExpireOld erases the entry and the id becomes Unknown.
    upload.touched = std::time(nullptr);
    log_.LogEvent(LogLevel::Info, client, logText, JoinPath(FileFolderPath(upload), upload.name.fileName));
}

// Works in two passes because of the lock order: Create takes mutex_ while it holds an upload's
// mutex, so waiting for an upload's mutex under mutex_ could deadlock. The first pass only
// collects, and the shared pointers keep the uploads alive for the second.
void ResumableUploads::ExpireOld()
{
    const std::time_t now = std::time(nullptr);
    std::vector<std::shared_ptr<Upload>> expired;
    {
        const std::lock_guard table(mutex_);
        for (auto entry = uploads_.begin(); entry != uploads_.end();) {
            Upload& upload = *entry->second;
            if (now - upload.touched < kLifetime) {
                ++entry;
            } else if (upload.over) {
                entry = uploads_.erase(entry);  // its 410 is over too
            } else {
                expired.push_back(entry->second);
                ++entry;
            }
        }
    }
    for (const std::shared_ptr<Upload>& upload : expired) {
        const std::lock_guard lock(upload->mutex);
        // Tested again under the upload's own mutex: since the first pass a PATCH may have touched
        // the upload, or another thread may have finished it.
        if (!upload->over && now - upload->touched >= kLifetime) {
            Finish(*upload, texts_.ResumableExpiredText, upload->record.client);
        }
    }
}

// Sets refusal only when it returns null. An id asked for at another folder is Unknown even when
// it is over, so the answer does not reveal that it exists. The upload's mutex is not taken here,
// so callers lock it and test over once more.
std::shared_ptr<ResumableUploads::Upload> ResumableUploads::Find(const std::string& id, const std::string& folder,
                                                                 UploadRefusal& refusal)
{
    ExpireOld();
    std::shared_ptr<Upload> upload;
    {
        const std::lock_guard table(mutex_);
        const auto found = uploads_.find(id);
        if (found != uploads_.end()) {
            upload = found->second;
        }
    }
    if (!upload || upload->record.folder != folder) {
        refusal = UploadRefusal::Unknown;
        return nullptr;
    }
    if (upload->over) {
        refusal = UploadRefusal::Gone;
        return nullptr;
    }
    return upload;
}

// Reserves a place in the table first, then makes folders and partial, then the record; each later
// failure undoes the steps before it and is thrown on. The upload's mutex is held throughout, so
// nobody works on a half-made upload.
std::variant<std::string, UploadRefusal> ResumableUploads::Create(const UploadRequest& request)
{
    ExpireOld();
    if (!records_) {
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory), "records folder");
    }
    auto upload = std::make_shared<Upload>();
    UploadRecord& record = upload->record;
    record.id = NewUploadId();
    record.share = share_;
    record.folder = request.folder;
    record.name = request.clientName;
    record.length = request.length;
    record.created = std::time(nullptr);
    record.client = request.client;
    upload->name = request.name;
    upload->touched = record.created;
    const std::lock_guard lock(upload->mutex);
    {
        const std::lock_guard table(mutex_);
        std::size_t inAll = 0;
        std::size_t here = 0;
        // Uploads that are over stay in the table for their Gone answer but do not count against
        // the limits. Counting and inserting happen under one lock, so two creations at the same
        // time cannot both take the last place.
        for (const auto& [id, other] : uploads_) {
            if (!other->over) {
                ++inAll;
                here += other->record.client == request.client ? 1 : 0;
            }
        }
        if (here >= kMaxPerAddress) {
            return UploadRefusal::TooManyHere;
        }
        if (inAll >= kMaxInAll) {
            return UploadRefusal::TooMany;
        }
        uploads_[record.id] = upload;
    }
    const auto forget = [this, &record] {
        const std::lock_guard table(mutex_);
        uploads_.erase(record.id);
    };
    FolderHandle fileFolder;
    try {
        std::vector<CreatedFolder> made;
        const FolderHandle target = OpenFolderCreating(request.targetPath);
        // An unknown free space does not refuse the upload, and a length equal to the free space
        // passes. Nothing is reserved: the space can still run out during a later Append, which
        // then throws.
        if (const std::optional<std::uint64_t> free = FreeSpaceIn(target); free && *free < request.length) {
            forget();
            return UploadRefusal::NoRoom;
        }
        // Under the folder lock: a multipart upload that ends meanwhile must not take an empty
        // folder made here before the partial is in it.
        const auto folders = folder_use::Lock();
        const FolderHandle* parent = &target;
        std::vector<FolderHandle> chain;
        for (const std::string& segment : request.name.folders) {
            chain.push_back(OpenSubfolderCreating(*parent, segment, &made));
            parent = &chain.back();
        }
        // Folders made on the way to the target itself are not counted; only those of the upload's
        // name are removed again later.
        record.madeFolders = made.size();
        for (int attempt = 0; attempt < kNameAttempts && record.partial.empty(); ++attempt) {
            const std::string name = RandomPartialName();
            // A false result means the name is taken, and another random one is tried.
            if (CreateHiddenFile(*parent, name)) {
                record.partial = name;
            }
        }
        if (record.partial.empty()) {
            throw std::system_error(std::make_error_code(std::errc::file_exists), "create partial");
        }
        // parent points into handles that close at the end of this block, so the folder is opened
        // once more for the cleanup below.
        fileFolder = OpenFolderAt(*parent, ".");
    } catch (...) {
        // The folder lock taken inside the try block is already released here, which matters
        // because RemoveMadeFolders takes it itself.
        RemoveMadeFolders(*upload);
        forget();
        throw;
    }
    try {
        upload->hold = CreateHeldFile(records_, record.id);
        if (!upload->hold) {
            throw std::system_error(std::make_error_code(std::errc::file_exists), "create record");
        }
        WriteAll(upload->hold, RecordText(record));
    } catch (...) {
        // An empty hold means that a record of this id already existed. It is not this upload's
        // and must not be removed.
        if (upload->hold) {
            RemoveOpenFile(records_, record.id, upload->hold);
        }
        RemoveFile(fileFolder, record.partial);
        RemoveMadeFolders(*upload);
        forget();
        throw;
    }
    log_.LogEvent(LogLevel::Info, request.client, texts_.ResumableBegunText,
                  JoinPath(FileFolderPath(*upload), upload->name.fileName));
    return record.id;
}

// Asks the disk for the size instead of trusting the remembered offset. A partial that has
// disappeared ends the upload on the spot. Asking does not touch the upload, so a client that only
// polls does not keep it from expiring.
std::variant<UploadProgress, UploadRefusal> ResumableUploads::Progress(const std::string& id, const std::string& folder)
{
    UploadRefusal refusal{};
    const std::shared_ptr<Upload> upload = Find(id, folder, refusal);
    if (!upload) {
        return refusal;
    }
    const std::lock_guard lock(upload->mutex);
    if (upload->over) {
        return UploadRefusal::Gone;
    }
    const FolderHandle fileFolder = OpenFileFolder(*upload);
    const std::optional<NodeInfo> partial = fileFolder ? LookAt(fileFolder, upload->record.partial) : std::nullopt;
    if (!partial || partial->kind != NodeKind::File) {
        Finish(*upload, texts_.ResumableEndedText, upload->record.client);
        return UploadRefusal::Gone;
    }
    upload->offset = partial->size;
    return UploadProgress{partial->size, upload->record.length, upload->touched + kLifetime};
}

std::optional<UploadRefusal> ResumableUploads::End(const std::string& id, const std::string& folder,
                                                   const std::string& client)
{
    UploadRefusal refusal{};
    const std::shared_ptr<Upload> upload = Find(id, folder, refusal);
    if (!upload) {
        return refusal;
    }
    const std::lock_guard lock(upload->mutex);
    if (upload->over) {
        return UploadRefusal::Gone;
    }
    // The log line names the address that ended the upload, which may differ from the one that
    // made it.
    Finish(*upload, texts_.ResumableEndedText, client);
    return std::nullopt;
}

// The order matters: the partial is opened and the offset compared before the turn changes, so a
// PATCH with a wrong offset leaves the running one undisturbed. With 1000 bytes on disk, offset
// 800 gets WrongOffset. Offset 1000 raises the turn, say from 3 to 4, and the Writer holding 3 can
// append nothing more.
std::variant<ResumableUploads::Writer, UploadRefusal> ResumableUploads::TakeOver(const std::string& id,
                                                                                 const std::string& folder,
                                                                                 std::uint64_t offset)
{
    UploadRefusal refusal{};
    std::shared_ptr<Upload> upload = Find(id, folder, refusal);
    if (!upload) {
        return refusal;
    }
    const std::lock_guard lock(upload->mutex);
    if (upload->over) {
        return UploadRefusal::Gone;
    }
    FolderHandle fileFolder = OpenFileFolder(*upload);
    FileHandle file = fileFolder ? OpenFileForAppendingAt(fileFolder, upload->record.partial) : FileHandle();
    const std::optional<NodeInfo> partial = file ? LookAt(file) : std::nullopt;
    if (!partial) {
        Finish(*upload, texts_.ResumableEndedText, upload->record.client);
        return UploadRefusal::Gone;
    }
    upload->offset = partial->size;
    if (offset != partial->size) {
        return UploadRefusal::WrongOffset;
    }
    ++upload->turn;
    if (upload->cut) {
        upload->cut();
        upload->cut = nullptr;
    }
    upload->touched = std::time(nullptr);
    const unsigned turn = upload->turn;
    return Writer(*this, std::move(upload), turn, std::move(fileFolder), std::move(file));
}

ResumableUploads::Writer::Writer(ResumableUploads& owner, std::shared_ptr<Upload> upload, unsigned turn,
                                 FolderHandle folder, FileHandle file)
    : owner_(&owner), upload_(std::move(upload)), turn_(turn), folder_(std::move(folder)), file_(std::move(file))
{
}

// Clears the cut only while this Writer still has the turn; after a takeover the stored cut
// belongs to the newer PATCH.
ResumableUploads::Writer::~Writer()
{
    if (!upload_) {
        return;  // moved from
    }
    // The connection ends with the writer: no newer PATCH may cut it afterwards.
    const std::lock_guard lock(upload_->mutex);
    if (upload_->turn == turn_) {
        upload_->cut = nullptr;
    }
}

// Does nothing when the upload was taken over before the connection could be registered; the next
// Append then returns false. The stored function is called with the upload's mutex held, so it
// must not call back into this upload or its Writer, which would lock the same mutex again.
void ResumableUploads::Writer::SetCut(std::function<void()> cut)
{
    const std::lock_guard lock(upload_->mutex);
    if (upload_->turn == turn_ && !upload_->over) {
        upload_->cut = std::move(cut);
    }
}

// Turn and write share one lock, so a takeover waits for a write in progress and then measures a
// length that no longer grows under it.
bool ResumableUploads::Writer::Append(std::string_view data)
{
    const std::lock_guard lock(upload_->mutex);
    if (upload_->turn != turn_ || upload_->over) {
        return false;
    }
    upload_->touched = std::time(nullptr);
    try {
        WriteAll(file_, data);
    } catch (const std::system_error&) {
        // Part of it may be on the disk: the true length says how much.
        if (const std::optional<NodeInfo> partial = LookAt(file_)) {
            upload_->offset = partial->size;
        }
        throw;
    }
    upload_->offset += data.size();
    notWrittenBack_ += data.size();
    if (notWrittenBack_ >= kWriteBackStep) {
        // The range is the stretch appended since the last call. A PATCH that began at 5 MiB and
        // has added 16 MiB stands at 21 MiB, so it starts at 21 - 16 = 5 MiB.
        StartWritingBack(file_, upload_->offset - notWrittenBack_, notWrittenBack_);
        notWrittenBack_ = 0;
    }
    return true;
}

std::uint64_t ResumableUploads::Writer::Offset() const
{
    const std::lock_guard lock(upload_->mutex);
    return upload_->offset;
}

std::uint64_t ResumableUploads::Writer::Length() const
{
    return upload_->record.length;
}

std::time_t ResumableUploads::Writer::Expires() const
{
    return upload_->touched + kLifetime;
}

// Returns nothing unless this Writer has the turn and offset equals length exactly; an upload of
// length 0 is whole from the start. The mutex is held through flush and rename, so no takeover or
// expiry can come between them.
std::optional<SavedUpload> ResumableUploads::Writer::SaveWhenWhole(const std::string& client)
{
    Upload& upload = *upload_;
    const std::lock_guard lock(upload.mutex);
    if (upload.turn != turn_ || upload.over || upload.offset != upload.record.length) {
        return std::nullopt;
    }
    // Before the rename, so that the final name does not appear on data that has yet to reach the
    // disk.
    FlushToDisk(file_);
    for (unsigned n = 0; n <= kMaxNumber; ++n) {
        const std::string name = NumberedName(upload.name.fileName, n);
        // False means the name is taken. Trying to take each name, instead of looking first
        // whether it is free, leaves no gap in which another file could get it.
        if (!GiveNewFileName(folder_, file_, upload.record.partial, name)) {
            continue;
        }
        upload.over = true;
        // Dropped without being called: the connection is this PATCH's own and still has to carry
        // the answer.
        upload.cut = nullptr;
        upload.touched = std::time(nullptr);
        RemoveOpenFile(owner_->records_, upload.record.id, upload.hold);
        SavedUpload saved;
        saved.path = JoinPath(owner_->FileFolderPath(upload), name);
        saved.requestPath = upload.record.folder;
        for (const std::string& segment : upload.name.folders) {
            // The folder "/docs" with the name folder "a" and the file "x.txt" gives
            // "/docs/a/x.txt", with the number in the last part when one was needed.
            saved.requestPath += "/" + segment;
        }
        saved.requestPath += "/" + name;
        owner_->log_.LogEvent(LogLevel::Info, client, owner_->texts_.UploadedFileText, saved.path);
        return saved;
    }
    // Reached after 1000001 taken names. The upload is not over: partial and record stay, and it
    // can be taken over again until it expires.
    throw std::system_error(EEXIST, std::generic_category(), "no free numbered name");
}
