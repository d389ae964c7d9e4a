/*
 * Keeps one window of failures per client address in a table guarded by one mutex. CountFailure
 * opens or restarts a window and counts in it, SecondsToWait reads it without changing it, and
 * Forget drops it.
 */
#include "login/login_throttle.h"

#include <algorithm>

LoginThrottle::LoginThrottle(Clock clock) : clock_(std::move(clock)) {}

std::int64_t LoginThrottle::SecondsToWait(const std::string& address)
{
    const std::lock_guard lock(mutex_);
    const auto found = windows_.find(address);
    if (found == windows_.end() || found->second.failures < kMaxFailures) {
        return 0;
    }
    // The window runs from its first failure, not its latest: if the 20th comes at minute 4, the
    // wait is 6 minutes.
    const auto left = found->second.start + kWindow - clock_();
    if (left <= TimePoint::duration::zero()) {
        return 0;
    }
    // Rounded up, so that 0 keeps meaning "may try now": 0.3 seconds left gives 1.
    return std::chrono::ceil<std::chrono::seconds>(left).count();
}

std::optional<LoginThrottle::TimePoint> LoginThrottle::CountFailure(const std::string& address)
{
    const std::lock_guard lock(mutex_);
    const TimePoint now = clock_();
    auto found = windows_.find(address);
    if (found == windows_.end()) {
        // Room is made before the insertion; afterwards, the new entry itself could be the one
        // erased.
        MakeRoom(now);
        found = windows_.emplace(address, Window{now, 0}).first;
    } else if (now - found->second.start >= kWindow) {
        found->second = Window{now, 0};
    }
    // Tests for equality so that the lockout is reported once: failure 20 returns the end time,
    // failure 21 nothing.
    if (++found->second.failures != kMaxFailures) {
        return std::nullopt;
    }
    return found->second.start + kWindow;
}

void LoginThrottle::Forget(const std::string& address)
{
    const std::lock_guard lock(mutex_);
    windows_.erase(address);
}

// Windows that have passed go first, then the oldest window of an address that is not shut
// out, so that a flood of single guesses from many addresses cannot free one that is.
void LoginThrottle::MakeRoom(TimePoint now)
{
    if (windows_.size() < kMaxAddresses) {
        return;
    }
    std::erase_if(windows_, [now](const auto& entry) { return now - entry.second.start >= kWindow; });
    if (windows_.size() < kMaxAddresses) {
        return;
    }
    const auto evictFirst = [](const auto& a, const auto& b) {
        const bool aShutOut = a.second.failures >= kMaxFailures;
        const bool bShutOut = b.second.failures >= kMaxFailures;
        return aShutOut != bShutOut ? bShutOut : a.second.start < b.second.start;
    };
    // The table is still full here, so min_element finds an entry and erase is not given end().
    windows_.erase(std::min_element(windows_.begin(), windows_.end(), evictFirst));
}
