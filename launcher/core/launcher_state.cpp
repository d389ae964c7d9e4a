/*
 * Derives what the window shows from the server's state and from whether a server was ever
 * started; nothing is stored here, so the caller has to ask again after each change.
 */
#include "launcher/core/launcher_state.h"

namespace {

bool IsRunning(LauncherState state)
{
    return state == LauncherState::Running || state == LauncherState::StopFailed;
}

}  // namespace

ControlStates ControlsIn(LauncherState state, bool startedOnce)
{
    const bool running = IsRunning(state);
    ControlStates controls;
    controls.running = running;
    // In Ready before any start the folder comes from the picker only; in Stopped it can be typed
    // as well.
    controls.folderEditable = !running && startedOnce;
    controls.folderPickerEnabled = !running;
    controls.loginAndPortEditable = !running;
    controls.portMarked = state == LauncherState::PortOccupied;
    return controls;
}

std::string StatusTextOf(LauncherState state, const LauncherTexts& texts, const ControlTexts& controlTexts)
{
    switch (state) {
    case LauncherState::Ready:
        return controlTexts.WaitingText;
    case LauncherState::Running:
        return texts.RunningText;
    case LauncherState::StopFailed:
        return texts.TerminateFailedText;
    case LauncherState::Stopped:
        return texts.StoppedText;
    case LauncherState::StartFailed:
        return texts.StartFailedText;
    case LauncherState::PortOccupied:
        // The second text brings its own leading blank, giving "Failed to start. (Port occupied"
        // and so on.
        return texts.StartFailedText + texts.PortOccupiedText;
    }
    return {};
}
