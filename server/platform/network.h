#pragma once

// Connected sockets.

#include <cstdint>
#include <optional>

// --- Connections ------------------------------------------------------------------

// Whether the peer of a connected socket has closed or reset it; never waits.
bool PeerHasClosed(int socket);

// How many bytes have been written to a connected TCP socket since it opened, sent or still
// queued; nothing where the system cannot tell.
std::optional<std::uint64_t> BytesWrittenTo(int socket);
