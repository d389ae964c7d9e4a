#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// Slows password guessing: after kMaxFailures failed logins from one client address within
// one window of kWindow, that address may not try again until its window has passed. Other
// addresses are not affected. The table of addresses is bounded.
class LoginThrottle {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Clock = std::function<TimePoint()>;

    static constexpr int kMaxFailures = 20;
    static constexpr std::chrono::minutes kWindow{10};
    static constexpr std::size_t kMaxAddresses = 10000;

    explicit LoginThrottle(Clock clock = std::chrono::system_clock::now);

    // Whole seconds until address may try again (rounded up); 0 when it may try now.
    std::int64_t SecondsToWait(const std::string& address);
    // Counts a failed login. When this failure shuts the address out, the time at which it
    // may try again.
    std::optional<TimePoint> CountFailure(const std::string& address);
    // A successful login forgets the address's failures.
    void Forget(const std::string& address);

private:
    struct Window {
        TimePoint start;
        int failures = 0;
    };

    // The caller holds mutex_.
    void MakeRoom(TimePoint now);

    Clock clock_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
};
