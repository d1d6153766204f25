/*
 * Reads and writes the entries of the connection record in one section of a profile file. The
 * public functions each pick a key and go through Read or Write, which fix the section. Numbers
 * become decimal text and back on the way, and the password passes through EncipherPassword before
 * it is written and RestorePassword after it is read.
 */
#include "settings/storedrecord.h"

#include "settings/passwordcipher.h"
#include "settings/profile.h"

namespace settings {

namespace {

std::wstring Decimal(long value) { return std::to_wstring(value); } // "%d"

std::wstring Read(const wchar_t* path, const wchar_t* key) { return profile::ReadText(path, kSetupSection, key); }

bool Write(const wchar_t* path, const wchar_t* key, const std::wstring& value)
{
    return profile::WriteEntry(path, kSetupSection, key, value);
}

} // namespace

std::optional<long> ReadValue(const wchar_t* path)
{
    const std::wstring text = Read(path, kValueKey);
    // Empty text must be told apart here, because ParseDecimal would make it 0, which is also a
    // valid set of bits.
    if (text.empty()) return std::nullopt;
    return profile::ParseDecimal(text);
}

bool WriteValue(const wchar_t* path, long bits) { return Write(path, kValueKey, Decimal(bits)); }

std::wstring ReadConnectInfo1(const wchar_t* path) { return Read(path, kConnectInfo1Key); }

bool WriteConnectInfo1(const wchar_t* path, const std::wstring& text) { return Write(path, kConnectInfo1Key, text); }

std::wstring ReadConnectInfo2(const wchar_t* path) { return RestorePassword(Read(path, kConnectInfo2Key)); }

std::wstring ReadConnectInfo2(const wchar_t* path, const std::string& keyText)
{
    return RestorePassword(Read(path, kConnectInfo2Key), keyText);
}

bool WriteConnectInfo2(const wchar_t* path, const std::wstring& password)
{
    return Write(path, kConnectInfo2Key, EncipherPassword(password));
}

bool WriteConnectInfo2(const wchar_t* path, const std::wstring& password, const std::string& keyText)
{
    return Write(path, kConnectInfo2Key, EncipherPassword(password, keyText));
}

// Empty text parses to 0, so a missing entry needs no test of its own.
long ReadConnectInfo3(const wchar_t* path) { return profile::ParseDecimal(Read(path, kConnectInfo3Key)); }

bool WriteConnectInfo3(const wchar_t* path, long remember) { return Write(path, kConnectInfo3Key, Decimal(remember)); }

} // namespace settings
