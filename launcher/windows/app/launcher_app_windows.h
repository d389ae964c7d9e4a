#pragma once

// The Windows launcher put together: the core's controller over the window and the server
// child, and the window's messages that bring it the server's end and a later launcher's request
// to come forward. What the controller leaves to the window: the folder context menu and the
// publisher's page.

#include "launcher/core/launcher_controller.h"
#include "launcher/core/launcher_texts.h"
#include "launcher/windows/window/launcher_window_windows.h"
#include "launcher/windows/server_child_windows.h"
#include "launcher/windows/single_instance_windows.h"
#include "launcher/windows/window/window_model.h"

#include <windows.h>

#include <optional>
#include <string>

// What the launcher needs from outside besides its texts. Paths and addresses are UTF-8.
struct LauncherSetup {
    std::string configFile;     // config.ini
    std::string serverProgram;  // the velmoraconsole.exe to start
    std::string launcherPath;   // this program, for the folder context menu
    std::string publisherText;  // the publisher's web address shown in the status bar
    std::string publisherPage;  // opened by a click on the status bar
    std::string version;        // shown in the About box
};

class LauncherApp {
public:
    LauncherApp(LauncherTexts texts, ControlTexts controlTexts, LauncherSetup setup, const SingleInstance& instance);
    LauncherApp(const LauncherApp&) = delete;
    LauncherApp& operator=(const LauncherApp&) = delete;

    // The window's texts, with its clicks wired to this.
    WindowModel Model();
    // From now on the controller drives the window: the boxes are filled from config.ini, a
    // non-empty folderArgument replacing the stored folder (saved by the next activation only).
    // The window outlives this object's use of it: it is destroyed only after the server has
    // ended.
    void Attach(LauncherWindow& window, const std::string& folderArgument);

private:
    static LRESULT CALLBACK WindowMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                           DWORD_PTR self);
    // On the window's thread, once the server process has ended.
    void ServerEnded(bool stopAsked);
    void AskForContextMenu();

    const LauncherTexts texts_;
    const ControlTexts controlTexts_;
    const LauncherSetup setup_;
    const SingleInstance& instance_;
    LauncherWindow* window_ = nullptr;
    std::optional<ServerChildRunner> server_;        // once attached: it reports to the window
    std::optional<LauncherController> controller_;  // once attached, after the server runner
};
