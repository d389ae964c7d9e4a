/*
 * Gives each control its rectangle at 96 dpi and converts lengths and rectangles to a monitor's
 * DPI. ScaleToDpi does all the rounding: ScaleRect applies it to edges, and the large code's size
 * applies it to a single module before multiplying.
 */
#include "launcher/windows/window/window_layout.h"

#include "launcher/core/qr_matrix.h"

#include <algorithm>

PixelRect DesignRect(Control control)
{
    switch (control) {
    case Control::FolderLabel:
        return {51, 20, 181, 17};
    case Control::Folder:
        return {51, 37, 181, 25};
    case Control::FolderButton:
        return {232, 37, 24, 25};
    case Control::UserLabel:
        return {48, 71, 72, 17};
    case Control::User:
        return {48, 88, 72, 25};
    case Control::PasswordLabel:
        return {120, 71, 72, 17};
    case Control::Password:
        return {120, 88, 72, 25};
    case Control::RevealButton:
        return {192, 88, 19, 25};
    case Control::PortLabel:
        return {213, 71, 43, 17};
    case Control::Port:
        return {213, 88, 43, 25};
    case Control::AddressLabel:
        return {277, 39, 187, 17};
    case Control::Address:
        return {277, 56, 187, 17};
    // Both buttons take the same place, so only one of them can be in view at a time.
    case Control::Activate:
    case Control::Stop:
        return {48, 128, 211, 30};
    case Control::Mast:
        return {272, 128, kMastWidth, kMastHeight};
    case Control::QrCode:
        return {336, 96, 61, 58};
    case Control::ContextMenuButton:
        return {448, 0, 28, 28};
    case Control::StatusBar:
        return {0, 180, kClientWidth, 22};
    }
    // Reached only for a value outside the enum; the rectangle is then empty.
    return {};
}

int ScaleToDpi(int value, int dpi)
{
    // Widened before multiplying so that the product can't overflow an int. Halves round away from
    // zero: 2 at 120 dpi is 2.5 and gives 3, and -2 gives -3.
    const long long scaled = static_cast<long long>(value) * dpi;
    const long long half = kDesignDpi / 2;
    return static_cast<int>(scaled >= 0 ? (scaled + half) / kDesignDpi : -((-scaled + half) / kDesignDpi));
}

PixelRect ScaleRect(PixelRect rect, int dpi)
{
    const int left = ScaleToDpi(rect.left, dpi);
    const int top = ScaleToDpi(rect.top, dpi);
    // Width and height are differences of scaled edges. At 144 dpi the address label runs from 39
    // to 56, scaled 59 to 84, so it is 25 high; scaling its height of 17 alone would give 26 and
    // overlap the address.
    return {left, top, ScaleToDpi(rect.left + rect.width, dpi) - left, ScaleToDpi(rect.top + rect.height, dpi) - top};
}

int LargeQrModulePixels(int dpi)
{
    // At least one pixel, so that a tiny DPI can't make the code vanish.
    return std::max(1, ScaleToDpi(kLargeQrModulePixels, dpi));
}

int LargeQrSide(int modules, int dpi)
{
    return modules <= 0 ? 0 : modules * LargeQrModulePixels(dpi);
}
