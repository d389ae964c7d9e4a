#pragma once

#include "platform/network.h"

#include <mutex>
#include <string>
#include <unordered_map>

// How many connections each client address holds open, so that one client cannot take every
// connection the server has and lock the others out. A connection counts from its accept
// until its socket is closed, whoever holds it meanwhile: the intake while its first head
// arrives, the library from the hand-over on. Safe to use from any thread.
class ConnectionsPerAddress {
public:
    // One counted connection; it stops counting when the slot is destroyed.
    class Slot {
    public:
        Slot() = default;
        ~Slot() { Free(); }
        Slot(Slot&& other) noexcept;
        Slot& operator=(Slot&& other) noexcept;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

        explicit operator bool() const { return owner_ != nullptr; }

    private:
        friend class ConnectionsPerAddress;
        Slot(ConnectionsPerAddress* owner, std::string address) : owner_(owner), address_(std::move(address)) {}
        void Free() noexcept;

        ConnectionsPerAddress* owner_ = nullptr;
        std::string address_;
    };

    explicit ConnectionsPerAddress(unsigned limit) : limit_(limit) {}
    ConnectionsPerAddress(const ConnectionsPerAddress&) = delete;
    ConnectionsPerAddress& operator=(const ConnectionsPerAddress&) = delete;

    // A slot for a new connection from address; an empty one when address holds limit already.
    Slot Take(const std::string& address);

    // The library takes over the connection on socket. It starts serving it later, on a thread
    // of its own (Adopt), or closes it without a word when it cannot: a slot still waiting
    // here when the same socket number is handed over again belongs to such a connection
    // and is freed then.
    void Hand(Slot slot, SocketNative socket);
    // The library starts serving the connection on socket: its slot, to keep until it closes.
    Slot Adopt(SocketNative socket);
    // The library refused the connection on socket at once: frees its slot.
    void Refused(SocketNative socket);

private:
    void Free(const std::string& address) noexcept;

    const unsigned limit_;
    std::mutex mutex_;
    std::unordered_map<std::string, unsigned> open_;
    std::unordered_map<SocketNative, Slot> handed_;
};
