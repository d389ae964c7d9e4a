#pragma once

// Everything the server needs from the operating system that differs between systems:
// folders, stop requests from outside, the terminal and descriptor limits.

#include "stop_flag.h"

#include <cstddef>
#include <string>
#include <vector>

// --- Folders ---------------------------------------------------------------------------

// The full path of the current working folder.
std::string CurrentFolder();

// Folders for the log files, in order of preference, each ending in "/": the folder of the
// executable, then the per-user state folder.
std::vector<std::string> LogFolderCandidates();

// The private per-user folder for session records and upload temporaries, created with
// mode 0700. Throws StartupError when it is a link, not owned by the user, or open to others.
std::string PreparePrivateFolder();

// Creates folder (mode 0700) when missing, then deletes every file below it; folders stay.
// Never follows a link: a link is removed as a file. Failures are ignored.
void EmptyWorkFolder(const std::string& folder);

// --- Stopping ----------------------------------------------------------------------------

// SIGINT and SIGTERM then request a stop, as Esc does.
void InstallStopSignals();
// Asks the main thread to stop serving; safe from any thread.
void RequestStop();
// Blocks the main thread until a stop is requested.
void WaitForStopRequest();

// --- Console -----------------------------------------------------------------------------

// Writes one whole line (a line break is added) to standard output; lines from different
// threads never mix. The caller escapes what came from outside.
void ConsoleLine(const std::string& line);
// Writes one whole line to standard error.
void ConsoleError(const std::string& line);

// Moves the terminal window to 10,10 and sizes it to 500x300 pixels, when standard output is
// a terminal; nothing otherwise.
void PlaceConsoleWindow();

enum class Key { Enter, Escape, Other, EndOfInput, Stopped };

// Reads the keys of standard input. On a terminal, switches it to non-canonical mode without
// echo for its lifetime and restores it on every exit path.
class KeyboardInput {
public:
    KeyboardInput();
    ~KeyboardInput();
    KeyboardInput(const KeyboardInput&) = delete;
    KeyboardInput& operator=(const KeyboardInput&) = delete;

    // Waits for the next key; Stopped once stop is set. Enter is byte 13 or 10, Escape a
    // lone byte 27 (an escape sequence such as an arrow key is Other).
    Key Read(const StopFlag& stop);
};

// --- Limits ------------------------------------------------------------------------------

// Raises the soft limit of open descriptors to the hard limit and returns it.
std::size_t RaiseDescriptorLimit();
