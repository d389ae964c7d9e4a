#pragma once

// A connection of libmicrohttpd whose request head is one's own choice, for code that needs
// one: the form parser reads the body's type from it. The daemon has no listening socket and
// no threads; the head comes over a socket pair and everything runs on the caller's thread.
// Header-only, so that the fuzz targets share it without the test libraries.

#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::test {

class LibraryConnection {
public:
    using Use = std::function<void(MHD_Connection*)>;

    LibraryConnection()
        : daemon_(MHD_start_daemon(MHD_USE_NO_LISTEN_SOCKET, 0, nullptr, nullptr, &OnRequest, this,
                                   MHD_OPTION_NOTIFY_CONNECTION, &OnConnection, this, MHD_OPTION_END))
    {
        if (daemon_ == nullptr) {
            throw std::runtime_error("libmicrohttpd: the daemon did not start");
        }
    }
    ~LibraryConnection() { MHD_stop_daemon(daemon_); }
    LibraryConnection(const LibraryConnection&) = delete;
    LibraryConnection& operator=(const LibraryConnection&) = delete;

    // Calls use with the connection of a POST with that Content-Type (without line breaks);
    // false when the library refused the head before a handler saw it. The connection is
    // closed again before this returns.
    bool WithPost(std::string_view contentType, const Use& use)
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            throw std::runtime_error("socketpair failed");
        }
        const std::string head = "POST / HTTP/1.1\r\nHost: test\r\nContent-Type: " + std::string(contentType)
            + "\r\nContent-Length: 0\r\n\r\n";
        const bool sent = ::write(ends[1], head.data(), head.size()) == static_cast<ssize_t>(head.size());
        sockaddr_in client{};
        client.sin_family = AF_INET;
        client.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        use_ = &use;
        used_ = false;
        // The library owns ends[0] from here on, and closes it even when it refuses it.
        const bool taken = MHD_add_connection(daemon_, ends[0], reinterpret_cast<const sockaddr*>(&client),
                                              sizeof(client))
            == MHD_YES;
        for (int round = 0; taken && sent && round < kRounds && !used_ && open_ > 0; ++round) {
            MHD_run(daemon_);
        }
        ::close(ends[1]);
        for (int round = 0; round < kRounds && open_ > 0; ++round) {
            MHD_run(daemon_);
        }
        use_ = nullptr;
        if (!taken || !sent || open_ != 0) {
            throw std::runtime_error("libmicrohttpd: the connection did not come and go");
        }
        return used_;
    }

private:
    // More than the library needs to read a head and to close a connection.
    static constexpr int kRounds = 100;

    static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char*, const char*, const char*,
                                const char*, std::size_t*, void**)
    {
        auto& self = *static_cast<LibraryConnection*>(cls);
        if (self.use_ != nullptr && !self.used_) {
            self.used_ = true;
            (*self.use_)(connection);
        }
        return MHD_NO;  // the connection closes: each use gets a fresh one
    }

    static void OnConnection(void* cls, MHD_Connection*, void**, MHD_ConnectionNotificationCode code)
    {
        auto& self = *static_cast<LibraryConnection*>(cls);
        self.open_ += code == MHD_CONNECTION_NOTIFY_STARTED ? 1 : -1;
    }

    MHD_Daemon* daemon_;
    const Use* use_ = nullptr;
    bool used_ = false;
    int open_ = 0;
};

}  // namespace velmora::test
