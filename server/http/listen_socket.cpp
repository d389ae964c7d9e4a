/*
 * Wraps the platform's listening call, turning only std::system_error into ListenError; other
 * exceptions pass through unchanged.
 */
#include "http/listen_socket.h"

#include "platform/network.h"

#include <string>
#include <system_error>

SocketHandle OpenListeningSocket(std::uint16_t port)
{
    try {
        return ListenOnEveryAddress(port);
    } catch (const std::system_error& error) {
        throw ListenError("port " + std::to_string(port) + ": " + error.code().message());
    }
}
