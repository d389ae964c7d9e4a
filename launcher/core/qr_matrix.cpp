/*
 * Turns text into a grid of dark and light modules with its white border included, and works out
 * where such a grid sits in a pixel box. The grid's size is the module count the placement takes.
 */
#include "launcher/core/qr_matrix.h"

#include <qrcodegen.hpp>

#include <algorithm>
#include <string>

QrMatrix EncodeQrCode(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    try {
        const qrcodegen::QrCode code =
            qrcodegen::QrCode::encodeText(std::string(text).c_str(), qrcodegen::QrCode::Ecc::LOW);
        QrMatrix matrix;
        matrix.size = code.getSize() + 2 * kQrQuietZone;
        matrix.dark.assign(static_cast<std::size_t>(matrix.size) * matrix.size, false);
        for (int y = 0; y < code.getSize(); ++y) {
            for (int x = 0; x < code.getSize(); ++x) {
                // With 21 code modules the grid is 25 wide, so module (0, 0) lands at 2 * 25 + 2 =
                // 52.
                const std::size_t index =
                    static_cast<std::size_t>(y + kQrQuietZone) * matrix.size + (x + kQrQuietZone);
                matrix.dark[index] = code.getModule(x, y);
            }
        }
        return matrix;
    } catch (const qrcodegen::data_too_long&) {
        return {};
    }
}

QrPlacement PlaceQrCode(int modules, int width, int height)
{
    if (modules <= 0) {
        return {};
    }
    // 25 modules in 110 x 130 pixels: step 4, left 5, top 15.
    const int step = std::max(0, std::min(width, height)) / modules;
    if (step == 0) {
        return {};
    }
    return {step, (width - step * modules) / 2, (height - step * modules) / 2};
}
