#pragma once

#include "common/platform/unique_handle.h"

#include <cstdint>
#include <stdexcept>

// The server could not listen; the message names the port and the reason.
class ListenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A listening TCP socket on every local address: IPv6 with IPv4 on the same socket, or IPv4
// alone where the system has no IPv6. Throws ListenError naming the port and the reason,
// e.g. "port 80: Permission denied".
SocketHandle OpenListeningSocket(std::uint16_t port);
