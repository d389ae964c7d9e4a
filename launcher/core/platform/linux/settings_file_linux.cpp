/*
 * Reads a settings file whole and replaces it whole on Linux. A replacement resolves a link to its
 * target, makes missing folders, writes and flushes a temporary file in the target's folder, and
 * renames it over the target as the last step, so the old content stays in place until then.
 * Failures travel in errno and become message text before the temporary file's destructor runs, as
 * its own calls may change errno.
 */
#include "launcher/core/platform/settings_file.h"

#include "common/platform/unique_handle.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Failure(const std::string& path, int error)
{
    return path + ": " + std::strerror(error);
}

bool WriteAll(int fd, std::string_view content)
{
    // One write may take only a part: of 10000 bytes, 4096 taken leaves 5904 for the next round.
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A link is followed, so that its target gets the new content and the link stays a link.
std::string FileToReplace(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) {
        return path;
    }
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    return error ? path : target.string();
}

// A new file beside the one it will replace; removed again unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target)
    {
        for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
            // For config.ini and process 4242 the first name is config.ini.tmp-4242-0. Staying in
            // the target's folder matters, since rename cannot cross file systems.
            path_ = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
            // O_EXCL makes a taken name fail with EEXIST instead of opening someone else's file.
            file_.reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            // Only a taken name is worth another number; errno is left for the caller's message.
            if (!file_ && errno != EEXIST) {
                break;
            }
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (!renamed_ && !path_.empty()) {
            file_.reset();
            ::unlink(path_.c_str());
        }
    }

    bool IsOpen() const { return static_cast<bool>(file_); }
    int Descriptor() const { return static_cast<int>(file_.get()); }

    // Closes the file and puts it in target's place; false with errno set when it cannot.
    bool RenameTo(const std::string& target)
    {
        // The descriptor is given up before it is closed, so the destructor does not close it
        // again. A failed close prevents the rename, because it can report a late write error.
        if (::close(static_cast<int>(file_.release())) != 0 || ::rename(path_.c_str(), target.c_str()) != 0) {
            return false;
        }
        renamed_ = true;
        return true;
    }

private:
    std::string path_;
    FileHandle file_;
    bool renamed_ = false;
};

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* content, std::string* error)
{
    content->clear();
    const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        // ENOTDIR means that a part of the path is a plain file, so nothing can exist below it.
        if (errno == ENOENT || errno == ENOTDIR) {
            return true;
        }
        *error = Failure(path, errno);
        return false;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(file.get()), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            *error = Failure(path, errno);
            return false;
        }
        if (got == 0) {
            return true;
        }
        content->append(buffer, static_cast<std::size_t>(got));
    }
}

bool ReplaceWholeFile(const std::string& path, std::string_view content, std::string* error)
{
    const std::string target = FileToReplace(path);
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    std::error_code folderError;
    // A bare name such as config.ini has no parent folder to create.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, folderError);
    }
    if (folderError) {
        *error = path + ": the folder " + folder.string() + " cannot be created: " + folderError.message();
        return false;
    }
    TemporaryFile temporary(target);
    if (!temporary.IsOpen()) {
        *error = Failure(path, errno);
        return false;
    }
    // The replaced file's permissions are kept; a new one gets the usual ones (0666 less umask).
    struct stat old {};
    // The mask drops the file type bits: 0100600 becomes 0600. Unlike open, fchmod ignores the
    // umask.
    if (::stat(target.c_str(), &old) == 0) {
        ::fchmod(temporary.Descriptor(), old.st_mode & 07777);
    }
    // The flush comes before the rename; otherwise a crash could leave the final name on a file
    // whose data never reached the disk.
    if (!WriteAll(temporary.Descriptor(), content) || ::fsync(temporary.Descriptor()) != 0
        || !temporary.RenameTo(target)) {
        *error = Failure(path, errno);
        return false;
    }
    return true;
}
