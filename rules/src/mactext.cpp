#include "rules/mactext.h"

#include <cstdio>
#include <cstring>

#include <qorv/hexdigit.h>

namespace wol {

namespace {

bool IsBlank(wchar_t c) noexcept
{
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

uint32_t Word(const uint8_t* at) noexcept
{
    uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

std::wstring MacTextFromPhysical(const uint8_t (&address)[kPhysicalAddressBytes], uint32_t length)
{
    static_assert(kPhysicalAddressBytes >= QORVSDK::kMacBytes, "a row holds at least a MAC address");
    if (length < QORVSDK::kMacBytes) return {};
    wchar_t text[2 * QORVSDK::kMacBytes + 1] = {};
    for (size_t i = 0; i < QORVSDK::kMacBytes; ++i) std::swprintf(text + 2 * i, 3, L"%02x", address[i]);
    return text;
}

std::wstring FindMacText(const void* table, size_t bytes, uint32_t address)
{
    if (!table || bytes < kTableHeaderBytes) return {};
    const auto* t = static_cast<const uint8_t*>(table);
    const size_t fit = (bytes - kTableHeaderBytes) / kTableRowBytes;
    const uint32_t listed = Word(t);
    const size_t rows = listed < fit ? listed : fit;
    for (size_t i = 0; i < rows; ++i) {
        const uint8_t* row = t + kTableHeaderBytes + i * kTableRowBytes;
        if (Word(row + kRowAddressOffset) != address) continue;
        uint8_t physical[kPhysicalAddressBytes];
        std::memcpy(physical, row + kRowPhysicalOffset, sizeof physical);
        std::wstring mac = MacTextFromPhysical(physical, Word(row + kRowLengthOffset));
        if (!mac.empty()) return mac;
    }
    return {};
}

FieldTexts FieldsFromMacText(const std::wstring& mac)
{
    FieldTexts fields;
    for (size_t k = 0; k < kFields; ++k) {
        const size_t start = k * kFieldChars;
        if (start < mac.size()) fields[k] = mac.substr(start, kFieldChars);
    }
    return fields;
}

bool AllFieldsFilled(const FieldTexts& fields) noexcept
{
    for (const std::wstring& field : fields)
        if (field.empty()) return false;
    return true;
}

uint8_t ParseHexPiece(const std::wstring& piece) noexcept
{
    size_t i = 0;
    while (i < piece.size() && IsBlank(piece[i])) ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == L'+' || piece[i] == L'-')) negative = piece[i++] == L'-';
    unsigned value = 0;
    for (; i < piece.size(); ++i) {
        const int digit = qorv::hex_digit(piece[i]);
        if (digit < 0) break;
        value = (value * 16 + static_cast<unsigned>(digit)) & 0xFFFFu;
    }
    if (negative) value = 0u - value;
    return static_cast<uint8_t>(value & 0xFFu);
}

QORVSDK::MacAddress ParseFields(const FieldTexts& fields)
{
    std::wstring joined;
    for (const std::wstring& field : fields) joined += field;
    QORVSDK::MacAddress mac{};
    for (size_t k = 0; k < QORVSDK::kMacBytes; ++k) {
        const size_t start = k * kFieldChars;
        mac[k] = start < joined.size() ? ParseHexPiece(joined.substr(start, kFieldChars)) : 0;
    }
    return mac;
}

} // namespace wol
