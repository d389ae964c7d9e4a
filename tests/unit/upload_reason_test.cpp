/*
 * Checks that the error of a failed upload write becomes a short reason in the language of the
 * given texts. The same reasons are expected whether the code arrives in the generic or the system
 * category, because a caller may hold either. The numbers of the system category differ between
 * platforms, so Windows has its own table.
 */
#include "text/interface_texts.h"
#include "upload/upload.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(WriteFailureReason, NamesWhatTheUserCanDoSomethingAbout)
{
    const InterfaceTexts texts = LoadInterfaceTexts(false);
    // Several codes share one reason. EIO and EEXIST have none of their own and get the general
    // sentence.
    const std::vector<std::pair<int, std::string>> cases = {
        {EACCES, "no permission to write here"},
        {EPERM, "no permission to write here"},
        {EROFS, "no permission to write here"},
        {ENOSPC, "disk full"},
#ifdef EDQUOT  // Windows' C library has no quotas
        {EDQUOT, "disk full"},
#endif
        {ENOTDIR, "a file of that name blocks the folder"},
        {ELOOP, "a file of that name blocks the folder"},
        {EIO, "the file could not be written"},
        {EEXIST, "the file could not be written"},  // no free numbered name
    };
    for (const auto& [error, reason] : cases) {
        EXPECT_EQ(WriteFailureReason(std::error_code(error, std::generic_category()), texts), reason) << error;
    }
    // The system's own codes: errno values on Linux, Windows' error codes there.
#ifdef _WIN32
    const std::vector<std::pair<int, std::string>> systemCases = {
        {ERROR_ACCESS_DENIED, "no permission to write here"},
        {ERROR_WRITE_PROTECT, "no permission to write here"},
        {ERROR_DISK_FULL, "disk full"},
        {ERROR_HANDLE_DISK_FULL, "disk full"},
        {ERROR_FILE_EXISTS, "the file could not be written"},
    };
#else
    // Outside Windows the system category uses errno values too, so the same table serves again.
    const std::vector<std::pair<int, std::string>>& systemCases = cases;
#endif
    for (const auto& [error, reason] : systemCases) {
        EXPECT_EQ(WriteFailureReason(std::error_code(error, std::system_category()), texts), reason) << error;
    }
    const InterfaceTexts chinese = LoadInterfaceTexts(true);
    // The same code with the other texts gives the other language: the wording comes from the
    // argument.
    EXPECT_EQ(WriteFailureReason(std::error_code(ENOSPC, std::generic_category()), chinese), "磁盘已满");
}

}  // namespace
