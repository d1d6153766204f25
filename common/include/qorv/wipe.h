#pragma once
// Overwriting memory that held a secret (a password, a key, their texts)
// before it is let go. SecureZeroMemory is a write the compiler may not drop
// as dead, which a plain memset before a free is. The fuzz targets, built
// natively, have the C library's explicit_bzero for it.

#ifdef _WIN32
#include <windows.h>
#else
#include <string.h>
#endif

#include <cstddef>
#include <string>
#include <type_traits>

namespace qorv {

inline void wipe(void* data, size_t bytes) noexcept
{
#ifdef _WIN32
    if (data && bytes) ::SecureZeroMemory(data, bytes);
#else
    if (data && bytes) ::explicit_bzero(data, bytes);
#endif
}

// A fixed buffer, whole.
template <typename T, size_t N>
void wipe(T (&buffer)[N]) noexcept
{
    static_assert(std::is_trivially_copyable<T>::value, "only plain data is overwritten byte by byte");
    wipe(buffer, sizeof buffer);
}

// A text, and what its buffer still holds beyond its end (a longer text it
// held earlier); it is left empty, keeping its buffer for reuse.
template <typename Char, typename Traits, typename Alloc>
void wipe(std::basic_string<Char, Traits, Alloc>& text) noexcept
{
    // Growing within the capacity never reallocates, so the whole buffer is
    // the string's own to write.
    text.resize(text.capacity());
    wipe(&text[0], text.size() * sizeof(Char));
    text.clear();
}

} // namespace qorv
