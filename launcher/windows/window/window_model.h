#pragma once

// What the launcher's Windows window shows and whom it tells about clicks. The launcher's core
// fills it in one language; the window only shows it and reports back. Texts are UTF-8.

#include "launcher/core/launcher_texts.h"
#include "launcher/core/qr_matrix.h"

#include <functional>
#include <string>

struct WindowTexts {
    std::string title;            // the window's caption
    std::string folderLabel;
    std::string userLabel;
    std::string passwordLabel;
    std::string portLabel;
    std::string addressLabel;
    std::string activateCaption;
    std::string stopCaption;
    std::string status;           // the status line before the first start
    std::string publisher;        // the publisher's address in the status bar's last panel
    std::string menuHint;         // tool tip of the context-menu button
    std::string aboutCaption;
    std::string aboutText;        // product, version and publisher page, shown by a click on the mast
};

// The window's texts in the language of texts and controls, the first status line included;
// the About box shows aboutText under the caption "About".
WindowTexts WindowTextsOf(const LauncherTexts& texts, const ControlTexts& controls, std::string publisher,
                          std::string aboutText);

// What the boxes hold; read back from the window when Activate is clicked.
struct WindowValues {
    std::string folder;
    std::string port;
    std::string user;
    std::string password;
};

// Each is called on the window's thread; an empty one makes its click do nothing.
struct WindowCallbacks {
    std::function<void()> activate;
    std::function<void()> stop;
    std::function<void()> folderButton;
    std::function<void()> contextMenuButton;
    std::function<void()> qrCode;             // the small code was clicked: show it large
    std::function<void()> addressDoubleClick;
    std::function<void()> publisherLink;      // a click or double click on the status bar
    // The window is asked to close; false keeps it open (it is closed again later).
    std::function<bool()> closeRequested;
};

struct WindowModel {
    WindowTexts texts;
    WindowValues values;
    std::string address;
    QrMatrix qrCode;  // the core's code of the address, quiet zone included; size 0 shows none
    WindowCallbacks on;
};
