#pragma once

// QR codes drawn black on white with whole pixels a module, whatever the system's colours,
// so that a camera reads them at every DPI; and the large code in a window of its own.

#include "launcher/windows/window/window_model.h"

#include <windows.h>

#include <string>

// Fills box white and draws code in it as the core's PlaceQrCode places it, so that the
// windows of both systems show the same modules.
void PaintQrCode(HDC dc, const RECT& box, const QrMatrix& code);

// Opens, or updates when open, the window that shows code large, titled address, centred on
// owner. Esc or a click closes it. Returns the window; nothing is opened for an empty code.
HWND ShowLargeQrCode(HWND owner, HWND open, const std::string& address, const QrMatrix& code);
