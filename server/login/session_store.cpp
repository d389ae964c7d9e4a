/*
 * Keeps login sessions in a map under one mutex and mirrors the records to files named by their
 * IDs. Resume and Start take the lock, read the clock once and use that moment throughout,
 * sweeping expired records first when a minute has passed since the last sweep. There is no timer,
 * so without requests nothing is cleared away. The written field links the steps: a file lags
 * behind memory whenever it differs from last.
 */
#include "login/session_store.h"

#include "login/session_id.h"
#include "platform/files.h"
#include "site/activity_log.h"

#include <algorithm>

namespace {

// How often expired sessions that nobody presents again are cleared away.
constexpr std::chrono::minutes kSweepInterval{1};

}  // namespace

// Members are initialised in declaration order, so clock_ must stay declared before lastSweep_,
// which calls it.
SessionStore::SessionStore(const std::string& folder, Clock clock)
    : folder_(OpenFolder(folder)), clock_(std::move(clock)), lastSweep_(clock_())
{
}

SessionStore::~SessionStore()
{
    const std::lock_guard lock(mutex_);
    for (auto& [id, record] : records_) {
        if (record.written != record.last) {
            Write(id, record);
        }
    }
}

bool SessionStore::Resume(std::string_view cookieValue)
{
    if (!IsSessionId(cookieValue)) {
        return false;
    }
    const std::string id = CanonicalSessionId(cookieValue);
    const std::lock_guard lock(mutex_);
    const TimePoint now = clock_();
    if (now - lastSweep_ >= kSweepInterval) {
        RemoveExpired(now);
    }
    const auto found = records_.find(id);
    if (found == records_.end()) {
        return false;
    }
    Record& record = found->second;
    if (Expired(record, now)) {
        Remove(id);
        return false;
    }
    record.last = now;
    // A failed Write leaves written unchanged, so the next request tries again. With the file
    // written at 0 s, requests at 0.4 s and 0.9 s touch only memory and one at 1.2 s writes.
    if (now - record.written >= kWriteBehind) {
        Write(id, record);
    }
    return true;
}

std::string SessionStore::Start()
{
    std::string id = NewSessionId();
    const std::lock_guard lock(mutex_);
    const TimePoint now = clock_();
    if (now - lastSweep_ >= kSweepInterval) {
        RemoveExpired(now);
    }
    // Room is made before the insertion, so the newcomer cannot be the one dropped and the map
    // never exceeds kMaxSessions.
    MakeRoom();
    Record& record = records_[id];
    record.start = now;
    record.last = now;
    Write(id, record);
    return id;
}

bool SessionStore::Expired(const Record& record, TimePoint now) const
{
    return now - record.last > std::chrono::minutes(record.timeoutMinutes);
}

void SessionStore::Remove(const std::string& id)
{
    RemoveFile(folder_, id);
    records_.erase(id);
}

void SessionStore::RemoveExpired(TimePoint now)
{
    lastSweep_ = now;
    for (auto it = records_.begin(); it != records_.end();) {
        if (Expired(it->second, now)) {
            RemoveFile(folder_, it->first);
            it = records_.erase(it);
        } else {
            ++it;
        }
    }
}

void SessionStore::MakeRoom()
{
    if (records_.size() < kMaxSessions) {
        return;
    }
    const auto idleLongest = std::min_element(records_.begin(), records_.end(), [](const auto& a, const auto& b) {
        return a.second.last < b.second.last;
    });
    // A copy, because Remove erases the node that holds the key.
    const std::string id = idleLongest->first;
    Remove(id);
}

// The memory decides; a file that cannot be written leaves the session working.
void SessionStore::Write(const std::string& id, Record& record)
{
    const std::string text = "[Session]\nStart=" + FormatLocalDateTime(std::chrono::system_clock::to_time_t(record.start)) + "\nTimeout="
        + std::to_string(record.timeoutMinutes) + "\nLast=" + FormatLocalDateTime(std::chrono::system_clock::to_time_t(record.last)) + "\n";
    if (ReplaceFileWhole(folder_, id, text)) {
        record.written = record.last;
    }
}
