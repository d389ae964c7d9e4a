/*
 * Builds the launcher's texts in English or Chinese, chosen by one flag. Each load function
 * returns a new set by value, which the caller owns; both need the same flag for the window's
 * labels and its messages to agree in language.
 */
#include "launcher/core/launcher_texts.h"

namespace {

// A field forgotten here or in ChineseTexts stays an empty string without a compile error, so a
// new text has to be added to both functions.
LauncherTexts EnglishTexts()
{
    LauncherTexts t;
    t.StoppedText = "HTTP server is stopped.";
    t.TerminateFailedText = "Failed to terminate the process.";
    t.SelectDirectoryText = "Select Directory";
    t.EmptyPathText = "The folder path cannot be empty.";
    t.ErrorCaptionText = "Error";
    t.RunningText = "HTTP server is running...";
    t.StartFailedText = "Failed to start.";
    t.MenuHintText = "Create/Delete Context Menu";
    t.MenuQuestionText =
        "Do you want to create a system right-click menu (OK to create, Cancel to delete)?";
    t.MenuVerbText = "Velmora";
    t.AlreadyRunningText = "The software is already running!";
    t.ProductText = "Velmora";
    t.CredentialsPairText = "Both the login name and password must be set at the same time!";
    // Starts with a blank because StatusTextOf appends it directly to StartFailedText.
    t.PortOccupiedText = " (Port occupied，please change it)";
    t.PortInvalidText = "The port must be a number from 1 to 65535.";
    t.SettingsNotSavedText = "The settings could not be saved, so the server was not started.";
    return t;
}

LauncherTexts ChineseTexts()
{
    LauncherTexts t;
    // These are plain literals, so the compiler has to read and store them as UTF-8 for the
    // promise in the header to hold.
    t.StoppedText = "HTTP服务已停止。";
    t.TerminateFailedText = "终止进程失败。";
    t.SelectDirectoryText = "选择目录";
    t.EmptyPathText = "文件夹路径不能为空。";
    t.ErrorCaptionText = "错误";
    t.RunningText = "HTTP服务正在运行...";
    t.StartFailedText = "启动失败。";
    t.MenuHintText = "创建/注销右键菜单";
    t.MenuQuestionText = "您是否想创建系统右键菜单(OK创建，Cancel删除)？";
    t.MenuVerbText = "启动 Velmora";
    t.AlreadyRunningText = "软件已运行！";
    t.ProductText = "Velmora";
    t.CredentialsPairText = "登陆名和密码必须同时设置！";
    t.PortOccupiedText = " (端口被占用，请修改)";
    t.PortInvalidText = "端口必须是 1 到 65535 之间的数字。";
    t.SettingsNotSavedText = "无法保存设置，服务未启动。";
    return t;
}

}  // namespace

LauncherTexts LoadLauncherTexts(bool chinese)
{
    return chinese ? ChineseTexts() : EnglishTexts();
}

ControlTexts LoadControlTexts(bool chinese)
{
    if (chinese) {
        // Filled by position, in the member order of ControlTexts: five labels, the Activate and
        // Stop captions, the waiting text. All are strings, so two swapped entries would compile
        // and appear in each other's place.
        return {"文件夹：", "登陆名：", "密码：", "端口：", "移动设备打开：",
                "开启服务", "停止服务", "HTTP服务等待启动。"};
    }
    return {"Folder:", "User:", "Password:", "Port:", "Open on your mobile:",
            "Activate", "Stop", "HTTP server is waiting to start."};
}
