#pragma once

#include <string>

// Every text the launcher shows in a message, its status line or a menu, as UTF-8.
// Filled once at start in one language and only read afterwards.
struct LauncherTexts {
    std::string StoppedText;
    std::string TerminateFailedText;
    std::string SelectDirectoryText;
    std::string EmptyPathText;
    std::string ErrorCaptionText;
    std::string RunningText;
    std::string StartFailedText;
    std::string MenuHintText;
    std::string MenuQuestionText;
    std::string MenuVerbText;
    std::string AlreadyRunningText;
    std::string ProductText;
    std::string CredentialsPairText;
    std::string PortOccupiedText;
    // A port box that holds no number from 1 to 65535, and settings that could not be saved;
    // both stop the activation.
    std::string PortInvalidText;
    std::string SettingsNotSavedText;
};

// The window's own texts, as UTF-8: labels, button captions and the first status line.
struct ControlTexts {
    std::string FolderLabel;
    std::string UserLabel;
    std::string PasswordLabel;
    std::string PortLabel;
    std::string UrlLabel;
    std::string ActivateCaption;
    std::string StopCaption;
    std::string WaitingText;
};

LauncherTexts LoadLauncherTexts(bool chinese);
ControlTexts LoadControlTexts(bool chinese);
