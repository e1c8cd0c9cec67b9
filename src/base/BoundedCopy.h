// The one bounded string copy: at most cap - 1 bytes of src, always terminated.
#pragma once

#include <cstddef>
#include <cstring>

// Returns the number of bytes copied (0 for a null src or cap 0).
inline std::size_t CopyBounded(char* dst, std::size_t cap, const char* src) {
    if (cap == 0) return 0;
    const std::size_t n = src != nullptr ? strnlen(src, cap - 1) : 0;
    if (n > 0) std::memcpy(dst, src, n);
    dst[n] = '\0';
    return n;
}
