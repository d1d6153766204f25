// The password key setting in the registry of the prefix the tests run in
// (the project's own). The test removes the value before and after, and the
// key too when it created it.
//
// This is the only test that changes the setting; the other tests pass their
// key explicitly, so they do not depend on it.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include <qorv/unique_handle.h>
#include "known_records.h"
#include "settings/passwordcipher.h"
#include "settings/passwordkey.h"
#include "settings/profile.h"
#include "settings/storedrecord.h"
#include "settings_folder.h"

using namespace settings;

namespace {

// Each test starts with the value absent and holds the key open throughout, so Store and StoreText
// write through the same handle that SetUp opened.
class PasswordKeySetting : public SettingsFolderTest {
protected:
    void SetUp() override
    {
        SettingsFolderTest::SetUp();
        DWORD disposition = 0;
        // KEY_WOW64_64KEY selects the 64-bit registry view whatever the bitness of the test
        // program. TearDown has to name the same view, or it would look for the key elsewhere.
        ASSERT_EQ(ERROR_SUCCESS,
                  ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPasswordKeyRegistryPath, 0, nullptr, 0,
                                    KEY_SET_VALUE | KEY_QUERY_VALUE | KEY_WOW64_64KEY, nullptr, key_.put(),
                                    &disposition));
        // A key that existed before the test is kept; TearDown deletes the key itself just when
        // this flag is set.
        createdKey_ = disposition == REG_CREATED_NEW_KEY;
        ::RegDeleteValueW(key_.get(), kPasswordKeyValueName);
    }

    void TearDown() override
    {
        // googletest calls TearDown even after a fatal failure in SetUp; without an open key there
        // is nothing to undo.
        if (!key_) return;
        ::RegDeleteValueW(key_.get(), kPasswordKeyValueName);
        // Closed before the deletion, because Windows keeps a deleted key around until its last
        // handle is closed.
        key_.reset();
        if (createdKey_) ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kPasswordKeyRegistryPath, KEY_WOW64_64KEY, 0);
    }

    // The size is in bytes and goes to the registry as given, so a caller decides whether a
    // terminator is stored. A failed ASSERT leaves this helper, not the calling test.
    void Store(DWORD type, const void* data, DWORD bytes)
    {
        ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExW(key_.get(), kPasswordKeyValueName, 0, type,
                                                  static_cast<const BYTE*>(data), bytes));
    }
    void StoreText(const std::wstring& text)
    {
        // The added 1 stores the terminator: "abc" takes (3 + 1) * 2 = 8 bytes.
        Store(REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }

private:
    qorv::unique_hkey key_;
    bool createdKey_ = false;
};

} // namespace

TEST_F(PasswordKeySetting, WithoutTheValueTheDefaultKeyIsUsed)
{
    EXPECT_EQ(known::kDefaultKey, ReadPasswordKey());
    // No key is passed, so matching the record computed under the default key shows which key was
    // used.
    EXPECT_EQ(known::kRecord17, EncipherPassword(known::kPassword17));
    EXPECT_EQ(known::kPassword17, RestorePassword(known::kRecord17));
}

TEST_F(PasswordKeySetting, StoredKeyChangesTheRecord)
{
    StoreText(std::wstring(known::kCustomKey.begin(), known::kCustomKey.end()));
    EXPECT_EQ(known::kCustomKey, ReadPasswordKey());

    EXPECT_EQ(known::kRecord17CustomKey, EncipherPassword(known::kPassword17));
    EXPECT_EQ(known::kPassword17, RestorePassword(known::kRecord17CustomKey));
    // A record written under the default key no longer reads back.
    EXPECT_NE(known::kPassword17, RestorePassword(known::kRecord17));

    ASSERT_TRUE(WriteConnectInfo2(path(), known::kPassword17));
    EXPECT_EQ(known::kPassword17, ReadConnectInfo2(path()));
    // The raw text is compared too, since a round trip alone would succeed under any key used both
    // ways.
    EXPECT_EQ(known::kRecord17CustomKey, profile::ReadText(path(), kSetupSection, kConnectInfo2Key));
}

TEST_F(PasswordKeySetting, OnlyUsableValuesReplaceTheDefault)
{
    struct Case {
        const char* name;
        DWORD type;
        std::wstring data;
        bool terminated;
        std::string expected;
    };
    const std::string def = known::kDefaultKey;
    const Case cases[] = {
        {"one character", REG_SZ, L"x", true, "x"},
        {"blanks count as printable", REG_SZ, L" a b ", true, " a b "},
        {"stored without its terminator", REG_SZ, L"abc", false, "abc"},
        {"32 characters", REG_SZ, std::wstring(32, L'k'), true, std::string(32, 'k')},
        {"33 characters", REG_SZ, std::wstring(33, L'k'), true, def},
        {"much longer", REG_SZ, std::wstring(300, L'k'), true, def},
        {"empty", REG_SZ, L"", true, def},
        {"a control character", REG_SZ, L"abc\tdef", true, def},
        {"a character outside ASCII", REG_SZ, L"cl\x00e9", true, def},
        {"not REG_SZ", REG_EXPAND_SZ, L"abcdef", true, def},
        {"binary", REG_BINARY, L"abcdef", false, def},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the terminator "abc" is stored as 6 bytes instead of 8. Each pass overwrites the
        // value before, so ReadPasswordKey must look at the registry on each call.
        Store(c.type, c.data.c_str(), static_cast<DWORD>((c.data.size() + (c.terminated ? 1 : 0)) * sizeof(wchar_t)));
        EXPECT_EQ(c.expected, ReadPasswordKey());
    }

    const DWORD number = 7;
    Store(REG_DWORD, &number, sizeof number);
    EXPECT_EQ(def, ReadPasswordKey());
}
