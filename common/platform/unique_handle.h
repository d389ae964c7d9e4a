#pragma once

#include <cstdint>
#include <utility>

// Owns one open object of the operating system and closes it when it goes out of scope. Kind
// says what the object's native value is (Native), which value means none (kNone) and how it
// is closed (Close).
template <typename Kind>
class UniqueHandle {
public:
    using Native = typename Kind::Native;
    static constexpr Native kNone = Kind::kNone;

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

// The objects the server and the launcher share: a descriptor on Linux and a HANDLE or SOCKET
// on Windows, all of which fit in an intptr_t, with -1 for none on both systems. Only the
// platform files look at the value; each kind is closed by its own call of the system, defined
// in the platform's file.
struct SystemObjectKind {
    using Native = std::intptr_t;
    static constexpr Native kNone = -1;
};
struct FolderKind : SystemObjectKind {
    static void Close(Native native) noexcept;
};
struct FileKind : SystemObjectKind {
    static void Close(Native native) noexcept;
};
struct SocketKind : SystemObjectKind {
    static void Close(Native native) noexcept;
};

// An open folder: the anchor that names below it are opened relative to.
using FolderHandle = UniqueHandle<FolderKind>;
// An open file, for reading or writing.
using FileHandle = UniqueHandle<FileKind>;
// A socket, listening or connected.
using SocketHandle = UniqueHandle<SocketKind>;
