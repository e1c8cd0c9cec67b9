// Builds .bfe bytes in memory, including malformed ones the packer refuses to make.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BuildKeys.h"
#include "base/Blowfish.h"

namespace qv::test {

// The parts of one .bfe file; storedLength and terminateName let a test write a header that
// disagrees with the body.
struct BfeShape {
    std::string body;
    std::string storedName;
    std::int64_t storedLength = -1;  // -1: the body's length
    bool terminateName = true;
};

inline std::vector<std::uint8_t> MakeBfe(const BfeShape& shape,
                                         const char* key = qv::keys::kAssetKey) {
    BlowfishCipher cipher;
    cipher.SetKey(key, 16);
    // An 8-byte header, with the length in its first four bytes and zeros after, then a 256-byte
    // zeroed name field, so a short name ends in zeros.
    std::vector<std::uint8_t> out(8 + 256, 0);
    const auto length =
        static_cast<std::uint32_t>(shape.storedLength < 0 ? shape.body.size() : shape.storedLength);
    // Little-endian: a length of 300 gives bytes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(length >> (8 * i));
    if (shape.terminateName) {
        std::memcpy(out.data() + 8, shape.storedName.data(), shape.storedName.size());
    } else {
        // No zero byte in the whole field, so the stored name has no end.
        std::memset(out.data() + 8, 'A', 256);
    }
    std::vector<std::uint8_t> body(shape.body.begin(), shape.body.end());
    // Rounds up to Blowfish's 8-byte block with zeros: 13 body bytes become 16.
    body.resize((body.size() + 7) & ~std::size_t{7}, 0);
    out.insert(out.end(), body.begin(), body.end());
    // Header, name and body are encoded together, in place.
    cipher.Encode(out.data(), out.data(), static_cast<std::uint32_t>(out.size()));
    return out;
}

}  // namespace qv::test
