#include "file_answer.h"

#include "byte_range.h"
#include "error_answers.h"
#include "mime_types.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace {

// Links are followed on purpose: publishing a folder publishes what its links reach.
// O_NONBLOCK keeps a FIFO that replaced the file since it was checked from blocking the open.
UniqueFd OpenForReading(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) {
        throw std::system_error(errno, std::generic_category(), "open(" + path + ")");
    }
    return fd;
}

// The size of the open file; it must still be a regular file, whatever the path named when
// the request was routed.
std::uint64_t RegularFileSize(const UniqueFd& fd, const std::string& path)
{
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        throw std::system_error(errno, std::generic_category(), "fstat(" + path + ")");
    }
    if (!S_ISREG(status.st_mode)) {
        throw std::runtime_error("open(" + path + "): not a regular file");
    }
    return static_cast<std::uint64_t>(status.st_size);
}

// Only GET has range semantics. A validator in If-Range can never match, since no answer of
// ours carries one: the whole file is then the safe answer.
RangeRequest RequestedRange(const Request& request, std::uint64_t size)
{
    if (request.method != "GET" || request.Header("If-Range")) {
        return {};
    }
    return ParseRange(request.Header("Range"), size);
}

Answer WholeFile(UniqueFd fd, std::uint64_t size, const std::string& path)
{
    Answer answer;
    answer.contentType = MimeTypeOf(path);
    answer.file = FileBody{std::move(fd), 0, size};
    return answer;
}

Answer PartOfFile(UniqueFd fd, const RangeRequest& range, std::uint64_t size, const std::string& path)
{
    Answer answer;
    answer.status = 206;
    answer.contentType = MimeTypeOf(path);
    answer.headers = {
        {"Content-Range", "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
                              std::to_string(size)},
        {"Accept-Ranges", "bytes"},
    };
    answer.file = FileBody{std::move(fd), range.first, range.last - range.first + 1};
    return answer;
}

Answer RangeNotSatisfiable(std::uint64_t size)
{
    Answer answer = ErrorAnswer(416);
    answer.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return answer;
}

Answer ChooseAnswer(UniqueFd fd, const RangeRequest& range, std::uint64_t size, const std::string& path)
{
    switch (range.kind) {
    case RangeRequest::Kind::Single:
        return PartOfFile(std::move(fd), range, size, path);
    case RangeRequest::Kind::Unsatisfiable:
        return RangeNotSatisfiable(size);
    case RangeRequest::Kind::None:
    case RangeRequest::Kind::Multiple:
        break;
    }
    return WholeFile(std::move(fd), size, path);
}

}  // namespace

Answer SendFile(const ServerContext& context, const Request& request, const std::string& targetPath)
{
    UniqueFd fd = OpenForReading(targetPath);
    const std::uint64_t size = RegularFileSize(fd, targetPath);
    Answer answer = ChooseAnswer(std::move(fd), RequestedRange(request, size), size, targetPath);
    // Every answer that names the file is logged, a 416 too: the log records who asked for what.
    context.log.LogLine("INFO " + request.clientAddress + " " + context.texts.GotFileText + ": " + targetPath);
    return answer;
}
