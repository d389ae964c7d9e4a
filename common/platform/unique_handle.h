#pragma once

#include <cstdint>
#include <utility>

// Owns one open object of the operating system and closes it when it goes out of scope. The
// native value is a descriptor on Linux and a HANDLE or SOCKET on Windows; all of them fit in
// an intptr_t, and -1 means none on both systems. Only the platform files look at it.
template <typename Kind>
class UniqueHandle {
public:
    using Native = std::intptr_t;
    static constexpr Native kNone = -1;

    UniqueHandle() = default;
    explicit UniqueHandle(Native native) : native_(native) {}
    UniqueHandle(UniqueHandle&& other) noexcept : native_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    Native get() const { return native_; }
    explicit operator bool() const { return native_ != kNone; }

    // Hands the object to a new owner (a library that closes it itself).
    Native release() { return std::exchange(native_, kNone); }

    void reset(Native native = kNone)
    {
        if (native_ != kNone) {
            Kind::Close(native_);
        }
        native_ = native;
    }

private:
    Native native_ = kNone;
};

// Each kind is closed by its own call of the system; defined in the platform's file.
struct FolderKind {
    static void Close(std::intptr_t native) noexcept;
};
struct FileKind {
    static void Close(std::intptr_t native) noexcept;
};
struct SocketKind {
    static void Close(std::intptr_t native) noexcept;
};

// An open folder: the anchor that names below it are opened relative to.
using FolderHandle = UniqueHandle<FolderKind>;
// An open file, for reading or writing.
using FileHandle = UniqueHandle<FileKind>;
// A socket, listening or connected.
using SocketHandle = UniqueHandle<SocketKind>;
