// Opens the launcher window with a fixed model, so that it can be looked at without a server:
//   velmora_window_demo.exe [--language=en|--language=zh]
// Activate and Stop only switch what the window shows.

#include "launcher/core/launcher_state.h"
#include "launcher/core/launcher_texts.h"
#include "launcher/windows/window/launcher_window_windows.h"
#include "launcher/windows/window/system_dialogs_windows.h"
#include "launcher/windows/window/window_owners_windows.h"

#include <shellapi.h>

#include <memory>
#include <string>
#include <utility>

namespace {

constexpr char kAddress[] = "http://192.168.1.23";
constexpr char kPublisherPage[] = "http://velmora.example.org/";

// The launcher's own texts; only the version and the publisher are made up.
struct DemoTexts {
    // Copied into the model, while the title is also read from here by the menu question.
    WindowTexts window;
    std::string running;
    std::string stopped;
    std::string selectFolder;
    std::string menuQuestion;
};

// Builds the demo's texts from the same loaders and StatusTextOf that supply the launcher's
// wording, so a changed text shows up here without an edit.
DemoTexts TextsIn(bool chinese)
{
    const LauncherTexts texts = LoadLauncherTexts(chinese);
    const ControlTexts controls = LoadControlTexts(chinese);
    WindowTexts window = WindowTextsOf(texts, controls, "velmora.example.org",
                                       texts.ProductText + " 0.1\n\n" + kPublisherPage);
    // Entries follow the member order of DemoTexts. Only window is moved; texts and controls are
    // still read by the entries after it.
    return {std::move(window), StatusTextOf(LauncherState::Running, texts, controls),
            StatusTextOf(LauncherState::Stopped, texts, controls), texts.SelectDirectoryText, texts.MenuQuestionText};
}

bool WantsChinese()
{
    int count = 0;
    // LocalFree releases the whole array at once and is not called for null, which is what a
    // failed split of the command line gives.
    std::unique_ptr<LPWSTR, decltype(&LocalFree)> arguments(CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    for (int index = 1; arguments != nullptr && index < count; ++index) {
        // Exact match, case included; every other argument, --language=en among them, leaves the
        // choice at English.
        if (std::wstring(arguments.get()[index]) == L"--language=zh") {
            return true;
        }
    }
    return false;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    // Must outlive the window, whose folder picker needs COM on this thread; being declared first,
    // it is destroyed last.
    const ComApartment com;
    const bool chinese = WantsChinese();
    const DemoTexts texts = TextsIn(chinese);
    WindowModel model;
    model.texts = texts.window;
    // Filled by position as folder, port, user, password, which is not the order of the boxes on
    // screen.
    model.values = {chinese ? "C:\\Users\\Public\\音乐" : "C:\\Users\\Public\\Music", "80", "", ""};
    model.address = kAddress;
    model.qrCode = EncodeQrCode(kAddress);

    // Null until the model has been moved into the new window. The callbacks hold a reference to
    // this variable, not a copy, and so see the window once it is assigned.
    std::unique_ptr<LauncherWindow> window;
    model.on.activate = [&] {
        window->ShowStatus(texts.running);
        window->ShowControls(ControlsIn(LauncherState::Running, true));
        window->SelectAddress();
    };
    model.on.stop = [&] {
        window->ShowStatus(texts.stopped);
        window->ShowControls(ControlsIn(LauncherState::Stopped, true));
    };
    model.on.folderButton = [&] {
        // An empty optional, as after cancelling, leaves the box as it was.
        if (const auto folder = window->PickFolder(texts.selectFolder)) {
            window->SetBoxText(Box::Folder, *folder);
        }
    };
    // Only the question is shown; neither answer changes the system.
    model.on.contextMenuButton = [&] { AskOkCancel(window->Handle(), texts.window.title, texts.menuQuestion); };
    model.on.qrCode = [&] { window->ShowLargeQrCode(); };
    model.on.addressDoubleClick = [&] { window->OpenAddress(kAddress); };
    model.on.publisherLink = [&] { window->OpenAddress(kPublisherPage); };

    window = std::make_unique<LauncherWindow>(std::move(model));
    // A missing handle is the sign that the window could not be created; the message loop is then
    // never entered.
    if (window->Handle() == nullptr) {
        return 1;
    }
    window->Show(showCommand);
    return RunWindowMessages(*window);
}
