#pragma once

#include "platform/unique_handle.h"

#include <cstdint>

// A listening TCP socket on every local address: IPv6 with IPv4 on the same socket, or IPv4
// alone where the system has no IPv6. Throws ListenError naming the port and the reason,
// e.g. "port 80: Permission denied".
SocketHandle OpenListeningSocket(std::uint16_t port);
