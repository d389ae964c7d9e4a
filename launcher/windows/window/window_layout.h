#pragma once

// Where the launcher window's controls sit, designed at 96 dpi and scaled to a monitor's DPI.
// Pure arithmetic, so that it is tested anywhere.

#include <array>

struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PixelRect&) const = default;
};

enum class Control {
    FolderLabel,
    Folder,
    FolderButton,
    UserLabel,
    User,
    PasswordLabel,
    Password,
    RevealButton,
    PortLabel,
    Port,
    AddressLabel,
    Address,
    Activate,
    Stop,
    Mast,
    QrCode,
    ContextMenuButton,
    StatusBar,
};
constexpr int kControlCount = static_cast<int>(Control::StatusBar) + 1;

constexpr int kDesignDpi = 96;
constexpr int kClientWidth = 484;
constexpr int kClientHeight = 202;
// Right edges of the status bar's first two panels; the third takes the rest.
constexpr std::array<int, 2> kStatusPanelEdges = {10, 330};
// The mast pictures, and the picture on the context-menu button.
constexpr int kMastWidth = 26;
constexpr int kMastHeight = 24;
constexpr int kMouseSide = 24;
// The mast's frames change this often while the server runs.
constexpr unsigned kMastIntervalMs = 500;

// The control's place in the client area at 96 dpi.
PixelRect DesignRect(Control control);

// A length at 96 dpi in pixels at dpi, rounded to the nearest.
int ScaleToDpi(int value, int dpi);
// A rectangle's edges scaled one by one, so that controls that touch at 96 dpi still touch.
PixelRect ScaleRect(PixelRect rect, int dpi);

// Pixels a module takes in the large code's window: the core's size at 96 dpi, whole pixels at
// every DPI, for a phone's camera further off.
int LargeQrModulePixels(int dpi);
// The client side of the large code's window for a code of modules across, quiet zone included.
int LargeQrSide(int modules, int dpi);
