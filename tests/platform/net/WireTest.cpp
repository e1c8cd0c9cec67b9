/*
 * Checks the wire codec byte for byte against layouts written out by hand: the search datagrams,
 * each frame kind, the bodies and sizes the codec must refuse, and the stream reader that cuts
 * frames from arriving bytes. Each frame case is encoded and compared whole, then decoded back
 * from its body past the 4-byte length prefix. The reader tests feed bytes one at a time or all at
 * once, and check that once a stream is refused it stays refused.
 */
#include "platform/net/Wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qv::net;

// The GUID as it travels, written out again here so the codec's copy is checked too.
const Bytes kGuid = {0xC0, 0x84, 0x0B, 0x4A, 0xB6, 0x4D, 0x31, 0x48,
                     0x94, 0x76, 0x49, 0x28, 0x65, 0x47, 0xE5, 0xA9};

// Joins byte runs in order into one buffer, so a layout can be written as header, GUID and tail.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(WireTest, EnumerationQueryAndAnswerBytes) {
    // Query layout: 8-byte header with the version little-endian, the 16-byte GUID, then the id
    // little-endian (0x12345678 travels as 78 56 34 12), 28 bytes in all.
    const Bytes query = Cat({{'Q', 'V', 'E', 'Q', 1, 0, 0, 0}, kGuid, {0x78, 0x56, 0x34, 0x12}});
    const auto encoded = EncodeEnumQuery(0x12345678);
    EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), query);
    EXPECT_EQ(DecodeEnumQuery(query), 0x12345678u);

    // Answer layout: header, GUID, id, port 12345 (0x3039, sent as 39 30) and two zero bytes, 32
    // bytes in all.
    const Bytes answer =
        Cat({{'Q', 'V', 'E', 'R', 1, 0, 0, 0}, kGuid, {0x78, 0x56, 0x34, 0x12, 0x39, 0x30, 0, 0}});
    const auto encodedAnswer = EncodeEnumAnswer({0x12345678, 12345});
    EXPECT_EQ(Bytes(encodedAnswer.begin(), encodedAnswer.end()), answer);
    EXPECT_EQ(DecodeEnumAnswer(answer), (EnumAnswer{0x12345678, 12345}));
}

TEST(WireTest, EnumerationAnswerIsExact) {
    const auto good = EncodeEnumAnswer({7, 80});
    // Flipping one bit anywhere outside the id and port must spoil the answer, so the last two
    // bytes must stay zero.
    for (std::size_t i = 0; i < good.size(); ++i) {
        Bytes changed(good.begin(), good.end());
        if (i >= 24 && i < 30) continue;  // the id and port may be anything
        changed[i] ^= 0x01;
        EXPECT_FALSE(DecodeEnumAnswer(changed)) << "byte " << i;
    }
    Bytes longer(good.begin(), good.end());
    longer.push_back(0);
    EXPECT_FALSE(DecodeEnumAnswer(longer));
    // One byte short of the 32-byte answer is refused, as one byte over is above.
    EXPECT_FALSE(DecodeEnumAnswer(ByteSpan(good).first(31)));
    // The first 28 bytes of an answer have the query's length but carry the answer's header.
    EXPECT_FALSE(DecodeEnumQuery(ByteSpan(good).first(28)));  // an answer is no query
}

struct FrameCase {
    const char* name;
    Frame frame;
    Bytes bytes;
};

// Fills only the fields a case names; the rest stay zero or empty, so cases compare equal after
// decoding.
Frame Make(FrameKind kind, std::uint32_t value = 0, Bytes payload = {}, std::uint8_t flags = 0,
           std::string name = {}) {
    Frame f;
    f.kind = kind;
    f.value = value;
    f.payload = std::move(payload);
    f.flags = flags;
    f.name = std::move(name);
    return f;
}

TEST(WireTest, FramesEncodeAndDecodeByLayout) {
    const std::vector<FrameCase> cases = {
        {"hello", Make(FrameKind::Hello, 0, {0xAA, 0xBB}, 0, "QV"),
         Cat({{26, 0, 0, 0, 1, 1, 0}, kGuid, {2, 'Q', 'V', 2, 0, 0xAA, 0xBB}})},
        {"accept", Make(FrameKind::Accept), {3, 0, 0, 0, 2, 0, 0}},
        {"reject", Make(FrameKind::Reject, 0, {12, 0, 0, 0}), {7, 0, 0, 0, 3, 4, 0, 12, 0, 0, 0}},
        {"data",
         Make(FrameKind::Data, 1, {9, 8}, kDataAckFlag),
         {8, 0, 0, 0, 4, 1, 0, 0, 0, 1, 9, 8}},
        {"empty data", Make(FrameKind::Data, 0x01020304), {6, 0, 0, 0, 4, 4, 3, 2, 1, 0}},
        {"ack", Make(FrameKind::Ack, 2), {5, 0, 0, 0, 5, 2, 0, 0, 0}},
        {"destroy",
         Make(FrameKind::DestroyPlayer, 0xA1B2C3D4),
         {5, 0, 0, 0, 6, 0xD4, 0xC3, 0xB2, 0xA1}},
        {"bye", Make(FrameKind::Bye, 3), {5, 0, 0, 0, 7, 3, 0, 0, 0}},
        {"ping", Make(FrameKind::Ping, 5), {5, 0, 0, 0, 8, 5, 0, 0, 0}},
        {"pong", Make(FrameKind::Pong, 5), {5, 0, 0, 0, 9, 5, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeFrame(c.frame), c.bytes);
        // The decoder takes the body from the kind byte on, without the length prefix.
        const ByteSpan body = ByteSpan(c.bytes).subspan(4);
        EXPECT_EQ(DecodeFrame(body), c.frame);
        // Fixed layouts refuse a byte short or over; a DATA message may be any length.
        if (c.frame.kind != FrameKind::Data) {
            Bytes longer(body.begin(), body.end());
            longer.push_back(0);
            EXPECT_FALSE(DecodeFrame(longer));
        }
        // A data body a byte short is still a valid, shorter payload, unless the payload was
        // already empty.
        if (c.frame.kind != FrameKind::Data || c.frame.payload.empty()) {
            EXPECT_FALSE(DecodeFrame(body.first(body.size() - 1)));
        }
    }
}

TEST(WireTest, BadFramesAreRefused) {
    const std::vector<std::pair<const char*, Bytes>> bodies = {
        {"no kind", {}},
        {"kind 0", {0, 0, 0, 0, 0}},
        {"kind 10", {10, 0, 0, 0, 0}},
        {"hello, other guid", Cat({{1, 1, 0}, Bytes(16, 0), {0, 0, 0}})},
        {"hello, name past 64", Cat({{1, 1, 0}, kGuid, {65}, Bytes(65, 'a'), {0, 0}})},
        {"hello, data past 1024", Cat({{1, 1, 0}, kGuid, {0, 0x01, 0x04}, Bytes(1025, 0)})},
        {"hello, name past the end", Cat({{1, 1, 0}, kGuid, {5, 'a'}})},
        {"reject, reply past 1024", Cat({{3, 0x01, 0x04}, Bytes(1025, 0)})},
        {"reject, reply past the end", {3, 4, 0, 1}},
        {"data without flags", {4, 1, 0, 0, 0}},
    };
    // Each body must fail to decode; lengths 0x01, 0x04 read as 1025, one past the 1024 cap.
    for (const auto& [name, body] : bodies) EXPECT_FALSE(DecodeFrame(body)) << name;

    // Encoding refuses what decoding would refuse: a 65-byte name, a 1025-byte reply, kind 0.
    EXPECT_FALSE(EncodeFrame(Make(FrameKind::Hello, 0, {}, 0, std::string(65, 'a'))));
    EXPECT_FALSE(EncodeFrame(Make(FrameKind::Reject, 0, Bytes(1025, 0))));
    EXPECT_FALSE(EncodeFrame(Make(static_cast<FrameKind>(0))));
}

TEST(WireTest, ReaderCutsATrickledStream) {
    const Bytes a = *EncodeFrame(Make(FrameKind::Data, 1, Bytes(300, 7)));
    const Bytes b = *EncodeFrame(Make(FrameKind::Ping, 9));
    const Bytes stream = Cat({a, b});
    FrameReader reader;
    std::vector<Frame> frames;
    for (std::uint8_t byte : stream) {
        // Frames come out as soon as their last byte arrives, across pushes.
        ASSERT_EQ(reader.Push(ByteSpan(&byte, 1), frames), FrameReader::Status::Ok);
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].payload, Bytes(300, 7));
    EXPECT_EQ(frames[1].value, 9u);
    // After two whole frames nothing is half read; ten bytes of the next one leave it in a frame.
    EXPECT_FALSE(reader.InFrame());
    const Bytes half(a.begin(), a.begin() + 10);
    reader.Push(half, frames);
    EXPECT_TRUE(reader.InFrame());
}

TEST(WireTest, ReaderRefusesBadLengthsAndBodies) {
    const std::vector<std::pair<const char*, Bytes>> streams = {
        {"length 0", {0, 0, 0, 0}},
        {"past the cap", {0x01, 0x00, 0x02, 0x00}},  // 128 KiB and one, far below 1 MiB
        {"all ones", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"unknown kind", {1, 0, 0, 0, 0x42}},
        {"ping a byte short", {4, 0, 0, 0, 8, 1, 2, 3}},
    };
    for (const auto& [name, stream] : streams) {
        FrameReader reader;
        std::vector<Frame> frames;
        EXPECT_EQ(reader.Push(stream, frames), FrameReader::Status::Bad) << name;
        EXPECT_TRUE(frames.empty()) << name;
        // A valid ping after the bad input is still refused.
        const Bytes ping = *EncodeFrame(Make(FrameKind::Ping, 1));
        EXPECT_EQ(reader.Push(ping, frames), FrameReader::Status::Bad) << name << " stays bad";
    }
    // The cap itself is fine.
    FrameReader reader;
    std::vector<Frame> frames;
    // Data overhead is kind 1 + value 4 + flags 1 = 6, so this length field equals kMaxFrameLength
    // exactly.
    Bytes big = *EncodeFrame(Make(FrameKind::Data, 1, Bytes(kMaxFrameLength - 6, 0)));
    EXPECT_EQ(reader.Push(big, frames), FrameReader::Status::Ok);
    EXPECT_EQ(frames.size(), 1u);
}

}  // namespace
