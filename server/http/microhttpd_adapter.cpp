// The adapter between libmicrohttpd and the request handler: it turns the library's request
// into a Request value, and the handler's Answer into the library's response.
#include "http/microhttpd_adapter.h"

#include "http/error_answers.h"
#include "http/form_body.h"
#include "http/head_size_rules.h"
#include "http/http_date.h"
#include "platform/files.h"
#include "platform/process.h"

#include <microhttpd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>
#include <string_view>

namespace {

// The thread stack is generous because handlers run on it.
constexpr std::size_t kThreadStack = 1024 * 1024;
constexpr std::size_t kMaxConnections = 4096;
constexpr std::size_t kReservedDescriptors = 64;

struct ResponseDestroyer {
    void operator()(MHD_Response* response) const { MHD_destroy_response(response); }
};
using UniqueResponse = std::unique_ptr<MHD_Response, ResponseDestroyer>;

// Pieces of a streamed body are made in blocks of this size.
constexpr std::size_t kStreamBlock = 64 * 1024;

// A connection thread costs the pages of its stack it has touched: the library and the C library
// take about 6 KB of it before a request starts, and serving a small file fits in the rest of
// two pages. So the request and the reply are made on the heap, and whatever the access handler
// does besides starting a request is kept out of line ([[gnu::noinline]]), which keeps its own
// frame small. A third page on a thousand threads is 4 MB.

// --- Requests ------------------------------------------------------------------------------------

// What outlives one request on a connection.
struct ConnectionNotes {
    // The last head was a browser's (hundreds of bytes, likely with cookies): the next one may
    // have grown past what the library can answer, so what it writes for it is watched.
    bool watchNextHead = false;
    // The connection counts for its client's address until the library closes it.
    ConnectionsPerAddress::Slot client;
};

// Browsers send heads of a few hundred bytes at least; tools and benchmarks send less, and
// their next head is not watched, which would cost a system call per request.
constexpr std::size_t kWatchedHead = 256;

// What the library keeps for one request between the calls of the access handler.
struct RequestState {
    std::string rawTarget;
    // Where the target ended in the library's copy of the request line: the version follows
    // right after it unless the target holds a raw NUL byte, which the library cuts at.
    const char* afterTarget = nullptr;
    bool started = false;
    // Bytes written to the socket before this request, on a watched connection.
    std::optional<std::uint64_t> writtenBefore;
    std::optional<Answer> answer;
    std::unique_ptr<FormReceiver> form;
    std::unique_ptr<FormBody> formBody;
    std::unique_ptr<BodyReceiver> body;
};

SocketNative SocketOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info != nullptr ? static_cast<SocketNative>(info->connect_fd) : SocketHandle::kNone;
}

ConnectionNotes* NotesOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info != nullptr ? static_cast<ConnectionNotes*>(info->socket_context) : nullptr;
}

// Made when the request line has been read, before the library cuts the target at "?".
void* OnTargetReceived(void*, const char* target, MHD_Connection* connection)
{
    try {
        auto state = std::make_unique<RequestState>();
        if (target != nullptr) {  // a request line without a target has none
            state->rawTarget = target;
            state->afterTarget = target + state->rawTarget.size() + 1;
        }
        if (const ConnectionNotes* notes = NotesOf(connection); notes != nullptr && notes->watchNextHead) {
            state->writtenBefore = BytesWrittenTo(SocketOf(connection));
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
    SocketNative socket = SocketHandle::kNone;
    std::optional<std::uint64_t> length;
};

ssize_t ReadStream(void* cls, std::uint64_t position, char* buffer, std::size_t capacity)
{
    try {
        auto& source = *static_cast<StreamSource*>(cls);
        const SocketNative socket = source.socket;
        const std::size_t written = source.stream->Read(
            buffer, capacity, [socket] { return socket != SocketHandle::kNone && PeerHasClosed(socket); });
        if (written > 0) {
            return static_cast<ssize_t>(written);
        }
        // Short of its announced length the body is broken: the library closes the connection.
        const bool whole = !source.length || position >= *source.length;
        return whole ? MHD_CONTENT_READER_END_OF_STREAM : MHD_CONTENT_READER_END_WITH_ERROR;
    } catch (...) {
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }
}

void FreeStream(void* cls)
{
    std::unique_ptr<StreamSource> owned(static_cast<StreamSource*>(cls));
}

void FreeText(void* cls)
{
    std::unique_ptr<std::string> owned(static_cast<std::string*>(cls));
}

UniqueResponse MakeResponse(MHD_Connection* connection, Answer& answer)
{
    if (answer.file) {
        FileBody& file = *answer.file;
        const int descriptor = HandOverToLibrary(std::move(file.file));
        if (descriptor < 0) {
            return UniqueResponse();
        }
        // The response closes the descriptor once sent.
        UniqueResponse response(MHD_create_response_from_fd_at_offset64(file.length, descriptor, file.offset));
        if (!response) {
            CloseLibraryDescriptor(descriptor);
        }
        return response;
    }
    if (answer.stream) {
        const std::optional<std::uint64_t> length = answer.stream->Length();
        auto source = std::make_unique<StreamSource>(
            StreamSource{std::move(answer.stream), SocketOf(connection), length});
        UniqueResponse response(MHD_create_response_from_callback(length.value_or(MHD_SIZE_UNKNOWN), kStreamBlock,
                                                                  ReadStream, source.get(), FreeStream));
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

// A browser sends an upload on a connection it already holds, most often one its page and
// the page's picture came on, and the intake judges a connection by its first head only. So
// everything the server writes itself (pages, the built-in picture, error answers) ends its
// connection: an upload sent from a page opens a new one, which the intake can give to the
// lane for large bodies. Files, the bulk of the traffic, keep theirs.
bool EndsConnection(const Answer& answer)
{
    return !answer.file && !answer.stream;
}

[[gnu::noinline]] MHD_Result Queue(MHD_Connection* connection, Answer answer)
{
    const bool endsConnection = EndsConnection(answer);
    UniqueResponse response = MakeResponse(connection, answer);
    if (!response) {
        return MHD_NO;
    }
    // Answers without a body (204, 304) name no type.
    if (!answer.contentType.empty()) {
        MHD_add_response_header(response.get(), MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    }
    for (const auto& [name, value] : answer.headers) {
        MHD_add_response_header(response.get(), name.c_str(), value.c_str());
    }
    if (endsConnection) {
        MHD_add_response_header(response.get(), MHD_HTTP_HEADER_CONNECTION, "close");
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
    // On the heap, made in place: see the note on stack pages at the top.
    const std::unique_ptr<const Request> request(new Request(ReadRequest(connection, state, url, method, version)));
    const std::unique_ptr<Reply> reply(new Reply(Serve(handler, *request)));
    if (reply->form) {
        state.form = std::move(reply->form);
        state.formBody = std::make_unique<FormBody>(connection, *state.form);
    } else if (reply->body) {
        state.body = std::move(reply->body);
        const SocketNative socket = SocketOf(connection);
        state.body->Attach([socket] {
            if (socket != SocketHandle::kNone) {
                CutConnection(socket);
            }
        });
    } else {
        state.answer = std::move(reply->answer);
    }
}

// A body nobody reads is skipped. False when the connection is to be closed: a body receiver
// that takes no more.
[[gnu::noinline]] bool TakeBody(RequestState& state, const char* data, std::size_t size)
{
    if (state.body) {
        try {
            return state.body->Data(std::string_view(data, size));
        } catch (...) {
            return false;  // the receiver is destroyed with the request and cleans up
        }
    }
    if (!state.formBody) {
        return true;
    }
    try {
        state.formBody->Feed(data, size);
    } catch (...) {
        state.formBody.reset();
        state.form.reset();  // cleans up what the receiver had begun
        state.answer = InternalErrorAnswer();
    }
    return true;
}

[[gnu::noinline]] Answer FinishRawBody(RequestState& state)
{
    try {
        Answer answer = state.body->End();
        state.body.reset();
        return answer;
    } catch (...) {
        state.body.reset();
        return InternalErrorAnswer();
    }
}

[[gnu::noinline]] Answer FinishBody(RequestState& state)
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

// The footprint of the head the library has just read, from what it tells about it.
HeadFootprint FootprintInLibrary(MHD_Connection* connection)
{
    HeadFootprint footprint;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    footprint.headBytes = info != nullptr ? info->header_size : 0;
    const auto everyValue = static_cast<MHD_ValueKind>(MHD_HEADER_KIND | MHD_COOKIE_KIND | MHD_GET_ARGUMENT_KIND);
    const int values = MHD_get_connection_values(connection, everyValue, nullptr, nullptr);
    footprint.values = static_cast<std::size_t>(std::max(values, 0));
    const char* cookie = nullptr;
    std::size_t cookieBytes = 0;
    if (MHD_lookup_connection_value_n(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_COOKIE,
                                      std::strlen(MHD_HTTP_HEADER_COOKIE), &cookie, &cookieBytes) == MHD_YES) {
        footprint.cookieBytes = cookieBytes;
    }
    return footprint;
}

// A first head never reaches the library unless it fits (the intake sees to that), but a later
// one on a kept-alive connection may have grown; it is refused here while there is no answer
// the library would have to build.
[[gnu::noinline]] std::optional<int> RefusalInLibrary(MHD_Connection* connection, const RequestState& state,
                                                      const char* url, const char* method, const char* version,
                                                      std::size_t connectionMemory)
{
    const HeadFootprint head = FootprintInLibrary(connection);
    if (ConnectionNotes* notes = NotesOf(connection)) {
        notes->watchNextHead = head.headBytes >= kWatchedHead;
    }
    const std::size_t target = state.afterTarget != nullptr ? state.rawTarget.size() : std::strlen(url);
    return RefusalOf(head, std::strlen(method) + 1 + target + 1 + std::strlen(version), connectionMemory);
}

[[gnu::noinline]] void RefuseHead(MHD_Connection* connection, int status, const char* method)
{
    const bool withBody = std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0;
    SendWithin(SocketOf(connection), RefusalText(status, withBody), std::chrono::seconds(kIdleTimeoutSeconds));
}

MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                     const char* version, const char* uploadData, std::size_t* uploadSize, void** state)
{
    try {
        if (*state == nullptr) {
            *state = std::make_unique<RequestState>().release();
        }
        RequestState& request = *static_cast<RequestState*>(*state);
        const Lane& lane = *static_cast<const Lane*>(cls);
        // The first call only announces the request; answering there would make the library
        // close the connection after each answer.
        if (!request.started) {
            request.started = true;
            // A later head on an upload's connection is held to the same rule as a first head.
            const std::size_t headMemory = std::min(lane.connectionMemory, kLargeHeadMemory);
            const auto refusal = RefusalInLibrary(connection, request, url, method, version, headMemory);
            if (refusal) {
                RefuseHead(connection, *refusal, method);
                return MHD_NO;  // the library closes the connection
            }
            Start(request, *lane.handler, connection, url, method, version);
            return MHD_YES;
        }
        if (*uploadSize != 0) {
            const bool goOn = TakeBody(request, uploadData, *uploadSize);
            *uploadSize = 0;
            return goOn ? MHD_YES : MHD_NO;
        }
        if (request.formBody) {
            request.answer = FinishBody(request);
        } else if (request.body) {
            request.answer = FinishRawBody(request);
        }
        if (!request.answer) {
            request.answer = InternalErrorAnswer();
        }
        return Queue(connection, std::move(*request.answer));
    } catch (...) {
        return MHD_NO;  // out of memory: the library closes the connection
    }
}

// A head that has grown too large on a kept-alive connection can make the library give up
// before the handler sees it: with no room to build its own 431 (a long Cookie header is the
// case), it closes without a word. On a watched connection the 431 is then written here, once
// it is sure that nothing of an answer went out.
void OnCompleted(void*, MHD_Connection* connection, void** state, MHD_RequestTerminationCode code)
{
    std::unique_ptr<RequestState> owned(static_cast<RequestState*>(*state));
    *state = nullptr;
    if (code == MHD_REQUEST_TERMINATED_WITH_ERROR && owned && !owned->started && owned->writtenBefore) {
        const SocketNative socket = SocketOf(connection);
        if (BytesWrittenTo(socket) == owned->writtenBefore) {
            SendWithin(socket, RefusalText(MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE, true),
                       std::chrono::seconds(kIdleTimeoutSeconds));
        }
    }
}

void OnConnection(void* cls, MHD_Connection* connection, void** notes, MHD_ConnectionNotificationCode code)
{
    auto& book = *static_cast<ConnectionBook*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        ++book.inLibrary;
        ConnectionsPerAddress::Slot client = book.perAddress.Adopt(SocketOf(connection));
        auto* started = new (std::nothrow) ConnectionNotes;
        if (started != nullptr) {
            started->client = std::move(client);
        }
        *notes = started;
    } else {
        --book.inLibrary;
        delete static_cast<ConnectionNotes*>(*notes);
        *notes = nullptr;
    }
}

}  // namespace

void DaemonStopper::operator()(MHD_Daemon* daemon) const
{
    MHD_stop_daemon(daemon);
}

unsigned ConnectionLimit()
{
    const std::size_t descriptors = RaiseDescriptorLimit();
    const std::size_t usable = descriptors > 2 * kReservedDescriptors ? descriptors - kReservedDescriptors
                                                                      : kReservedDescriptors;
    // Each connection may hold a socket and an open file.
    return static_cast<unsigned>(std::min(kMaxConnections, usable / 2));
}

UniqueDaemon StartDaemon(Lane& lane, ConnectionBook& book, unsigned connectionLimit)
{
    const unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL
        | MHD_USE_ITC | MHD_USE_NO_LISTEN_SOCKET;
    return UniqueDaemon(MHD_start_daemon(
        flags, 0, nullptr, nullptr, OnRequest, &lane,
        MHD_OPTION_NOTIFY_COMPLETED, OnCompleted, nullptr,
        MHD_OPTION_NOTIFY_CONNECTION, OnConnection, &book,
        MHD_OPTION_URI_LOG_CALLBACK, OnTargetReceived, nullptr,
        MHD_OPTION_UNESCAPE_CALLBACK, KeepEscapes, nullptr,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, lane.connectionMemory,
        MHD_OPTION_CONNECTION_LIMIT, connectionLimit,
        MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutSeconds,
        MHD_OPTION_THREAD_STACK_SIZE, kThreadStack,
        MHD_OPTION_END));
}

bool HandToDaemon(MHD_Daemon* daemon, SocketNative socket, const PeerAddress& address)
{
    return MHD_add_connection(daemon, static_cast<MHD_socket>(socket), address.Native(),
                              static_cast<socklen_t>(address.length))
        == MHD_YES;
}

std::string RefusalText(int status, bool withBody)
{
    const Answer answer = ErrorAnswer(status);
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + MHD_get_reason_phrase_for(status)
        + "\r\nDate: " + FormatHttpDate(std::time(nullptr)) + "\r\nConnection: close\r\nContent-Type: "
        + answer.contentType + "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n";
    if (withBody) {
        text += answer.body;
    }
    return text;
}

