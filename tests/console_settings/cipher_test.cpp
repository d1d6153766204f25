// The stored password's cipher against records made independently of the
// product (known_records.h), and its reading of records the console never
// writes.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "known_records.h"
#include "settings/passwordcipher.h"

using namespace settings;

namespace {

std::wstring Repeat(const std::wstring& text, size_t times)
{
    std::wstring out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

} // namespace

// The block routine the cipher uses, with the AES-256 example of the AES
// standard (FIPS-197, appendix C.3).
TEST(PasswordCipher, BlockRoutineMatchesTheStandardsAes256Example)
{
    std::string keyText(32, '\0');
    for (int i = 0; i < 32; ++i) keyText[i] = static_cast<char>(i);
    const CipherKey key(keyText);

    const unsigned char plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                     0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    const unsigned char expected[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                                        0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
    // Two copies: each block is enciphered on its own, so both come out alike.
    unsigned char data[32];
    std::memcpy(data, plain, 16);
    std::memcpy(data + 16, plain, 16);

    EncipherBlocks(key, data, 2);
    EXPECT_EQ(0, std::memcmp(expected, data, 16));
    EXPECT_EQ(0, std::memcmp(expected, data + 16, 16));

    DecipherBlocks(key, data, 2);
    EXPECT_EQ(0, std::memcmp(plain, data, 16));
    EXPECT_EQ(0, std::memcmp(plain, data + 16, 16));
}

TEST(PasswordCipher, RecordsUnderTheDefaultKeyMatchAndRestore)
{
    struct Case {
        const wchar_t* name;
        std::wstring password;
        std::wstring record;
    };
    const Case cases[] = {
        {L"empty", L"", L""},
        {L"6 characters", known::kPassword6, known::kRecord6},
        {L"16 characters, one block without a zero byte", known::kPassword16, known::kRecord16},
        {L"17 characters, two blocks", known::kPassword17, known::kRecord17},
        {L"128 characters, eight full blocks", known::kPassword128, known::kRecord128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name);
        const std::wstring record = EncipherPassword(c.password, known::kDefaultKey);
        EXPECT_EQ(c.record, record);
        EXPECT_EQ(32 * ((c.password.size() + 15) / 16), record.size());
        EXPECT_EQ(c.password, RestorePassword(c.record, known::kDefaultKey));
    }
}

TEST(PasswordCipher, RecordReadsBackOnlyUnderTheKeyItWasWrittenWith)
{
    EXPECT_EQ(known::kRecord17CustomKey, EncipherPassword(known::kPassword17, known::kCustomKey));
    EXPECT_EQ(known::kPassword17, RestorePassword(known::kRecord17CustomKey, known::kCustomKey));

    EXPECT_NE(known::kPassword17, RestorePassword(known::kRecord17CustomKey, known::kDefaultKey));
    EXPECT_NE(known::kPassword17, RestorePassword(known::kRecord17, known::kCustomKey));
    // A key text longer than 32 bytes counts with its first 32.
    EXPECT_EQ(known::kRecord17CustomKey, EncipherPassword(known::kPassword17, known::kCustomKey + "tail"));
}

// Records the console never writes: the reader gives a bounded result and
// reads them by the rules in settings/passwordcipher.h.
TEST(PasswordCipher, MalformedRecordsAreReadWithoutFailing)
{
    const std::wstring& key16 = known::kRecord16;
    std::wstring nonHexFirstPair = key16;
    nonHexFirstPair.replace(0, 2, L"zz");
    std::wstring zeroFirstPair = key16;
    zeroFirstPair.replace(0, 2, L"00");
    std::wstring halfHexFirstPair = key16;
    halfHexFirstPair[1] = L'g';
    std::wstring upper = key16;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    std::wstring withNul = key16;
    withNul[4] = L'\0';
    std::wstring zeroThirdPair = key16;
    zeroThirdPair.replace(4, 2, L"00");

    struct Case {
        const wchar_t* name;
        std::wstring record;
        std::wstring readsAs; // a record whose reading must be the same
    };
    const Case cases[] = {
        {L"odd length: the last single digit is ignored", L"abc", L"ab"},
        {L"31 digits read as the first 30", key16.substr(0, 31), key16.substr(0, 30)},
        {L"a short piece is filled with zeros", key16.substr(0, 30), key16.substr(0, 30) + L"00"},
        {L"a pair with non-hex characters reads as 0", nonHexFirstPair, zeroFirstPair},
        {L"a pair with one non-hex character reads as 0", halfHexFirstPair, zeroFirstPair},
        {L"a zero character inside is a non-hex character", withNul, zeroThirdPair},
        {L"upper-case digits", upper, key16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name);
        const std::wstring got = RestorePassword(c.record, known::kDefaultKey);
        EXPECT_EQ(RestorePassword(c.readsAs, known::kDefaultKey), got);
        EXPECT_LE(got.size(), 16 * ((c.record.size() + 31) / 32));
    }

    // Damaged digits give a different password, not the stored one.
    EXPECT_NE(known::kPassword16, RestorePassword(key16.substr(0, 31), known::kDefaultKey));
    EXPECT_EQ(known::kPassword16, RestorePassword(upper, known::kDefaultKey));

    // Text without a single digit reads as all-zero blocks.
    EXPECT_EQ(known::kZeroBlockDeciphered, RestorePassword(std::wstring(32, L'z'), known::kDefaultKey));
    // A digit after a whole record starts a piece of its own.
    const std::wstring extra = RestorePassword(known::kRecord17 + L"7", known::kDefaultKey);
    EXPECT_EQ(known::kPassword17 + known::kZeroBlockDeciphered, extra);
}

TEST(PasswordCipher, VeryLongInputIsReadBlockByBlock)
{
    const size_t copies = 4000; // 128000 digits
    EXPECT_EQ(Repeat(known::kPassword16, copies),
              RestorePassword(Repeat(known::kRecord16, copies), known::kDefaultKey));

    const std::wstring junk(100001, L'\xFFFF');
    const std::wstring got = RestorePassword(junk, known::kDefaultKey);
    EXPECT_EQ(Repeat(known::kZeroBlockDeciphered, 3126), got);
}

// A piece whose bytes do not fit one block keeps the whole characters that
// fit. Only multi-byte code pages can do that; UTF-8 shows it.
TEST(PasswordCipher, PieceLongerThanABlockKeepsTheWholeCharactersThatFit)
{
    struct Case {
        const wchar_t* name;
        std::wstring password;
        std::wstring record;
        std::wstring restored; // the stored bytes, each as the character with that code
    };
    const std::wstring eAcute8Bytes = Repeat(L"\x00c3\x00a9", 8);
    const Case cases[] = {
        {L"16 x U+00E9, 32 bytes: the first 8", std::wstring(16, L'\x00e9'), known::kRecordUtf8EAcute8, eAcute8Bytes},
        {L"16 x U+20AC, 48 bytes: the first 5", std::wstring(16, L'\x20ac'), known::kRecordUtf8Euro5,
         Repeat(L"\x00e2\x0082\x00ac", 5)},
        {L"a surrogate pair is not split", std::wstring(13, L'a') + L"\xD83D\xDE00" + L"b", known::kRecordA13,
         std::wstring(13, L'a')},
        {L"a following piece starts on its own", std::wstring(16, L'\x00e9') + L"secret",
         known::kRecordUtf8EAcute8 + known::kRecord6, eAcute8Bytes + L"secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name);
        const std::wstring record = EncipherPasswordInCodePage(c.password, known::kDefaultKey, CP_UTF8);
        EXPECT_EQ(c.record, record);
        EXPECT_EQ(c.restored, RestorePassword(record, known::kDefaultKey));
    }
}
