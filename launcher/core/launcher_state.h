#pragma once

// What the window shows in each state of the server: the status line and which controls can
// be used.

#include "launcher/core/launcher_texts.h"

#include <string>

enum class LauncherState {
    Ready,         // nothing started yet
    Running,       // the server runs
    StopFailed,    // asked to stop, it did not end; it still counts as running
    Stopped,       // ended after Stop
    StartFailed,   // the program could not be started
    PortOccupied,  // ended by itself, mostly because another program uses the port
};

struct ControlStates {
    bool running = false;               // Stop shown in Activate's place; the mast animates
    bool folderEditable = false;        // the folder box can be typed into
    bool folderPickerEnabled = false;   // the "..." button
    bool loginAndPortEditable = false;  // user name, password and port boxes
    bool portMarked = false;            // the port box is red

    bool operator==(const ControlStates&) const = default;
};

// startedOnce: a server was started before; from then on the folder box can be typed into.
ControlStates ControlsIn(LauncherState state, bool startedOnce);

std::string StatusTextOf(LauncherState state, const LauncherTexts& texts, const ControlTexts& controlTexts);
