// velmoraconsole: publishes one folder over HTTP. main() only runs the start-up steps in
// their order and the shutdown after a stop request.
#include "common/language.h"
#include "common/local_address.h"
#include "http/http_server.h"
#include "login/login_throttle.h"
#include "login/session_store.h"
#include "pages/page_template.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "program/console.h"
#include "program/routing.h"
#include "program/update_check.h"
#include "site/activity_log.h"
#include "site/server_context.h"
#include "site/settings.h"
#include "text/interface_texts.h"
#include "upload/resumable_uploads.h"
#include "upload/temporary_journal.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kExitBadCommandLine = 2;
constexpr int kExitNoWorkFolder = 3;
constexpr int kExitNoLog = 4;

bool OpenLog(ActivityLog& log)
{
    for (const std::string& folder : LogFolderCandidates()) {
        if (log.Open(folder)) {
            return true;
        }
    }
    return false;
}

// Serves until Esc, SIGINT or SIGTERM; a port that cannot be listened on ends the run too.
void Serve(const ServerContext& context)
{
    try {
        HttpServer server(context.settings.ListenPort(), context.settings.connectionsPerAddress,
                          [&context](const Request& request) { return RouteRequest(context, request); });
        WaitForStopRequest();
    } catch (const ListenError& error) {
        ConsoleError(error.what());
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    InstallStopSignals();
    const InterfaceTexts texts = LoadInterfaceTexts(IsChineseSystem());
    const PageFragments fragments = BuildPageFragments(texts);
    ActivityLog log;

    ServerSettings settings;
    try {
        settings = ParseCommandLine(CommandLineArguments(argc, argv), std::getenv("VELMORA_PASSWORD"));
    } catch (const StartupError& error) {
        ConsoleError(error.what());
        return kExitBadCommandLine;
    }
    std::string privateFolder;
    std::string sessionFolder;
    try {
        privateFolder = PreparePrivateFolder();
        sessionFolder = privateFolder + "fpwebsessions";
        EmptyWorkFolder(sessionFolder);
        PrepareTemporaryJournal(privateFolder + "uploads");
    } catch (const StartupError& error) {
        ConsoleError(error.what());
        return kExitNoWorkFolder;
    }
    settings.serveFolder = FinalServeFolder(settings.serveFolder, CurrentFolder());
    if (!OpenLog(log)) {
        ConsoleError("cannot write the log file beside the program or in the user's state folder");
        return kExitNoLog;
    }
    log.LogLine(texts.ProgramStartText);

    SessionStore sessions(sessionFolder);
    LoginThrottle throttle;
    // The state folder keeps unfinished uploads across restarts of the computer; without one
    // (no home folder, or none the user may write) the private folder keeps them at least
    // across restarts of the server, so that uploads from the page still work.
    const std::string stateFolder = StateFolder();
    ResumableUploads resumable({stateFolder.empty() ? std::string() : stateFolder + "resumable",
                                privateFolder + "resumable"},
                               settings.serveFolder, log, texts);
    const ServerContext context{settings, texts, fragments, log, sessions, throttle, resumable};
    // Before the banner, so that the window sequence never lands between its lines.
    PlaceConsoleWindow();
    std::optional<KeyCommandThread> keys(std::in_place, texts, UpdateFileUrl(),
                                         ServerAddress(settings, GetLocalAddress()));
    std::optional<LogFlushThread> logFlush(
        std::in_place, BannerLines(texts, settings, log.FilePath(), GetLocalAddress(), VELMORA_WEB_HOST), log);

    Serve(context);

    keys.reset();
    logFlush.reset();  // writes the last queued lines
    return 0;
}
