#pragma once
// The password as it is stored in Set.ini: enciphered with AES-256 under the
// password key (settings/passwordkey.h) and written as lower-case
// hexadecimal text.
//
// The password is cut into pieces of 16 characters; each piece, in the
// system's ANSI code page, fills one 16-byte block from its start (the rest
// zero), and each block is enciphered on its own (no chaining, no
// initialisation vector) and written as 32 digits. A password of n characters
// takes 32 * ceil(n / 16) digits; an empty one is stored as empty text.
//
// Restoring reads the digits in pieces of 32 back into blocks, deciphers each
// and takes its bytes up to the first zero byte, each byte as the character
// with that code. Only ASCII passwords are sure to come back unchanged:
// other characters come back as their ANSI bytes.
//
// The cipher never fails, whatever it is given:
// - a piece whose ANSI form is longer than 16 bytes (possible only in
//   multi-byte code pages) keeps the whole characters that fit in 16 bytes;
//   the rest of that piece is not stored;
// - restoring accepts upper-case digits as well; a pair with a character that
//   is not a hexadecimal digit reads as the byte 0; a last single digit is
//   ignored; a short last piece is read as if filled up with zeros;
// - the result of restoring is at most 16 characters per 32 characters given.

#include <cstddef>
#include <string>

#include "settings/recordtext.h"

namespace settings {

constexpr size_t kCipherKeyBytes = 32;
constexpr size_t kPasswordPieceChars = 16;

// The 32-byte cipher key: the key text's bytes followed by zero bytes up to
// 32. A text longer than 32 bytes gives its first 32. Wiped when destroyed.
class CipherKey {
public:
    explicit CipherKey(const std::string& keyText) noexcept;
    ~CipherKey() noexcept;
    CipherKey(const CipherKey&) = delete;
    CipherKey& operator=(const CipherKey&) = delete;

    const unsigned char* data() const noexcept { return bytes_; }

private:
    unsigned char bytes_[kCipherKeyBytes];
};

// Enciphers or deciphers `blocks` consecutive 16-byte blocks in place, each
// block on its own. The password cipher does all its block work here.
void EncipherBlocks(const CipherKey& key, unsigned char* data, size_t blocks);
void DecipherBlocks(const CipherKey& key, unsigned char* data, size_t blocks);

// Password text in, hexadecimal text out, under the given key text.
std::wstring EncipherPassword(const std::wstring& password, const std::string& keyText);
// The same with an explicit code page instead of the system's ANSI one.
std::wstring EncipherPasswordInCodePage(const std::wstring& password, const std::string& keyText,
                                        unsigned int codePage);
// Hexadecimal text in, password text out, under the given key text.
std::wstring RestorePassword(const std::wstring& hex, const std::string& keyText);

// The same under the console's password key setting.
std::wstring EncipherPassword(const std::wstring& password);
std::wstring RestorePassword(const std::wstring& hex);

} // namespace settings
