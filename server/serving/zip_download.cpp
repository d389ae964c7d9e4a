#include "serving/zip_download.h"

#include "http/content_disposition.h"
#include "http/request_query.h"
#include "platform/files.h"
#include "platform/names.h"
#include "platform/time.h"
#include "serving/folder_walk.h"
#include "serving/zip_plan.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

namespace {

// The records of the central directory are made in runs of about this many bytes.
constexpr std::size_t kCentralRun = 64 * 1024;

// The path of an entry of the archive: the archived folder's path and the member's name.
std::string EntryPath(const std::string& folderPath, std::string_view name)
{
    std::string path = folderPath;
    if (path.empty() || path.back() != PathSeparator()) {
        path += PathSeparator();
    }
    path += SystemPathOf(name);
    return path;
}

std::uint32_t ZipDateTimeOf(std::time_t modified)
{
    const std::optional<LocalTime> local = ToLocalTime(modified);
    return ZipDateTime(local ? *local : LocalTime{1980, 1, 1, 0, 0, 0, 0});
}

std::uint32_t UpdatedCrc(std::uint32_t crc, const char* data, std::size_t size)
{
    return static_cast<std::uint32_t>(
        ::crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

// Collects the members of the archive from the walk: every folder below the top and every
// file that opens now, with its size and time.
class MemberCollector final : public WalkVisitor {
public:
    MemberCollector(const ServerContext& context, const Request& request, const std::string& folderPath)
        : context_(context), request_(request), folderPath_(folderPath)
    {
    }

    std::deque<ZipMember> TakeMembers() { return std::move(members_); }

private:
    // A name the system would read as something else (on Windows a device, a stream, a name
    // it trims) is no request's either: its path would open another file.
    static bool Fits(const std::string& member)
    {
        return FitsZipName(member) && !IsForeignPath("/" + member);
    }

    void File(const WalkFolder& folder, const std::string& name, const std::optional<NodeInfo>&) override
    {
        std::string member = MemberName(folder, name);
        if (!Fits(member)) {
            LeftOut(member, context_.texts.ZipNameReason);
            return;
        }
        // Opened, not only looked at: what cannot be read now stays out rather than break the
        // archive later.
        std::optional<NodeInfo> info;
        try {
            info = LookAt(OpenFileForReading(EntryPath(folderPath_, member)));
        } catch (const std::exception&) {
        }
        if (!info) {
            LeftOut(member, context_.texts.ZipNotOpenedReason);
            return;
        }
        if (info->kind != NodeKind::File) {
            return;  // a FIFO or device behind a name the listing took for a file
        }
        ZipMember& added = members_.emplace_back();
        added.name = std::move(member);
        added.size = info->size;
        added.modified = info->modified;
        added.dosDateTime = ZipDateTimeOf(info->modified);
    }

    bool WantsFolder(const WalkFolder& folder, const std::string& name) override
    {
        const std::string member = MemberName(folder, name);
        if (!Fits(member + '/')) {
            LeftOut(member, context_.texts.ZipNameReason);
            return false;
        }
        return true;
    }

    // Every folder is a member, so that empty ones are kept; the top is the archive itself.
    void Entered(const WalkFolder& folder, const NodeInfo& info) override
    {
        if (folder.path.empty()) {
            return;
        }
        ZipMember& added = members_.emplace_back();
        added.name = folder.path + '/';
        added.folder = true;
        added.modified = info.modified;
        added.dosDateTime = ZipDateTimeOf(info.modified);
    }

    void Unopened(const WalkFolder& folder, const std::string& name) override
    {
        LeftOut(MemberName(folder, name), context_.texts.ZipNotOpenedReason);
    }

    static std::string MemberName(const WalkFolder& folder, const std::string& name)
    {
        return folder.path.empty() ? name : folder.path + '/' + name;
    }

    // Told once, when the zip is sent: a HEAD before it walks the same folder.
    void LeftOut(std::string_view member, const std::string& reason)
    {
        if (request_.method == "HEAD") {
            return;
        }
        context_.log.LogEvent(LogLevel::Warning, request_.clientAddress, context_.texts.ZipLeftOutText,
                              EntryPath(folderPath_, member) + " (" + reason + ")");
    }

    const ServerContext& context_;
    const Request& request_;
    const std::string& folderPath_;
    std::deque<ZipMember> members_;
};

// The archive, made while it is sent: for each member its local header, its data read from
// the file with the CRC computed on the way, its descriptor; then the central directory and
// its end. Only the records of the moment are held, never the data.
class ZipStream final : public BodyStream {
public:
    ZipStream(const ServerContext& context, std::string client, std::string folderPath, ZipPlan plan, bool logsEnd)
        : context_(context), client_(std::move(client)), folderPath_(std::move(folderPath)), plan_(std::move(plan)),
          logsEnd_(logsEnd)
    {
    }

    ~ZipStream() override
    {
        if (logsEnd_ && !ended_) {
            LogBroken(folderPath_, context_.texts.ZipClientGoneReason);
        }
    }

    std::optional<std::uint64_t> Length() const override { return plan_.length; }

    std::size_t Read(char* buffer, std::size_t capacity, const std::function<bool()>&) override
    {
        std::size_t written = 0;
        while (written < capacity && !broken_) {
            if (taken_ < records_.size()) {
                const std::size_t count = std::min(capacity - written, records_.size() - taken_);
                std::memcpy(buffer + written, records_.data() + taken_, count);
                taken_ += count;
                written += count;
            } else if (dataLeft_ > 0) {
                written += ReadData(buffer + written, capacity - written);
            } else if (!MakeNextRecords()) {
                break;
            }
        }
        sent_ += written;
        if (!ended_ && !broken_ && sent_ == plan_.length) {
            ended_ = true;
            if (logsEnd_) {
                context_.log.LogEvent(LogLevel::Info, client_, context_.texts.ZipSentText,
                                      folderPath_ + " (" + std::to_string(sent_) + " " + context_.texts.ZipBytesText + ")");
            }
        }
        return written;
    }

private:
    enum class Stage { Members, Central, End, Done };

    // The records that come next, into records_; false when there are none (the archive is
    // whole) or the member whose turn it is cannot be sent.
    bool MakeNextRecords()
    {
        records_.clear();
        taken_ = 0;
        switch (stage_) {
        case Stage::Members:
            return NextMember();
        case Stage::Central:
            while (next_ < plan_.members.size() && records_.size() < kCentralRun) {
                AppendCentralHeader(records_, plan_.members[next_++]);
            }
            if (next_ == plan_.members.size()) {
                stage_ = Stage::End;
            }
            return true;
        case Stage::End:
            AppendCentralEnd(records_, plan_.members.size(), plan_.centralOffset, plan_.centralSize);
            stage_ = Stage::Done;
            return true;
        case Stage::Done:
            break;
        }
        return false;
    }

    // The descriptor of the file just sent, then the next member's header, and its file opened.
    bool NextMember()
    {
        if (file_) {
            file_.reset();
            ZipMember& done = plan_.members[next_++];
            done.crc = crc_;
            AppendDescriptor(records_, done);
        }
        if (next_ == plan_.members.size()) {
            stage_ = Stage::Central;
            next_ = 0;
            return true;
        }
        const ZipMember& member = plan_.members[next_];
        AppendLocalHeader(records_, member);
        if (member.folder) {
            ++next_;
            return true;
        }
        return OpenMember(member);
    }

    bool OpenMember(const ZipMember& member)
    {
        const std::string path = EntryPath(folderPath_, member.name);
        try {
            FileHandle file = OpenFileForReading(path);
            const std::optional<NodeInfo> info = LookAt(file);
            if (!info || info->kind != NodeKind::File || info->size != member.size) {
                return Break(path, context_.texts.ZipChangedReason);
            }
            file_ = std::move(file);
        } catch (const std::exception& error) {
            return Break(path, error.what());
        }
        crc_ = 0;
        dataAt_ = 0;
        dataLeft_ = member.size;  // an empty file's descriptor follows its header at once
        return true;
    }

    std::size_t ReadData(char* buffer, std::size_t capacity)
    {
        const ZipMember& member = plan_.members[next_];
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, dataLeft_));
        std::size_t got = 0;
        try {
            got = ReadAt(file_, dataAt_, buffer, wanted);
        } catch (const std::exception& error) {
            Break(EntryPath(folderPath_, member.name), error.what());
            return 0;
        }
        if (got == 0) {
            Break(EntryPath(folderPath_, member.name), context_.texts.ZipChangedReason);
            return 0;
        }
        crc_ = UpdatedCrc(crc_, buffer, got);
        dataAt_ += got;
        dataLeft_ -= got;
        return got;
    }

    // The archive cannot be whole: the connection ends before its last byte.
    bool Break(const std::string& path, const std::string& reason)
    {
        broken_ = true;
        file_.reset();
        LogBroken(path, reason);
        return false;
    }

    void LogBroken(const std::string& path, const std::string& reason)
    {
        ended_ = true;
        context_.log.LogEvent(LogLevel::Error, client_, context_.texts.ZipBrokenText,
                              path + " (" + reason + "; " + std::to_string(sent_) + " / "
                                  + std::to_string(plan_.length) + " " + context_.texts.ZipBytesText + ")");
    }

    const ServerContext& context_;
    const std::string client_;
    const std::string folderPath_;
    ZipPlan plan_;
    const bool logsEnd_;
    Stage stage_ = Stage::Members;
    std::size_t next_ = 0;  // the member whose turn it is
    std::string records_;
    std::size_t taken_ = 0;
    FileHandle file_;
    std::uint64_t dataAt_ = 0;
    std::uint64_t dataLeft_ = 0;
    std::uint32_t crc_ = 0;
    std::uint64_t sent_ = 0;
    bool broken_ = false;
    bool ended_ = false;
};

}  // namespace

bool AsksForZip(const Request& request)
{
    return HasQueryParameter(request.rawTarget, "zip");
}

Answer SendFolderZip(const ServerContext& context, const Request& request, const std::string& requestPath,
                     const std::string& targetPath)
{
    MemberCollector collector(context, request, targetPath);
    FolderWalk walk(OpenFolder(targetPath));
    while (!walk.Finished()) {
        walk.Step(collector);
    }
    ZipPlan plan = PlanZip(collector.TakeMembers());
    const bool head = request.method == "HEAD";
    if (!head) {
        context.log.LogEvent(LogLevel::Info, request.clientAddress, context.texts.ZipStartText,
                             targetPath + " (" + std::to_string(plan.length) + " " + context.texts.ZipBytesText + ")");
    }
    Answer answer;
    answer.contentType = "application/zip";
    answer.headers.emplace_back("Content-Disposition",
                                AttachmentDisposition(ZipFileName(context.settings.serveFolder, requestPath)));
    answer.headers.emplace_back("Accept-Ranges", "none");
    answer.headers.emplace_back("Cache-Control", "no-cache");
    answer.stream = std::make_unique<ZipStream>(context, request.clientAddress, targetPath, std::move(plan), !head);
    return answer;
}
