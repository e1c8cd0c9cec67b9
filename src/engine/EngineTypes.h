// Small value types shared by the engine's components.
#pragma once

#include <cstddef>
#include <cstdint>

// A colour as four floats from 0 to 1, in the order red, green, blue, alpha.
struct Colour4 {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// 32-bit ARGB to four floats (each byte over 255).
inline Colour4 ColourFromArgb(std::uint32_t argb) {
    constexpr float kByte = 0.003921569f;
    Colour4 c;
    c.r = static_cast<float>((argb >> 16) & 0xFF) * kByte;
    c.g = static_cast<float>((argb >> 8) & 0xFF) * kByte;
    c.b = static_cast<float>(argb & 0xFF) * kByte;
    c.a = static_cast<float>((argb >> 24) & 0xFF) * kByte;
    return c;
}

// Bounded copy of a C string into a fixed field; always terminated.
template <std::size_t N>
void CopyName(char (&out)[N], const char* text) {
    std::size_t i = 0;
    if (text != nullptr) {
        for (; i + 1 < N && text[i] != '\0'; ++i) out[i] = text[i];
    }
    out[i] = '\0';
}
