#pragma once

#include <cstddef>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

// How grave an event is: the word that begins its log line.
enum class LogLevel { Info, Warning, Error };

// The activity log: any thread queues a line with LogLine, which never waits for the disk;
// the console's timer thread appends the queued lines to "log.txt" once a second (Flush),
// rotating it into "log(1).txt" to "log(3).txt" when it has reached 50000 lines.
class ActivityLog {
public:
    static constexpr std::size_t kRotateAtLines = 50000;
    static constexpr std::size_t kMaxPendingLines = 100000;
    // Queued lines from which the timer writes before its second is up.
    static constexpr std::size_t kBacklogLines = 10000;

    // Uses folder (ending in "/") for the log files: creates the folder (one level) and
    // "log.txt" when missing. False when "log.txt" cannot be opened for appending there.
    bool Open(const std::string& folder);

    // The full path of "log.txt"; empty before Open succeeded.
    const std::string& FilePath() const { return filePath_; }

    // Stamps the message with the local time and queues it. Control characters and invalid
    // UTF-8 in the message are escaped. Callable from any thread; never blocks on the disk.
    void LogLine(std::string_view message);

    // The line of an event a client caused: "LEVEL client text", and ": detail" after it when
    // a detail is given (a path, a user name), even an empty one.
    void LogEvent(LogLevel level, std::string_view client, std::string_view text);
    void LogEvent(LogLevel level, std::string_view client, std::string_view text, std::string_view detail);

    // Whether so many lines wait that they should be written now.
    bool HasBacklog();

    // Rotates when needed and appends the queued lines, each followed by CR LF. Lines that
    // cannot be written stay queued for a later flush. Called by one thread only.
    void Flush();

private:
    // Lines taken out for one flush, with the number dropped before them.
    struct Batch {
        std::deque<std::string> lines;
        std::size_t dropped = 0;
    };

    bool HasPendingLines();
    Batch TakePendingLines();
    void PutBack(Batch batch);
    void DropOverflow();  // caller holds mutex_
    void Rotate();
    std::string RotatedPath(int number) const;

    std::string folder_;
    std::string filePath_;
    std::mutex mutex_;
    std::deque<std::string> pending_;
    std::size_t dropped_ = 0;
};

// "yyyy-mm-dd hh:nn:ss " of the local time.
std::string FormatLogTimestamp(std::time_t time);
// The same without the trailing blank, for times inside a line or a record.
std::string FormatLocalDateTime(std::time_t time);
