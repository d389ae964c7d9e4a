#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velmora::test {

struct HttpResponse {
    int status = 0;          // 0 when no status line came back (the connection was closed)
    std::string statusLine;  // without CR LF
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string raw;         // every byte received

    // The first header of that name (without case); empty when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

// A connected socket to 127.0.0.1:port, closed at the end of the scope; throws when the
// connection is refused. For clients that send odd bytes or go away mid-answer.
class Connection {
public:
    // sourceAddress: the local address to connect from (any 127.x.y.z), empty for the default.
    explicit Connection(std::uint16_t port, const std::string& sourceAddress = "");
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends what the server takes; a server that closes early ends the sending quietly.
    void Send(const std::string& bytes);
    // Reads what is there; 0 at end or time-out.
    std::size_t Receive(char* buffer, std::size_t size, int timeoutSeconds);
    // Whether the server has closed (or reset) the connection, waiting at most
    // timeoutMilliseconds for that; what arrives meanwhile is read and dropped.
    bool ClosedByServer(int timeoutMilliseconds);

private:
    int fd_;
};

// Sends raw bytes to 127.0.0.1:port, reads until the server closes the connection (or the
// time-out passes) and parses the answer. For requests no ordinary client would send.
HttpResponse SendRaw(std::uint16_t port, const std::string& bytes, int timeoutSeconds = 15,
                     const std::string& sourceAddress = "");

// The bytes of one HTTP/1.1 request with "Connection: close"; target is sent as it is.
std::string BuildRequest(std::uint16_t port, const std::string& method, const std::string& target,
                         const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body);

// One request with "Connection: close"; target is sent as it is (no encoding).
HttpResponse Request(std::uint16_t port, const std::string& method, const std::string& target,
                     const std::vector<std::pair<std::string, std::string>>& headers = {},
                     const std::string& body = "");
inline HttpResponse Get(std::uint16_t port, const std::string& target,
                        const std::vector<std::pair<std::string, std::string>>& headers = {})
{
    return Request(port, "GET", target, headers);
}

// Downloads target and counts the body's bytes without keeping them (for very large files).
struct StreamedDownload {
    int status = 0;
    std::uint64_t contentLength = 0;
    std::uint64_t received = 0;
};
StreamedDownload DownloadAndCount(std::uint16_t port, const std::string& target);

// Downloads target into the file at path, counting the body's bytes. Blocks of zero bytes are
// left as holes, so that a large sparse download takes little room on the disk.
struct SavedDownload {
    HttpResponse head;  // status and headers; the body is in the file
    std::uint64_t received = 0;
};
SavedDownload DownloadToFile(std::uint16_t port, const std::string& target, const std::string& path,
                             const std::vector<std::pair<std::string, std::string>>& headers = {});

}  // namespace velmora::test
