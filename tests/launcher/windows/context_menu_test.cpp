#include "launcher/windows/context_menu_windows.h"

#include "launcher/windows/system_windows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

constexpr wchar_t kFolderKey[] = L"Software\\Classes\\Directory\\shell\\velmora";
constexpr wchar_t kBackgroundKey[] = L"Software\\Classes\\Directory\\Background\\shell\\velmora";

// The text value `name` (nullptr: the default value) of a key below HKEY_CURRENT_USER.
std::optional<std::wstring> TextOf(const std::wstring& key, const wchar_t* name)
{
    DWORD bytes = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value.data(), &bytes)
        != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.resize(bytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') {
        value.pop_back();
    }
    return value;
}

bool KeyExists(const wchar_t* key)
{
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(opened);
    return true;
}

TEST(FolderMenuEntries, AppearWithVerbIconAndCommandAndVanishWhole)
{
    const std::string launcher = "C:\\Program Files\\维尔 Velmora\\velmora.exe";
    const std::wstring quoted = L"\"C:\\Program Files\\维尔 Velmora\\velmora.exe\"";
    std::string error;
    // Written twice: a second OK replaces the first entries (here with the other language).
    ASSERT_TRUE(WriteFolderMenuEntries("Open with Velmora", launcher, &error)) << error;
    ASSERT_TRUE(WriteFolderMenuEntries("用 Velmora 共享", launcher, &error)) << error;
    EXPECT_TRUE(error.empty());

    struct Case {
        const wchar_t* key;
        std::wstring command;
    };
    const Case cases[] = {
        {kFolderKey, quoted + L" \"%1\""},
        {kBackgroundKey, quoted + L" \"%V\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextOf(c.key, L"MUIVerb"), L"用 Velmora 共享");
        EXPECT_EQ(TextOf(c.key, L"Icon"), quoted);
        EXPECT_EQ(TextOf(std::wstring(c.key) + L"\\command", nullptr), c.command);
    }

    ASSERT_TRUE(RemoveFolderMenuEntries(&error)) << error;
    EXPECT_FALSE(KeyExists(kFolderKey));
    EXPECT_FALSE(KeyExists(kBackgroundKey));
    EXPECT_TRUE(KeyExists(L"Software\\Classes\\Directory\\shell"));  // only ours went
    // Removing what is not there is no error.
    EXPECT_TRUE(RemoveFolderMenuEntries(&error)) << error;
    EXPECT_TRUE(error.empty());
}

TEST(FolderMenuEntries, RefuseTextThatIsNotUtf8)
{
    std::string error;
    EXPECT_FALSE(WriteFolderMenuEntries("bad \xff", "C:\\velmora.exe", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(KeyExists(kFolderKey));
}

}  // namespace
