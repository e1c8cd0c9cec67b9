// The Blowfish cipher: key schedule and block encipher and decipher.
#include "base/Blowfish.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "base/BlowfishTables.h"

using blowfish_tables::kPWords;
using blowfish_tables::kSBoxes;
using blowfish_tables::kSBoxWords;

namespace {

// Sixteen rounds use P entries 0 to 15; the last two of the 18 subkeys whiten the output.
constexpr std::size_t kRounds = 16;
constexpr std::uint32_t kBlockBytes = 8;

// Block halves are little-endian; the stored files depend on this byte order.
std::uint32_t LoadLittle(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void StoreLittle(std::uint32_t v, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace

BlowfishCipher TheBlowfish;

BlowfishCipher::BlowfishCipher()
    : p_(std::make_unique<std::uint32_t[]>(kPWords)),
      s_(std::make_unique<std::uint32_t[]>(kSBoxes * kSBoxWords)) {}

BlowfishCipher::~BlowfishCipher() = default;

// Splits x into four bytes, high byte first, each indexing one box in turn: ((S0 + S1) xor S2) +
// S3, with additions wrapping mod 2^32 through unsigned arithmetic.
std::uint32_t BlowfishCipher::Round(std::uint32_t x) const {
    const std::uint32_t* s = s_.get();
    return ((s[x >> 24] + s[kSBoxWords + ((x >> 16) & 0xFF)]) ^
            s[2 * kSBoxWords + ((x >> 8) & 0xFF)]) +
           s[3 * kSBoxWords + (x & 0xFF)];
}

// Each round XORs P[i] into the left half, XORs Round of it into the right half, then swaps; the
// swap after the loop undoes the last round's swap before P[16] and P[17] are applied.
void BlowfishCipher::EncipherBlock(std::uint32_t& left, std::uint32_t& right) const {
    std::uint32_t l = left;
    std::uint32_t r = right;
    for (std::size_t i = 0; i < kRounds; ++i) {
        l ^= p_[i];
        r ^= Round(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= p_[kRounds];
    l ^= p_[kRounds + 1];
    left = l;
    right = r;
}

// The same network with the subkeys reversed: the loop uses P[17] down to P[2], then P[1] and P[0]
// finish.
void BlowfishCipher::DecipherBlock(std::uint32_t& left, std::uint32_t& right) const {
    std::uint32_t l = left;
    std::uint32_t r = right;
    for (std::size_t i = kRounds + 1; i > 1; --i) {
        l ^= p_[i];
        r ^= Round(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= p_[1];
    l ^= p_[0];
    left = l;
    right = r;
}

// The tables are reset to their starting values first, so a second SetKey with another key does
// not build on the previous schedule.
void BlowfishCipher::SetKey(const char* key, int length) {
    if (key == nullptr || length < 1) {
        throw std::invalid_argument("Blowfish key must hold at least one byte");
    }
    for (std::size_t i = 0; i < kPWords; ++i) {
        p_[i] = blowfish_tables::kInitialP[i];
    }
    for (std::size_t box = 0; box < kSBoxes; ++box) {
        for (std::size_t i = 0; i < kSBoxWords; ++i) {
            s_[box * kSBoxWords + i] = blowfish_tables::kInitialS[box][i];
        }
    }

    const auto* bytes = reinterpret_cast<const unsigned char*>(key);
    const auto size = static_cast<std::size_t>(length);
    std::size_t j = 0;
    // Key bytes are taken cyclically, first byte highest in the word: a 3-byte key "abc" gives the
    // words from "abca", "bcab", "cabc", and so on.
    for (std::size_t i = 0; i < kPWords; ++i) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            word = word << 8 | bytes[(j + k) % size];
        }
        p_[i] ^= word;
        j = (j + 4) % size;
    }

    std::uint32_t l = 0;
    std::uint32_t r = 0;
    // Starting from an all-zero block, each encipherment's output replaces the next two entries,
    // first all 18 P entries in 9 pairs, then the S-boxes in 512 pairs; each output already uses
    // the entries changed before it.
    for (std::size_t i = 0; i < kPWords; i += 2) {
        EncipherBlock(l, r);
        p_[i] = l;
        p_[i + 1] = r;
    }
    for (std::size_t i = 0; i < kSBoxes * kSBoxWords; i += 2) {
        EncipherBlock(l, r);
        s_[i] = l;
        s_[i + 1] = r;
    }
}

std::uint32_t BlowfishCipher::Encode(const std::uint8_t* in, std::uint8_t* out,
                                     std::uint32_t length) const {
    if (length == 0) {
        return 0;
    }
    // Rejects lengths where adding 7 for the rounding would wrap around 32 bits.
    if (length > UINT32_MAX - (kBlockBytes - 1)) {
        throw std::length_error("Blowfish input too long to pad");
    }
    // Example: length 13 gives whole 8 and padded 16; the second block holds 5 input bytes and 3
    // zero bytes.
    const std::uint32_t whole = length & ~(kBlockBytes - 1);
    const std::uint32_t padded = (length + kBlockBytes - 1) & ~(kBlockBytes - 1);
    // Each block goes through a local copy, so in == out works and no input byte past length
    // is read.
    std::uint8_t block[kBlockBytes];
    for (std::uint32_t offset = 0; offset < padded; offset += kBlockBytes) {
        if (offset < whole) {
            std::memcpy(block, in + offset, kBlockBytes);
        } else {
            std::memset(block, 0, kBlockBytes);
            std::memcpy(block, in + offset, length - offset);
        }
        std::uint32_t l = LoadLittle(block);
        std::uint32_t r = LoadLittle(block + 4);
        EncipherBlock(l, r);
        StoreLittle(l, out + offset);
        StoreLittle(r, out + offset + 4);
    }
    return padded;
}

void BlowfishCipher::Decode(const std::uint8_t* in, std::uint8_t* out, std::uint32_t length) const {
    // Counted in 64 bits so a length near UINT32_MAX rounds up without wrapping; length 13
    // deciphers 2 blocks, writing 16 bytes.
    const std::uint64_t blocks =
        (static_cast<std::uint64_t>(length) + kBlockBytes - 1) / kBlockBytes;
    for (std::uint64_t b = 0; b < blocks; ++b) {
        // Both halves of a block are loaded before any store, so in == out works block by block.
        const std::uint8_t* src = in + b * kBlockBytes;
        std::uint8_t* dst = out + b * kBlockBytes;
        std::uint32_t l = LoadLittle(src);
        std::uint32_t r = LoadLittle(src + 4);
        DecipherBlock(l, r);
        StoreLittle(l, dst);
        StoreLittle(r, dst + 4);
    }
}

// lock_ is declared before cipher_, so the lock is taken before SetKey runs and is held until the
// session is destroyed.
BlowfishSession::BlowfishSession(BlowfishCipher& cipher, const char* key, int length)
    : lock_(cipher.mutex_), cipher_(cipher) {
    cipher_.SetKey(key, length);
}
