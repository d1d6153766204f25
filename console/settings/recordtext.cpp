/*
 * Converts the texts of the connection record between their stored form and their parts: a host
 * and user pair joined by a blank, and cipher blocks written as hexadecimal digits. On the way in,
 * RecordBlocks gives the buffer size, ReadRecordDigits fills the blocks, and AppendBlockText makes
 * characters of them once they have been deciphered; RecordDigits produces the digits on the way
 * out.
 */
#include "settings/recordtext.h"

#include <qorv/hexdigit.h>

namespace settings {

namespace {

// A pair with any character that is not a hexadecimal digit reads as 0.
unsigned char PairToByte(wchar_t high, wchar_t low) noexcept
{
    const int h = qorv::hex_digit(high);
    const int l = qorv::hex_digit(low);
    if (h < 0 || l < 0) return 0;
    // 'a' and '3' give 10 * 16 + 3 = 163.
    return static_cast<unsigned char>(h * 16 + l);
}

} // namespace

HostAndUser SplitConnectInfo1(const std::wstring& text)
{
    const size_t blank = text.find(L' ');
    if (blank == std::wstring::npos) return {text, std::wstring()};
    return {text.substr(0, blank), text.substr(blank + 1)};
}

std::wstring FormatConnectInfo1Login(const std::wstring& host, const std::wstring& user)
{
    return host + L' ' + user;
}

std::wstring FormatConnectInfo1Setup(const std::wstring& server, const std::wstring& user)
{
    return server + L' ' + user + L' ';
}

size_t RecordBlocks(size_t digits) noexcept
{
    // 33 digits give 1 + 1 = 2 blocks, 32 give 1, and none give 0.
    return digits / kRecordPieceDigits + (digits % kRecordPieceDigits != 0 ? 1 : 0);
}

void ReadRecordDigits(const std::wstring& hex, unsigned char* blocks) noexcept
{
    const size_t count = RecordBlocks(hex.size());
    for (size_t i = 0; i < count; ++i) {
        const size_t start = i * kRecordPieceDigits;
        const size_t rest = hex.size() - start;
        const size_t digits = rest < kRecordPieceDigits ? rest : kRecordPieceDigits;
        unsigned char* block = blocks + i * kCipherBlockBytes;
        // The bound pair + 1 < digits leaves out an unpaired digit: of 5 digits, the pairs at 0
        // and 2 are read.
        for (size_t pair = 0; pair + 1 < digits; pair += 2)
            block[pair / 2] = PairToByte(hex[start + pair], hex[start + pair + 1]);
    }
}

std::wstring RecordDigits(const unsigned char* bytes, size_t count)
{
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring hex;
    hex.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) {
        hex.push_back(kDigits[bytes[i] >> 4]);
        hex.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return hex;
}

void AppendBlockText(const unsigned char* blocks, size_t count, std::wstring& text)
{
    text.reserve(text.size() + count * kCipherBlockBytes); // grows in place: no stray copies of a password
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* block = blocks + i * kCipherBlockBytes;
        // A zero byte ends only its own block; the next block's text follows directly, so blocks
        // holding "ab" and "c" append "abc".
        for (size_t j = 0; j < kCipherBlockBytes && block[j] != 0; ++j) text.push_back(static_cast<wchar_t>(block[j]));
    }
}

} // namespace settings
