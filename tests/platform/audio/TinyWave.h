// Tiny PCM wave files made in memory for the sound tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

// A mono 16-bit PCM "RIFF/WAVE" file holding a sine tone.
inline std::vector<std::uint8_t> SineWave(double seconds = 0.05, double hertz = 440.0,
                                          std::uint32_t rate = 22050, double amplitude = 0.5) {
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    const std::uint32_t dataBytes = frames * 2;
    std::vector<std::uint8_t> out;
    // Byte by byte: GCC 12 takes a range insert into the growing vector for an overflow.
    auto text = [&](const char* four) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(four[i]));
    };
    auto u16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    text("RIFF");
    u32(36 + dataBytes);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);  // bytes per second
    u16(2);         // block align
    u16(16);        // bits per sample
    text("data");
    u32(dataBytes);
    const double step = 2.0 * 3.14159265358979 * hertz / rate;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto sample =
            static_cast<std::int16_t>(std::lround(std::sin(step * i) * amplitude * 32767.0));
        u16(static_cast<std::uint16_t>(sample));
    }
    return out;
}

}  // namespace qv::test
