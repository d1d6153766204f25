#include "pages/wakeonlan.h"

#include <cstddef>
#include <cstdio>

#include <qorv/hexdigit.h>

namespace wol {

namespace {

bool IsBlank(wchar_t c) noexcept
{
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

} // namespace

const wchar_t* TableFailureText(DWORD result) noexcept
{
    if (result == kTableNotSupported) return kNotSupported;
    if (result == kTableBadMemory) return kNoMemory;
    return nullptr;
}

std::wstring MacTextFromPhysical(const BYTE (&address)[MAXLEN_PHYSADDR], DWORD length)
{
    static_assert(MAXLEN_PHYSADDR >= QORVSDK::kMacBytes, "a row holds at least a MAC address");
    if (length < QORVSDK::kMacBytes) return {};
    wchar_t text[2 * QORVSDK::kMacBytes + 1] = {};
    for (size_t i = 0; i < QORVSDK::kMacBytes; ++i) std::swprintf(text + 2 * i, 3, L"%02x", address[i]);
    return text;
}

std::wstring FindMacText(const void* table, size_t bytes, DWORD address)
{
    const size_t header = offsetof(MIB_IPNETTABLE, table);
    if (!table || bytes < header) return {};
    const auto* t = static_cast<const MIB_IPNETTABLE*>(table);
    const size_t fit = (bytes - header) / sizeof(MIB_IPNETROW);
    const size_t rows = t->dwNumEntries < fit ? t->dwNumEntries : fit;
    for (size_t i = 0; i < rows; ++i) {
        const MIB_IPNETROW& row = t->table[i];
        if (row.dwAddr != address) continue;
        std::wstring mac = MacTextFromPhysical(row.bPhysAddr, row.dwPhysAddrLen);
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

std::wstring ApplicationName(const std::wstring& modulePath)
{
    const size_t slash = modulePath.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? modulePath : modulePath.substr(slash + 1);
    const size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos) name.resize(dot);
    return name;
}

} // namespace wol
