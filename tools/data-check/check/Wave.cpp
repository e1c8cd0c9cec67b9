// A wave file the sound service can play: RIFF/WAVE, a PCM "fmt " chunk and a "data" chunk.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "check/DataCheck.h"

namespace qv::datacheck {

namespace {

// Reads a little-endian unsigned value of 1 to 4 bytes, starting from the highest byte; for
// example, the bytes 44 AC 00 00 give 44100. The caller keeps at + bytes within b.
std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

// True when the four bytes at `at` spell the tag. The caller keeps at + 4 within b.
bool Tag(const std::vector<std::uint8_t>& b, std::size_t at, const char* tag) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (b[at + i] != static_cast<std::uint8_t>(tag[i])) return false;
    }
    return true;
}

}  // namespace

// Returns an empty string for a playable file, otherwise a short reason.
std::string CheckPcmWave(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot be read";
    const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
    if (b.size() < 12 || !Tag(b, 0, "RIFF") || !Tag(b, 8, "WAVE")) return "not a RIFF/WAVE file";
    bool haveFormat = false;
    std::uint32_t blockAlign = 0;
    std::size_t at = 12;
    // Walks the chunks: an 8-byte header (a tag and a little-endian size) is followed by the body.
    while (at + 8 <= b.size()) {
        const std::uint32_t size = Le(b, at + 4, 4);
        const std::size_t body = at + 8;
        // Compared against the bytes left rather than body + size, so a huge size cannot wrap
        // around.
        if (size > b.size() - body) return "a chunk runs past the end of the file";
        if (Tag(b, at, "fmt ")) {
            if (size < 16) return "the fmt chunk is too short";
            const std::uint32_t format = Le(b, body, 2);
            const std::uint32_t channels = Le(b, body + 2, 2);
            const std::uint32_t rate = Le(b, body + 4, 4);
            blockAlign = Le(b, body + 12, 2);
            const std::uint32_t bits = Le(b, body + 14, 2);
            if (format != 1) return "not PCM (format tag " + std::to_string(format) + ")";
            if (channels < 1 || channels > 2) return "channels must be 1 or 2";
            if (rate < 8000 || rate > 192000) return "sample rate out of range";
            if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
                return "unusual bits per sample";
            // Stereo at 16 bits, for example, needs 2 * 16 / 8 = 4.
            if (blockAlign != channels * bits / 8) return "block align does not match the format";
            haveFormat = true;
        } else if (Tag(b, at, "data")) {
            if (!haveFormat) return "the data chunk comes before the fmt chunk";
            if (size == 0) return "no samples";
            // blockAlign is at least 1 here, because the fmt chunk has passed its checks.
            if (size % blockAlign != 0) return "the data is not a whole number of frames";
            return "";
        }
        // Odd-sized bodies are padded by one byte: a size of 5 puts the next chunk at body + 6.
        at = body + size + (size & 1);
    }
    return haveFormat ? "no data chunk" : "no fmt chunk";
}

}  // namespace qv::datacheck
