#pragma once

#include "common/platform/unique_handle.h"

#include <unistd.h>

// A file descriptor of any kind (pipe, terminal, socket, file), for the Linux-only code that
// works on the descriptor itself.
struct DescriptorKind {
    using Native = int;
    static constexpr Native kNone = -1;
    static void Close(Native fd) noexcept { ::close(fd); }
};

// Owns one file descriptor and closes it when it goes out of scope.
using UniqueFd = UniqueHandle<DescriptorKind>;
