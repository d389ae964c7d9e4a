#pragma once

// Owners of the launcher's Windows objects.

#include <windows.h>

#include <memory>
#include <type_traits>

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept
    {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
    }
};
// A kernel object (process, thread, event, mutex, file), closed when its owner goes.
using OwnedHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

struct KeyCloser {
    void operator()(HKEY key) const noexcept { ::RegCloseKey(key); }
};
// An open registry key.
using OwnedKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;
