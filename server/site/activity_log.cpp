#include "site/activity_log.h"

#include "platform/files.h"
#include "platform/time.h"
#include "text/escape.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr char kFileName[] = "log.txt";
constexpr std::string_view kLineEnd = "\r\n";

// Counts line breaks, plus a last line without one, but stops at limit: the caller only needs
// to know whether the file has reached it. A file that cannot be read counts as empty, and a
// read error ends the count.
std::size_t CountLines(const std::string& path, std::size_t limit)
{
    std::size_t lines = 0;
    char last = '\n';
    try {
        const FileHandle file = OpenFileForReading(path);
        std::vector<char> block(256 * 1024);
        std::uint64_t offset = 0;
        while (const std::size_t got = ReadAt(file, offset, block.data(), block.size())) {
            offset += got;
            lines += static_cast<std::size_t>(std::count(block.data(), block.data() + got, '\n'));
            if (lines >= limit) {
                return lines;
            }
            last = block[got - 1];
        }
    } catch (const std::system_error&) {
    }
    return last == '\n' ? lines : lines + 1;
}

std::string DroppedLinesMessage(std::size_t dropped)
{
    const std::string what = dropped == 1 ? "1 log line was" : std::to_string(dropped) + " log lines were";
    return "WARN " + what + " dropped because too many lines were waiting to be written";
}

// Converting to local time takes the system's time zone lock; under load many lines share
// one second, so each thread keeps the text of the last second it formatted.
const std::string& CurrentTimestamp()
{
    thread_local std::time_t cachedTime = -1;
    thread_local std::string cachedText;
    const std::time_t now = std::time(nullptr);
    if (now != cachedTime) {
        cachedText = FormatLogTimestamp(now);
        cachedTime = now;
    }
    return cachedText;
}

// Writes the lines of one flush in blocks, each line followed by CR LF, with a note on the
// lines dropped before them. Blocks rather than one joined text: a busy second queues
// megabytes, and a copy of them all would double the memory the log needs.
// Throws std::system_error when a write fails, part of the lines written.
void WriteLines(const FileHandle& file, const std::deque<std::string>& lines, std::size_t dropped)
{
    constexpr std::size_t kBlockSize = 64 * 1024;
    std::string block;
    block.reserve(kBlockSize);
    if (dropped > 0) {
        block = CurrentTimestamp() + DroppedLinesMessage(dropped);
        block += kLineEnd;
    }
    for (const std::string& line : lines) {
        if (block.size() + line.size() + kLineEnd.size() > kBlockSize) {
            WriteAll(file, block);
            block.clear();
        }
        block += line;
        block += kLineEnd;
    }
    WriteAll(file, block);
}

// Appends the lines, or leaves the file as it was: a half line left behind by a full disk
// would merge with the next one, so a partly written batch is cut off again.
bool AppendToFile(const std::string& path, const std::deque<std::string>& lines, std::size_t dropped)
{
    const FileHandle file = OpenFileForAppending(path);
    if (!file) {
        return false;
    }
    const std::optional<NodeInfo> before = LookAt(file);
    if (!before) {
        return false;
    }
    try {
        WriteLines(file, lines, dropped);
        return true;
    } catch (const std::system_error&) {
        TruncateFile(file, before->size);
        return false;
    }
}

std::string EventLine(LogLevel level, std::string_view client, std::string_view text)
{
    constexpr std::string_view kLevelWords[] = {"INFO ", "WARN ", "ERROR "};
    std::string line(kLevelWords[static_cast<int>(level)]);
    line.append(client).append(" ").append(text);
    return line;
}

}  // namespace

// Written digit by digit: every connection thread stamps lines, and printf's formatting
// machinery would cost each of them another page of stack.
std::string FormatLogTimestamp(std::time_t time)
{
    const LocalTime local = ToLocalTime(time).value_or(LocalTime{});
    std::string text = "0000-00-00 00:00:00 ";
    const auto put = [&text](std::size_t at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10) {
            text[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
        }
    };
    put(0, local.year, 4);
    put(5, local.month, 2);
    put(8, local.day, 2);
    put(11, local.hour, 2);
    put(14, local.minute, 2);
    put(17, local.second, 2);
    return text;
}

bool ActivityLog::Open(const std::string& folder)
{
    // An existing folder is fine, and any other failure shows in the open below.
    CreateFolder(folder);
    const std::string path = folder + kFileName;
    if (!OpenFileForAppending(path)) {
        return false;
    }
    folder_ = folder;
    filePath_ = path;
    return true;
}

void ActivityLog::LogEvent(LogLevel level, std::string_view client, std::string_view text)
{
    LogLine(EventLine(level, client, text));
}

void ActivityLog::LogEvent(LogLevel level, std::string_view client, std::string_view text, std::string_view detail)
{
    LogLine(EventLine(level, client, text).append(": ").append(detail));
}

void ActivityLog::LogLine(std::string_view message)
{
    const std::string escaped = EscapeForLog(message);
    const std::string& stamp = CurrentTimestamp();
    std::string line;
    line.reserve(stamp.size() + escaped.size());
    line += stamp;
    line += escaped;
    const std::lock_guard lock(mutex_);
    pending_.push_back(std::move(line));
    DropOverflow();
}

void ActivityLog::Flush()
{
    if (filePath_.empty() || !HasPendingLines()) {
        return;
    }
    if (CountLines(filePath_, kRotateAtLines) >= kRotateAtLines) {
        Rotate();
    }
    Batch batch = TakePendingLines();
    if (!AppendToFile(filePath_, batch.lines, batch.dropped)) {
        PutBack(std::move(batch));
    }
}

bool ActivityLog::HasBacklog()
{
    const std::lock_guard lock(mutex_);
    return pending_.size() >= kBacklogLines;
}

bool ActivityLog::HasPendingLines()
{
    const std::lock_guard lock(mutex_);
    return !pending_.empty();
}

ActivityLog::Batch ActivityLog::TakePendingLines()
{
    Batch batch;
    const std::lock_guard lock(mutex_);
    batch.lines.swap(pending_);
    batch.dropped = std::exchange(dropped_, 0);
    return batch;
}

// The batch is older than anything queued while it was out, so it goes back in front.
void ActivityLog::PutBack(Batch batch)
{
    const std::lock_guard lock(mutex_);
    pending_.insert(pending_.begin(), std::make_move_iterator(batch.lines.begin()),
                    std::make_move_iterator(batch.lines.end()));
    dropped_ += batch.dropped;
    DropOverflow();
}

void ActivityLog::DropOverflow()
{
    if (pending_.size() <= kMaxPendingLines) {
        return;
    }
    const std::size_t excess = pending_.size() - kMaxPendingLines;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(excess));
    dropped_ += excess;
}

// Each step may fail (a missing source, a file in the way); the later steps are still tried.
// A new "log.txt" is only made when the old one really moved, so no line is ever truncated away.
void ActivityLog::Rotate()
{
    RemoveFile(RotatedPath(3));
    RenameFile(RotatedPath(2), RotatedPath(3));
    RenameFile(RotatedPath(1), RotatedPath(2));
    if (RenameFile(filePath_, RotatedPath(1))) {
        OpenFileForAppending(filePath_);
    }
}

std::string ActivityLog::RotatedPath(int number) const
{
    return folder_ + "log(" + std::to_string(number) + ").txt";
}

std::string FormatLocalDateTime(std::time_t time)
{
    std::string text = FormatLogTimestamp(time);
    text.pop_back();
    return text;
}
