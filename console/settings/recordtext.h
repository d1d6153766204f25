#pragma once
// The texts of the stored connection record (settings/storedrecord.h) that
// need no system call and no cipher: ConnectInfo1's host and user name, and
// the enciphered password's hexadecimal digits (settings/passwordcipher.h
// deciphers the blocks in between). Both are read back from a file anyone
// may have edited, so they are read whatever they hold.

#include <cstddef>
#include <string>

namespace settings {

constexpr size_t kCipherBlockBytes = 16;
constexpr size_t kRecordPieceDigits = 2 * kCipherBlockBytes;

struct HostAndUser {
    std::wstring host;
    std::wstring user;
};

// The host is the text before the first blank, the user name everything
// after it (a user name may contain blanks). A text without a blank is all
// host with an empty user name.
HostAndUser SplitConnectInfo1(const std::wstring& text);
// As the login panel stores a successful remote login: "host user".
std::wstring FormatConnectInfo1Login(const std::wstring& host, const std::wstring& user);
// As the SETUP page stores the connection: "server user " (the reader drops
// the last blank again, so both forms split alike).
std::wstring FormatConnectInfo1Setup(const std::wstring& server, const std::wstring& user);

// The blocks a record of `digits` digits fills: one per 32 digits, and one
// for a shorter rest.
size_t RecordBlocks(size_t digits) noexcept;

// Reads the digits into the RecordBlocks(hex.size()) blocks at `blocks`,
// which the caller has zeroed: each pair of digits one byte, upper-case
// digits as well; a pair with a character that is not a hexadecimal digit
// reads as 0; a last single digit is ignored; a short last piece leaves the
// rest of its block zero.
void ReadRecordDigits(const std::wstring& hex, unsigned char* blocks) noexcept;

// Two lower-case digits per byte.
std::wstring RecordDigits(const unsigned char* bytes, size_t count);

// Appends the text of `count` deciphered blocks: each block's bytes up to
// its first zero byte, each byte as the character with that code. At most
// 16 characters per block.
void AppendBlockText(const unsigned char* blocks, size_t count, std::wstring& text);

} // namespace settings
