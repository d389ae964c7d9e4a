/*
 * Drives the launcher window: it fills it from the stored settings, checks and saves the input,
 * starts and stops the server, and shows the resulting state. Model comes first, then Attach with
 * the window made from it; the callbacks need window_ and so must not run earlier. The server's
 * end is posted from its watching thread and handled in WindowMessages, so the members are changed
 * on the window's thread. state_ and startedOnce_ decide through ControlsIn what the window
 * offers.
 */
#include "launcher_controller_windows.h"

#include "config_file.h"
#include "context_menu_windows.h"
#include "qr_matrix.h"
#include "server_address.h"
#include "server_launch.h"
#include "system_dialogs_windows.h"

#include <commctrl.h>

#include <utility>

namespace {

// Posted by the server's watching thread once per server: wParam is whether Stop was asked.
constexpr UINT kServerEndedMessage = WM_APP + 1;
constexpr UINT_PTR kControllerSubclass = 1;

// RefuseActivation calls this for real problems alone; None is listed to complete the switch and
// shares the port's answer.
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

LauncherController::LauncherController(LauncherTexts texts, ControlTexts controlTexts, LauncherSetup setup,
                                       const SingleInstance& instance)
    : texts_(std::move(texts)), controlTexts_(std::move(controlTexts)), setup_(std::move(setup)), instance_(instance)
{
}

WindowModel LauncherController::Model(const std::string& folderArgument)
{
    WindowModel model;
    model.texts = WindowTextsOf(texts_, controlTexts_, setup_.publisherText,
                                texts_.ProductText + ' ' + setup_.version + "\n\n" + setup_.publisherPage);
    const LauncherSettings settings = ReadLauncherSettings(setup_.configFile);
    // A folder argument replaces the stored folder in the box but is not written to the file until
    // Activate saves it. User and password start empty.
    model.values = {folderArgument.empty() ? settings.path : folderArgument, settings.port, "", ""};
    model.address = LocalServerUrl(settings.port);
    model.qrCode = EncodeQrCode(model.address);

    LauncherController* self = this;
    model.on.activate = [self] { self->Activate(); };
    model.on.stop = [self] { self->Stop(); };
    model.on.folderButton = [self] { self->PickFolder(); };
    model.on.contextMenuButton = [self] { self->AskForContextMenu(); };
    model.on.qrCode = [self] { self->window_->ShowLargeQrCode(); };
    model.on.addressDoubleClick = [self] { self->OpenServerAddress(); };
    model.on.publisherLink = [self] { self->OpenPublisherPage(); };
    model.on.closeRequested = [self] { return self->CloseRequested(); };
    return model;
}

void LauncherController::Attach(LauncherWindow& window)
{
    window_ = &window;
    // Read back from the port box, so address_ is set before the first activation.
    address_ = LocalServerUrl(window.Values().port);
    SetWindowSubclass(window.Handle(), &LauncherController::WindowMessages, kControllerSubclass,
                      reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK LauncherController::WindowMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                     UINT_PTR, DWORD_PTR self)
{
    auto* controller = reinterpret_cast<LauncherController*>(self);
    if (message == kServerEndedMessage) {
        // Without a server there is no end to report, and ServerEnded would otherwise show an
        // occupied port or a stop.
        if (controller->server_) {
            controller->ServerEnded(wParam != 0);
        }
        return 0;
    }
    if (controller->instance_.IsComeForwardRequest(message)) {
        controller->window_->BringToFront();
        return 0;
    }
    // No message follows this one, so the subclass is removed here, and window_ is cleared as it
    // would point to a window that is gone.
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, &LauncherController::WindowMessages, kControllerSubclass);
        controller->window_ = nullptr;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

// Works in a fixed order: check the input, show the port and address, save the settings, start the
// server. A failure ends it at that step, so no server is started with refused input or unsaved
// settings.
void LauncherController::Activate()
{
    // The folder box is left out because RefuseActivation clears its mark itself.
    for (Box box : {Box::User, Box::Password, Box::Port}) {
        window_->MarkRed(box, false);
    }
    const WindowValues values = window_->Values();
    const ActivationCheck check = CheckActivation({values.folder, values.user, values.password, values.port});
    if (check.problem != ActivationProblem::None) {
        RefuseActivation(check.problem);
        return;
    }
    // From here on check.port replaces what was typed, so the box, the address, the settings file
    // and the server get the same text.
    window_->SetValue(Box::Port, check.port);
    ShowAddress(check.port);

    std::string error;
    // Folder and port are what is saved; the user and password go to the server launch alone.
    if (!WriteLauncherSettings(setup_.configFile, {values.folder, check.port}, &error)) {
        ShowMessage(window_->Handle(), MessageIcon::Error, texts_.ErrorCaptionText,
                    texts_.SettingsNotSavedText + "\n\n" + error);
        return;
    }
    HWND window = window_->Handle();
    // The watching thread only posts; everything else happens on the window's thread.
    auto onEnd = [window](const ServerEnd& end) {
        PostMessageW(window, kServerEndedMessage, end.stopAsked ? 1 : 0, 0);
    };
    // A server that ends at once is still handled in order: its message waits in the queue until
    // this function has returned, and by then server_ is set and the running state has been shown.
    server_ = ServerChild::Start(
        MakeServerLaunch(setup_.serverProgram, values.folder, check.port, values.user, values.password), onEnd,
        &error);
    if (!server_) {
        ShowState(LauncherState::StartFailed);
        return;
    }
    // Set before ShowState, which passes it to ControlsIn. It stays true for later servers.
    startedOnce_ = true;
    ShowState(LauncherState::Running);
}

// An empty folder is answered with the folder picker, and its mark lasts until the picker closes.
// For the other problems the box stays red until the next Activate and gets the focus after the
// message.
void LauncherController::RefuseActivation(ActivationProblem problem)
{
    const Box box = BoxOf(problem);
    window_->MarkRed(box, true);
    ShowMessage(window_->Handle(), MessageIcon::Warning, texts_.ErrorCaptionText, ProblemText(problem, texts_));
    if (problem == ActivationProblem::EmptyFolder) {
        PickFolder();
        window_->MarkRed(box, false);
        return;  // a folder picked here is started by the next Activate
    }
    window_->Focus(box);
}

void LauncherController::Stop()
{
    // The state shown does not change here but in ServerEnded, once the process has really ended.
    if (server_) {
        server_->Stop();
    }
}

void LauncherController::PickFolder()
{
    // The leading :: selects the free function; without it the name would mean this method. When
    // no folder comes back, the box keeps its text.
    if (const auto folder = ::PickFolder(window_->Handle(), texts_.SelectDirectoryText)) {
        window_->SetValue(Box::Folder, *folder);
    }
}

void LauncherController::AskForContextMenu()
{
    std::string error;
    // Both answers change something: OK writes the entries, Cancel removes them.
    const bool done = AskOkCancel(window_->Handle(), texts_.ProductText, texts_.MenuQuestionText)
        ? WriteFolderMenuEntries(texts_.MenuVerbText, setup_.launcherPath, &error)
        : RemoveFolderMenuEntries(&error);
    if (!done) {
        ShowMessage(window_->Handle(), MessageIcon::Error, texts_.ErrorCaptionText, error);
    }
}

void LauncherController::OpenServerAddress()
{
    // A double click on the address does nothing while no server is shown as running.
    if (IsRunning()) {
        OpenAddress(window_->Handle(), address_);
    }
}

void LauncherController::OpenPublisherPage()
{
    OpenAddress(window_->Handle(), setup_.publisherPage);
}

// False holds the window open. The first request then sets closing_ and asks the server to stop;
// when its end arrives, ServerEnded closes the window, and a request made then finds no server and
// gets true. HasEnded covers a process that is gone while its message is still queued.
bool LauncherController::CloseRequested()
{
    // The server never outlives the window: the window waits, still responsive, for its end.
    if (server_ && !server_->HasEnded()) {
        closing_ = true;
        server_->Stop();
        return false;
    }
    return true;
}

void LauncherController::ServerEnded(bool stopAsked)
{
    // Released before anything else, so that the Close below does not find a server to wait for.
    server_.reset();
    if (!stopAsked) {
        // The server ends by itself mostly when it cannot listen on the port.
        ShowState(LauncherState::PortOccupied);
        // The port box is also marked if ControlsIn says so for this state, and the focus lets the
        // user type another port right away.
        window_->Focus(Box::Port);
        return;
    }
    ShowState(LauncherState::Stopped);
    if (closing_) {
        window_->Close();
    }
}

void LauncherController::ShowAddress(const std::string& portText)
{
    // The text shown, the QR code and the address opened by a double click come from this one
    // string.
    address_ = LocalServerUrl(portText);
    window_->SetAddress(address_, EncodeQrCode(address_));
}

// The one place where state_ changes. Status text, controls and the port mark are all derived from
// the new state, so a mark from an earlier state is cleared when the new one does not call for it.
void LauncherController::ShowState(LauncherState state)
{
    state_ = state;
    const ControlStates controls = ControlsIn(state, startedOnce_);
    window_->SetStatus(StatusTextOf(state, texts_, controlTexts_));
    if (controls.running) {
        window_->ShowRunning();
    } else {
        window_->ShowIdle(controls.folderEditable);
    }
    window_->MarkRed(Box::Port, controls.portMarked);
}

bool LauncherController::IsRunning() const
{
    // Asks the same table that ShowState uses, so the answer agrees with the controls on screen.
    return ControlsIn(state_, startedOnce_).running;
}
