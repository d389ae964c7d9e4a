#include "upload/upload.h"

#include "http/error_answers.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/names.h"
#include "text/escape.h"
#include "upload/new_file.h"
#include "upload/upload_folder_use.h"
#include "upload/upload_name.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace {

// The library hands the body over in pieces of a few kilobytes; the disk gets large blocks.
constexpr std::size_t kWriteBlock = 512 * 1024;
// Numbered names tried before the upload gives up on a folder full of them.
constexpr unsigned kMaxNumber = 1000000;

std::string JoinPath(std::string folder, std::string_view name)
{
    if (folder.empty() || folder.back() != PathSeparator()) {
        folder += PathSeparator();
    }
    folder += name;
    return folder;
}

// A refused client name as the log shows it below the target folder: its "/" read as the
// system's separator, as an accepted name's would be, so that Windows' lines stay "\" paths.
std::string RefusedPath(const std::string& folder, std::string_view clientName)
{
    std::string name(clientName);
    std::replace(name.begin(), name.end(), '/', PathSeparator());
    return JoinPath(folder, name);
}

// One file part on its way to the disk. Until it is named, it is a file without a name in
// its final folder: whatever ends the part early leaves nothing behind.
class PendingFile {
public:
    PendingFile(FolderHandle folder, folder_use::Mark mark, std::string folderPath, std::string fileName)
        : folder_(std::move(folder)), mark_(std::move(mark)), folderPath_(std::move(folderPath)),
          fileName_(std::move(fileName)), file_(CreateNewFile(folder_))
    {
        buffer_.reserve(kWriteBlock);
    }
    ~PendingFile() { DiscardNewFile(folder_, file_); }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // The path the file is meant to have, for messages before it has one.
    std::string IntendedPath() const { return JoinPath(folderPath_, fileName_); }

    void Write(std::string_view data)
    {
        if (buffer_.size() + data.size() > kWriteBlock) {
            Flush();
        }
        if (data.size() >= kWriteBlock) {
            WriteAll(file_.file, data);
        } else {
            buffer_.append(data);
        }
    }

    // Writes what is left and names the file; returns its full path.
    std::string Complete()
    {
        Flush();
        for (unsigned n = 0; n <= kMaxNumber; ++n) {
            const std::string name = NumberedName(fileName_, n);
            if (NameNewFile(folder_, file_, name)) {
                return JoinPath(folderPath_, name);
            }
        }
        throw std::system_error(EEXIST, std::generic_category(), "no free numbered name");
    }

private:
    void Flush()
    {
        WriteAll(file_.file, buffer_);
        buffer_.clear();
    }

    FolderHandle folder_;
    folder_use::Mark mark_;  // released after the file is named or discarded
    std::string folderPath_;
    std::string fileName_;
    NewFile file_;
    std::string buffer_;
};

class UploadReceiver final : public FormReceiver {
public:
    UploadReceiver(const ServerContext& context, std::string client, std::string targetPath)
        : context_(context), client_(std::move(client)), targetPath_(std::move(targetPath))
    {
    }

    ~UploadReceiver() override
    {
        if (part_) {
            try {
                LogFailure(part_->IntendedPath(), context_.texts.UploadBrokeOffText);
            } catch (...) {
                // Out of memory while giving up: the file is discarded all the same.
            }
            part_.reset();
        }
        target_.reset();  // a folder still open here would stay on Windows until it closes
        RemoveEmptyCreatedFolders();
    }

    void BeginFile(std::string_view clientName) override
    {
        FinishPart();
        const std::optional<UploadName> name = ParseUploadName(clientName);
        if (!name) {
            anyRefused_ = true;
            LogFailure(RefusedPath(targetPath_, clientName), context_.texts.UploadNameNotAcceptedText);
            return;
        }
        std::string folderPath = targetPath_;
        for (const std::string& folder : name->folders) {
            folderPath = JoinPath(folderPath, folder);
        }
        try {
            FolderHandle folder;
            folder_use::Mark mark;
            {
                const auto lock = folder_use::Lock();
                folder = OpenFolderFor(*name);
                mark = folder_use::Mark(folder);
            }
            part_.emplace(std::move(folder), std::move(mark), folderPath, name->fileName);
        } catch (const std::system_error& error) {
            ReportWriteFailure(JoinPath(folderPath, name->fileName), error);
        }
    }

    void FileData(std::string_view data) override
    {
        if (!part_) {
            return;  // a refused or failed part: its data goes nowhere
        }
        try {
            part_->Write(data);
        } catch (const std::system_error& error) {
            const std::string path = part_->IntendedPath();
            part_.reset();
            ReportWriteFailure(path, error);
        }
    }

    Answer End(bool complete) override
    {
        if (complete) {
            FinishPart();
        } else if (part_) {
            const std::string path = part_->IntendedPath();
            part_.reset();
            LogFailure(path, context_.texts.UploadFormEndedText);
        }
        if (anyFailed_) {
            return ReasonAnswer(500, failureReason_);
        }
        if (anyRefused_) {
            return ReasonAnswer(400, context_.texts.UploadNameRefusedReason);
        }
        if (!complete) {
            return ErrorAnswer(400);
        }
        return Answer{};
    }

private:
    // The target folder is opened once, at the first file part, and every file and folder of
    // the request is made relative to it: a link planted meanwhile cannot divert them.
    FolderHandle OpenFolderFor(const UploadName& name)
    {
        if (!target_) {
            target_ = OpenFolderCreating(targetPath_, &created_);
        }
        FolderHandle folder;
        const FolderHandle* parent = &*target_;
        for (const std::string& segment : name.folders) {
            folder = OpenSubfolderCreating(*parent, segment, &created_);
            parent = &folder;
        }
        return folder ? std::move(folder) : OpenFolderAt(*target_, ".");
    }

    void FinishPart()
    {
        if (!part_) {
            return;
        }
        try {
            const std::string finalPath = part_->Complete();
            part_.reset();
            context_.log.LogEvent(LogLevel::Info, client_, context_.texts.UploadedFileText, finalPath);
        } catch (const std::system_error& error) {
            const std::string path = part_->IntendedPath();
            part_.reset();
            ReportWriteFailure(path, error);
        }
    }

    void LogFailure(const std::string& path, const std::string& reason)
    {
        context_.log.LogEvent(LogLevel::Error, client_, context_.texts.UploadFailedText, path + " (" + reason + ")");
    }

    // Folders this request made and left empty go again, the deepest first: an upload that
    // saved nothing leaves the tree as it found it. A folder that a parallel upload is about
    // to name a file in stays.
    void RemoveEmptyCreatedFolders() noexcept
    {
        try {
            const auto lock = folder_use::Lock();
            for (auto folder = created_.rbegin(); folder != created_.rend(); ++folder) {
                if (!folder_use::IsMarked(folder->parent, folder->name)) {
                    RemoveEmptyFolder(folder->parent, folder->name);
                }
                // Closed before the parent's own turn: Windows keeps a folder removed while
                // open until its last handle closes, and the parent is not empty meanwhile.
                folder->parent.reset();
            }
        } catch (...) {
            // Out of memory while tidying up: an empty folder stays behind, nothing is lost.
        }
    }

    void ReportWriteFailure(const std::string& path, const std::system_error& error)
    {
        if (!anyFailed_) {
            failureReason_ = WriteFailureReason(error.code(), context_.texts);
        }
        anyFailed_ = true;
        const std::string reason = error.code().message();
        LogFailure(path, reason);
        ConsoleLine(EscapeForLog(context_.texts.UploadFailedText + ": " + path + " (" + reason + ")") + " (#"
                    + std::to_string(error.code().value()) + ")");
    }

    const ServerContext& context_;
    std::string client_;
    std::string targetPath_;
    std::optional<FolderHandle> target_;
    std::vector<CreatedFolder> created_;
    std::optional<PendingFile> part_;
    bool anyFailed_ = false;
    std::string failureReason_;  // of the first part that failed
    bool anyRefused_ = false;
};

// A full quota is a full disk to the user. Windows' file errors say so as no_space_on_device;
// its C library has no EDQUOT.
bool IsQuotaExceeded([[maybe_unused]] const std::error_code& error)
{
#ifdef EDQUOT
    return error.value() == EDQUOT;
#else
    return false;
#endif
}

}  // namespace

const std::string& WriteFailureReason(const std::error_code& error, const InterfaceTexts& texts)
{
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted
        || error == std::errc::read_only_file_system) {
        return texts.UploadNoPermissionReason;
    }
    if (error == std::errc::no_space_on_device || IsQuotaExceeded(error)) {
        return texts.UploadDiskFullReason;
    }
    if (error == std::errc::not_a_directory || error == std::errc::too_many_symbolic_link_levels) {
        return texts.UploadFileBlocksFolderReason;
    }
    return texts.UploadNotWrittenReason;
}

Reply ReceiveUpload(const ServerContext& context, const Request& request, const std::string& targetPath)
{
    return Reply(std::make_unique<UploadReceiver>(context, request.clientAddress, targetPath));
}
