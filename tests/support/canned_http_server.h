#pragma once

#include "common/platform/linux/unique_fd.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {

// A tiny HTTP server on 127.0.0.1 that answers every request with one fixed response (or,
// when the response is empty, never answers) and records the requests it received.
class CannedHttpServer {
public:
    explicit CannedHttpServer(std::string response);
    ~CannedHttpServer();
    CannedHttpServer(const CannedHttpServer&) = delete;
    CannedHttpServer& operator=(const CannedHttpServer&) = delete;

    // A complete response with Content-Length and "Connection: close".
    static std::string Answer(int status, const std::string& body,
                              const std::vector<std::string>& extraHeaders = {});

    std::uint16_t port() const { return port_; }
    std::string Url(const std::string& path = "/velmora_version.txt") const;
    // The request heads received so far, in order.
    std::vector<std::string> Requests() const;
    // Waits until at least count requests have come; false on time-out.
    bool WaitForRequests(std::size_t count, int timeoutSeconds = 15) const;

private:
    void Run();
    void Serve(UniqueFd connection);

    std::string response_;
    UniqueFd listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<UniqueFd> heldOpen_;
    std::thread thread_;
};

}  // namespace velmora::test
