// The launcher's texts in both languages, byte for byte.
#include "launcher/core/launcher_texts.h"

#include <gtest/gtest.h>

namespace {

// Every text as {English, Chinese} in UTF-8. The full-width marks are written as escapes so
// that a look-alike ASCII mark cannot pass: \xef\xbc\x8c comma, \xef\xbc\x9a colon,
// \xe3\x80\x82 full stop, \xef\xbc\x81 exclamation mark, \xef\xbc\x9f question mark.
template <typename Texts>
struct TextCase {
    const char* name;
    std::string Texts::*text;
    const char* english;
    const char* chinese;
};

const TextCase<LauncherTexts> launcherCases[] = {
    {"ProductText", &LauncherTexts::ProductText, "Velmora", "Velmora"},
    {"StoppedText", &LauncherTexts::StoppedText, "HTTP server is stopped.", "HTTP服务已停止\xe3\x80\x82"},
    {"TerminateFailedText", &LauncherTexts::TerminateFailedText, "Failed to terminate the process.",
     "终止进程失败\xe3\x80\x82"},
    {"SelectDirectoryText", &LauncherTexts::SelectDirectoryText, "Select Directory", "选择目录"},
    {"EmptyPathText", &LauncherTexts::EmptyPathText, "The folder path cannot be empty.",
     "文件夹路径不能为空\xe3\x80\x82"},
    {"ErrorCaptionText", &LauncherTexts::ErrorCaptionText, "Error", "错误"},
    {"RunningText", &LauncherTexts::RunningText, "HTTP server is running...", "HTTP服务正在运行..."},
    {"StartFailedText", &LauncherTexts::StartFailedText, "Failed to start.", "启动失败\xe3\x80\x82"},
    {"MenuHintText", &LauncherTexts::MenuHintText, "Create/Delete Context Menu", "创建/注销右键菜单"},
    {"MenuQuestionText", &LauncherTexts::MenuQuestionText,
     "Do you want to create a system right-click menu (OK to create, Cancel to delete)?",
     "您是否想创建系统右键菜单(OK创建\xef\xbc\x8c" "Cancel删除)\xef\xbc\x9f"},
    {"MenuVerbText", &LauncherTexts::MenuVerbText, "Velmora", "启动 Velmora"},
    {"AlreadyRunningText", &LauncherTexts::AlreadyRunningText, "The software is already running!",
     "软件已运行\xef\xbc\x81"},
    {"CredentialsPairText", &LauncherTexts::CredentialsPairText,
     "Both the login name and password must be set at the same time!", "登陆名和密码必须同时设置\xef\xbc\x81"},
    {"PortOccupiedText", &LauncherTexts::PortOccupiedText, " (Port occupied\xef\xbc\x8cplease change it)",
     " (端口被占用\xef\xbc\x8c请修改)"},
    {"PortInvalidText", &LauncherTexts::PortInvalidText, "The port must be a number from 1 to 65535.",
     "端口必须是 1 到 65535 之间的数字\xe3\x80\x82"},
    {"SettingsNotSavedText", &LauncherTexts::SettingsNotSavedText,
     "The settings could not be saved, so the server was not started.", "无法保存设置\xef\xbc\x8c服务未启动\xe3\x80\x82"},
};

const TextCase<ControlTexts> controlCases[] = {
    {"FolderLabel", &ControlTexts::FolderLabel, "Folder:", "文件夹\xef\xbc\x9a"},
    {"UserLabel", &ControlTexts::UserLabel, "User:", "登陆名\xef\xbc\x9a"},
    {"PasswordLabel", &ControlTexts::PasswordLabel, "Password:", "密码\xef\xbc\x9a"},
    {"PortLabel", &ControlTexts::PortLabel, "Port:", "端口\xef\xbc\x9a"},
    {"UrlLabel", &ControlTexts::UrlLabel, "Open on your mobile:", "移动设备打开\xef\xbc\x9a"},
    {"ActivateCaption", &ControlTexts::ActivateCaption, "Activate", "开启服务"},
    {"StopCaption", &ControlTexts::StopCaption, "Stop", "停止服务"},
    {"WaitingText", &ControlTexts::WaitingText, "HTTP server is waiting to start.", "HTTP服务等待启动\xe3\x80\x82"},
};

TEST(LauncherTexts, ByteForByte)
{
    const LauncherTexts english = LoadLauncherTexts(false);
    const LauncherTexts chinese = LoadLauncherTexts(true);
    for (const auto& c : launcherCases) {
        EXPECT_EQ(english.*c.text, c.english) << c.name;
        EXPECT_EQ(chinese.*c.text, c.chinese) << c.name;
    }
}

TEST(LauncherTexts, ControlsByteForByte)
{
    const ControlTexts english = LoadControlTexts(false);
    const ControlTexts chinese = LoadControlTexts(true);
    for (const auto& c : controlCases) {
        EXPECT_EQ(english.*c.text, c.english) << c.name;
        EXPECT_EQ(chinese.*c.text, c.chinese) << c.name;
    }
}

}  // namespace
