// The stored connection record in a Set.ini of the test's own, written and
// read through the platform's profile functions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "known_records.h"
#include "settings/profile.h"
#include "settings/storedrecord.h"
#include "settings_folder.h"

using namespace settings;

// The text before the first blank is the host and everything after it is the user, further blanks
// included: two blanks in a row leave one at the front of the user name.
TEST(StoredRecord, SplitConnectInfo1)
{
    struct Case {
        std::wstring text;
        std::wstring host;
        std::wstring user;
    };
    const Case cases[] = {
        {L"192.168.1.20 admin", L"192.168.1.20", L"admin"},
        {L"192.168.1.20 field op", L"192.168.1.20", L"field op"}, // only the first blank separates
        {L"192.168.1.20  admin", L"192.168.1.20", L" admin"},
        {L"192.168.1.20 ", L"192.168.1.20", L""},
        {L"192.168.1.20", L"192.168.1.20", L""}, // never written: all host
        {L"", L"", L""},
    };
    for (const Case& c : cases) {
        // The quotes make leading and trailing blanks visible in a failure message.
        SCOPED_TRACE(testing::Message() << "\"" << std::string(c.text.begin(), c.text.end()) << "\"");
        const HostAndUser split = SplitConnectInfo1(c.text);
        EXPECT_EQ(c.host, split.host);
        EXPECT_EQ(c.user, split.user);
    }
}

using StoredRecordFile = SettingsFolderTest;

TEST_F(StoredRecordFile, MissingKeysReadAsNothingStored)
{
    // An optional keeps a missing Value apart from a stored 0; the other readers answer with empty
    // text or 0.
    EXPECT_FALSE(ReadValue(path()).has_value());
    EXPECT_EQ(L"", ReadConnectInfo1(path()));
    EXPECT_EQ(L"", ReadConnectInfo2(path(), known::kDefaultKey));
    EXPECT_EQ(0, ReadConnectInfo3(path()));

    // A key that is present with nothing after its "=" counts as missing too.
    ASSERT_TRUE(profile::WriteEntry(path(), kSetupSection, kValueKey, L""));
    EXPECT_FALSE(ReadValue(path()).has_value());
}

TEST_F(StoredRecordFile, RecordRoundTrip)
{
    // The three flags combine to 14, which is stored as decimal text.
    ASSERT_TRUE(WriteValue(path(), kOptionRemote | kOptionRecord | kOptionBeep));
    ASSERT_TRUE(WriteConnectInfo1(path(), FormatConnectInfo1Setup(L"192.168.1.20", L"field op")));
    ASSERT_TRUE(WriteConnectInfo2(path(), known::kPassword17, known::kDefaultKey));
    ASSERT_TRUE(WriteConnectInfo3(path(), 1));

    // The order of the lines follows the order of the writes above, as each new key goes to the
    // end of the section. The SETUP form's trailing blank does not show here because Lines() drops
    // it.
    const std::vector<std::string> expected = {
        "[SETUP]",
        "Value=14",
        "ConnectInfo1=192.168.1.20 field op",
        "ConnectInfo2=" + std::string(known::kRecord17.begin(), known::kRecord17.end()),
        "ConnectInfo3=1",
    };
    EXPECT_EQ(expected, Lines());

    // The fallback turns a missing value into a failed comparison instead of an exception.
    EXPECT_EQ(14, ReadValue(path()).value_or(-1));
    const HostAndUser split = SplitConnectInfo1(ReadConnectInfo1(path()));
    EXPECT_EQ(L"192.168.1.20", split.host);
    EXPECT_EQ(L"field op", split.user);
    EXPECT_EQ(known::kPassword17, ReadConnectInfo2(path(), known::kDefaultKey));
    EXPECT_EQ(1, ReadConnectInfo3(path()));
}

// The login panel writes "host user", the SETUP page "host user "; read
// back, both give the same user name.
TEST_F(StoredRecordFile, BothWritersFormsSplitAlike)
{
    const std::wstring forms[] = {FormatConnectInfo1Login(L"10.0.0.7", L"field op"),
                                  FormatConnectInfo1Setup(L"10.0.0.7", L"field op")};
    for (const std::wstring& form : forms) {
        SCOPED_TRACE(testing::Message() << "\"" << std::string(form.begin(), form.end()) << "\"");
        // Both forms go to the same key, so the second pass replaces the first one's text.
        ASSERT_TRUE(WriteConnectInfo1(path(), form));
        const HostAndUser split = SplitConnectInfo1(ReadConnectInfo1(path()));
        EXPECT_EQ(L"10.0.0.7", split.host);
        EXPECT_EQ(L"field op", split.user);
    }
}

TEST_F(StoredRecordFile, EmptyPasswordIsStoredAsEmptyText)
{
    ASSERT_TRUE(WriteConnectInfo2(path(), L"", known::kDefaultKey));
    // An empty password gives no blocks and so no digits, but the key is still written.
    EXPECT_EQ((std::vector<std::string>{"[SETUP]", "ConnectInfo2="}), Lines());
    EXPECT_EQ(L"", ReadConnectInfo2(path(), known::kDefaultKey));
}

// The reader sees 259 characters: 128 characters (256 digits) come back
// whole; a longer password loses its last block.
TEST_F(StoredRecordFile, PasswordsBeyond128CharactersAreCutByTheReadLimit)
{
    // 128 characters make 8 blocks of 32 digits, 256 in all, which fits within the 259 the reader
    // sees.
    ASSERT_TRUE(WriteConnectInfo2(path(), known::kPassword128, known::kDefaultKey));
    EXPECT_EQ(known::kPassword128, ReadConnectInfo2(path(), known::kDefaultKey));

    const std::wstring longer = known::kPassword128 + L"0123456789ABCDEF"; // 144 characters, 288 digits
    ASSERT_TRUE(WriteConnectInfo2(path(), longer, known::kDefaultKey));
    // Of the 288 digits 259 arrive: 8 whole blocks and 3 digits of the ninth.
    const std::wstring back = ReadConnectInfo2(path(), known::kDefaultKey);
    // Blocks are enciphered independently, so the cut in the ninth leaves the first eight
    // readable. What follows them is not pinned down beyond its length.
    EXPECT_EQ(known::kPassword128, back.substr(0, 128));
    EXPECT_NE(longer, back);
    EXPECT_LE(back.size(), 144u);
}

TEST_F(StoredRecordFile, UserNameCannotAddLinesOrSections)
{
    ASSERT_TRUE(WriteConnectInfo1(path(), FormatConnectInfo1Login(L"10.0.0.7", L"op\r\n[X]\r\nk=v")));
    ASSERT_TRUE(WriteConnectInfo3(path(), 0));

    const std::vector<std::string> expected = {"[SETUP]", "ConnectInfo1=10.0.0.7 op??[X]??k=v", "ConnectInfo3=0"};
    EXPECT_EQ(expected, Lines());
    EXPECT_EQ(L"", profile::ReadText(path(), L"X", L"k"));
    // The replacement is not undone on reading: the user name comes back with the question marks.
    EXPECT_EQ(L"op??[X]??k=v", SplitConnectInfo1(ReadConnectInfo1(path())).user);
}

TEST_F(StoredRecordFile, ValueAndRememberAreReadAsDecimals)
{
    struct Case {
        std::wstring stored;
        long value;
    };
    const Case cases[] = {{L"15", 15}, {L"9x", 9}, {L"x", 0}, {L"-1", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.stored.begin(), c.stored.end()));
        // Written through WriteEntry because WriteValue and WriteConnectInfo3 take numbers and
        // could not store text such as "9x".
        ASSERT_TRUE(profile::WriteEntry(path(), kSetupSection, kValueKey, c.stored));
        ASSERT_TRUE(profile::WriteEntry(path(), kSetupSection, kConnectInfo3Key, c.stored));
        // The fallback is -99 because -1 is one of the expected values.
        EXPECT_EQ(c.value, ReadValue(path()).value_or(-99));
        EXPECT_EQ(c.value, ReadConnectInfo3(path()));
    }
}
