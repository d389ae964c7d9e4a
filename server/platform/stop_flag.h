#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// A flag that one thread sets and others test or wait on; waits end early once it is set.
class StopFlag {
public:
    void Set()
    {
        {
            std::lock_guard lock(mutex_);
            set_ = true;
        }
        changed_.notify_all();
    }

    bool IsSet() const
    {
        std::lock_guard lock(mutex_);
        return set_;
    }

    // Waits up to the given time; true when the flag is set.
    bool WaitFor(std::chrono::milliseconds time) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, time, [this] { return set_; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool set_ = false;
};
