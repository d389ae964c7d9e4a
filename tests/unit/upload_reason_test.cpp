#include "program/texts.h"
#include "upload/upload.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(WriteFailureReason, NamesWhatTheUserCanDoSomethingAbout)
{
    const InterfaceTexts texts = LoadInterfaceTexts(false);
    const std::vector<std::pair<int, std::string>> cases = {
        {EACCES, "no permission to write here"},
        {EPERM, "no permission to write here"},
        {EROFS, "no permission to write here"},
        {ENOSPC, "disk full"},
        {EDQUOT, "disk full"},
        {ENOTDIR, "a file of that name blocks the folder"},
        {ELOOP, "a file of that name blocks the folder"},
        {EIO, "the file could not be written"},
        {EEXIST, "the file could not be written"},  // no free numbered name
    };
    for (const auto& [error, reason] : cases) {
        EXPECT_EQ(WriteFailureReason(std::error_code(error, std::generic_category()), texts), reason) << error;
        EXPECT_EQ(WriteFailureReason(std::error_code(error, std::system_category()), texts), reason) << error;
    }
    const InterfaceTexts chinese = LoadInterfaceTexts(true);
    EXPECT_EQ(WriteFailureReason(std::error_code(ENOSPC, std::system_category()), chinese), "磁盘已满");
}

}  // namespace
