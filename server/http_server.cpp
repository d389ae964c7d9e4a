// The adapter between libmicrohttpd and the request handler: it turns the library's request
// into a Request value, and the handler's Answer into the library's response.
#include "http_server.h"

#include "error_answers.h"
#include "listen_socket.h"
#include "platform.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// Per connection: 8 KiB of memory keeps a thousand connections small and still takes request
// heads of about 7000 bytes; the thread stack is generous because handlers run on it.
constexpr std::size_t kConnectionMemory = 8 * 1024;
constexpr std::size_t kThreadStack = 1024 * 1024;
constexpr unsigned kIdleTimeoutSeconds = 60;
constexpr std::size_t kMaxConnections = 4096;
constexpr std::size_t kReservedDescriptors = 64;

struct ResponseDestroyer {
    void operator()(MHD_Response* response) const { MHD_destroy_response(response); }
};
using UniqueResponse = std::unique_ptr<MHD_Response, ResponseDestroyer>;

// What the library keeps for one request between the calls of the access handler.
struct RequestState {};

// Paths are decoded by the handlers themselves, so that "%00" and "%2F" reach them as sent.
std::size_t KeepEscapes(void*, MHD_Connection*, char* text)
{
    return std::strlen(text);
}

std::string AddressText(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address == nullptr) {
        return "";
    }
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text));
    } else if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
            ::inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], text, sizeof(text));
        } else {
            ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text));
        }
    }
    return text;
}

MHD_Result CollectHeader(void* target, MHD_ValueKind, const char* key, const char* value)
{
    static_cast<Request*>(target)->headers.emplace_back(key, value != nullptr ? value : "");
    return MHD_YES;
}

MHD_Result CollectArgument(void* target, MHD_ValueKind, const char* key, const char* value)
{
    std::string& query = *static_cast<std::string*>(target);
    if (!query.empty()) {
        query += '&';
    }
    query += key;
    if (value != nullptr) {
        query += '=';
        query += value;
    }
    return MHD_YES;
}

Request ReadRequest(MHD_Connection* connection, const char* url, const char* method, const char* version)
{
    Request request;
    request.method = method;
    request.version = version;
    request.rawPath = url;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    request.clientAddress = AddressText(info != nullptr ? info->client_addr : nullptr);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, CollectHeader, &request);
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, CollectArgument, &request.rawQuery);
    return request;
}

UniqueResponse MakeResponse(Answer& answer)
{
    if (answer.file) {
        FileBody& file = *answer.file;
        UniqueResponse response(MHD_create_response_from_fd_at_offset64(file.length, file.fd.get(), file.offset));
        if (response) {
            file.fd.release();  // the response closes it once sent
        }
        return response;
    }
    return UniqueResponse(MHD_create_response_from_buffer(answer.body.size(), answer.body.data(),
                                                          MHD_RESPMEM_MUST_COPY));
}

MHD_Result Queue(MHD_Connection* connection, Answer answer)
{
    UniqueResponse response = MakeResponse(answer);
    if (!response) {
        return MHD_NO;
    }
    MHD_add_response_header(response.get(), MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    for (const auto& [name, value] : answer.headers) {
        MHD_add_response_header(response.get(), name.c_str(), value.c_str());
    }
    return MHD_queue_response(connection, static_cast<unsigned>(answer.status), response.get());
}

Answer Serve(const RequestHandler& handler, const Request& request)
{
    try {
        return handler(request);
    } catch (...) {
        return InternalErrorAnswer();
    }
}

MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                     const char* version, const char*, std::size_t* uploadSize, void** state)
{
    try {
        // The first call only announces the request; answering there would make the library
        // close the connection after each answer.
        if (*state == nullptr) {
            *state = std::make_unique<RequestState>().release();
            return MHD_YES;
        }
        if (*uploadSize != 0) {
            *uploadSize = 0;  // no handler reads a request body yet
            return MHD_YES;
        }
        const auto& handler = *static_cast<const RequestHandler*>(cls);
        return Queue(connection, Serve(handler, ReadRequest(connection, url, method, version)));
    } catch (...) {
        return MHD_NO;  // out of memory: the library closes the connection
    }
}

void OnCompleted(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode)
{
    std::unique_ptr<RequestState> owned(static_cast<RequestState*>(*state));
    *state = nullptr;
}

unsigned ConnectionLimit()
{
    const std::size_t descriptors = RaiseDescriptorLimit();
    const std::size_t usable = descriptors > 2 * kReservedDescriptors ? descriptors - kReservedDescriptors
                                                                      : kReservedDescriptors;
    // Each connection may hold a socket and an open file.
    return static_cast<unsigned>(std::min(kMaxConnections, usable / 2));
}

}  // namespace

void HttpServer::DaemonStopper::operator()(MHD_Daemon* daemon) const
{
    MHD_stop_daemon(daemon);
}

HttpServer::HttpServer(std::uint16_t port, RequestHandler handler) : handler_(std::move(handler))
{
    UniqueFd listening = OpenListeningSocket(port);
    const unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL
        | MHD_USE_ITC;
    daemon_.reset(MHD_start_daemon(
        flags, port, nullptr, nullptr, OnRequest, &handler_,
        MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(listening.get()),
        MHD_OPTION_NOTIFY_COMPLETED, OnCompleted, nullptr,
        MHD_OPTION_UNESCAPE_CALLBACK, KeepEscapes, nullptr,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_CONNECTION_LIMIT, ConnectionLimit(),
        MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutSeconds,
        MHD_OPTION_THREAD_STACK_SIZE, kThreadStack,
        MHD_OPTION_END));
    if (!daemon_) {
        throw ListenError("port " + std::to_string(port) + ": the HTTP server could not start");
    }
    listening.release();  // the daemon closes it when it stops
}

HttpServer::~HttpServer() = default;
