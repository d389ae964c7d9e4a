#pragma once

// What the launcher's flow asks of its window, whichever system draws it. Texts are UTF-8.

#include "launcher/core/activation.h"
#include "launcher/core/launcher_state.h"

#include <optional>
#include <string>

// The boxes a person types into.
enum class Box { Folder, User, Password, Port };

enum class MessageIcon { None, Information, Warning, Error };

class LauncherView {
public:
    virtual ~LauncherView() = default;

    // What the boxes hold now.
    virtual ActivationBoxes Boxes() const = 0;
    virtual void SetBoxText(Box box, const std::string& text) = 0;
    virtual void MarkRed(Box box, bool red) = 0;
    virtual void Focus(Box box) = 0;

    // The address to open, as text and as QR code; the large code follows while it is open.
    virtual void ShowAddress(const std::string& address) = 0;
    // The focus in the address line with all of its text selected, ready to be copied.
    virtual void SelectAddress() = 0;
    // The status line.
    virtual void ShowStatus(const std::string& text) = 0;
    // Stop or Activate, the mast waving or still, the boxes and the folder button usable or
    // not. The port box's red mark comes through MarkRed.
    virtual void ShowControls(const ControlStates& controls) = 0;

    // A message with one OK button; returns once it is closed.
    virtual void ShowMessage(MessageIcon icon, const std::string& caption, const std::string& text) = 0;
    // The system's folder picker; the chosen folder's full path, nothing when cancelled.
    virtual std::optional<std::string> PickFolder(const std::string& title) = 0;
    // Opens an address in the default browser; failures are not reported.
    virtual void OpenAddress(const std::string& address) = 0;
    // Closes the window. Asked only when the window's own request to close would now be let
    // through, so a window that asks again on closing is not held back.
    virtual void Close() = 0;
};
