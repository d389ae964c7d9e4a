/*
 * Runs the launcher from the window's events and the server's reports. Activate checks, saves and
 * starts, and leaves at the first step that fails; ShowState records a new state and redraws the
 * status line and controls from it. Stop and CloseRequested only ask the server to end: the state
 * changes when ServerStopped, ServerEnded or ServerStopFailed is called. closing_ carries a close
 * request across that wait, and abandonServer_ lets the window go when the server could not be
 * stopped.
 */
#include "launcher/core/launcher_controller.h"

#include "launcher/core/config_file.h"
#include "launcher/core/server_address.h"
#include "launcher/core/server_launch.h"

#include <utility>

namespace {

Box BoxOf(ActivationProblem problem)
{
    switch (problem) {
    case ActivationProblem::EmptyFolder:
        return Box::Folder;
    case ActivationProblem::UserMissing:
        return Box::User;
    case ActivationProblem::PasswordMissing:
        return Box::Password;
    case ActivationProblem::PortInvalid:
    case ActivationProblem::None:
        break;
    }
    return Box::Port;
}

}  // namespace

LauncherController::LauncherController(LauncherTexts texts, ControlTexts controlTexts, LauncherFiles files,
                                       LauncherView& view, ServerRunner& server)
    : texts_(std::move(texts)),
      controlTexts_(std::move(controlTexts)),
      files_(std::move(files)),
      view_(view),
      server_(server)
{
}

void LauncherController::Open(const std::string& folderArgument)
{
    ShowState(LauncherState::Ready);
    const LauncherSettings settings = ReadLauncherSettings(files_.configFile);
    view_.SetBoxText(Box::Folder, folderArgument.empty() ? settings.path : folderArgument);
    view_.SetBoxText(Box::Port, settings.port);
    ShowAddress(settings.port);
}

void LauncherController::Activate()
{
    // Activate is not shown while a server runs; a second server would be left without a window.
    if (IsRunning()) {
        return;
    }
    // The folder box is left out because RefuseActivation clears its mark itself once the picker
    // is closed.
    for (Box box : {Box::User, Box::Password, Box::Port}) {
        view_.MarkRed(box, false);
    }
    const ActivationBoxes boxes = view_.Boxes();
    const ActivationCheck check = CheckActivation(boxes);
    if (check.problem != ActivationProblem::None) {
        RefuseActivation(check.problem);
        return;
    }
    // Box and address take the text that will be used: a typed "0" shows as "80" before it is
    // saved.
    view_.SetBoxText(Box::Port, check.port);
    ShowAddress(check.port);

    std::string error;
    // A failed save leaves the state as it was, so Activate can be pressed again.
    if (!WriteLauncherSettings(files_.configFile, {boxes.path, check.port}, &error)) {
        view_.ShowMessage(MessageIcon::Error, texts_.ErrorCaptionText, texts_.SettingsNotSavedText + "\n\n" + error);
        return;
    }
    if (!server_.Start(MakeServerLaunch(files_.serverProgram, boxes.path, check.port, boxes.user, boxes.password))) {
        ShowState(LauncherState::StartFailed);
        return;
    }
    // Set only after a successful start: when the first attempt fails, the folder can still be
    // chosen only with the picker.
    startedOnce_ = true;
    ShowState(LauncherState::Running);
    view_.SelectAddress();
}

void LauncherController::RefuseActivation(ActivationProblem problem)
{
    const Box box = BoxOf(problem);
    // Marked before the message, which returns only once it is closed, so that the box is red
    // while the message is read.
    view_.MarkRed(box, true);
    view_.ShowMessage(MessageIcon::Warning, texts_.ErrorCaptionText, ProblemText(problem, texts_));
    if (problem == ActivationProblem::EmptyFolder) {
        PickFolder();
        view_.MarkRed(box, false);
        return;  // a folder picked here is started by the next Activate
    }
    view_.Focus(box);
}

void LauncherController::Stop()
{
    server_.Stop();
}

void LauncherController::PickFolder()
{
    if (const std::optional<std::string> folder = view_.PickFolder(texts_.SelectDirectoryText)) {
        view_.SetBoxText(Box::Folder, *folder);
    }
}

void LauncherController::OpenServerAddress()
{
    if (IsRunning()) {
        view_.OpenAddress(address_);
    }
}

void LauncherController::ShowAddressOfPortBox()
{
    ShowAddress(view_.Boxes().port);
}

bool LauncherController::CloseRequested()
{
    if (!server_.IsRunning() || abandonServer_) {
        return true;
    }
    // The window waits, still responsive, for the server's end.
    closing_ = true;
    // closing_ is already set, so the report that follows finds it and closes the window, even if
    // it comes from inside this call.
    server_.Stop();
    return false;
}

void LauncherController::ServerEnded()
{
    ShowState(LauncherState::PortOccupied);
    // Comes after ShowState, which has made the port box editable again.
    view_.Focus(Box::Port);
    CloseIfAsked();
}

void LauncherController::ServerStopped()
{
    ShowState(LauncherState::Stopped);
    CloseIfAsked();
}

void LauncherController::ServerStopFailed()
{
    ShowState(LauncherState::StopFailed);
    if (closing_) {
        // Asking again would change nothing: the window goes, as its person asked.
        abandonServer_ = true;
        // If closing makes the window ask CloseRequested again, the server may still be running;
        // without abandonServer_ the answer would be false and the window would stay.
        view_.Close();
    }
}

void LauncherController::CloseIfAsked()
{
    if (closing_) {
        view_.Close();
    }
}

bool LauncherController::IsRunning() const
{
    return ControlsIn(state_, startedOnce_).running;
}

void LauncherController::ShowAddress(const std::string& portText)
{
    // Kept so that OpenServerAddress opens the same address the window shows.
    address_ = LocalServerUrl(portText);
    view_.ShowAddress(address_);
}

void LauncherController::ShowState(LauncherState state)
{
    state_ = state;
    const ControlStates controls = ControlsIn(state, startedOnce_);
    view_.ShowStatus(StatusTextOf(state, texts_, controlTexts_));
    view_.ShowControls(controls);
    // Each state change sets or clears this mark, and only PortOccupied sets it. A refused port is
    // marked by RefuseActivation without a state change, so it stays red until the next Activate.
    view_.MarkRed(Box::Port, controls.portMarked);
}
