/*
 * Joins the window, the server runner and the controller. Model supplies callbacks that reach the
 * controller or the window, and Attach then creates the runner and the controller and hooks into
 * the window's messages. A server's end travels from the watching thread as a posted message to
 * WindowMessages, on to ServerEnded and from there to the controller. The callbacks and the
 * subclass hold this object's address, so it must outlive their use, as must the instance passed
 * in.
 */
#include "launcher/windows/app/launcher_app_windows.h"

#include "launcher/windows/context_menu_windows.h"
#include "launcher/windows/window/system_dialogs_windows.h"

#include <commctrl.h>

#include <utility>

namespace {

// Posted by the server's watching thread once per server: wParam is whether Stop was asked.
constexpr UINT kServerEndedMessage = WM_APP + 1;
// Together with the procedure this identifies the subclass, so setting and removing it must use
// the same value.
constexpr UINT_PTR kAppSubclass = 1;

}  // namespace

LauncherApp::LauncherApp(LauncherTexts texts, ControlTexts controlTexts, LauncherSetup setup,
                         const SingleInstance& instance)
    : texts_(std::move(texts)), controlTexts_(std::move(controlTexts)), setup_(std::move(setup)), instance_(instance)
{
}

// Can be called before Attach, because the callbacks look up window_ and controller_ when they
// run, not when they are made.
WindowModel LauncherApp::Model()
{
    WindowModel model;
    model.texts = WindowTextsOf(texts_, controlTexts_, setup_.publisherText,
                                texts_.ProductText + ' ' + setup_.version + "\n\n" + setup_.publisherPage);
    // The window reports clicks only once it is shown, after Attach made the controller.
    LauncherApp* self = this;
    model.on.activate = [self] { self->controller_->Activate(); };
    model.on.stop = [self] { self->controller_->Stop(); };
    model.on.folderButton = [self] { self->controller_->PickFolder(); };
    model.on.contextMenuButton = [self] { self->AskForContextMenu(); };
    model.on.qrCode = [self] { self->window_->ShowLargeQrCode(); };
    model.on.addressDoubleClick = [self] { self->controller_->OpenServerAddress(); };
    model.on.publisherLink = [self] { self->window_->OpenAddress(self->setup_.publisherPage); };
    model.on.closeRequested = [self] { return self->controller_->CloseRequested(); };
    return model;
}

void LauncherApp::Attach(LauncherWindow& window, const std::string& folderArgument)
{
    window_ = &window;
    // The thread's callback gets a copy of the handle, so it does not touch this object.
    HWND handle = window.Handle();
    // The watching thread only posts; everything else happens on the window's thread.
    server_.emplace([handle](const ServerEnd& end) {
        PostMessageW(handle, kServerEndedMessage, end.stopAsked ? 1 : 0, 0);
    });
    controller_.emplace(texts_, controlTexts_, LauncherFiles{setup_.configFile, setup_.serverProgram}, window,
                        *server_);
    // Comes after both emplace calls, since the procedure installed here leads to server_ and
    // controller_.
    SetWindowSubclass(handle, &LauncherApp::WindowMessages, kAppSubclass, reinterpret_cast<DWORD_PTR>(this));
    controller_->Open(folderArgument);
}

LRESULT CALLBACK LauncherApp::WindowMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                             DWORD_PTR self)
{
    auto* app = reinterpret_cast<LauncherApp*>(self);
    if (message == kServerEndedMessage) {
        // wParam carries the flag packed as 1 or 0 by the callback in Attach.
        app->ServerEnded(wParam != 0);
        return 0;
    }
    if (app->instance_.IsComeForwardRequest(message)) {
        app->window_->BringToFront();
        return 0;
    }
    // The last message a window gets: the subclass has to be gone before the window is, and the
    // message is still passed on below.
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, &LauncherApp::WindowMessages, kAppSubclass);
        app->window_ = nullptr;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

void LauncherApp::ServerEnded(bool stopAsked)
{
    // When the runner has no ended server to release, the message is dropped and the controller
    // hears nothing.
    if (!server_->ReleaseEnded()) {
        return;
    }
    if (stopAsked) {
        controller_->ServerStopped();
    } else {
        controller_->ServerEnded();
    }
}

void LauncherApp::AskForContextMenu()
{
    std::string error;
    // Cancel is an answer too: OK writes the menu entries, Cancel removes them. Either one can
    // fail, and both fill the same error text.
    const bool done = AskOkCancel(window_->Handle(), texts_.ProductText, texts_.MenuQuestionText)
        ? WriteFolderMenuEntries(texts_.MenuVerbText, setup_.launcherPath, &error)
        : RemoveFolderMenuEntries(&error);
    if (!done) {
        window_->ShowMessage(MessageIcon::Error, texts_.ErrorCaptionText, error);
    }
}
