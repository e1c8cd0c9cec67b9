/*
 * Builds a 16-bit PCM wave image in memory and writes byte buffers to disk through a temporary
 * file. EncodeWav lays out the 44-byte header with the little-endian helpers, then interleaves
 * quantised samples frame by frame. WriteFileAtomically writes the buffer beside the target,
 * renames it over the target, and removes the temporary if anything fails.
 */
#include "WavWriter.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace qv::synth {
namespace {

// Writes the low 16 bits of v, low byte first; higher bits are dropped, so 0x12345 yields 0x45
// then 0x23.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// Low half first, which keeps the whole 32-bit value little-endian as the RIFF format requires.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Copies only the four tag characters, never the terminating NUL.
void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
    // Byte by byte: GCC 12 takes a range insert into the reserved vector for an overflow.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

std::int16_t Quantise(float v) {
    // Scaling by 32767 maps -1.0 to -32767, so -32768 never appears; 0.5 gives 16383.5, which
    // round takes away from zero to 16384.
    const double s = std::round(std::clamp(static_cast<double>(v), -1.0, 1.0) * 32767.0);
    return static_cast<std::int16_t>(s);
}

}  // namespace

std::vector<std::uint8_t> EncodeWav(const Audio& a) {
    // Any channel count other than 2 is written as mono.
    const std::uint32_t channels = a.channels == 2 ? 2 : 1;
    // The frame count comes from left alone, so in stereo right must hold at least this many
    // samples.
    const std::uint32_t frames = static_cast<std::uint32_t>(a.left.size());
    const std::uint32_t dataBytes = frames * channels * 2;
    std::vector<std::uint8_t> out;
    // 44 is the header written below: 12 bytes for RIFF and WAVE, 24 for the fmt chunk, 8 for the
    // data chunk header.
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, channels);
    Put32(out, static_cast<std::uint32_t>(a.sampleRate));
    // Byte rate, e.g. 44100 Hz stereo gives 44100 * 2 * 2 = 176400.
    Put32(out, static_cast<std::uint32_t>(a.sampleRate) * channels * 2);
    Put16(out, channels * 2);
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        Put16(out, static_cast<std::uint16_t>(Quantise(a.left[i])));
        if (channels == 2) Put16(out, static_cast<std::uint16_t>(Quantise(a.right[i])));
    }
    return out;
}

std::string WriteFileAtomically(const std::filesystem::path& path,
                                const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return "cannot create " + path.parent_path().string() + ": " + ec.message();
    std::filesystem::path temp = path;
    // The process id suffix, e.g. out.wav.tmp4242, keeps concurrent runs from sharing one
    // temporary file.
    temp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        // Closing before the check makes a failed flush count as a failed write.
        out.close();
        if (!out) {
            std::filesystem::remove(temp, ec);
            return "cannot write " + temp.string();
        }
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        // A separate error code keeps ec holding the rename failure for the message.
        std::filesystem::remove(temp, ignored);
        return "cannot rename " + temp.string() + " to " + path.string() + ": " + ec.message();
    }
    return {};
}

}  // namespace qv::synth
