#pragma once

// The address as a QR code: a square of modules, and how it is laid out in a box of pixels.

#include <string_view>
#include <vector>

// Modules of white on every side: two are enough for phone cameras and leave the small box of
// the main window room for larger modules.
inline constexpr int kQrQuietZone = 2;

// Pixels a module of the large code takes (logical pixels where the system scales): 10 device
// pixels or more at every scale factor from 1 up, where a phone further off needs 6.
inline constexpr int kLargeQrModulePixels = 10;

// The modules of a QR code, quiet zone included, row by row.
struct QrMatrix {
    int size = 0;  // modules across; 0 when there is no code
    std::vector<bool> dark;

    bool IsDark(int x, int y) const { return dark[static_cast<std::size_t>(y) * size + x]; }
};

// text (UTF-8) at the lowest error correction level, which gives the fewest modules, so the
// largest ones in a given box. Size 0 when the text is empty or too long for a code.
QrMatrix EncodeQrCode(std::string_view text);

// Where a code of modules across goes in a box of width x height pixels: each module a square of
// whole pixels, as many as fit, the code (quiet zone included) centred, whatever the whole
// modules leave over going evenly to the margins. modulePixels is 0 when the box is too small
// for one pixel a module or there is no code; then nothing is drawn.
struct QrPlacement {
    int modulePixels = 0;
    int left = 0;  // of the first module, quiet zone included
    int top = 0;
};

QrPlacement PlaceQrCode(int modules, int width, int height);
