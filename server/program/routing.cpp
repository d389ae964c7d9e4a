#include "program/routing.h"

#include "http/error_answers.h"
#include "http/request_path.h"
#include "login/access_gate.h"
#include "login/login.h"
#include "login/login_path.h"
#include "pages/folder_icon.h"
#include "platform/files.h"
#include "serving/file_answer.h"
#include "serving/listing.h"
#include "serving/search.h"
#include "serving/zip_download.h"
#include "site/temporary_names.h"
#include "upload/resumable_protocol.h"
#include "upload/resumable_upload.h"
#include "upload/upload.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr char kFolderPicturePath[] = "/images/folder.png";

// What an address takes: searches take no uploads (nothing could be saved there).
constexpr std::string_view kEveryMethod = "GET, HEAD, POST, OPTIONS";
constexpr std::string_view kReadingMethods = "GET, HEAD, OPTIONS";

bool IsListed(std::string_view method, std::string_view allowed)
{
    while (!allowed.empty()) {
        const std::size_t comma = allowed.find(", ");
        if (allowed.substr(0, comma) == method) {
            return true;
        }
        allowed.remove_prefix(comma == std::string_view::npos ? allowed.size() : comma + 2);
    }
    return false;
}

// OPTIONS and the methods an address does not take are answered here, naming what it takes:
// 204 to OPTIONS, 405 to the others, which change nothing. Nothing when the method is served.
std::optional<Answer> AnswerToMethod(const ServerContext& context, const Request& request, std::string_view allowed)
{
    Answer answer;
    if (request.method == "OPTIONS") {
        answer.status = 204;
        answer.contentType.clear();
        if (IsListed("POST", allowed)) {
            NameProtocolCapabilities(answer);
        }
    } else if (!IsListed(request.method, allowed)) {
        answer = ReasonAnswer(405, request.method == "POST" ? context.texts.UploadRefusedText
                                                            : context.texts.MethodRefusedText);
    } else {
        return std::nullopt;
    }
    answer.headers.emplace_back("Allow", allowed);
    return answer;
}

enum class PathKind { Folder, File, Nothing };

// Links are followed; anything but a folder or a regular file (FIFO, device, socket) is
// nothing, so that no request can block on it.
PathKind KindOf(const std::string& path)
{
    const std::optional<NodeInfo> info = LookAt(path);
    if (!info) {
        return PathKind::Nothing;
    }
    switch (info->kind) {
    case NodeKind::Folder: return PathKind::Folder;
    case NodeKind::File: return PathKind::File;
    case NodeKind::Other: break;
    }
    return PathKind::Nothing;
}

Answer FolderPicture()
{
    Answer answer;
    answer.contentType = "image/png";
    answer.body = std::string(FolderIconPng());
    return answer;
}

// Where a path that names nothing would lead, for the log line: the folder of a search, the
// place on disk otherwise.
std::string WouldBeTarget(const std::string& serveFolder, const std::string& rawPath)
{
    const std::string path = DecodeLoosely(rawPath);
    return IsSearchPath(path) ? SearchScopeOf(serveFolder, path).folder : TargetPathOf(serveFolder, path);
}

Answer NotFound(const ServerContext& context, const Request& request, const std::string& targetPath)
{
    context.log.LogEvent(LogLevel::Warning, request.clientAddress, context.texts.NotFoundText, targetPath);
    return NotFoundAnswer();
}

// A connection's thread holds every page of stack it has touched while it lives, and a file
// answer (the bulk of the traffic) passes through here on its way to the log line at its end,
// the deepest point of a request. So what only other requests need is kept out of line, and
// the answers of the gate and of a method not taken come on the heap: held in the frames here,
// they would take room on the way to every file.

[[gnu::noinline]] std::unique_ptr<Reply> StoppedAtGate(const ServerContext& context, const Request& request)
{
    std::optional<Answer> stopped = StopAtGate(context, request);
    return stopped ? std::make_unique<Reply>(std::move(*stopped)) : nullptr;
}

[[gnu::noinline]] std::unique_ptr<Reply> MethodNotTaken(const ServerContext& context, const Request& request,
                                                        std::string_view allowed)
{
    std::optional<Answer> answered = AnswerToMethod(context, request, allowed);
    return answered ? std::make_unique<Reply>(std::move(*answered)) : nullptr;
}

[[gnu::noinline]] Answer ServeFolderPicture(const ServerContext& context, const Request& request)
{
    if (std::optional<Answer> answered = AnswerToMethod(context, request, kEveryMethod)) {
        return std::move(*answered);
    }
    return FolderPicture();
}

[[gnu::noinline]] Answer ServeSearch(const ServerContext& context, const Request& request,
                                     const std::string& requestPath)
{
    if (std::optional<Answer> answered = AnswerToMethod(context, request, kReadingMethods)) {
        return std::move(*answered);
    }
    const SearchScope scope = SearchScopeOf(context.settings.serveFolder, requestPath);
    if (!scope.confined) {
        return NotFound(context, request, scope.folder);
    }
    return Search(context, request, scope);
}

// The protocol names its version on every answer but OPTIONS's: the gate's and the refusals
// of a path or of another site here, the protocol's own answers where they are made.
void NameVersionForProtocol(const Request& request, Answer& answer)
{
    if (request.method != "OPTIONS" && IsResumableRequest(request)) {
        NameProtocolVersion(answer);
    }
}

[[gnu::noinline]] Reply ServeUpload(const ServerContext& context, const Request& request,
                                    const std::string& requestPath, const std::string& targetPath)
{
    if (std::optional<Answer> refused = RefuseOtherSiteForm(context, request)) {
        NameVersionForProtocol(request, *refused);
        return std::move(*refused);
    }
    if (request.Header("Tus-Resumable")) {
        return CreateResumableUpload(context, request, requestPath, targetPath);
    }
    return ReceiveUpload(context, request, targetPath);
}

// A folder's page, or the folder as one zip when its query asks for that.
[[gnu::noinline]] Answer ServeFolder(const ServerContext& context, const Request& request,
                                     const std::string& requestPath, const std::string& targetPath)
{
    if (AsksForZip(request)) {
        return SendFolderZip(context, request, requestPath, targetPath);
    }
    return ListFolder(context, request, requestPath, targetPath);
}

[[gnu::noinline]] Reply ServeResumable(const ServerContext& context, const Request& request,
                                       const std::string& requestPath, std::string_view id)
{
    if (std::optional<Answer> refused = RefuseOtherSiteForm(context, request)) {
        NameVersionForProtocol(request, *refused);
        return std::move(*refused);
    }
    return ServeResumableUpload(context, request, requestPath, id);
}

[[gnu::noinline]] Answer NotFoundAtPath(const ServerContext& context, const Request& request,
                                        const std::string& rawPath)
{
    Answer answer = NotFound(context, request, WouldBeTarget(context.settings.serveFolder, rawPath));
    NameVersionForProtocol(request, answer);
    return answer;
}

}  // namespace

Reply RouteRequest(const ServerContext& context, const Request& request)
{
    if (request.rawPath == kLoginPath) {
        return ServeLogin(context, request);
    }
    // The gate comes before everything, the folder picture included.
    if (const std::unique_ptr<Reply> stopped = StoppedAtGate(context, request)) {
        NameVersionForProtocol(request, stopped->answer);
        return std::move(*stopped);
    }
    return ServeRequest(context, request);
}

Reply ServeRequest(const ServerContext& context, const Request& request)
{
    const std::string rawPath = RawRequestPath(request.rawPath);
    const std::optional<std::string> requestPath = DecodeRequestPath(rawPath);
    // The server's temporaries are nobody's to ask for.
    if (!requestPath || NamesTemporary(*requestPath)) {
        return NotFoundAtPath(context, request, rawPath);
    }
    // A query naming an upload is always the protocol's, whatever the method and the path.
    if (const std::optional<std::string_view> id = UploadQueryValue(request.rawTarget)) {
        return ServeResumable(context, request, *requestPath, *id);
    }
    if (*requestPath == kFolderPicturePath) {
        return ServeFolderPicture(context, request);
    }
    if (IsSearchPath(*requestPath)) {
        return ServeSearch(context, request, *requestPath);
    }
    if (const std::unique_ptr<Reply> answered = MethodNotTaken(context, request, kEveryMethod)) {
        return std::move(*answered);
    }
    const std::string targetPath = TargetPathOf(context.settings.serveFolder, *requestPath);
    if (request.method == "POST") {
        return ServeUpload(context, request, *requestPath, targetPath);
    }
    switch (KindOf(targetPath)) {
    case PathKind::Folder:
        return ServeFolder(context, request, *requestPath, targetPath);
    case PathKind::File:
        return SendFile(context, request, targetPath);
    case PathKind::Nothing:
        break;
    }
    return NotFound(context, request, targetPath);
}
