// Folders, stop requests and limits on Linux. The terminal side is in terminal_linux.cpp.
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/random.h"

#include "private_folder.h"

#include "program/settings.h"
#include "platform/linux/unique_dir.h"
#include "unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Removes the regular file name inside folder unless another process holds it locked: a
// running server keeps the records of its unfinished uploads locked. The lock is held while
// the name goes, so that such a server never takes a record that is about to vanish.
void RemoveUnlessLocked(int folderFd, const std::string& name)
{
    const UniqueFd file(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file && ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        return;
    }
    ::unlinkat(folderFd, name.c_str(), 0);
}

// Deletes the files below the open folder, except those locked by a running process; follows
// no link (a link is unlinked as a file).
void DeleteFilesBelow(int folderFd)
{
    UniqueDir dir(::fdopendir(folderFd));
    if (!dir) {
        ::close(folderFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat info {};
        if (::fstatat(::dirfd(dir.get()), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            const int child = ::openat(::dirfd(dir.get()), name.c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                DeleteFilesBelow(child);
            }
        } else if (S_ISREG(info.st_mode)) {
            RemoveUnlessLocked(::dirfd(dir.get()), name);
        } else {
            ::unlinkat(::dirfd(dir.get()), name.c_str(), 0);
        }
    }
}

// The stop request travels through a pipe so that a signal handler can make it.
int stopPipe[2] = {-1, -1};

void OnStopSignal(int)
{
    RequestStop();
}

}  // namespace

std::string CurrentFolder()
{
    std::error_code error;
    const auto path = std::filesystem::current_path(error);
    return error ? std::string(".") : path.string();
}

std::vector<std::string> LogFolderCandidates()
{
    std::vector<std::string> folders;
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        folders.push_back(WithSlash(executable.parent_path().string()));
    }
    std::string state = EnvironmentValue("XDG_STATE_HOME");
    if (state.empty() || state.front() != '/') {
        const std::string home = EnvironmentValue("HOME");
        if (!home.empty()) {
            state = home + "/.local/state";
        }
    }
    if (!state.empty()) {
        std::filesystem::create_directories(state, error);
        folders.push_back(WithSlash(state) + "velmora/");
    }
    return folders;
}

std::string PreparePrivateFolder()
{
    std::string error;
    std::string folder = PreparePrivateFolder(&error);
    if (folder.empty()) {
        throw StartupError(error);
    }
    return folder;
}

void EmptyWorkFolder(const std::string& folder)
{
    ::mkdir(folder.c_str(), 0700);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        DeleteFilesBelow(fd);
    }
}

void InstallStopSignals()
{
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A client that goes away mid-answer must not end the process.
    ::signal(SIGPIPE, SIG_IGN);
}

void RequestStop()
{
    const int saved = errno;  // also called from a signal handler
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(stopPipe[1], &byte, 1);
    errno = saved;
}

void WaitForStopRequest()
{
    pollfd waiting{stopPipe[0], POLLIN, 0};
    while (::poll(&waiting, 1, -1) < 0 && errno == EINTR) {
    }
}

std::size_t RaiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur == RLIM_INFINITY ? 1 << 20 : static_cast<std::size_t>(limit.rlim_cur);
}
