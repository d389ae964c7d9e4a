#include "canned_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace velmora::test {

namespace {

constexpr int kPollMs = 20;

// Reads up to the end of the request head; the version check sends no body.
std::string ReadRequestHead(int fd)
{
    std::string head;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 5000) <= 0) {
            break;
        }
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n <= 0) {
            break;
        }
        head.append(buffer, static_cast<std::size_t>(n));
    }
    return head;
}

void WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

CannedHttpServer::CannedHttpServer(std::string response)
    : response_(std::move(response)), listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (!listener_ || ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(listener_.get(), 8) != 0
        || ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error(std::string("canned http server: ") + std::strerror(errno));
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
}

CannedHttpServer::~CannedHttpServer()
{
    stop_ = true;
    thread_.join();
}

std::string CannedHttpServer::Answer(int status, const std::string& body,
                                     const std::vector<std::string>& extraHeaders)
{
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " Canned\r\n";
    for (const std::string& header : extraHeaders) {
        answer += header + "\r\n";
    }
    answer += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return answer + body;
}

std::string CannedHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> CannedHttpServer::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

bool CannedHttpServer::WaitForRequests(std::size_t count, int timeoutSeconds) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (Requests().size() < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return true;
}

void CannedHttpServer::Run()
{
    while (!stop_) {
        pollfd readable{listener_.get(), POLLIN, 0};
        if (::poll(&readable, 1, kPollMs) <= 0) {
            continue;
        }
        UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection) {
            Serve(std::move(connection));
        }
    }
}

void CannedHttpServer::Serve(UniqueFd connection)
{
    const std::string head = ReadRequestHead(connection.get());
    std::lock_guard lock(mutex_);
    requests_.push_back(head);
    if (response_.empty()) {
        heldOpen_.push_back(std::move(connection));  // the client waits until it gives up
        return;
    }
    WriteAll(connection.get(), response_);
}

}  // namespace velmora::test
