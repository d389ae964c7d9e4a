// The console on Windows: whole UTF-8 lines out, keys in.
#include "common/platform/windows/wide_text.h"
#include "platform/console.h"
#include "platform/key_bytes.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// --- Console output ----------------------------------------------------------------------

std::mutex consoleMutex;

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

HANDLE savedOutput = nullptr;
DWORD savedOutputMode = 0;

void RestoreOutputMode()
{
    ::SetConsoleMode(savedOutput, savedOutputMode);
}

// The QR code colours its cells with SGR sequences, which a console shows only with virtual
// terminal processing on. The mode belongs to the console, so it is given back at exit.
void EnableColourSequences(HANDLE output)
{
    static std::once_flag once;
    std::call_once(once, [output] {
        DWORD mode = 0;
        if (::GetConsoleMode(output, &mode) == 0 || (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
            return;
        }
        if (::SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
            savedOutput = output;
            savedOutputMode = mode;
            std::atexit(RestoreOutputMode);
        }
    });
}

// A console gets UTF-16, whatever its code page; a pipe or a file gets the UTF-8 bytes as they
// are. A console that is gone just loses the text.
void WriteToConsole(DWORD which, const std::string& text)
{
    std::lock_guard lock(consoleMutex);
    const HANDLE output = ::GetStdHandle(which);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        return;
    }
    if (IsConsole(output)) {
        EnableColourSequences(output);
        const std::wstring wide = WideFromUtf8Lossy(text);
        DWORD written = 0;
        ::WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        DWORD written = 0;
        if (::WriteFile(output, data, static_cast<DWORD>(left), &written, nullptr) == 0 || written == 0) {
            return;
        }
        data += written;
        left -= written;
    }
}

// --- Key input -----------------------------------------------------------------------------

constexpr std::chrono::milliseconds kPollInterval{100};
HANDLE StandardInput()
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    return input == INVALID_HANDLE_VALUE ? nullptr : input;
}

// Standard input that is not a console, read on a thread of its own: a pipe can neither be
// waited on nor (under wine) asked what it holds, and a read from it cannot be given a time
// limit. The thread may stay blocked until the process ends, so it shares what it reads
// through a value it owns too.
class ByteReader {
public:
    explicit ByteReader(HANDLE input) : shared_(std::make_shared<Shared>())
    {
        std::thread([shared = shared_, input] { ReadUntilEnd(*shared, input); }).detach();
    }

    InputByte Next(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(shared_->mutex);
        shared_->arrived.wait_for(lock, timeout, [this] { return !shared_->bytes.empty() || shared_->ended; });
        if (!shared_->bytes.empty()) {
            const unsigned char byte = shared_->bytes.front();
            shared_->bytes.pop_front();
            return {Input::Byte, byte};
        }
        return shared_->ended ? InputByte{Input::End} : InputByte{};
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<unsigned char> bytes;
        bool ended = false;
    };

    static void ReadUntilEnd(Shared& shared, HANDLE input)
    {
        for (;;) {
            unsigned char buffer[256];
            DWORD count = 0;
            // End of file, a pipe whose writer is gone, a device that has nothing: the end.
            const bool read = ::ReadFile(input, buffer, sizeof(buffer), &count, nullptr) != 0 && count > 0;
            {
                std::lock_guard lock(shared.mutex);
                shared.bytes.insert(shared.bytes.end(), buffer, buffer + (read ? count : 0));
                shared.ended = !read;
            }
            shared.arrived.notify_all();
            if (!read) {
                return;
            }
        }
    }

    std::shared_ptr<Shared> shared_;
};

// Standard input is the process's: one reader serves every KeyboardInput.
InputByte ReadByteWithin(HANDLE input, std::chrono::milliseconds timeout)
{
    static ByteReader reader(input);
    return reader.Next(timeout);
}

Key ReadByteKey(HANDLE input, const StopFlag& stop)
{
    for (;;) {
        if (stop.IsSet()) {
            return Key::Stopped;
        }
        const InputByte next = ReadByteWithin(input, kPollInterval);
        if (next.kind == Input::End) {
            return Key::EndOfInput;
        }
        if (next.kind == Input::Byte) {
            return KeyForByte(next.byte, [input](std::chrono::milliseconds timeout) { return ReadByteWithin(input, timeout); });
        }
    }
}

// The console hands over key events, not bytes, and echoes nothing for them; key releases,
// mouse and window events are not keys.
Key KeyForEvent(const KEY_EVENT_RECORD& key)
{
    switch (key.wVirtualKeyCode) {
    case VK_RETURN:
        return Key::Enter;
    case VK_ESCAPE:
        return Key::Escape;
    default:
        return key.uChar.UnicodeChar == L'q' || key.uChar.UnicodeChar == L'Q' ? Key::Q : Key::Other;
    }
}

Key ReadConsoleKey(HANDLE input, const StopFlag& stop)
{
    for (;;) {
        if (stop.IsSet()) {
            return Key::Stopped;
        }
        const DWORD ready = ::WaitForSingleObject(input, static_cast<DWORD>(kPollInterval.count()));
        if (ready == WAIT_TIMEOUT) {
            continue;
        }
        INPUT_RECORD record{};
        DWORD count = 0;
        if (ready != WAIT_OBJECT_0 || ::ReadConsoleInputW(input, &record, 1, &count) == 0) {
            return Key::EndOfInput;
        }
        if (count == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
            return KeyForEvent(record.Event.KeyEvent);
        }
    }
}

// Whether the console window was made for this process (started by a double click or hidden by
// the launcher) rather than being a terminal the user started it in.
bool OwnsConsoleWindow()
{
    DWORD processes[2] = {};
    return ::GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace

void ConsoleLine(const std::string& line)
{
    WriteToConsole(STD_OUTPUT_HANDLE, line + "\n");
}

void ConsoleError(const std::string& line)
{
    WriteToConsole(STD_ERROR_HANDLE, line + "\n");
}

void PlaceConsoleWindow()
{
    const HWND window = ::GetConsoleWindow();
    if (window != nullptr && OwnsConsoleWindow()) {
        ::MoveWindow(window, 10, 10, 500, 300, TRUE);
    }
}

KeyboardInput::KeyboardInput() = default;

KeyboardInput::~KeyboardInput() = default;

Key KeyboardInput::Read(const StopFlag& stop)
{
    const HANDLE input = StandardInput();
    if (input == nullptr) {
        return Key::EndOfInput;
    }
    return IsConsole(input) ? ReadConsoleKey(input, stop) : ReadByteKey(input, stop);
}
