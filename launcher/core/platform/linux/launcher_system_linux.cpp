#include "launcher/core/platform/launcher_system.h"

#include "common/platform/linux/program_folder_linux.h"

#include <cstdlib>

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
    const std::string programFolder = ProgramFolderForOwnFiles();
    if (!programFolder.empty()) {
        return programFolder + "/config.ini";
    }
    return UserConfigFolder() + "/velmora/config.ini";
}
