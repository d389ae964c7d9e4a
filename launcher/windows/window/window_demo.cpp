// Opens the launcher window with a fixed model, so that it can be looked at without a server:
//   velmora_window_demo.exe [--language=en|--language=zh]
// Activate and Stop only switch what the window shows.

#include "launcher_window.h"
#include "system_dialogs.h"
#include "win32_handles.h"

#include <shellapi.h>

#include <memory>
#include <string>

namespace {

constexpr char kAddress[] = "http://192.168.1.23";
constexpr char kPublisherPage[] = "http://velmora.example.org/";

// The callbacks read these texts for as long as the window lives, so they are kept apart from the
// model, which is moved into the window.
struct DemoTexts {
    WindowTexts window;
    std::string running;
    std::string stopped;
    std::string selectFolder;
    std::string menuQuestion;
};

DemoTexts EnglishTexts()
{
    // The inner braces fill WindowTexts by position. Its members are all strings, so two swapped
    // entries would still compile and show up in the wrong places.
    return {{"Velmora", "Folder:", "User:", "Password:", "Port:", "Open on your mobile:", "Activate", "Stop",
             "HTTP server is waiting to start.", "velmora.example.org", "Create/Delete Context Menu", "About",
             std::string("Velmora 0.1\n\n") + kPublisherPage},
            "HTTP server is running...",
            "HTTP server is stopped.",
            "Select Directory",
            "Do you want to create a system right-click menu (OK to create, Cancel to delete)?"};
}

// Keeps the order of entries of EnglishTexts; a text added to one must be added to the other at
// the same position.
DemoTexts ChineseTexts()
{
    return {{"Velmora", "文件夹：", "登陆名：", "密码：", "端口：", "移动设备打开：", "开启服务", "停止服务",
             "HTTP服务等待启动。", "velmora.example.org", "创建/注销右键菜单", "About",
             std::string("Velmora 0.1\n\n") + kPublisherPage},
            "HTTP服务正在运行...",
            "HTTP服务已停止。",
            "选择目录",
            "您是否想创建系统右键菜单(OK创建，Cancel删除)？"};
}

bool WantsChinese()
{
    int count = 0;
    // The array and its strings are one block, so a single LocalFree releases them. On failure the
    // pointer is null, the loop does not run and the answer is English.
    std::unique_ptr<LPWSTR, decltype(&LocalFree)> arguments(CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    // Index 0 is the program's name.
    for (int index = 1; arguments != nullptr && index < count; ++index) {
        if (std::wstring(arguments.get()[index]) == L"--language=zh") {
            return true;
        }
    }
    return false;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    // Declared first and so destroyed last: COM stays initialised until the window is gone.
    const ComApartment com;
    const bool chinese = WantsChinese();
    const DemoTexts texts = chinese ? ChineseTexts() : EnglishTexts();
    WindowModel model;
    model.texts = texts.window;
    // Positions are folder, port, user, password: port 80, with user and password left empty.
    model.values = {chinese ? "C:\\Users\\Public\\音乐" : "C:\\Users\\Public\\Music", "80", "", ""};
    model.address = kAddress;
    model.qrCode = EncodeQrCode(kAddress);

    // The callbacks capture this pointer by reference while it is still null, so none may run
    // before the assignment below.
    std::unique_ptr<LauncherWindow> window;
    model.on.activate = [&] {
        window->SetStatus(texts.running);
        window->ShowRunning();
    };
    model.on.stop = [&] {
        window->SetStatus(texts.stopped);
        window->ShowIdle(true);
    };
    model.on.folderButton = [&] {
        if (const auto folder = PickFolder(window->Handle(), texts.selectFolder)) {
            window->SetValue(Box::Folder, *folder);
        }
    };
    // The answer is dropped; the demo creates and deletes no menu.
    model.on.contextMenuButton = [&] { AskOkCancel(window->Handle(), texts.window.title, texts.menuQuestion); };
    model.on.qrCode = [&] { window->ShowLargeQrCode(); };
    model.on.addressDoubleClick = [&] { OpenAddress(window->Handle(), kAddress); };
    model.on.publisherLink = [&] { OpenAddress(window->Handle(), kPublisherPage); };

    window = std::make_unique<LauncherWindow>(std::move(model));
    // Without a window there is nothing to show or to pump messages for, so the program ends with
    // exit code 1.
    if (window->Handle() == nullptr) {
        return 1;
    }
    window->Show(showCommand);
    return RunWindowMessages(*window);
}
