#pragma once

// One launcher per user desktop: the first holds a named mutex of the session; a later one
// finds it taken, broadcasts the registered message "Zadadozovaduv" and ends, and the first,
// seeing that message in its window procedure, comes to the front.

#include "launcher/windows/system_windows.h"

class SingleInstance {
public:
    // Takes the mutex, or finds it taken.
    SingleInstance();

    // False when another launcher holds the mutex, or when it could not be told (a mutex of that
    // name that this user may not open): starting a second window is the worse mistake.
    bool IsFirst() const { return first_; }

    // From a later launcher: lets the first take the foreground and asks it to come forward.
    void AskFirstToComeForward() const;

    // In the first launcher's window procedure: whether `message` is a later launcher's request.
    bool IsComeForwardRequest(UINT message) const { return message_ != 0 && message == message_; }

private:
    OwnedHandle mutex_;
    UINT message_ = 0;
    bool first_ = false;
};

// Restores the window when it is minimised and makes it the foreground window.
void BringWindowToFront(HWND window);
