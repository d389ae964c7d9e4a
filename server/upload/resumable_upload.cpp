/*
 * Answers the HTTP requests of resumable uploads: creation, progress, further data and cancelling.
 * The uploads themselves live in context.resumable; the code here checks headers, calls it and
 * turns its results and refusals into answers. CreateResumableUpload registers a new upload and,
 * when data comes along or the file is empty, goes on as a PATCH at offset 0 would. Both ways meet
 * in StartWriting, which takes the upload over and hands its Writer to a PatchReceiver. That
 * object gets the body in pieces through Data and gives the answer in End. Protocol or Finished
 * puts the protocol version on those answers.
 */
#include "upload/resumable_upload.h"

#include "http/error_answers.h"
#include "http/http_date.h"
#include "platform/files.h"
#include "platform/names.h"
#include "text/escape.h"
#include "upload/resumable_protocol.h"
#include "upload/resumable_uploads.h"
#include "upload/upload.h"
#include "upload/upload_name.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>
#include <variant>

namespace {

constexpr std::string_view kUploadMethods = "HEAD, PATCH, DELETE, OPTIONS";
// The library hands the body over in pieces of a few kilobytes; the disk gets large blocks.
constexpr std::size_t kWriteBlock = 512 * 1024;

Answer Empty(int status)
{
    Answer answer;
    answer.status = status;
    answer.contentType.clear();
    return answer;
}

Answer WrongVersion()
{
    Answer answer = ErrorAnswer(412);
    answer.headers.emplace_back("Tus-Version", kTusVersion);
    return answer;
}

bool SpeaksOurVersion(const Request& request)
{
    // A request without the header is refused like one with another version; no version is
    // assumed.
    const std::optional<std::string_view> version = request.Header("Tus-Resumable");
    return version && TrimBlanks(*version) == kTusVersion;
}

Answer RefusalAnswer(const ServerContext& context, UploadRefusal refusal)
{
    switch (refusal) {
    case UploadRefusal::Unknown: return NotFoundAnswer();
    case UploadRefusal::Gone: return ErrorAnswer(410);
    case UploadRefusal::WrongOffset: return ErrorAnswer(409);
    case UploadRefusal::TooManyHere:
    case UploadRefusal::TooMany: return ReasonAnswer(429, context.texts.UploadTooManyReason);
    case UploadRefusal::NoRoom: return ReasonAnswer(413, context.texts.UploadNoRoomReason);
    }
    // Reached only by a value outside the cases above. The switch has no default, so compilers
    // that check enum switches can point out a new refusal that lacks its answer.
    return InternalErrorAnswer();
}

// A full disk keeps what was written and says so (507), so that the user frees space and goes
// on; the reason is the one the multipart upload gives for the error.
Answer WriteFailureAnswer(const ServerContext& context, const std::error_code& error)
{
    const std::string& reason = WriteFailureReason(error, context.texts);
    // Compares addresses, not wording, so two reasons that read alike in some language stay
    // distinct. This relies on WriteFailureReason returning a reference to the member of
    // context.texts itself; a copy would never match and a full disk would answer 500.
    const bool diskFull = &reason == &context.texts.UploadDiskFullReason;
    return ReasonAnswer(diskFull ? 507 : 500, reason);
}

// The folder a request path names, as uploads record it: without trailing "/".
std::string FolderKey(std::string_view requestPath)
{
    // "/docs/" becomes "/docs" and "/" becomes the empty string. Creation and later requests both
    // pass through here, so the folder compared for an id has the same form each time.
    while (!requestPath.empty() && requestPath.back() == '/') {
        requestPath.remove_suffix(1);
    }
    return std::string(requestPath);
}

std::string UploadAddress(const std::string& folder, const std::string& id)
{
    // Puts back the "/" that FolderKey removed: "/docs" gives "/docs/?upload=" and the id, the
    // published folder itself "/?upload=" and the id.
    return PercentEncodePath(folder) + "/?upload=" + id;
}

bool AnnouncesBody(const Request& request)
{
    // With a transfer encoding the size is not known beforehand, so a body is assumed even if it
    // turns out empty.
    if (request.Header("Transfer-Encoding")) {
        return true;
    }
    const std::optional<std::string_view> length = request.Header("Content-Length");
    // A Content-Length that does not parse counts as 1, that is, as a body, so the Content-Type is
    // still checked. Only a missing header or a plain 0 means no data.
    return length && ParseUploadNumber(*length).value_or(1) != 0;
}

// The body of one PATCH (or of a creation that carries the first data), written to the partial
// in large blocks. What it has received is written even when the client breaks off, unless a
// newer PATCH has taken the upload over.
class PatchReceiver final : public BodyReceiver {
public:
    // room_ is computed from writer_, not from the parameter, which has been moved from by then.
    // This works because writer_ is declared before room_; members are initialised in the order of
    // their declaration. The min keeps the unsigned subtraction from wrapping if the offset were
    // ever beyond the length.
    PatchReceiver(const ServerContext& context, std::string client, ResumableUploads::Writer writer,
                  std::optional<std::string> location)
        : context_(context), client_(std::move(client)), writer_(std::move(writer)), location_(std::move(location)),
          room_(writer_.Length() - std::min(writer_.Offset(), writer_.Length()))
    {
        // A small rest needs no full block: with 10 bytes left, 10 are reserved.
        buffer_.reserve(std::min<std::uint64_t>(kWriteBlock, room_));
    }

    ~PatchReceiver() override
    {
        // Writes the bytes still in the buffer when the body ended without End. After End the
        // buffer is empty and this does nothing. It only appends; saving the finished file is left
        // to End. The catch is needed because an exception leaving a destructor ends the program.
        try {
            Flush();
        } catch (...) {
            // Out of memory while giving up: the partial keeps what was written before.
        }
    }

    // The writer stands for one hold on the upload, so the receiver that owns it is not to be
    // duplicated.
    PatchReceiver(const PatchReceiver&) = delete;
    PatchReceiver& operator=(const PatchReceiver&) = delete;

    void Attach(std::function<void()> cut) override { writer_.SetCut(std::move(cut)); }

    bool Data(std::string_view data) override
    {
        if (failure_) {
            return true;  // read to its end and dropped, so that the answer can say why
        }
        // Bytes beyond the length belong to no file: what fits is kept, the connection ends.
        const bool tooLong = data.size() > room_;
        // With 10 bytes of room and a piece of 15, 10 are kept, room_ falls to 0, and the block is
        // flushed at once whatever its size, because false is returned and no further piece is
        // expected.
        data = data.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), room_)));
        room_ -= data.size();
        buffer_.append(data);
        // False here means a takeover only. A write error makes Flush return true and set
        // failure_, so the body is read on and End can report the reason.
        if ((buffer_.size() >= kWriteBlock || tooLong) && !Flush()) {
            return false;
        }
        return !tooLong;
    }

    Answer End() override
    {
        // The last, partly filled block must be on its way before SaveWhenWhole looks at whether
        // the file is complete. Flush can also set failure_, which is why it is tested again
        // below.
        if (!failure_ && !Flush()) {
            return Finished(ErrorAnswer(409));  // taken over by a newer PATCH meanwhile
        }
        std::optional<SavedUpload> saved;
        if (!failure_) {
            try {
                // Gives nothing while bytes are still lacking, which is the normal end of a PATCH
                // that carried only part of the file. An error in saving is kept in failure_ and
                // answered like one in writing.
                saved = writer_.SaveWhenWhole(client_);
            } catch (const std::system_error& error) {
                failure_ = error.code();
            }
        }
        if (failure_) {
            return Finished(WriteFailureAnswer(context_, *failure_));
        }
        // A location is present only when the request created the upload, hence 201 for a creation
        // and 204 for a PATCH.
        Answer answer = Empty(location_ ? 201 : 204);
        if (location_) {
            answer.headers.emplace_back("Location", *location_);
        }
        // A saved file has no expiry to tell, so the answer carries either the path it was saved
        // under or the time until which the rest may follow.
        if (saved) {
            answer.headers.emplace_back("Velmora-Saved-As", PercentEncodePath(saved->requestPath));
        } else {
            answer.headers.emplace_back("Upload-Expires", FormatHttpDate(writer_.Expires()));
        }
        return Finished(std::move(answer));
    }

private:
    Answer Finished(Answer answer)
    {
        // The offset goes on failures too, so that the client learns how much was kept and where
        // to go on. It is read here, after the last Flush, to count those bytes.
        answer.headers.emplace_back("Upload-Offset", std::to_string(writer_.Offset()));
        NameProtocolVersion(answer);
        return answer;
    }

    // False when a newer PATCH has taken the upload over.
    bool Flush()
    {
        // After an error nothing more is written: later bytes would land behind a gap. The true
        // keeps the error apart from a takeover.
        if (buffer_.empty() || failure_) {
            return true;
        }
        bool written = false;
        try {
            written = writer_.Append(buffer_);
        } catch (const std::system_error& error) {
            failure_ = error.code();
            // The writer was not taken over, it failed; failure_ carries that, and false stays
            // reserved for the newer PATCH.
            written = true;
        }
        // Cleared on each outcome, so that the destructor does not append the same bytes a second
        // time. The capacity normally stays for the next block.
        buffer_.clear();
        return written;
    }

    // Held by reference while the body arrives, so the context must outlive the receiver.
    const ServerContext& context_;
    std::string client_;
    ResumableUploads::Writer writer_;
    std::optional<std::string> location_;  // of a creation
    std::uint64_t room_;                   // bytes the length leaves for this body
    std::string buffer_;
    // The first write or save error. Once set, Data drops what follows, Flush does nothing and End
    // answers with its reason.
    std::optional<std::error_code> failure_;
};

Reply Protocol(Answer answer)
{
    NameProtocolVersion(answer);
    return answer;
}

Reply StartWriting(const ServerContext& context, const Request& request, const std::string& folder,
                   const std::string& id, std::uint64_t offset, std::optional<std::string> location)
{
    // The offset goes along so that the check and the takeover are one call; a mismatch comes back
    // as WrongOffset and is answered 409.
    std::variant<ResumableUploads::Writer, UploadRefusal> taken = context.resumable.TakeOver(id, folder, offset);
    if (const UploadRefusal* refusal = std::get_if<UploadRefusal>(&taken)) {
        Answer answer = RefusalAnswer(context, *refusal);
        // In a creation the upload already exists at this point, so even the refusal names its
        // address and the client can continue there instead of creating another.
        if (location) {
            answer.headers.emplace_back("Location", *location);
        }
        return Protocol(std::move(answer));
    }
    return Reply(std::make_unique<PatchReceiver>(context, request.clientAddress,
                                                 std::move(std::get<ResumableUploads::Writer>(taken)),
                                                 std::move(location)));
}

Reply Patch(const ServerContext& context, const Request& request, const std::string& folder, const std::string& id)
{
    if (!IsOffsetStream(request.Header("Content-Type"))) {
        return Protocol(ErrorAnswer(415));
    }
    const std::optional<std::string_view> offsetText = request.Header("Upload-Offset");
    // A missing offset and a malformed one both end in 400. Zero is a valid offset, so the test
    // below asks whether there is a value, not what it is.
    const std::optional<std::uint64_t> offset = offsetText ? ParseUploadNumber(*offsetText) : std::nullopt;
    if (!offset) {
        return Protocol(ErrorAnswer(400));
    }
    return StartWriting(context, request, folder, id, *offset, std::nullopt);
}

Reply Head(const ServerContext& context, const std::string& folder, const std::string& id)
{
    const std::variant<UploadProgress, UploadRefusal> progress = context.resumable.Progress(id, folder);
    if (const UploadRefusal* refusal = std::get_if<UploadRefusal>(&progress)) {
        return Protocol(RefusalAnswer(context, *refusal));
    }
    const UploadProgress& known = std::get<UploadProgress>(progress);
    Answer answer = Empty(200);
    answer.headers.emplace_back("Upload-Offset", std::to_string(known.offset));
    answer.headers.emplace_back("Upload-Length", std::to_string(known.length));
    answer.headers.emplace_back("Upload-Expires", FormatHttpDate(known.expires));
    // The offset changes with each piece written; a cached answer would send the client on from an
    // old one.
    answer.headers.emplace_back("Cache-Control", "no-store");
    return Protocol(std::move(answer));
}

Reply Delete(const ServerContext& context, const Request& request, const std::string& folder, const std::string& id)
{
    if (const std::optional<UploadRefusal> refusal = context.resumable.End(id, folder, request.clientAddress)) {
        return Protocol(RefusalAnswer(context, *refusal));
    }
    return Protocol(Empty(204));
}

// A refused name is logged as the multipart upload logs it, below the target folder.
Answer RefusedName(const ServerContext& context, const Request& request, const std::string& targetPath,
                   std::string clientName)
{
    // The client separates folders with "/", while the log shows a path of this system. clientName
    // is a copy, so the caller's string stays as sent.
    std::replace(clientName.begin(), clientName.end(), '/', PathSeparator());
    std::string path = targetPath;
    if (path.empty() || path.back() != PathSeparator()) {
        path += PathSeparator();
    }
    context.log.LogEvent(LogLevel::Error, request.clientAddress, context.texts.UploadFailedText,
                         path + clientName + " (" + context.texts.UploadNameNotAcceptedText + ")");
    return ReasonAnswer(400, context.texts.UploadNameRefusedReason);
}

}  // namespace

bool IsResumableRequest(const Request& request)
{
    // Either sign is enough. A request that has only the query is still treated as one of the
    // protocol, and ServeResumableUpload answers it with 412 for the missing version.
    return request.Header("Tus-Resumable") || UploadQueryValue(request.rawTarget);
}

void NameProtocolVersion(Answer& answer)
{
    // Finished or Protocol may have named the version already; looking first makes a second call
    // harmless and keeps the header single.
    for (const auto& [name, value] : answer.headers) {
        if (name == "Tus-Resumable") {
            return;
        }
    }
    answer.headers.emplace_back("Tus-Resumable", kTusVersion);
}

void NameProtocolCapabilities(Answer& answer)
{
    answer.headers.emplace_back("Tus-Version", kTusVersion);
    answer.headers.emplace_back("Tus-Extension", kTusExtensions);
}

Reply ServeResumableUpload(const ServerContext& context, const Request& request, const std::string& requestPath,
                           std::string_view id)
{
    // Comes before the version check, because a client asks with OPTIONS to learn which versions
    // there are.
    if (request.method == "OPTIONS") {
        Answer answer = Empty(204);
        answer.headers.emplace_back("Allow", kUploadMethods);
        NameProtocolCapabilities(answer);
        return answer;
    }
    if (!SpeaksOurVersion(request)) {
        return Protocol(WrongVersion());
    }
    const std::string folder = FolderKey(requestPath);
    const std::string upload(id);
    // The id is checked before it reaches context.resumable. One of another form falls through to
    // the 404 below, the same status an unknown id gets, while other methods end in 405.
    if (request.method == "HEAD" && IsUploadId(upload)) {
        return Head(context, folder, upload);
    }
    if (request.method == "PATCH" && IsUploadId(upload)) {
        return Patch(context, request, folder, upload);
    }
    if (request.method == "DELETE" && IsUploadId(upload)) {
        return Delete(context, request, folder, upload);
    }
    if (request.method == "HEAD" || request.method == "PATCH" || request.method == "DELETE") {
        return Protocol(NotFoundAnswer());
    }
    Answer answer = ReasonAnswer(405, context.texts.MethodRefusedText);
    answer.headers.emplace_back("Allow", kUploadMethods);
    return Protocol(std::move(answer));
}

Reply CreateResumableUpload(const ServerContext& context, const Request& request, const std::string& requestPath,
                            const std::string& targetPath)
{
    if (!SpeaksOurVersion(request)) {
        return Protocol(WrongVersion());
    }
    const std::optional<std::string_view> lengthText = request.Header("Upload-Length");
    const std::optional<std::uint64_t> length = lengthText ? ParseUploadNumber(*lengthText) : std::nullopt;
    // A missing header is read as an empty one, which parses to no pairs. ClientNameOf then finds
    // no name and the answer is 400, as for malformed metadata.
    const std::optional<UploadMetadata> metadata = ParseUploadMetadata(request.Header("Upload-Metadata").value_or(""));
    const std::optional<std::string> clientName = metadata ? ClientNameOf(*metadata) : std::nullopt;
    if (!length || !clientName) {
        return Protocol(ErrorAnswer(400));
    }
    // Settled before anything is created, so a body of the wrong type leaves no unfinished upload
    // behind. A creation without a body needs no Content-Type.
    const bool withData = AnnouncesBody(request);
    if (withData && !IsOffsetStream(request.Header("Content-Type"))) {
        return Protocol(ErrorAnswer(415));
    }
    const std::optional<UploadName> name = ParseUploadName(*clientName);
    if (!name) {
        return Protocol(RefusedName(context, request, targetPath, *clientName));
    }
    UploadRequest wanted;
    wanted.client = request.clientAddress;
    wanted.folder = FolderKey(requestPath);
    wanted.targetPath = targetPath;
    wanted.clientName = *clientName;
    wanted.name = *name;
    wanted.length = *length;
    std::variant<std::string, UploadRefusal> created;
    try {
        // Throws when the system fails and returns a refusal when a limit stands in the way; the
        // two are answered differently below.
        created = context.resumable.Create(wanted);
    } catch (const std::system_error& error) {
        return Protocol(WriteFailureAnswer(context, error.code()));
    }
    if (const UploadRefusal* refusal = std::get_if<UploadRefusal>(&created)) {
        return Protocol(RefusalAnswer(context, *refusal));
    }
    const std::string& id = std::get<std::string>(created);
    std::string location = UploadAddress(wanted.folder, id);
    // An empty file is whole at once: saved as the first data would save it.
    if (withData || wanted.length == 0) {
        // The id was created just now, so writing starts at 0. For an empty file room_ is 0, Flush
        // has nothing to write and End goes straight to saving.
        return StartWriting(context, request, wanted.folder, id, 0, std::move(location));
    }
    Answer answer = Empty(201);
    answer.headers.emplace_back("Location", std::move(location));
    // No Writer is taken on this path, so the expiry is reckoned from the present time instead of
    // being asked of one.
    answer.headers.emplace_back("Upload-Expires", FormatHttpDate(std::time(nullptr) + ResumableUploads::kLifetime));
    return Protocol(std::move(answer));
}
