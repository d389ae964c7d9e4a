#pragma once

// The bytes of standard input read as keys, the same on every system: what a terminal, a
// pipe or a console without key events sends.

#include "platform/console.h"

#include <chrono>
#include <functional>

enum class Input { Byte, Nothing, End };

struct InputByte {
    Input kind = Input::Nothing;
    unsigned char byte = 0;
};

// Gives the next byte of standard input, waiting at most the time given.
using ByteSource = std::function<InputByte(std::chrono::milliseconds)>;

// The key a byte begins: Enter for 13 or 10, Q for "q" or "Q", Escape for a lone 27. After a
// 27 it reads on from next: an escape sequence (an arrow key) or Alt+key is Other, read whole.
Key KeyForByte(unsigned char byte, const ByteSource& next);
