#pragma once

#include <QString>

// Every text the launcher shows in a message, its status line or a menu.
// Filled once at start in one language and only read afterwards.
struct LauncherTexts {
    QString StoppedText;
    QString TerminateFailedText;
    QString SelectDirectoryText;
    QString EmptyPathText;
    QString ErrorCaptionText;
    QString RunningText;
    QString StartFailedText;
    QString MenuHintText;
    QString MenuQuestionText;
    QString MenuVerbText;
    QString AlreadyRunningText;
    QString ProductText;
    QString CredentialsPairText;
    QString PortOccupiedText;
    // A port box that holds no number from 1 to 65535, and settings that could not be saved;
    // both stop the activation.
    QString PortInvalidText;
    QString SettingsNotSavedText;
};

// The window's own texts: labels, button captions and the first status line.
struct ControlTexts {
    QString FolderLabel;
    QString UserLabel;
    QString PasswordLabel;
    QString PortLabel;
    QString UrlLabel;
    QString ActivateCaption;
    QString StopCaption;
    QString WaitingText;
};

LauncherTexts LoadLauncherTexts(bool chinese);
ControlTexts LoadControlTexts(bool chinese);
