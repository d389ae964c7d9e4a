#pragma once

#include "http/http_types.h"
#include "http/listen_socket.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

// The HTTP server: listens on every local address (IPv6 and IPv4 on one socket where the
// system has IPv6) and serves each connection on a thread of its own. Every request ends in
// exactly one answer: an exception from the handler becomes our 500 answer.
class HttpServer {
public:
    // Starts listening and serving at once; throws ListenError. A client address may hold
    // connectionsPerAddress connections open at once; more from it are closed at once.
    HttpServer(std::uint16_t port, unsigned connectionsPerAddress, RequestHandler handler);
    ~HttpServer();  // stops accepting and closes every connection
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

private:
    struct Serving;  // the library's daemons and the thread that hands them new connections

    std::unique_ptr<Serving> serving_;
};
