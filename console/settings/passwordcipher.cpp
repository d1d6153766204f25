#include "settings/passwordcipher.h"

#include <windows.h>

#include <cryptopp/rijndael.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <qorv/wipe.h>

#include "settings/passwordkey.h"

namespace settings {

namespace {

// Block buffers hold passwords before enciphering and after deciphering;
// they are overwritten before the memory goes back to the heap.
class WipedBlocks {
public:
    explicit WipedBlocks(size_t blocks) : bytes_(blocks * kCipherBlockBytes, 0) {}
    ~WipedBlocks() noexcept { qorv::wipe(bytes_.data(), bytes_.size()); }
    WipedBlocks(const WipedBlocks&) = delete;
    WipedBlocks& operator=(const WipedBlocks&) = delete;

    unsigned char* block(size_t index) noexcept { return bytes_.data() + index * kCipherBlockBytes; }
    unsigned char* data() noexcept { return bytes_.data(); }

private:
    // Sized once and never grown, since a reallocation would free the old bytes without wiping
    // them.
    std::vector<unsigned char> bytes_;
};

// Rounds up: 17 units at 16 per block give (17 + 15) / 16 = 2 blocks, and 0 units give 0.
size_t CeilBlocks(size_t units, size_t perBlock) noexcept { return (units + perBlock - 1) / perBlock; }

bool IsHighSurrogate(wchar_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }

// Converts up to 16 characters into the block's first bytes. When their ANSI
// form does not fit, as many whole characters as fit are taken (a surrogate
// pair is never split).
void PieceToBlock(const wchar_t* piece, int count, unsigned int codePage, unsigned char* block) noexcept
{
    // Tries the longest prefix first. Sixteen characters of two bytes each need 32 bytes, so the
    // loop shortens down to 8 characters, which fill the block exactly.
    for (int take = count; take > 0; --take) {
        if (take < count && IsHighSurrogate(piece[take - 1])) continue;
        // With an explicit length no terminating zero is counted or written, so a text of 16 bytes
        // may use the whole block.
        const int needed = ::WideCharToMultiByte(codePage, 0, piece, take, nullptr, 0, nullptr, nullptr);
        if (needed > 0 && needed <= static_cast<int>(kCipherBlockBytes)) {
            ::WideCharToMultiByte(codePage, 0, piece, take, reinterpret_cast<char*>(block),
                                  static_cast<int>(kCipherBlockBytes), nullptr, nullptr);
            return;
        }
    }
}

} // namespace

CipherKey::CipherKey(const std::string& keyText) noexcept
{
    std::memset(bytes_, 0, sizeof bytes_);
    std::memcpy(bytes_, keyText.data(), std::min(keyText.size(), sizeof bytes_));
}

CipherKey::~CipherKey() noexcept { qorv::wipe(bytes_); }

// Crypto++ keeps the expanded key in a block that it wipes when the context
// is destroyed.
void EncipherBlocks(const CipherKey& key, unsigned char* data, size_t blocks)
{
    CryptoPP::Rijndael::Encryption context(key.data(), kCipherKeyBytes);
    for (size_t i = 0; i < blocks; ++i) context.ProcessBlock(data + i * kCipherBlockBytes);
}

void DecipherBlocks(const CipherKey& key, unsigned char* data, size_t blocks)
{
    CryptoPP::Rijndael::Decryption context(key.data(), kCipherKeyBytes);
    for (size_t i = 0; i < blocks; ++i) context.ProcessBlock(data + i * kCipherBlockBytes);
}

std::wstring EncipherPasswordInCodePage(const std::wstring& password, const std::string& keyText,
                                        unsigned int codePage)
{
    // For 20 characters this gives 2 blocks: the first takes characters 0 to 15, the second the
    // remaining 4.
    const size_t blocks = CeilBlocks(password.size(), kPasswordPieceChars);
    if (blocks == 0) return {};

    WipedBlocks buffer(blocks);
    for (size_t i = 0; i < blocks; ++i) {
        const size_t start = i * kPasswordPieceChars;
        const size_t count = std::min(kPasswordPieceChars, password.size() - start);
        PieceToBlock(password.data() + start, static_cast<int>(count), codePage, buffer.block(i));
    }

    const CipherKey key(keyText);
    EncipherBlocks(key, buffer.data(), blocks);

    return RecordDigits(buffer.data(), blocks * kCipherBlockBytes);
}

std::wstring EncipherPassword(const std::wstring& password, const std::string& keyText)
{
    // The ANSI code page belongs to the system, so a password beyond ASCII can be stored
    // differently on another machine.
    return EncipherPasswordInCodePage(password, keyText, CP_ACP);
}

std::wstring RestorePassword(const std::wstring& hex, const std::string& keyText)
{
    const size_t blocks = RecordBlocks(hex.size());
    if (blocks == 0) return {};

    WipedBlocks buffer(blocks);
    // The call is given no output size; the buffer has to be sized by RecordBlocks for this same
    // text.
    ReadRecordDigits(hex, buffer.data());

    const CipherKey key(keyText);
    // A different key text raises no error here; it merely yields other characters.
    DecipherBlocks(key, buffer.data(), blocks);

    std::wstring password;
    AppendBlockText(buffer.data(), blocks, password);
    return password;
}

namespace {

// The setting's key text, wiped however the call ends.
class SettingKey {
public:
    SettingKey() : text_(ReadPasswordKey()) {}
    ~SettingKey() noexcept { qorv::wipe(text_); }
    SettingKey(const SettingKey&) = delete;
    SettingKey& operator=(const SettingKey&) = delete;
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

} // namespace

std::wstring EncipherPassword(const std::wstring& password)
{
    const SettingKey key;
    return EncipherPassword(password, key.text());
}

std::wstring RestorePassword(const std::wstring& hex)
{
    const SettingKey key;
    return RestorePassword(hex, key.text());
}

} // namespace settings
