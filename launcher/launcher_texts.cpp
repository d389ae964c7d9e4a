/*
 * Supplies the launcher's texts in English or Chinese, chosen by one flag. Messages are filled
 * field by field, while the window's labels are filled by position, so the two kinds need
 * different care when a text is added. Each call builds a fresh set and no state is kept here.
 */
#include "launcher_texts.h"

namespace {

LauncherTexts EnglishTexts()
{
    // A field that is not assigned stays an empty QString without any compiler error, so a new
    // text has to be added in both language functions.
    LauncherTexts t;
    // QStringLiteral lays out the string data at compile time, so nothing is converted or
    // allocated for it at run time.
    t.StoppedText = QStringLiteral("HTTP server is stopped.");
    t.TerminateFailedText = QStringLiteral("Failed to terminate the process.");
    t.SelectDirectoryText = QStringLiteral("Select Directory");
    t.EmptyPathText = QStringLiteral("The folder path cannot be empty.");
    t.ErrorCaptionText = QStringLiteral("Error");
    t.RunningText = QStringLiteral("HTTP server is running...");
    t.StartFailedText = QStringLiteral("Failed to start.");
    t.MenuHintText = QStringLiteral("Create/Delete Context Menu");
    t.MenuQuestionText =
        QStringLiteral("Do you want to create a system right-click menu (OK to create, Cancel to delete)?");
    t.MenuVerbText = QStringLiteral("Velmora");
    t.AlreadyRunningText = QStringLiteral("The software is already running!");
    t.ProductText = QStringLiteral("Velmora");
    t.CredentialsPairText = QStringLiteral("Both the login name and password must be set at the same time!");
    // The leading blank separates this from text placed before it.
    t.PortOccupiedText = QStringLiteral(" (Port occupied，please change it)");
    t.PortInvalidText = QStringLiteral("The port must be a number from 1 to 65535.");
    t.SettingsNotSavedText = QStringLiteral("The settings could not be saved, so the server was not started.");
    return t;
}

LauncherTexts ChineseTexts()
{
    // Must set the same fields as EnglishTexts. The literals go beyond ASCII, so the file has to
    // stay in the encoding the compiler expects.
    LauncherTexts t;
    t.StoppedText = QStringLiteral("HTTP服务已停止。");
    t.TerminateFailedText = QStringLiteral("终止进程失败。");
    t.SelectDirectoryText = QStringLiteral("选择目录");
    t.EmptyPathText = QStringLiteral("文件夹路径不能为空。");
    t.ErrorCaptionText = QStringLiteral("错误");
    t.RunningText = QStringLiteral("HTTP服务正在运行...");
    t.StartFailedText = QStringLiteral("启动失败。");
    t.MenuHintText = QStringLiteral("创建/注销右键菜单");
    t.MenuQuestionText = QStringLiteral("您是否想创建系统右键菜单(OK创建，Cancel删除)？");
    t.MenuVerbText = QStringLiteral("启动 Velmora");
    t.AlreadyRunningText = QStringLiteral("软件已运行！");
    t.ProductText = QStringLiteral("Velmora");
    t.CredentialsPairText = QStringLiteral("登陆名和密码必须同时设置！");
    t.PortOccupiedText = QStringLiteral(" (端口被占用，请修改)");
    t.PortInvalidText = QStringLiteral("端口必须是 1 到 65535 之间的数字。");
    t.SettingsNotSavedText = QStringLiteral("无法保存设置，服务未启动。");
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
        // The order is that of the fields in ControlTexts: the fourth text is PortLabel, the last
        // WaitingText. All are QStrings, so two swapped texts would still compile.
        return {QStringLiteral("文件夹："), QStringLiteral("登陆名："),   QStringLiteral("密码："),
                QStringLiteral("端口："),   QStringLiteral("移动设备打开："), QStringLiteral("开启服务"),
                QStringLiteral("停止服务"), QStringLiteral("HTTP服务等待启动。")};
    }
    // Same order as the Chinese list; a field added in the middle of the struct shifts both.
    return {QStringLiteral("Folder:"), QStringLiteral("User:"),     QStringLiteral("Password:"),
            QStringLiteral("Port:"),   QStringLiteral("Open on your mobile:"), QStringLiteral("Activate"),
            QStringLiteral("Stop"),    QStringLiteral("HTTP server is waiting to start.")};
}
