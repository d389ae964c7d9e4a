#pragma once

// What the window asks of the system and of the person in front of it: message boxes, the
// folder picker and the default browser.

#include "launcher/core/launcher_view.h"

#include <windows.h>

#include <optional>
#include <string>

// A message with one OK button; returns once it is closed.
void ShowMessage(HWND owner, MessageIcon icon, const std::string& caption, const std::string& text);
// A question with a warning icon and the buttons OK and Cancel; true only for OK.
bool AskOkCancel(HWND owner, const std::string& caption, const std::string& text);
// The system's folder picker; the chosen folder's full path, nothing when cancelled or when
// the choice is no folder of the file system. COM must be initialised on the calling thread.
std::optional<std::string> PickFolder(HWND owner, const std::string& title);
// Opens an address with its registered program, the browser for a web address; failures are
// not reported.
void OpenAddress(HWND owner, const std::string& address);
