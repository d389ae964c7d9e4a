// The server as its user sees it: a listening socket, the library's daemons (one lane per
// size of connection memory), and the intake that hands them new connections.
#include "http/http_server.h"

#include "http/connection_intake.h"
#include "http/listen_socket.h"
#include "http/microhttpd_adapter.h"

#include <string>

struct HttpServer::Serving {
    Serving(RequestHandler requestHandler, unsigned connectionsPerAddress)
        : handler(std::move(requestHandler)), book(connectionsPerAddress)
    {
    }

    RequestHandler handler;
    Lane smallHeads{&handler, kConnectionMemory};
    Lane largeHeads{&handler, kLargeHeadMemory};
    Lane largeBodies{&handler, kLargeBodyMemory};
    ConnectionBook book;
    UniqueDaemon smallHeadDaemon;
    UniqueDaemon largeHeadDaemon;
    UniqueDaemon largeBodyDaemon;
    std::unique_ptr<ConnectionIntake> intake;  // last, so that it stops before the daemons
};

HttpServer::HttpServer(std::uint16_t port, unsigned connectionsPerAddress, RequestHandler handler)
    : serving_(std::make_unique<Serving>(std::move(handler), connectionsPerAddress))
{
    SocketHandle listening = OpenListeningSocket(port);
    const unsigned connectionLimit = ConnectionLimit();
    Serving& serving = *serving_;
    serving.smallHeadDaemon = StartDaemon(serving.smallHeads, serving.book, connectionLimit);
    serving.largeHeadDaemon = StartDaemon(serving.largeHeads, serving.book, connectionLimit);
    serving.largeBodyDaemon = StartDaemon(serving.largeBodies, serving.book, connectionLimit);
    if (!serving.smallHeadDaemon || !serving.largeHeadDaemon || !serving.largeBodyDaemon) {
        throw ListenError("port " + std::to_string(port) + ": the HTTP server could not start");
    }
    const Lanes lanes{serving.smallHeadDaemon.get(), serving.largeHeadDaemon.get(), serving.largeBodyDaemon.get()};
    serving.intake = std::make_unique<ConnectionIntake>(std::move(listening), lanes, serving.book, connectionLimit);
}

HttpServer::~HttpServer() = default;
