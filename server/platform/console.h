#pragma once

// The console: whole lines out, keys in.

#include "platform/stop_flag.h"

#include <string>

// --- Console ----------------------------------------------------------------------

// Writes one whole line (a line break is added) to standard output; lines from different
// threads never mix. The caller escapes what came from outside.
void ConsoleLine(const std::string& line);
// Writes one whole line to standard error.
void ConsoleError(const std::string& line);

// Moves the terminal window to 10,10 and sizes it to 500x300 pixels, when standard output is
// a terminal; nothing otherwise.
void PlaceConsoleWindow();

enum class Key { Enter, Escape, Q, Other, EndOfInput, Stopped };

// Reads the keys of standard input. On a terminal, switches it to non-canonical mode without
// echo for its lifetime and restores it on every exit path.
class KeyboardInput {
public:
    KeyboardInput();
    ~KeyboardInput();
    KeyboardInput(const KeyboardInput&) = delete;
    KeyboardInput& operator=(const KeyboardInput&) = delete;

    // Waits for the next key; Stopped once stop is set. Enter is byte 13 or 10, Escape a
    // lone byte 27 (an escape sequence such as an arrow key is Other), Q "q" or "Q".
    Key Read(const StopFlag& stop);
};
