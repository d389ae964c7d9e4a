#include "temp_folder.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace velmora::test {

namespace {

// Linux shares one temporary folder among all users, so each gets a folder of its own;
// Windows gives every user a temporary folder already.
std::string UserSuffix()
{
#ifdef _WIN32
    return "";
#else
    return "-" + std::to_string(::getuid());
#endif
}

void WalkBelow(const fs::path& folder, const fs::path& relative, std::set<std::string>& entries)
{
    std::error_code error;
    for (fs::directory_iterator it(folder / relative, error), end; !error && it != end; it.increment(error)) {
        const fs::path entry = relative / it->path().filename();
        entries.insert(entry.generic_string());
        std::error_code kindError;
        if (it->is_directory(kindError) && !it->is_symlink(kindError)) {
            WalkBelow(folder, entry, entries);
        }
    }
}

}  // namespace

std::set<std::string> TreeOf(const fs::path& folder)
{
    std::set<std::string> entries;
    WalkBelow(folder, {}, entries);
    return entries;
}

TempFolder::TempFolder()
{
    // Under the system's temporary folder, which every user can pass through: a server run as
    // another user must reach its binary and the published files, wherever the build is.
    const fs::path base = fs::temp_directory_path() / ("velmora-tests" + UserSuffix());
    fs::create_directories(base);
    fs::permissions(base, fs::perms(0755));
    static thread_local std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        fs::path candidate = base / ("t-" + std::to_string(random() % 1000000000));
        if (fs::create_directory(candidate)) {
            path_ = std::move(candidate);
        }
    }
    if (path_.empty()) {
        throw std::runtime_error("no fresh temporary folder in " + base.string());
    }
    // Readable by other users, so that a server run as another user can reach it.
    fs::permissions(path_, fs::perms(0755));
}

TempFolder::~TempFolder()
{
    std::error_code error;
    // Folders a test made unreadable must not stop the clean-up.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
    }
    fs::remove_all(path_, error);
}

fs::path TempFolder::WriteFile(const fs::path& relative, const std::string& content) const
{
    const fs::path path = path_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

fs::path TempFolder::MakeFolder(const fs::path& relative) const
{
    const fs::path path = path_ / relative;
    fs::create_directories(path);
    return path;
}

std::string ReadFileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace velmora::test
