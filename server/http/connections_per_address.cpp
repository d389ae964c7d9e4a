/*
 * Keeps a count of open connections per address, each unit of it owned by a move-only Slot. Take
 * raises the count, Hand parks the Slot under its socket number, and Adopt or Refused takes it out
 * again. Freeing a filled Slot locks the same mutex, so it must not happen while that lock is
 * held, and no filled Slot may outlive its owner.
 */
#include "http/connections_per_address.h"

#include <utility>

ConnectionsPerAddress::Slot::Slot(Slot&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), address_(std::move(other.address_))
{
}

ConnectionsPerAddress::Slot& ConnectionsPerAddress::Slot::operator=(Slot&& other) noexcept
{
    if (this != &other) {
        Free();
        owner_ = std::exchange(other.owner_, nullptr);
        address_ = std::move(other.address_);
    }
    return *this;
}

void ConnectionsPerAddress::Slot::Free() noexcept
{
    if (owner_ != nullptr) {
        // The owner is cleared before the call, so a second Free does nothing.
        std::exchange(owner_, nullptr)->Free(address_);
    }
}

ConnectionsPerAddress::Slot ConnectionsPerAddress::Take(const std::string& address)
{
    const std::lock_guard lock(mutex_);
    const auto found = open_.find(address);
    if (found != open_.end() && found->second >= limit_) {
        return {};
    }
    ++open_[address];
    return Slot(this, address);
}

void ConnectionsPerAddress::Hand(Slot slot, SocketNative socket)
{
    Slot unstarted;  // declared before the lock, so that it is freed after the lock is released
    const std::lock_guard lock(mutex_);
    Slot& entry = handed_[socket];
    // Emptying the entry first keeps the next assignment from freeing an old slot under the lock,
    // which would deadlock.
    unstarted = std::move(entry);
    entry = std::move(slot);
}

ConnectionsPerAddress::Slot ConnectionsPerAddress::Adopt(SocketNative socket)
{
    const std::lock_guard lock(mutex_);
    const auto found = handed_.find(socket);
    if (found == handed_.end()) {
        return {};
    }
    Slot slot = std::move(found->second);
    handed_.erase(found);
    return slot;
}

void ConnectionsPerAddress::Refused(SocketNative socket)
{
    Adopt(socket);  // the slot handed back is freed at once
}

void ConnectionsPerAddress::Free(const std::string& address) noexcept
{
    const std::lock_guard lock(mutex_);
    const auto found = open_.find(address);
    // Dropping the entry at zero keeps the map to addresses with open connections.
    if (found != open_.end() && --found->second == 0) {
        open_.erase(found);
    }
}
