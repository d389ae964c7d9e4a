#pragma once

// What each click of the Windows launcher's window does: the core's checks, config.ini, the
// server process and the system's dialogs, in the same order and with the same texts as the
// Linux window.

#include "activation.h"
#include "launcher_state.h"
#include "launcher_texts.h"
#include "launcher_window_windows.h"
#include "server_child_windows.h"
#include "single_instance_windows.h"
#include "window_model.h"

#include <windows.h>

#include <memory>
#include <string>

// What the controller needs from outside besides its texts. Paths and addresses are UTF-8.
struct LauncherSetup {
    std::string configFile;     // config.ini
    std::string serverProgram;  // the velmoraconsole.exe to start
    std::string launcherPath;   // this program, for the folder context menu
    std::string publisherText;  // the publisher's web address shown in the status bar
    std::string publisherPage;  // opened by a click on the status bar
    std::string version;        // shown in the About box
};

class LauncherController {
public:
    LauncherController(LauncherTexts texts, ControlTexts controlTexts, LauncherSetup setup,
                       const SingleInstance& instance);
    LauncherController(const LauncherController&) = delete;
    LauncherController& operator=(const LauncherController&) = delete;

    // The window's texts and the boxes from config.ini, a non-empty folderArgument replacing the
    // stored folder (saved by the next activation only), with the callbacks wired to this.
    WindowModel Model(const std::string& folderArgument);
    // From now on this drives the window: the server's end and a later launcher's request to
    // come forward reach it through the window's messages. The window outlives the controller's
    // use of it: it is destroyed only after the server has ended.
    void Attach(LauncherWindow& window);

private:
    static LRESULT CALLBACK WindowMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR id, DWORD_PTR self);

    void Activate();
    void RefuseActivation(ActivationProblem problem);
    void Stop();
    void PickFolder();
    void AskForContextMenu();
    void OpenServerAddress();
    void OpenPublisherPage();
    bool CloseRequested();
    // On the window's thread, once the server process has ended.
    void ServerEnded(bool stopAsked);

    void ShowAddress(const std::string& portText);
    void ShowState(LauncherState state);
    bool IsRunning() const;

    const LauncherTexts texts_;
    const ControlTexts controlTexts_;
    const LauncherSetup setup_;
    const SingleInstance& instance_;
    LauncherWindow* window_ = nullptr;
    std::unique_ptr<ServerChild> server_;
    std::string address_;
    LauncherState state_ = LauncherState::Ready;
    bool startedOnce_ = false;  // the folder box can be typed into after the first start
    bool closing_ = false;      // the window closes once the server has ended
};
