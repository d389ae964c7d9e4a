// velmora.exe: the launcher's window over the velmoraconsole.exe beside it.
//   velmora.exe [folder]
// A folder given (as the folder context menu does) replaces the stored one in the window.

#include "common/command_line_split.h"
#include "common/language.h"
#include "common/platform/windows/wide_text.h"
#include "launcher/windows/app/launcher_app_windows.h"
#include "launcher/windows/window/launcher_window_windows.h"
#include "launcher/core/platform/launcher_system.h"
#include "launcher/windows/single_instance_windows.h"
#include "launcher/windows/window/system_dialogs_windows.h"
#include "launcher/windows/window/window_owners_windows.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace {

std::string ProgramPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return Utf8FromWideLossy(path);
        }
        path.resize(path.size() * 2);
    }
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The first argument after the program name, if any; an argument that is no valid text is not
// taken, since a folder name is never guessed.
std::string FolderArgument()
{
    const std::optional<std::string> line = Utf8FromWide(GetCommandLineW());
    if (!line) {
        return {};
    }
    const std::vector<std::string> arguments = SplitCommandLine(*line);
    return arguments.size() > 1 ? arguments[1] : std::string();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    const ComApartment com;
    const bool chinese = IsChineseSystem();
    const LauncherTexts texts = LoadLauncherTexts(chinese);

    SingleInstance instance;
    if (!instance.IsFirst()) {
        // Neither config.ini nor the running launcher's server is touched.
        ShowMessage(nullptr, MessageIcon::None, texts.ProductText, texts.AlreadyRunningText);
        instance.AskFirstToComeForward();
        return 0;
    }

    const std::string program = ProgramPath();
    LauncherSetup setup;
    setup.configFile = ConfigFilePath();
    setup.serverProgram = FolderOf(program) + "velmoraconsole.exe";
    setup.launcherPath = program;
    setup.publisherText = VELMORA_WEB_HOST;
    setup.publisherPage = VELMORA_HOME_PAGE;
    setup.version = VELMORA_VERSION;
    LauncherApp app(texts, LoadControlTexts(chinese), setup, instance);

    LauncherWindow window(app.Model());
    if (window.Handle() == nullptr) {
        return 1;
    }
    app.Attach(window, FolderArgument());
    window.Show(showCommand);
    return RunWindowMessages(window);
}
