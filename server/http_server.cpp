// The adapter between libmicrohttpd and the request handler: it turns the library's request
// into a Request value, and the handler's Answer into the library's response.
#include "http_server.h"

#include "error_answers.h"
#include "form_body.h"
#include "listen_socket.h"
#include "platform.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// Per connection: 12 KiB of memory keeps a thousand connections small, takes request heads of
// about 10 KB, and lets the library read an upload in pieces of about 6 KB (each piece costs
// a poll and a read: half as large pieces made uploads a third slower). The thread stack is
// generous because handlers run on it.
constexpr std::size_t kConnectionMemory = 12 * 1024;
constexpr std::size_t kThreadStack = 1024 * 1024;
constexpr unsigned kIdleTimeoutSeconds = 60;
constexpr std::size_t kMaxConnections = 4096;
constexpr std::size_t kReservedDescriptors = 64;

struct ResponseDestroyer {
    void operator()(MHD_Response* response) const { MHD_destroy_response(response); }
};
using UniqueResponse = std::unique_ptr<MHD_Response, ResponseDestroyer>;

// Pieces of a streamed body are made in blocks of this size.
constexpr std::size_t kStreamBlock = 64 * 1024;

// What the library keeps for one request between the calls of the access handler.
struct RequestState {
    std::string rawTarget;
    // Where the target ended in the library's copy of the request line: the version follows
    // right after it unless the target holds a raw NUL byte, which the library cuts at.
    const char* afterTarget = nullptr;
    bool started = false;
    std::optional<Answer> answer;
    std::unique_ptr<FormReceiver> form;
    std::unique_ptr<FormBody> formBody;
};

// Made when the request line has been read, before the library cuts the target at "?".
void* OnTargetReceived(void*, const char* target, MHD_Connection*)
{
    try {
        auto state = std::make_unique<RequestState>();
        if (target != nullptr) {  // a request line without a target has none
            state->rawTarget = target;
            state->afterTarget = target + state->rawTarget.size() + 1;
        }
        return state.release();
    } catch (...) {
        return nullptr;
    }
}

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

Request ReadRequest(MHD_Connection* connection, const RequestState& state, const char* url, const char* method,
                    const char* version)
{
    Request request;
    request.method = method;
    request.version = version;
    request.rawPath = url;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    request.clientAddress = AddressText(info != nullptr ? info->client_addr : nullptr);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, CollectHeader, &request);
    // Without the target seen at the request line (no memory for it then), the path stands.
    request.rawTarget = state.afterTarget != nullptr ? state.rawTarget : request.rawPath;
    return request;
}

// A target with a raw NUL or another control byte is no address a client may send; the
// library would cut it at the NUL and so answer for another path.
bool HasRawControlByte(const RequestState& state, const char* version)
{
    if (state.afterTarget != nullptr && state.afterTarget != version) {
        return true;
    }
    return std::any_of(state.rawTarget.begin(), state.rawTarget.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 32 || byte == 127;
    });
}

// A body stream with the socket of its connection, to notice a client that went away.
struct StreamSource {
    std::unique_ptr<BodyStream> stream;
    int socket = -1;
};

ssize_t ReadStream(void* cls, std::uint64_t, char* buffer, std::size_t capacity)
{
    try {
        auto& source = *static_cast<StreamSource*>(cls);
        const int socket = source.socket;
        const std::size_t written =
            source.stream->Read(buffer, capacity, [socket] { return socket >= 0 && PeerHasClosed(socket); });
        return written > 0 ? static_cast<ssize_t>(written) : MHD_CONTENT_READER_END_OF_STREAM;
    } catch (...) {
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }
}

void FreeStream(void* cls)
{
    std::unique_ptr<StreamSource> owned(static_cast<StreamSource*>(cls));
}

int SocketOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info != nullptr ? info->connect_fd : -1;
}

void FreeText(void* cls)
{
    std::unique_ptr<std::string> owned(static_cast<std::string*>(cls));
}

UniqueResponse MakeResponse(MHD_Connection* connection, Answer& answer)
{
    if (answer.file) {
        FileBody& file = *answer.file;
        UniqueResponse response(MHD_create_response_from_fd_at_offset64(file.length, file.fd.get(), file.offset));
        if (response) {
            file.fd.release();  // the response closes it once sent
        }
        return response;
    }
    if (answer.stream) {
        auto source = std::make_unique<StreamSource>(StreamSource{std::move(answer.stream), SocketOf(connection)});
        UniqueResponse response(
            MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlock, ReadStream, source.get(), FreeStream));
        if (response) {
            source.release();  // the response destroys it when done
        }
        return response;
    }
    // The body moves to the response as it is: large pages are not copied again.
    auto body = std::make_unique<std::string>(std::move(answer.body));
    UniqueResponse response(
        MHD_create_response_from_buffer_with_free_callback_cls(body->size(), body->data(), FreeText, body.get()));
    if (response) {
        body.release();
    }
    return response;
}

MHD_Result Queue(MHD_Connection* connection, Answer answer)
{
    UniqueResponse response = MakeResponse(connection, answer);
    if (!response) {
        return MHD_NO;
    }
    MHD_add_response_header(response.get(), MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    for (const auto& [name, value] : answer.headers) {
        MHD_add_response_header(response.get(), name.c_str(), value.c_str());
    }
    return MHD_queue_response(connection, static_cast<unsigned>(answer.status), response.get());
}

Reply Serve(const RequestHandler& handler, const Request& request)
{
    try {
        return handler(request);
    } catch (...) {
        return InternalErrorAnswer();
    }
}

// Takes the request once its head is in: the answer is decided now, or a form receiver
// is set up to read the body.
void Start(RequestState& state, const RequestHandler& handler, MHD_Connection* connection, const char* url,
           const char* method, const char* version)
{
    if (HasRawControlByte(state, version)) {
        state.answer = ErrorAnswer(400);
        return;
    }
    Reply reply = Serve(handler, ReadRequest(connection, state, url, method, version));
    if (reply.form) {
        state.form = std::move(reply.form);
        state.formBody = std::make_unique<FormBody>(connection, *state.form);
    } else {
        state.answer = std::move(reply.answer);
    }
}

// A body nobody reads is skipped.
void TakeBody(RequestState& state, const char* data, std::size_t size)
{
    if (!state.formBody) {
        return;
    }
    try {
        state.formBody->Feed(data, size);
    } catch (...) {
        state.formBody.reset();
        state.form.reset();  // cleans up what the receiver had begun
        state.answer = InternalErrorAnswer();
    }
}

Answer FinishBody(RequestState& state)
{
    try {
        const bool complete = state.formBody->Finish();
        state.formBody.reset();
        Answer answer = state.form->End(complete);
        state.form.reset();
        return answer;
    } catch (...) {
        state.formBody.reset();
        state.form.reset();
        return InternalErrorAnswer();
    }
}

MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                     const char* version, const char* uploadData, std::size_t* uploadSize, void** state)
{
    try {
        if (*state == nullptr) {
            *state = std::make_unique<RequestState>().release();
        }
        RequestState& request = *static_cast<RequestState*>(*state);
        // The first call only announces the request; answering there would make the library
        // close the connection after each answer.
        if (!request.started) {
            request.started = true;
            Start(request, *static_cast<const RequestHandler*>(cls), connection, url, method, version);
            return MHD_YES;
        }
        if (*uploadSize != 0) {
            TakeBody(request, uploadData, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        if (request.formBody) {
            request.answer = FinishBody(request);
        }
        if (!request.answer) {
            request.answer = InternalErrorAnswer();
        }
        return Queue(connection, std::move(*request.answer));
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
        MHD_OPTION_URI_LOG_CALLBACK, OnTargetReceived, nullptr,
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
