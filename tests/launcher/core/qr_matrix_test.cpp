// The QR code as modules, and its layout in whole pixels a module. Whether a drawn code reads
// back is checked where it is drawn, with a reader that shares no code with the encoder.
#include "launcher/core/qr_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// The 7 x 7 finder pattern whose top-left module is at x, y: a dark ring, a light ring and a
// dark 3 x 3 centre.
bool HasFinderAt(const QrMatrix& code, int x, int y)
{
    for (int dy = 0; dy < 7; ++dy) {
        for (int dx = 0; dx < 7; ++dx) {
            const int ring = std::max(std::abs(dx - 3), std::abs(dy - 3));
            if (code.IsDark(x + dx, y + dy) != (ring != 2)) {
                return false;
            }
        }
    }
    return true;
}

TEST(QrMatrix, ModulesWithQuietZone)
{
    const struct {
        std::string text;
        int size;  // code and two modules of quiet zone on each side
    } cases[] = {
        {"http://10.0.0.2", 21 + 4},
        {"http://255.255.255.255:65535", 25 + 4},
        {"", 0},
        {"http://10.0.0.2:" + std::string(3000, '9'), 0},  // too long for any code
    };
    for (const auto& c : cases) {
        const QrMatrix code = EncodeQrCode(c.text);
        ASSERT_EQ(code.size, c.size) << c.text.size() << " characters";
        ASSERT_EQ(code.dark.size(), static_cast<std::size_t>(c.size * c.size));
        if (c.size == 0) {
            continue;
        }
        for (int i = 0; i < c.size; ++i) {
            for (int q = 0; q < kQrQuietZone; ++q) {
                EXPECT_FALSE(code.IsDark(i, q) || code.IsDark(i, c.size - 1 - q) || code.IsDark(q, i)
                             || code.IsDark(c.size - 1 - q, i))
                    << "quiet zone at " << i << ", " << q;
            }
        }
        const int far = c.size - kQrQuietZone - 7;
        EXPECT_TRUE(HasFinderAt(code, kQrQuietZone, kQrQuietZone));
        EXPECT_TRUE(HasFinderAt(code, far, kQrQuietZone));
        EXPECT_TRUE(HasFinderAt(code, kQrQuietZone, far));
    }
}

TEST(QrMatrix, WholePixelsCentred)
{
    const struct {
        int modules, width, height;
        QrPlacement expected;  // modulePixels, left, top
    } cases[] = {
        {25, 61, 58, {2, 5, 4}},     // the window's box at scale 1
        {25, 76, 72, {2, 13, 11}},   // at 1.25
        {25, 122, 116, {4, 11, 8}},  // at 2
        {29, 61, 58, {2, 1, 0}},     // the longest address
        {25, 100, 60, {2, 25, 5}},   // a wide box: the smaller side decides
        {25, 250, 250, {10, 0, 0}},  // the large window: exactly its modules
        {25, 24, 24, {0, 0, 0}},     // below one pixel a module: nothing
        {0, 61, 58, {0, 0, 0}},      // no code
        {25, -5, 58, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const QrPlacement place = PlaceQrCode(c.modules, c.width, c.height);
        const std::string name =
            std::to_string(c.modules) + " in " + std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(place.modulePixels, c.expected.modulePixels) << name;
        EXPECT_EQ(place.left, c.expected.left) << name;
        EXPECT_EQ(place.top, c.expected.top) << name;
        if (place.modulePixels > 0) {
            // The code fits, and the margins differ by one pixel at the most.
            const int side = place.modulePixels * c.modules;
            EXPECT_LE(std::abs((c.width - side - place.left) - place.left), 1) << name;
            EXPECT_LE(std::abs((c.height - side - place.top) - place.top), 1) << name;
        }
    }
}

}  // namespace
