// The console's QR code is checked the way a phone sees it: the printed text is drawn as an
// image, one character cell as two modules, and read by zbarimg, which shares no code with the
// encoder.
#include "half_block_code.h"
#include "program/console_qr_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using velmora::test::DecodeModules;
using velmora::test::HalfBlockModules;

// Light modules around the dark ones, the fewest on any side.
int QuietZone(const std::vector<std::string>& modules)
{
    int top = static_cast<int>(modules.size());
    int bottom = top;
    int left = static_cast<int>(modules.front().size());
    int right = left;
    for (int y = 0; y < static_cast<int>(modules.size()); ++y) {
        const std::string& row = modules[y];
        const auto first = row.find('#');
        if (first == std::string::npos) {
            continue;
        }
        top = std::min(top, y);
        bottom = std::min(bottom, static_cast<int>(modules.size()) - 1 - y);
        left = std::min(left, static_cast<int>(first));
        right = std::min(right, static_cast<int>(row.size() - 1 - row.rfind('#')));
    }
    return std::min({top, bottom, left, right});
}

TEST(ConsoleQrCode, ReadsBackAsTheAddressWithAQuietZoneOnEverySide)
{
    for (const std::string address :
         {"http://10.0.0.2", "http://192.168.1.20:8080", "http://172.16.254.1:19120", "http://255.255.255.255:65535"}) {
        SCOPED_TRACE(address);
        const std::vector<std::string> lines = ConsoleQrCodeLines(address);
        const std::optional<std::vector<std::string>> modules = HalfBlockModules(lines);
        ASSERT_TRUE(modules.has_value()) << "every line sets dark-on-light, holds half blocks only and resets";
        for (const std::string& row : *modules) {
            EXPECT_EQ(row.size(), modules->front().size()) << "a square, not a ragged edge";
        }
        EXPECT_GE(QuietZone(*modules), 2);
        EXPECT_EQ(DecodeModules(*modules), address);
        // Drawn as small as a terminal's cells may come out on a phone's screen photo.
        EXPECT_EQ(DecodeModules(*modules, 2), address);
    }
}

TEST(ConsoleQrCode, TheLongestAddressFitsAnOrdinaryTerminal)
{
    const std::vector<std::string> lines = ConsoleQrCodeLines("http://255.255.255.255:65535");
    const std::optional<std::vector<std::string>> modules = HalfBlockModules(lines);
    ASSERT_TRUE(modules.has_value());
    EXPECT_LE(modules->front().size(), 40u);
    EXPECT_LE(lines.size(), 15u) << "a 24-line terminal still shows the address line above it";
}

TEST(ConsoleQrCode, NothingForNoTextOrTooMuch)
{
    EXPECT_TRUE(ConsoleQrCodeLines("").empty());
    EXPECT_TRUE(ConsoleQrCodeLines(std::string(3000, 'x')).empty());
}

}  // namespace
