/*
 * Speaks HTTP/1.1 to a server on the loopback address over plain sockets, so that a test chooses
 * the bytes that go out and sees those that come back. Requests ask for "Connection: close", and
 * the readers loop on Connection::Receive until it gives 0, so an answer ends when the server
 * closes; a time-out ends it in the same way and looks like a short answer. SendRaw keeps the
 * whole answer and parses it at the end, while the two download functions gather bytes only until
 * the head is complete and then count or save the rest as it comes.
 */
#include "http_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velmora::test {

namespace {

// Joins the chunks of a body, each a size in hex, CR LF, the data and CR LF. In
// "4\r\nWiki\r\n0\r\n\r\n" the first size line ends at 1, the data is the 4 bytes from 3, and at
// moves to 1 + 2 + 4 + 2 = 9, where the size 0 ends the loop. Trailers are left out, and a body
// cut short gives the data that arrived.
std::string DecodeChunked(const std::string& body)
{
    std::string out;
    std::size_t at = 0;
    while (at < body.size()) {
        const std::size_t lineEnd = body.find("\r\n", at);
        if (lineEnd == std::string::npos) {
            break;
        }
        // stoul stops at the first character that is no hex digit, so a chunk extension behind ';'
        // does no harm; a size line without a number throws.
        const std::size_t size = std::stoul(body.substr(at, lineEnd - at), nullptr, 16);
        if (size == 0) {
            break;
        }
        out += body.substr(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
    return out;
}

// Splits the head off the received bytes; false when no complete head is there.
bool ParseHead(const std::string& raw, HttpResponse& response, std::size_t& bodyStart)
{
    // Until the blank line has come, response stays untouched, so a caller may try again with more
    // bytes without collecting a header twice.
    const std::size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        return false;
    }
    bodyStart = headEnd + 4;
    std::size_t lineStart = 0;
    std::size_t lineEnd = raw.find("\r\n");
    response.statusLine = raw.substr(0, lineEnd);
    // In "HTTP/1.1 200 OK" the code starts at offset 9, and 12 characters are the least that hold
    // its three digits. A shorter line leaves status as it was.
    if (response.statusLine.size() >= 12) {
        response.status = std::atoi(response.statusLine.c_str() + 9);
    }
    // The last header line ends at headEnd itself, which stops the loop before the body; a head
    // with only a status line never enters it.
    while (lineEnd < headEnd) {
        lineStart = lineEnd + 2;
        lineEnd = raw.find("\r\n", lineStart);
        const std::string line = raw.substr(lineStart, lineEnd - lineStart);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::size_t valueStart = colon + 1;
            while (valueStart < line.size() && line[valueStart] == ' ') {
                ++valueStart;
            }
            response.headers.emplace_back(line.substr(0, colon), line.substr(valueStart));
        }
    }
    return true;
}

}  // namespace

// Host and Connection are written first in any case, so passing one of them in headers sends it
// twice. Content-Length is added only for a body that is not empty; a POST that must state a
// length of 0 has to pass the header itself.
std::string BuildRequest(std::uint16_t port, const std::string& method, const std::string& target,
                         const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body)
{
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
        + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers) {
        request += name + ": " + value + "\r\n";
    }
    if (!body.empty()) {
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    return request + "\r\n" + body;
}

// The destructor does not run for an object whose constructor throws, so each failure here closes
// the socket itself.
Connection::Connection(std::uint16_t port, const std::string& sourceAddress)
    : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    if (!sourceAddress.empty()) {
        // The port stays 0, so the system picks a free local port and only the address is fixed.
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, sourceAddress.c_str(), &source.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof(source)) != 0) {
            // The text is taken before close, which may change errno.
            const std::string reason = std::strerror(errno);
            ::close(fd_);
            throw std::runtime_error("bind to " + sourceAddress + ": " + reason);
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(fd_);
        throw std::runtime_error("connect to port " + std::to_string(port) + ": " + reason);
    }
}

Connection::~Connection()
{
    ::close(fd_);
}

void Connection::Send(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send may take only a part, hence the loop. MSG_NOSIGNAL turns the SIGPIPE of a closed
        // connection, which would end the test program, into an error return.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return;  // the server may close early on a bad request; its answer is what counts
        }
        done += static_cast<std::size_t>(n);
    }
}

std::size_t Connection::Receive(char* buffer, std::size_t size, int timeoutSeconds)
{
    // The time-out counts for this one wait, so a reader that loops gets it afresh after every
    // piece of the answer.
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, timeoutSeconds * 1000) <= 0) {
        return 0;
    }
    const ssize_t n = ::recv(fd_, buffer, size, 0);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool Connection::ClosedByServer(int timeoutMilliseconds)
{
    char buffer[4096];
    pollfd readable{fd_, POLLIN, 0};
    while (::poll(&readable, 1, timeoutMilliseconds) > 0) {
        const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
        // 0 is an orderly close. An error such as ECONNRESET counts as closed too, but not the
        // three that only mean there was nothing to read just now.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return true;
        }
    }
    return false;
}

std::string HttpResponse::Header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (::strcasecmp(key.c_str(), name.c_str()) == 0) {
            return value;
        }
    }
    return "";
}

// Tells a header with an empty value from an absent one; Header gives "" for both.
bool HttpResponse::HasHeader(const std::string& name) const
{
    for (const auto& header : headers) {
        if (::strcasecmp(header.first.c_str(), name.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

HttpResponse SendRaw(std::uint16_t port, const std::string& bytes, int timeoutSeconds, const std::string& sourceAddress)
{
    Connection connection(port, sourceAddress);
    connection.Send(bytes);
    HttpResponse response;
    char buffer[65536];
    while (const std::size_t n = connection.Receive(buffer, sizeof(buffer), timeoutSeconds)) {
        response.raw.append(buffer, n);
    }
    std::size_t bodyStart = 0;
    if (ParseHead(response.raw, response, bodyStart)) {
        response.body = response.raw.substr(bodyStart);
        // Only body is decoded; raw keeps the chunk sizes as they were received.
        if (::strcasecmp(response.Header("Transfer-Encoding").c_str(), "chunked") == 0) {
            response.body = DecodeChunked(response.body);
        }
    }
    return response;
}

HttpResponse Request(std::uint16_t port, const std::string& method, const std::string& target,
                     const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body)
{
    return SendRaw(port, BuildRequest(port, method, target, headers, body));
}

// Counts the bytes behind the head as they come over the connection, so the framing of a chunked
// answer would be counted too.
StreamedDownload DownloadAndCount(std::uint16_t port, const std::string& target)
{
    Connection connection(port);
    connection.Send(BuildRequest(port, "GET", target, {}, ""));
    StreamedDownload download;
    std::string head;
    std::vector<char> buffer(1 << 20);
    HttpResponse response;
    std::size_t bodyStart = 0;
    bool headDone = false;
    while (const std::size_t n = connection.Receive(buffer.data(), buffer.size(), 30)) {
        if (headDone) {
            download.received += n;
            continue;
        }
        head.append(buffer.data(), n);
        // All the bytes so far are parsed again after each read until the head is complete. What
        // follows it in the same read is body already: with 5000 bytes gathered and bodyStart 200,
        // received starts at 4800.
        if (ParseHead(head, response, bodyStart)) {
            headDone = true;
            download.status = response.status;
            // The leading "0" makes an absent header read as 0, where stoull would throw on an
            // empty string; "01234" is still 1234 in base 10.
            download.contentLength = std::stoull("0" + response.Header("Content-Length"));
            download.received = head.size() - bodyStart;
        }
    }
    return download;
}

namespace {

// Writes data at offset of the file, leaving out whole blocks of zero bytes.
void WriteSparse(int fd, std::uint64_t offset, const char* data, std::size_t size)
{
    constexpr std::size_t kBlock = 4096;
    // For offset 5000 and size 10000 the pieces are 3192 bytes up to 8192, 4096 up to 12288 and
    // the last 2712.
    std::size_t done = 0;
    while (done < size) {
        // Up to the next block boundary of the file, so that holes fall on whole blocks.
        const std::size_t piece = std::min(size - done, kBlock - static_cast<std::size_t>((offset + done) % kBlock));
        const char* at = data + done;
        const bool zeros = std::all_of(at, at + piece, [](char c) { return c == 0; });
        // A skipped piece reads back as zeros because the file was emptied on opening and nothing
        // else was written there. A short write counts as a failure.
        if (!zeros && ::pwrite(fd, at, piece, static_cast<off_t>(offset + done)) != static_cast<ssize_t>(piece)) {
            throw std::runtime_error("pwrite: " + std::string(std::strerror(errno)));
        }
        done += piece;
    }
}

}  // namespace

SavedDownload DownloadToFile(std::uint16_t port, const std::string& target, const std::string& path,
                             const std::vector<std::pair<std::string, std::string>>& headers)
{
    // The file is emptied before the connection is tried, so a refused connection leaves an empty
    // file behind.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("open(" + path + "): " + std::strerror(errno));
    }
    SavedDownload download;
    try {
        Connection connection(port);
        connection.Send(BuildRequest(port, "GET", target, headers, ""));
        std::string head;
        std::vector<char> buffer(1 << 20);
        std::size_t bodyStart = 0;
        bool headDone = false;
        while (const std::size_t n = connection.Receive(buffer.data(), buffer.size(), 60)) {
            if (headDone) {
                // received is the place of this piece in the body, so it may grow only after the
                // write.
                WriteSparse(fd, download.received, buffer.data(), n);
                download.received += n;
                continue;
            }
            head.append(buffer.data(), n);
            if (ParseHead(head, download.head, bodyStart)) {
                headDone = true;
                download.received = head.size() - bodyStart;
                WriteSparse(fd, 0, head.data() + bodyStart, download.received);
            }
        }
        // A body that ends in zeros leaves the file too short: 8192 zero bytes cause no write at
        // all, and only this call gives the file its length.
        if (::ftruncate(fd, static_cast<off_t>(download.received)) != 0) {
            throw std::runtime_error("ftruncate: " + std::string(std::strerror(errno)));
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return download;
}

}  // namespace velmora::test
