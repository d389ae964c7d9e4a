#pragma once

#include "common/platform/unique_handle.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

// The sessions of browsers that have logged in. Each live session has a record in memory,
// which decides, and a file in the session folder: INI text with the section "Session" and
// the keys Start, Timeout and Last. A session is live while its requests come no more than
// Timeout minutes apart; exactly Timeout minutes after the last one it is still live.
// One lock serialises everything, so the requests of one browser never interleave on a record.
class SessionStore {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Clock = std::function<TimePoint()>;

    static constexpr int kTimeoutMinutes = 15;
    // A session's file follows its Last at most this often: the gate does not write a file
    // for every request.
    static constexpr std::chrono::seconds kWriteBehind{1};
    // Beyond this many live sessions the one idle longest is dropped, so that logging in in
    // a loop cannot fill memory or the disk.
    static constexpr std::size_t kMaxSessions = 10000;

    // folder: the session folder, which must exist. clock: the time, for tests to move.
    explicit SessionStore(const std::string& folder, Clock clock = std::chrono::system_clock::now);
    ~SessionStore();  // brings every file up to date
    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;

    // Whether cookieValue names a live session; if so its Last becomes now. A value that is
    // not a session ID is never looked up; an expired session is removed, file and all.
    bool Resume(std::string_view cookieValue);

    // Starts the session of a browser that has just logged in; its file is written before
    // this returns. Returns the new session's ID.
    std::string Start();

private:
    struct Record {
        TimePoint start;
        TimePoint last;
        TimePoint written;  // the Last that the file holds
        int timeoutMinutes = kTimeoutMinutes;
    };

    // The caller holds mutex_ for all of these.
    bool Expired(const Record& record, TimePoint now) const;
    void Remove(const std::string& id);
    void RemoveExpired(TimePoint now);
    void MakeRoom();
    void Write(const std::string& id, Record& record);

    FolderHandle folder_;
    Clock clock_;
    std::mutex mutex_;
    std::unordered_map<std::string, Record> records_;
    TimePoint lastSweep_;
};
