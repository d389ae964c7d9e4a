#pragma once

// The launcher's flow over its window and the server: what Activate checks, saves and starts,
// how a refusal is shown, what each state of the server shows, and that the window closes only
// once the server has ended. Every call comes on the window's thread.

#include "launcher/core/activation.h"
#include "launcher/core/launcher_state.h"
#include "launcher/core/launcher_texts.h"
#include "launcher/core/launcher_view.h"
#include "launcher/core/server_runner.h"

#include <string>

// The files the launcher works with, as UTF-8 paths.
struct LauncherFiles {
    std::string configFile;     // config.ini
    std::string serverProgram;  // the velmoraconsole to start
};

class LauncherController {
public:
    // view and server outlive the controller; neither is used before Open.
    LauncherController(LauncherTexts texts, ControlTexts controlTexts, LauncherFiles files, LauncherView& view,
                       ServerRunner& server);
    LauncherController(const LauncherController&) = delete;
    LauncherController& operator=(const LauncherController&) = delete;

    // The window as it opens: Ready, the boxes filled from config.ini, a non-empty
    // folderArgument in place of the stored folder (saved by the next activation only), and the
    // address for the stored port.
    void Open(const std::string& folderArgument);

    // Checks the boxes, saves folder and port, starts the server. A refusal marks the box at
    // fault, explains and gives it the focus; an empty folder opens the picker instead.
    void Activate();
    void Stop();
    // The picked folder goes into the folder box; a cancelled picker changes nothing.
    void PickFolder();
    // The address opens only while the server runs.
    void OpenServerAddress();
    // The address for the port box's text as it is now.
    void ShowAddressOfPortBox();
    // The window asks to close; true lets it. The server never outlives the window: while it
    // runs the answer is false, the server is asked to stop, and the window is closed once the
    // server has ended or could not be stopped.
    bool CloseRequested();

    // The runner's reports. The server ended without Stop, mostly because it could not listen
    // on the port.
    void ServerEnded();
    // The server asked to stop has ended.
    void ServerStopped();
    // The server asked to stop did not end; it still counts as running.
    void ServerStopFailed();

    LauncherState State() const { return state_; }
    // Running or failed to stop: Stop is shown.
    bool IsRunning() const;

private:
    void RefuseActivation(ActivationProblem problem);
    void ShowAddress(const std::string& portText);
    void ShowState(LauncherState state);
    void CloseIfAsked();

    const LauncherTexts texts_;
    const ControlTexts controlTexts_;
    const LauncherFiles files_;
    LauncherView& view_;
    ServerRunner& server_;
    std::string address_;  // as shown
    LauncherState state_ = LauncherState::Ready;
    bool startedOnce_ = false;    // the folder box can be typed into after the first start
    bool closing_ = false;        // the window closes once the server has ended
    bool abandonServer_ = false;  // it could not be stopped; the window closes all the same
};
