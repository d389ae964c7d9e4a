#include "program/console_qr_code.h"

#include <qrcodegen.hpp>

#include <optional>

namespace {

// Two modules of light around the code: a terminal has few lines to spare, and phone cameras
// read a code with that much.
constexpr int kQuietZone = 2;

// Black on white from the 256-colour cube, whose entries colour schemes leave alone, after
// the basic black on white for a terminal that knows only those.
const std::string kDarkOnLight = "\x1b[30;47m\x1b[38;5;16;48;5;231m";
const std::string kReset = "\x1b[0m";

std::optional<qrcodegen::QrCode> Encode(const std::string& text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    try {
        // The lowest level gives the fewest modules, so the code takes the fewest lines.
        return qrcodegen::QrCode::encodeText(text.c_str(), qrcodegen::QrCode::Ecc::LOW);
    } catch (const qrcodegen::data_too_long&) {
        return std::nullopt;
    }
}

// Whether the module at x, y of the code with its quiet zone is dark.
bool IsDark(const qrcodegen::QrCode& code, int x, int y)
{
    // getModule answers false outside the code, which is the quiet zone.
    return code.getModule(x - kQuietZone, y - kQuietZone);
}

const char* HalfBlock(bool upperDark, bool lowerDark)
{
    if (upperDark && lowerDark) {
        return "\u2588";  // █
    }
    if (upperDark) {
        return "\u2580";  // ▀
    }
    if (lowerDark) {
        return "\u2584";  // ▄
    }
    return " ";
}

}  // namespace

std::vector<std::string> ConsoleQrCodeLines(const std::string& text)
{
    const std::optional<qrcodegen::QrCode> code = Encode(text);
    if (!code) {
        return {};
    }
    const int side = code->getSize() + 2 * kQuietZone;
    std::vector<std::string> lines;
    // An odd number of rows leaves the lower half of the last line light, quiet zone too.
    for (int y = 0; y < side; y += 2) {
        std::string line = kDarkOnLight;
        for (int x = 0; x < side; ++x) {
            line += HalfBlock(IsDark(*code, x, y), y + 1 < side && IsDark(*code, x, y + 1));
        }
        line += kReset;
        lines.push_back(std::move(line));
    }
    return lines;
}
