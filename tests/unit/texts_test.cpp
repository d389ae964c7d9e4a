/*
 * Checks how a locale name, the environment or the Windows system language selects Chinese or
 * English, and that the selection loads the matching interface texts. The name check depends on
 * its argument alone, while the system check reads the state of the machine or process. The test
 * outside Windows therefore changes environment variables step by step, and each expectation
 * builds on the values set before it.
 */
#include "common/language.h"
#include "text/interface_texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(Language, OnlyMainlandChineseLocalesSelectChinese)
{
    // After zh_CN a "." or "@" may begin a suffix, but a further letter, as in zh_CNX, makes
    // another name.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"zh_CN.UTF-8", true}, {"zh_CN.GB18030", true}, {"zh_CN@x", true}, {"zh_CN", true},
        {"zh_TW.UTF-8", false}, {"zh_HK", false},        {"zh_SG", false},   {"zh", false},
        {"zh_CNX", false},      {"en_US.UTF-8", false},  {"C", false},       {"", false},
    };
    for (const auto& [name, chinese] : cases) {
        EXPECT_EQ(IsChineseLocaleName(name), chinese) << name;
    }
}

#ifdef _WIN32
// Windows takes the language of the system: the test names the one it expects in
// VELMORA_TEST_SYSTEM_LANGUAGE ("zh_CN" or "en"), as wine's locale sets it.
TEST(Language, FollowsTheSystemLanguage)
{
    const char* expected = std::getenv("VELMORA_TEST_SYSTEM_LANGUAGE");
    if (expected == nullptr) {
        GTEST_SKIP() << "VELMORA_TEST_SYSTEM_LANGUAGE names no language";
    }
    EXPECT_EQ(IsChineseSystem(), std::string(expected) == "zh_CN");
}
#else
TEST(Language, FirstSetVariableDecides)
{
    ::setenv("LC_ALL", "", 1);
    ::setenv("LC_MESSAGES", "zh_CN.UTF-8", 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    // The empty LC_ALL counts as unset, so LC_MESSAGES decides before LANG is looked at.
    EXPECT_TRUE(IsChineseSystem());
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    // LC_ALL now has a value and outranks LC_MESSAGES, which still says zh_CN.
    EXPECT_FALSE(IsChineseSystem());
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "zh_CN.UTF-8", 1);
    // With both LC_ variables removed, LANG is the one left to decide.
    EXPECT_TRUE(IsChineseSystem());
    ::setenv("LANG", "C.UTF-8", 1);
}
#endif

TEST(Texts, NeverMixed)
{
    const InterfaceTexts english = LoadInterfaceTexts(false);
    const InterfaceTexts chinese = LoadInterfaceTexts(true);
    // The two titles differ, so a set that borrowed the other language's title would fail here.
    EXPECT_EQ(english.NotFoundText, "got 404 File Not Found");
    EXPECT_EQ(english.TitleText, "Velmora");
    EXPECT_EQ(chinese.TitleText, "Velmora - Brindlewick");
    EXPECT_EQ(chinese.LoginSuccessText, "登陆成功。 ");  // the trailing blank belongs to it
    EXPECT_EQ(chinese.UpToDateText, "检查更新：目前已是最新版本。");
    EXPECT_EQ(chinese.RootText, "根目录");
}

}  // namespace
