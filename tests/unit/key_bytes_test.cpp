#include "platform/key_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads bytes as keys from a fixed input; past its end nothing more arrives in time.
std::vector<Key> KeysOf(const std::string& bytes)
{
    std::size_t at = 0;
    const ByteSource next = [&](std::chrono::milliseconds) {
        return at < bytes.size() ? InputByte{Input::Byte, static_cast<unsigned char>(bytes[at++])} : InputByte{};
    };
    std::vector<Key> keys;
    while (at < bytes.size()) {
        keys.push_back(KeyForByte(static_cast<unsigned char>(bytes[at++]), next));
    }
    return keys;
}

TEST(KeyBytes, ReadAsTheKeysTheyStandFor)
{
    struct Case {
        std::string bytes;
        std::vector<Key> keys;
    };
    const std::vector<Case> cases = {
        {"\r", {Key::Enter}},
        {"\n", {Key::Enter}},
        {"\r\n", {Key::Enter, Key::Enter}},
        {"qQx", {Key::Q, Key::Q, Key::Other}},
        {"\x1b", {Key::Escape}},                          // nothing follows in time
        {"\x1b\r", {Key::Escape}},                        // a hurried Esc then Enter: the Enter goes with it
        {"\x1b\x1b", {Key::Escape}},
        {"\x1b[A", {Key::Other}},                         // an arrow key, read whole
        {"\x1bOP", {Key::Other}},                         // F1 as SS3
        {"\x1b[1;5Cq", {Key::Other, Key::Q}},             // Ctrl+Right, then a key of its own
        {"\x1bq", {Key::Other}},                          // Alt+Q is not Q
        // A sequence that never ends is given up after 32 bytes; the rest are keys again.
        {"\x1b[" + std::string(32, '1') + "1q", {Key::Other, Key::Other, Key::Q}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeysOf(c.bytes), c.keys) << testing::PrintToString(c.bytes);
    }
}

}  // namespace
