// Any bytes as a TCP stream and as an enumeration datagram; every frame decoded must encode back
// to the same bytes.
#include "platform/net/Wire.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qv::net::ByteSpan input(data, size);
    qv::net::DecodeEnumQuery(input);
    qv::net::DecodeEnumAnswer(input);
    qv::net::FrameReader reader;
    std::vector<qv::net::Frame> frames;
    // Split once in the middle so a frame crossing two reads is covered too.
    reader.Push(input.first(size / 2), frames);
    reader.Push(input.subspan(size / 2), frames);
    std::size_t offset = 0;
    for (const auto& frame : frames) {
        const auto bytes = qv::net::EncodeFrame(frame);
        if (!bytes || offset + bytes->size() > size ||
            !std::equal(bytes->begin(), bytes->end(), data + offset)) {
            std::abort();
        }
        offset += bytes->size();
    }
    return 0;
}
