// The adapter between libmicrohttpd and the request handler: it turns the library's request
// into a Request value, and the handler's Answer into the library's response. New connections
// come in through a thread of our own, which chooses the daemon that serves them.
#include "http/http_server.h"

#include "http/connections_per_address.h"
#include "http/error_answers.h"
#include "http/http_date.h"
#include "http/listen_socket.h"
#include "platform/files.h"
#include "platform/network.h"
#include "platform/process.h"
#include "text/ascii_case.h"
#include "upload/form_body.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The library keeps a request's head, and everything it makes of it, in a block of memory of
// a fixed size per connection, and zeroes the whole block after every request on a kept-alive
// connection: every open connection costs all of its block. Hence two daemons. Most
// connections get 12 KiB, which keeps a thousand of them small and lets the library read an
// upload in pieces of about 6 KB (each piece costs a poll and a read: half as large pieces
// made uploads a third slower). A connection whose first head needs more than half of that
// (a browser with kilobytes of cookies, say) gets 64 KiB. The thread stack is generous because
// handlers run on it.
constexpr std::size_t kConnectionMemory = 12 * 1024;
constexpr std::size_t kLargeHeadMemory = 64 * 1024;
constexpr std::size_t kThreadStack = 1024 * 1024;
constexpr unsigned kIdleTimeoutSeconds = 60;
constexpr std::size_t kMaxConnections = 4096;
constexpr std::size_t kReservedDescriptors = 64;

// A head (request line and header lines) of up to 32 KiB is answered when it leaves room for
// the answer; a larger one, or one with so many headers or cookies that it leaves too little,
// gets 431, or 414 when the request line alone is over the limit. The library builds the head
// of its answer in what the request left of the connection's memory, and closes the
// connection without a word when that is too little.
constexpr std::size_t kMaxHead = 32 * 1024;
constexpr std::size_t kAnswerRoom = 2 * 1024;

struct ResponseDestroyer {
    void operator()(MHD_Response* response) const { MHD_destroy_response(response); }
};
using UniqueResponse = std::unique_ptr<MHD_Response, ResponseDestroyer>;

struct DaemonStopper {
    void operator()(MHD_Daemon* daemon) const { MHD_stop_daemon(daemon); }
};
using UniqueDaemon = std::unique_ptr<MHD_Daemon, DaemonStopper>;

// Pieces of a streamed body are made in blocks of this size.
constexpr std::size_t kStreamBlock = 64 * 1024;

// A connection thread costs the pages of its stack it has touched: the library and the C library
// take about 6 KB of it before a request starts, and serving a small file fits in the rest of
// two pages. So the request and the reply are made on the heap, and whatever the access handler
// does besides starting a request is kept out of line ([[gnu::noinline]]), which keeps its own
// frame small. A third page on a thousand threads is 4 MB.

// --- Heads too large to answer ---------------------------------------------------------------

// What a request head takes of the connection's memory in the library: the head as received,
// a record of 56 bytes (64 once aligned) for every header, query argument and cookie, and a
// copy of the Cookie header, which the library splits into cookies.
struct HeadFootprint {
    std::size_t headBytes = 0;
    std::size_t values = 0;
    std::optional<std::size_t> cookieBytes;

    std::size_t MemoryUse() const
    {
        constexpr std::size_t kValueRecord = 64;
        const auto aligned = [](std::size_t size) { return (size + 15) / 16 * 16; };
        return aligned(headBytes) + values * kValueRecord + (cookieBytes ? aligned(*cookieBytes + 1) : 0);
    }
};

// 431 for a head over the limit or one that leaves too little room for the answer in memory
// of that size, 414 when the request line alone is over the limit; nothing when it is answered.
std::optional<int> RefusalOf(const HeadFootprint& head, std::size_t requestLineBytes, std::size_t memory)
{
    if (requestLineBytes > kMaxHead) {
        return MHD_HTTP_URI_TOO_LONG;
    }
    if (head.headBytes > kMaxHead || head.MemoryUse() + kAnswerRoom > memory) {
        return MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE;
    }
    return std::nullopt;
}

// The whole error answer for a refused head, written past the library, which may have no
// memory left to build one; the connection is closed after it.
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

// Sends text on a non-blocking socket, waiting at most wait for the client to take each part.
void SendRefusal(int socket, std::string_view text, std::chrono::milliseconds wait)
{
    while (!text.empty()) {
        const ssize_t sent = ::send(socket, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            text.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        pollfd writable{socket, POLLOUT, 0};
        const bool later = sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        if (!later || ::poll(&writable, 1, static_cast<int>(wait.count())) <= 0) {
            return;
        }
    }
}

// --- Requests ------------------------------------------------------------------------------------

// A daemon as its access handler sees it.
struct Lane {
    const RequestHandler* handler = nullptr;
    std::size_t connectionMemory = 0;
};

// What outlives one request on a connection.
struct ConnectionNotes {
    // The last head was a browser's (hundreds of bytes, likely with cookies): the next one may
    // have grown past what the library can answer, so what it writes for it is watched.
    bool watchNextHead = false;
    // The connection counts for its client's address until the library closes it.
    ConnectionsPerAddress::Slot client;
};

// The open connections, in the library and per client address.
struct ConnectionBook {
    explicit ConnectionBook(unsigned connectionsPerAddress) : perAddress(connectionsPerAddress) {}

    std::atomic<unsigned> inLibrary{0};
    ConnectionsPerAddress perAddress;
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
};

int SocketOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info != nullptr ? info->connect_fd : -1;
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

// Dotted text of an IPv4 address, written here: inet_ntop does it with sprintf, whose frame
// alone takes every connection thread a page deeper into its stack.
std::string DottedQuad(const unsigned char* bytes)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            text += '.';
        }
        text += std::to_string(bytes[i]);
    }
    return text;
}

std::string AddressText(const sockaddr* address)
{
    if (address == nullptr) {
        return "";
    }
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return DottedQuad(reinterpret_cast<const unsigned char*>(&v4->sin_addr));
    }
    if (address->sa_family != AF_INET6) {
        return "";
    }
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
        return DottedQuad(&v6->sin6_addr.s6_addr[12]);
    }
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text));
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

[[gnu::noinline]] MHD_Result Queue(MHD_Connection* connection, Answer answer)
{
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
    } else {
        state.answer = std::move(reply->answer);
    }
}

// A body nobody reads is skipped.
[[gnu::noinline]] void TakeBody(RequestState& state, const char* data, std::size_t size)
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
    SendRefusal(SocketOf(connection), RefusalText(status, withBody), std::chrono::seconds(kIdleTimeoutSeconds));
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
            const auto refusal = RefusalInLibrary(connection, request, url, method, version, lane.connectionMemory);
            if (refusal) {
                RefuseHead(connection, *refusal, method);
                return MHD_NO;  // the library closes the connection
            }
            Start(request, *lane.handler, connection, url, method, version);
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

// A head that has grown too large on a kept-alive connection can make the library give up
// before the handler sees it: with no room to build its own 431 (a long Cookie header is the
// case), it closes without a word. On a watched connection the 431 is then written here, once
// it is sure that nothing of an answer went out.
void OnCompleted(void*, MHD_Connection* connection, void** state, MHD_RequestTerminationCode code)
{
    std::unique_ptr<RequestState> owned(static_cast<RequestState*>(*state));
    *state = nullptr;
    if (code == MHD_REQUEST_TERMINATED_WITH_ERROR && owned && !owned->started && owned->writtenBefore) {
        const int socket = SocketOf(connection);
        if (BytesWrittenTo(socket) == owned->writtenBefore) {
            SendRefusal(socket, RefusalText(MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE, true),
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

// --- New connections ---------------------------------------------------------------------------

// The length of the head at the start of bytes, through the empty line that ends it; 0 while
// it is incomplete. Blank lines before the request line belong to it: the library skips them.
std::size_t HeadLength(std::string_view bytes)
{
    std::size_t start = 0;
    while (bytes.substr(start, 1) == "\n" || bytes.substr(start, 2) == "\r\n") {
        start += bytes[start] == '\n' ? 1 : 2;
    }
    for (std::size_t at = bytes.find('\n', start); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
        if (bytes.substr(at + 1, 1) == "\n") {
            return at + 2;
        }
        if (bytes.substr(at + 1, 2) == "\r\n") {
            return at + 3;
        }
    }
    return 0;
}

// A head as received, cut into its lines; blank lines before the request line are skipped.
class HeadLines {
public:
    explicit HeadLines(std::string_view head) : rest_(head) {}

    // The next line without its line end; nothing after the empty line that ends the head.
    std::optional<std::string_view> Next()
    {
        while (!rest_.empty()) {
            const std::size_t end = std::min(rest_.find('\n'), rest_.size());
            std::string_view line = rest_.substr(0, end);
            rest_.remove_prefix(std::min(end + 1, rest_.size()));
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            if (!line.empty()) {
                first_ = false;
                return line;
            }
            if (!first_) {
                break;
            }
        }
        return std::nullopt;
    }

private:
    std::string_view rest_;
    bool first_ = true;
};

// The footprint of a head as received, counted the way the library will store it.
HeadFootprint FootprintOf(std::string_view head)
{
    HeadFootprint footprint;
    footprint.headBytes = head.size();
    HeadLines lines(head);
    if (const auto requestLine = lines.Next()) {
        const std::size_t query = requestLine->find('?');
        if (query != std::string_view::npos) {
            const std::string_view arguments = requestLine->substr(query);
            footprint.values += 1 + static_cast<std::size_t>(std::count(arguments.begin(), arguments.end(), '&'));
        }
    }
    while (const auto line = lines.Next()) {
        ++footprint.values;
        const std::size_t colon = line->find(':');
        if (footprint.cookieBytes || colon == std::string_view::npos
            || !EqualsIgnoringAsciiCase(line->substr(0, colon), MHD_HTTP_HEADER_COOKIE)) {
            continue;
        }
        std::string_view value = line->substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        footprint.cookieBytes = value.size();
        footprint.values += 1 + static_cast<std::size_t>(std::count_if(value.begin(), value.end(), [](char c) {
            return c == ';' || c == ',';
        }));
    }
    return footprint;
}

// Takes new connections from the listening socket and hands each to a daemon once its first
// head has arrived: one that needs more than half of the usual block of memory goes to the
// daemon with the large blocks, one too large for those is refused here. Until then a
// connection costs a descriptor here, not a thread and a block of memory in the library.
// A connection from an address that holds its share of connections already is closed at
// once, without an answer, which would cost a write and a wait for a client that holds many
// connections already.
class ConnectionIntake {
public:
    ConnectionIntake(UniqueFd listening, MHD_Daemon* smallHeads, MHD_Daemon* largeHeads, ConnectionBook& book,
                     unsigned connectionLimit)
        : listening_(std::move(listening)), smallHeads_(smallHeads), largeHeads_(largeHeads), book_(book),
          connectionLimit_(connectionLimit)
    {
        // Connections are taken until none is left: the socket must not block then.
        ::fcntl(listening_.get(), F_SETFL, ::fcntl(listening_.get(), F_GETFL) | O_NONBLOCK);
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            throw std::system_error(errno, std::generic_category(), "pipe");
        }
        wakeRead_.reset(ends[0]);
        wakeWrite_.reset(ends[1]);
        thread_ = std::thread([this] { Run(); });
    }

    ~ConnectionIntake()
    {
        const char stop = 1;
        [[maybe_unused]] const auto written = ::write(wakeWrite_.get(), &stop, 1);
        thread_.join();
    }

    ConnectionIntake(const ConnectionIntake&) = delete;
    ConnectionIntake& operator=(const ConnectionIntake&) = delete;

private:
    using Clock = std::chrono::steady_clock;
    // The whole first head must arrive within this time from the accept, however it trickles
    // in: a client that sends a byte now and then cannot keep its place here for ever. One
    // that sends nothing ends after the same time, as idle connections do in the library.
    static constexpr auto kFirstHeadTime = std::chrono::seconds(kIdleTimeoutSeconds);
    // Out of descriptors or memory: the backlog waits this long before the next try.
    static constexpr auto kAcceptPause = std::chrono::milliseconds(100);
    // After a refusal, what the client still sends is read and dropped for this long, so that
    // closing with unread bytes does not reset the connection before the answer is read.
    static constexpr auto kDrainTime = std::chrono::seconds(2);

    struct Waiting {
        UniqueFd socket;
        sockaddr_storage address{};
        socklen_t addressLength = sizeof(sockaddr_storage);
        std::size_t seen = 0;  // bytes of the first head seen so far
        bool refused = false;  // answered here; what comes now is dropped
        Clock::time_point deadline;
        ConnectionsPerAddress::Slot client;
    };

    bool HasRoom() const { return book_.inLibrary.load() + waiting_.size() < connectionLimit_; }

    void Run()
    {
        std::vector<pollfd> polled;
        for (;;) {
            const Clock::time_point now = Clock::now();
            std::erase_if(waiting_, [now](const Waiting& waiting) { return waiting.deadline <= now; });
            const bool accepting = now >= pausedUntil_ && HasRoom();
            Clock::time_point wake = now + kFirstHeadTime;
            polled.clear();
            polled.push_back({wakeRead_.get(), POLLIN, 0});
            polled.push_back({accepting ? listening_.get() : -1, POLLIN, 0});
            for (const Waiting& waiting : waiting_) {
                polled.push_back({waiting.socket.get(), POLLIN | POLLRDHUP, 0});
                wake = std::min(wake, waiting.deadline);
            }
            if (!accepting) {
                wake = std::min(wake, now + kAcceptPause);  // then looks for room again
            }
            const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
            if (::poll(polled.data(), polled.size(), static_cast<int>(timeout)) < 0) {
                continue;  // interrupted
            }
            if (polled[0].revents != 0) {
                return;
            }
            const Clock::time_point then = Clock::now();
            std::size_t kept = 0;
            for (std::size_t i = 0; i < waiting_.size(); ++i) {
                const short events = polled[i + 2].revents;
                if (events == 0 || StillWaiting(waiting_[i], events, then)) {
                    if (kept != i) {
                        waiting_[kept] = std::move(waiting_[i]);
                    }
                    ++kept;
                }
            }
            waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(kept), waiting_.end());
            if (polled[1].revents != 0) {
                AcceptNew(then);
            }
        }
    }

    void AcceptNew(Clock::time_point now)
    {
        while (HasRoom()) {
            Waiting waiting;
            const int socket = ::accept4(listening_.get(), reinterpret_cast<sockaddr*>(&waiting.address),
                                         &waiting.addressLength, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (socket < 0) {
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    pausedUntil_ = now + kAcceptPause;
                }
                return;
            }
            waiting.socket.reset(socket);
            waiting.client = book_.perAddress.Take(AddressText(reinterpret_cast<const sockaddr*>(&waiting.address)));
            if (!waiting.client) {
                continue;  // closed at once: its address holds its share
            }
            waiting.deadline = now + kFirstHeadTime;
            // The first request is often there already.
            if (StillWaiting(waiting, POLLIN, now)) {
                waiting_.push_back(std::move(waiting));
            }
        }
    }

    // Looks at what the client has sent so far: hands the connection on once its first head
    // is in, refuses it once the head is too large; drops it when the client left first. True
    // while more is to come.
    bool StillWaiting(Waiting& waiting, short events, Clock::time_point now)
    {
        if (waiting.refused) {
            return Drain(waiting);
        }
        const int socket = waiting.socket.get();
        const ssize_t got = ::recv(socket, firstBytes_.data(), firstBytes_.size(), MSG_PEEK | MSG_DONTWAIT);
        if (got < 0) {
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
        const std::string_view bytes(firstBytes_.data(), static_cast<std::size_t>(got));
        const std::size_t head = HeadLength(bytes);
        if (head == 0 && bytes.size() < firstBytes_.size()) {
            if (got == 0 || (events & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
                return false;  // gone before the end of its first head
            }
            waiting.seen = bytes.size();
            // Poll wakes again only once more than what is here has arrived.
            const int lowWater = static_cast<int>(bytes.size()) + 1;
            ::setsockopt(socket, SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof(lowWater));
            return true;
        }
        // The head, or more than any head that is answered.
        const std::string_view seen = bytes.substr(0, head > 0 ? head : bytes.size());
        const HeadFootprint footprint = FootprintOf(seen);
        HeadLines lines(seen);
        const std::optional<std::string_view> requestLine = lines.Next();
        const bool requestLineEnds = head > 0 || lines.Next().has_value();
        const std::size_t requestLineBytes = requestLine && requestLineEnds ? requestLine->size() : seen.size();
        if (const auto refusal = RefusalOf(footprint, requestLineBytes, kLargeHeadMemory)) {
            const bool withBody = !requestLine || !requestLine->starts_with("HEAD ");
            SendRefusal(socket, RefusalText(*refusal, withBody), std::chrono::milliseconds(0));
            ::shutdown(socket, SHUT_WR);
            const int lowWater = 1;
            ::setsockopt(socket, SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof(lowWater));
            waiting.refused = true;
            waiting.deadline = now + kDrainTime;
            return Drain(waiting);
        }
        Hand(waiting, footprint.MemoryUse() <= kConnectionMemory / 2 ? smallHeads_ : largeHeads_);
        return false;
    }

    // Reads and drops a part of what a refused client still sends, one read per wake so that a
    // fast sender cannot hold this thread; true until the client is done.
    bool Drain(Waiting& waiting)
    {
        const ssize_t got = ::recv(waiting.socket.get(), firstBytes_.data(), firstBytes_.size(), MSG_DONTWAIT);
        return got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
    }

    void Hand(Waiting& waiting, MHD_Daemon* daemon)
    {
        if (waiting.seen > 0) {
            const int lowWater = 1;
            ::setsockopt(waiting.socket.get(), SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof(lowWater));
        }
        // Handed before the library may start it on a thread of its own.
        const int socket = waiting.socket.release();
        book_.perAddress.Hand(std::move(waiting.client), socket);
        // The library closes the socket itself when it cannot take it.
        if (MHD_add_connection(daemon, socket, reinterpret_cast<const sockaddr*>(&waiting.address),
                               waiting.addressLength)
            != MHD_YES) {
            book_.perAddress.Refused(socket);
        }
    }

    UniqueFd listening_;
    MHD_Daemon* smallHeads_;
    MHD_Daemon* largeHeads_;
    ConnectionBook& book_;
    unsigned connectionLimit_;
    UniqueFd wakeRead_;
    UniqueFd wakeWrite_;
    std::vector<Waiting> waiting_;
    // One byte more than the largest head answered: seeing it all means the head is too large.
    std::vector<char> firstBytes_ = std::vector<char>(kMaxHead + 1);
    Clock::time_point pausedUntil_;
    std::thread thread_;
};

}  // namespace

struct HttpServer::Serving {
    Serving(RequestHandler requestHandler, unsigned connectionsPerAddress)
        : handler(std::move(requestHandler)), book(connectionsPerAddress)
    {
    }

    RequestHandler handler;
    Lane smallHeads{&handler, kConnectionMemory};
    Lane largeHeads{&handler, kLargeHeadMemory};
    ConnectionBook book;
    UniqueDaemon smallHeadDaemon;
    UniqueDaemon largeHeadDaemon;
    std::unique_ptr<ConnectionIntake> intake;  // last, so that it stops before the daemons
};

HttpServer::HttpServer(std::uint16_t port, unsigned connectionsPerAddress, RequestHandler handler)
    : serving_(std::make_unique<Serving>(std::move(handler), connectionsPerAddress))
{
    UniqueFd listening = OpenListeningSocket(port);
    const unsigned connectionLimit = ConnectionLimit();
    Serving& serving = *serving_;
    serving.smallHeadDaemon = StartDaemon(serving.smallHeads, serving.book, connectionLimit);
    serving.largeHeadDaemon = StartDaemon(serving.largeHeads, serving.book, connectionLimit);
    if (!serving.smallHeadDaemon || !serving.largeHeadDaemon) {
        throw ListenError("port " + std::to_string(port) + ": the HTTP server could not start");
    }
    serving.intake = std::make_unique<ConnectionIntake>(std::move(listening), serving.smallHeadDaemon.get(),
                                                        serving.largeHeadDaemon.get(), serving.book, connectionLimit);
}

HttpServer::~HttpServer() = default;
