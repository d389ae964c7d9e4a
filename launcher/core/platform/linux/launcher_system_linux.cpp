#include "launcher/core/platform/launcher_system.h"

#include <cstdlib>
#include <filesystem>

#include <pwd.h>
#include <unistd.h>

namespace {

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string HomeFolder()
{
    std::string home = EnvironmentValue("HOME");
    if (home.empty()) {
        const passwd* entry = ::getpwuid(::getuid());
        home = entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
    }
    return home;
}

// $XDG_CONFIG_HOME, or ~/.config when it is unset or relative (a relative value is invalid).
std::string UserConfigFolder()
{
    const std::string configured = EnvironmentValue("XDG_CONFIG_HOME");
    if (!configured.empty() && configured.front() == '/') {
        return configured;
    }
    return HomeFolder() + "/.config";
}

}  // namespace

// Ports below 1024 need privileges on Linux, so 80 would fail for an ordinary user.
std::string DefaultPortText()
{
    return "8080";
}

std::string ConfigFilePath()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::string folder = executable.parent_path().string();
        if (::access(folder.c_str(), W_OK) == 0) {
            return folder + "/config.ini";
        }
    }
    return UserConfigFolder() + "/velmora/config.ini";
}
