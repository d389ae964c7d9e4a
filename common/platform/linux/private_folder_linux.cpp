// The private folder on Linux: the XDG runtime folder or a per-uid folder in the temporary one.
#include "common/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// An unset variable reads as "", so callers treat unset and empty alike.
std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// A relative path is turned down because its meaning would change with the current folder.
// Creating an entry inside needs both write and search permission.
bool IsUsableFolder(const std::string& path)
{
    struct stat info {};
    return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)
        && ::access(path.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

std::string PreparePrivateFolder(std::string* error)
{
    const std::string runtime = EnvironmentValue("XDG_RUNTIME_DIR");
    std::string folder;
    if (IsUsableFolder(runtime)) {
        folder = WithSlash(runtime) + "velmora";
    } else {
        std::string temp = EnvironmentValue("TMPDIR");
        if (temp.empty()) {
            temp = "/tmp";
        }
        // The uid keeps users apart in a shared temporary folder: uid 1000 without TMPDIR gives
        // /tmp/velmora-1000.
        folder = WithSlash(temp) + "velmora-" + std::to_string(::getuid());
    }
    // EEXIST is accepted so that a later run can reuse the folder; as someone else may have made
    // it, the checks below decide.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = "cannot create the private folder " + folder + ": " + std::strerror(errno);
        return "";
    }
    struct stat info {};
    // lstat describes a link itself, where stat would follow it and the link test below could
    // never match.
    if (::lstat(folder.c_str(), &info) != 0) {
        *error = "cannot use the private folder " + folder + ": " + std::strerror(errno);
        return "";
    }
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
        *error = "refusing the private folder " + folder + ": it is not a plain folder";
        return "";
    }
    if (info.st_uid != ::getuid()) {
        *error = "refusing the private folder " + folder + ": it belongs to another user";
        return "";
    }
    // 077 masks the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and is
    // refused.
    if ((info.st_mode & 077) != 0) {
        *error = "refusing the private folder " + folder + ": it is open to other users";
        return "";
    }
    return folder + "/";
}
