#pragma once
// What every fuzz target shares: reading the fuzzer's bytes as the values the
// product is handed, and a check that stops the run like a sanitizer does.
//
// Texts are UTF-16 on Windows. Here wchar_t is wider, so a text is read as
// 16-bit units (two bytes each, low byte first) and each unit widened: the
// rules see the same unit counts and the same values as on Windows.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// A failed check is a finding: it prints where and aborts, so that libFuzzer
// keeps the input.
#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

namespace fuzz {

// Reads values from the front of the input; past its end everything reads as
// zero or empty.
class Input {
public:
    Input(const uint8_t* data, size_t size) noexcept : data_(data), size_(size) {}

    bool empty() const noexcept { return at_ >= size_; }

    uint8_t Byte() noexcept { return at_ < size_ ? data_[at_++] : 0; }

    uint16_t Unit() noexcept
    {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | (Byte() << 8));
    }

    uint32_t Word() noexcept
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(Byte()) << (8 * i);
        return value;
    }

    // `count` units, fewer when the input ends first.
    std::wstring Units(size_t count)
    {
        std::wstring text;
        while (text.size() < count && at_ + 1 < size_) text.push_back(static_cast<wchar_t>(Unit()));
        return text;
    }

    // A length byte, then that many units.
    std::wstring Text() { return Units(Byte()); }

    // Every unit left (an odd last byte is dropped).
    std::wstring Rest() { return Units(size_); }

    // Every byte left.
    std::string RestBytes()
    {
        std::string bytes(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
        at_ = size_;
        return bytes;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The whole input as UTF-16 units.
inline std::wstring Utf16(const uint8_t* data, size_t size)
{
    return Input(data, size).Rest();
}

} // namespace fuzz
