#pragma once

// The unfinished resumable uploads of the published folder. Each has its partial data under a
// hidden name of its own form (RandomPartialName) in the folder its file is to be named in, so
// that the last step is a rename on one volume, and a record (resumable_record.h) in the
// records folder, held by this process while it serves the upload: two servers of one user
// never touch each other's uploads. A server started on the same folder takes over the records
// that no running server holds and goes on from each partial's true length; the folder of a
// partial is opened and confined again on each use.

#include "common/platform/unique_handle.h"
#include "upload/resumable_record.h"
#include "upload/upload_name.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <system_error>
#include <thread>
#include <variant>

class ActivityLog;
struct InterfaceTexts;

// Why an upload cannot be used or made.
enum class UploadRefusal {
    Unknown,        // no such upload here (another folder's, another share's, never made)
    Gone,           // saved, ended or expired
    WrongOffset,    // the client's offset is not the partial's true length
    TooManyHere,    // the creating address has kMaxPerAddress unfinished uploads
    TooMany,        // the server has kMaxInAll unfinished uploads
    NoRoom,         // the length is larger than the free space
};

// What a HEAD tells.
struct UploadProgress {
    std::uint64_t offset = 0;  // bytes safely written
    std::uint64_t length = 0;
    std::time_t expires = 0;
};

// A new upload as the client asked for it, its values checked.
struct UploadRequest {
    std::string client;
    std::string folder;      // the decoded request path of the folder
    std::string targetPath;  // that folder on disk
    std::string clientName;  // as ParseUploadName took it
    UploadName name;
    std::uint64_t length = 0;
};

// A file saved whole.
struct SavedUpload {
    std::string path;         // on disk, for the log
    std::string requestPath;  // the decoded request path of the file
};

class ResumableUploads {
    struct Upload;

public:
    static constexpr std::size_t kMaxPerAddress = 64;
    static constexpr std::size_t kMaxInAll = 1024;
    // An upload untouched this long expires and its partial data is removed.
    static constexpr std::time_t kLifetime = 24 * 60 * 60;

    // The records live in the first of recordsFolders that can be opened or made (mode 0700);
    // without one no upload can be made.
    // Takes the records of share that no running server holds: one whose partial is gone is
    // removed, an expired one ends, the others go on. Records of other shares stay as they are.
    // Expired uploads end on each request of the protocol and once an hour.
    ResumableUploads(const std::vector<std::string>& recordsFolders, std::string share, ActivityLog& log,
                     const InterfaceTexts& texts);
    ~ResumableUploads();
    ResumableUploads(const ResumableUploads&) = delete;
    ResumableUploads& operator=(const ResumableUploads&) = delete;

    // Makes the folders of the name, the partial data and the record; gives the new id. Each
    // creation, save, end and expiry writes one line to the log (never the id).
    // Throws std::system_error when something cannot be written.
    std::variant<std::string, UploadRefusal> Create(const UploadRequest& request);

    // The progress of the upload id made at the request path folder.
    std::variant<UploadProgress, UploadRefusal> Progress(const std::string& id, const std::string& folder);

    // Ends the upload id made at folder: its partial data, the folders its creation made (when
    // empty) and its record go; a PATCH still writing stops.
    std::optional<UploadRefusal> End(const std::string& id, const std::string& folder, const std::string& client);

    // One PATCH's right to write: it appends at the partial's end until a newer PATCH takes
    // the upload over. Destroying it gives the right up.
    class Writer {
    public:
        Writer(Writer&&) noexcept = default;
        Writer& operator=(Writer&&) noexcept = default;
        ~Writer();

        // Called with the means to end this PATCH's connection, which a newer PATCH then uses.
        void SetCut(std::function<void()> cut);
        // Appends data; false when a newer PATCH has taken the upload over, nothing written.
        // Throws std::system_error when the data cannot be written; what was written stays.
        bool Append(std::string_view data);
        // The partial's true length.
        std::uint64_t Offset() const;
        std::uint64_t Length() const;
        std::time_t Expires() const;
        // When the whole length is in: writes the file to the disk and names it, numbered when
        // the name is taken; the record goes. Nothing otherwise, or when taken over.
        // client is the address the log line names.
        std::optional<SavedUpload> SaveWhenWhole(const std::string& client);

    private:
        friend class ResumableUploads;
        Writer(ResumableUploads& owner, std::shared_ptr<Upload> upload, unsigned turn, FolderHandle folder,
               FileHandle file);

        ResumableUploads* owner_;
        std::shared_ptr<Upload> upload_;
        unsigned turn_;
        FolderHandle folder_;
        FileHandle file_;
        std::uint64_t notWrittenBack_ = 0;  // bytes appended since the last StartWritingBack
    };

    // Lets a PATCH that names offset write to the upload id made at folder: the older PATCH
    // still open on it writes nothing more and its connection is cut.
    std::variant<Writer, UploadRefusal> TakeOver(const std::string& id, const std::string& folder,
                                                 std::uint64_t offset);

private:
    std::shared_ptr<Upload> Find(const std::string& id, const std::string& folder, UploadRefusal& refusal);
    void ExpireOld();
    void ExpireHourly();
    void Adopt(const std::string& id);
    // Ends an upload whose mutex the caller holds; logText says why, in the log.
    void Finish(Upload& upload, const std::string& logText, const std::string& client);
    FolderHandle OpenFileFolder(const Upload& upload) const;
    std::string FileFolderPath(const Upload& upload) const;
    void RemoveMadeFolders(const Upload& upload) const;

    FolderHandle records_;
    std::string share_;
    ActivityLog& log_;
    const InterfaceTexts& texts_;
    std::mutex mutex_;  // of uploads_; an upload's own mutex is never taken while it is held
    std::map<std::string, std::shared_ptr<Upload>> uploads_;
    // The hourly expiry, which the destructor stops.
    std::mutex expiryMutex_;
    std::condition_variable expiryWake_;
    bool stopping_ = false;
    std::thread expiry_;
};
