/*
 * Turns a request into its reply by a fixed chain of tests, where the first match wins. The login
 * page is picked out first, then the session check guards the rest. Only after that is the path
 * decoded and matched against the folder picture and the searches, and last mapped to a place on
 * disk. The handlers share nothing but the context, and paths that lead nowhere end in one logged
 * not-found answer.
 */
#include "routing.h"

#include "error_answers.h"
#include "file_answer.h"
#include "folder_icon.h"
#include "listing.h"
#include "login.h"
#include "request_path.h"
#include "search.h"
#include "session_cookie.h"
#include "upload.h"

#include <sys/stat.h>

#include <optional>
#include <string>

namespace {

constexpr char kFolderPicturePath[] = "/images/folder.png";
constexpr char kLoginPath[] = "/Authorization";

// Sends a browser without a live session to the login page. The answer names nothing
// from the request and leaves no log line.
Answer RedirectToLogin(const Request& request)
{
    Answer answer;
    // 307 makes the browser repeat the same method and body; HTTP/1.0 does not know that status,
    // so older clients get 302.
    answer.status = request.version == "HTTP/1.1" ? 307 : 302;
    answer.headers.emplace_back("Location", kLoginPath);
    return answer;
}

enum class PathKind { Folder, File, Nothing };

// Links are followed; anything but a folder or a regular file (FIFO, device, socket) is
// nothing, so that no request can block on it.
PathKind KindOf(const std::string& path)
{
    struct stat info {};
    // A missing path, a dangling link and a folder that may not be searched all fail here and end
    // as not found.
    if (::stat(path.c_str(), &info) != 0) {
        return PathKind::Nothing;
    }
    if (S_ISDIR(info.st_mode)) {
        return PathKind::Folder;
    }
    return S_ISREG(info.st_mode) ? PathKind::File : PathKind::Nothing;
}

Answer FolderPicture()
{
    Answer answer;
    answer.contentType = "image/png";
    answer.body = std::string(FolderIconPng());
    return answer;
}

Answer NotFound(const ServerContext& context, const Request& request, const std::string& targetPath)
{
    context.log.LogLine("WARN " + request.clientAddress + " " + context.texts.NotFoundText + ": " + targetPath);
    return NotFoundAnswer();
}

}  // namespace

Reply RouteRequest(const ServerContext& context, const Request& request)
{
    // Must come before the session check in ServeRequest, or a browser without a session would be
    // redirected to the login page for ever.
    if (request.rawPath == kLoginPath) {
        return ServeLogin(context, request);
    }
    return ServeRequest(context, request);
}

Reply ServeRequest(const ServerContext& context, const Request& request)
{
    // The gate comes before everything, the folder picture included.
    if (context.settings.LoginEnabled() && !PresentsLiveSession(context.sessions, request)) {
        return RedirectToLogin(request);
    }
    const std::string rawPath = RawRequestPath(request.rawPath);
    const std::optional<std::string> requestPath = DecodeRequestPath(rawPath);
    // The strict decoding gave no path, so the loose one serves only to name a target in the log
    // line; nothing is opened from it.
    if (!requestPath) {
        return NotFound(context, request, TargetPathOf(context.settings.serveFolder, DecodeLoosely(rawPath)));
    }
    if (*requestPath == kFolderPicturePath) {
        return FolderPicture();
    }
    if (IsSearchPath(*requestPath)) {
        const SearchScope scope = SearchScopeOf(context.settings.serveFolder, *requestPath);
        if (!scope.confined) {
            return NotFound(context, request, scope.folder);
        }
        return Search(context, request, scope);
    }
    const std::string targetPath = TargetPathOf(context.settings.serveFolder, *requestPath);
    // Uploads leave before the look at the disk, so the kind of the target is not tested here for
    // them.
    if (request.method == "POST") {
        return ReceiveUpload(context, request, targetPath);
    }
    switch (KindOf(targetPath)) {
    case PathKind::Folder:
        return ListFolder(context, request, *requestPath, targetPath);
    case PathKind::File:
        return SendFile(context, request, targetPath);
    case PathKind::Nothing:
        break;
    }
    return NotFound(context, request, targetPath);
}
