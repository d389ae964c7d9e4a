// The launcher window's places and the large QR code's size: pure arithmetic, checked on every system.
#include "launcher/windows/window/window_layout.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

const std::vector<int> kDpis = {96, 120, 144, 168, 192, 240, 288};

TEST(LauncherWindowLayout, ControlsThatTouchAt96DpiTouchAtEveryDpi)
{
    // Left control's right edge meets the right control's left edge.
    const std::vector<std::pair<Control, Control>> neighbours = {
        {Control::Folder, Control::FolderButton},
        {Control::User, Control::Password},
        {Control::Password, Control::RevealButton},
    };
    for (int dpi : kDpis) {
        for (const auto& [left, right] : neighbours) {
            const PixelRect a = ScaleRect(DesignRect(left), dpi);
            const PixelRect b = ScaleRect(DesignRect(right), dpi);
            EXPECT_EQ(a.left + a.width, b.left) << dpi << " dpi, control " << static_cast<int>(left);
            EXPECT_EQ(a.top, b.top);
            EXPECT_EQ(a.height, b.height);
        }
        const PixelRect bar = ScaleRect(DesignRect(Control::StatusBar), dpi);
        EXPECT_EQ(bar.top + bar.height, ScaleToDpi(kClientHeight, dpi)) << "status bar on the bottom edge";
        EXPECT_EQ(bar.width, ScaleToDpi(kClientWidth, dpi));
    }
}

TEST(LauncherWindowLayout, ScalingRoundsToTheNearestPixel)
{
    EXPECT_EQ(ScaleRect(DesignRect(Control::QrCode), 96), (PixelRect{336, 96, 61, 58}));
    EXPECT_EQ(ScaleRect(DesignRect(Control::QrCode), 144), (PixelRect{504, 144, 92, 87}));
    EXPECT_EQ(ScaleRect(DesignRect(Control::QrCode), 120), (PixelRect{420, 120, 76, 73}));
    EXPECT_EQ(ScaleToDpi(17, 120), 21);  // 21.25
    EXPECT_EQ(ScaleToDpi(3, 120), 4);    // 3.75
    EXPECT_EQ(ScaleToDpi(-3, 120), -4);
}

TEST(LauncherWindowQrCode, LargeCodeHasTenPixelModulesAt96Dpi)
{
    EXPECT_EQ(LargeQrModulePixels(96), 10);
    EXPECT_EQ(LargeQrModulePixels(144), 15);
    EXPECT_EQ(LargeQrModulePixels(120), 13);  // 12.5 rounded
    // 25 modules of code and two of quiet zone on each side.
    EXPECT_EQ(LargeQrSide(29, 96), 290);
    EXPECT_EQ(LargeQrSide(29, 144), 435);
    EXPECT_EQ(LargeQrSide(0, 96), 0);
}

}  // namespace
