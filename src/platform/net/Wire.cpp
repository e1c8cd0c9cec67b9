// Encoding and decoding the enumeration packets and the TCP frames.
#include "platform/net/Wire.h"

#include <algorithm>
#include <cstring>

namespace qv::net {
namespace {

// Builds and parses little-endian wire formats. Enumeration datagrams are fixed-size: a header of
// magic, version, a zero reserved field and the application GUID, then the query id, and in
// answers a TCP port. TCP frames are length-prefixed, and each body starts with a kind byte.
// Encoders append through PutU16, PutU32 and PutBytes. Decoders read through Cursor, which fails
// instead of overrunning, and reject any mismatched size, version, limit or leftover byte.
// FrameReader reassembles frames from stream chunks of any size.
constexpr std::array<std::uint8_t, 4> kQueryMagic = {'Q', 'V', 'E', 'Q'};
constexpr std::array<std::uint8_t, 4> kAnswerMagic = {'Q', 'V', 'E', 'R'};

// Low byte first, so 0x1234 goes out as 0x34, 0x12.
void PutU16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Four bytes, least significant first, matching Cursor::U32.
void PutU32(Bytes& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutBytes(Bytes& out, ByteSpan bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Reads fixed fields off a span; every read fails once the span is short.
class Cursor {
  public:
    explicit Cursor(ByteSpan bytes) : bytes_(bytes) {}

    bool U8(std::uint8_t& v) {
        if (Left() < 1) return false;
        v = bytes_[pos_++];
        return true;
    }
    bool U16(std::uint16_t& v) {
        if (Left() < 2) return false;
        v = static_cast<std::uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool U32(std::uint32_t& v) {
        if (Left() < 4) return false;
        v = 0;
        // Builds from the highest byte down, so bytes 01 02 03 04 read as 0x04030201.
        for (int i = 3; i >= 0; --i) v = v << 8 | bytes_[pos_ + static_cast<std::size_t>(i)];
        pos_ += 4;
        return true;
    }
    bool Take(std::size_t n, ByteSpan& v) {
        // A short read leaves pos_ where it was; callers stop at the first false.
        if (Left() < n) return false;
        v = bytes_.subspan(pos_, n);
        pos_ += n;
        return true;
    }
    // Consumes the bytes even when they differ; callers only use the false result.
    bool Expect(ByteSpan expected) {
        ByteSpan got;
        return Take(expected.size(), got) && std::equal(got.begin(), got.end(), expected.begin());
    }
    std::size_t Left() const { return bytes_.size() - pos_; }

  private:
    ByteSpan bytes_;
    std::size_t pos_ = 0;
};

// Copies the first N bytes, so bytes must hold at least N.
template <std::size_t N>
std::array<std::uint8_t, N> ToArray(const Bytes& bytes) {
    std::array<std::uint8_t, N> out{};
    std::copy_n(bytes.begin(), N, out.begin());
    return out;
}

// Queries and answers share this header; only the magic tells them apart.
Bytes EnumHeader(ByteSpan magic) {
    Bytes out(magic.begin(), magic.end());
    PutU16(out, kWireVersion);
    PutU16(out, 0);
    PutBytes(out, kApplicationGuid);
    return out;
}

// Another version, a nonzero reserved field or a different GUID rejects the datagram.
bool ReadEnumHeader(Cursor& in, ByteSpan magic) {
    std::uint16_t version = 0;
    std::uint16_t reserved = 0;
    return in.Expect(magic) && in.U16(version) && version == kWireVersion && in.U16(reserved) &&
           reserved == 0 && in.Expect(kApplicationGuid);
}

}  // namespace

std::array<std::uint8_t, kEnumQuerySize> EncodeEnumQuery(std::uint32_t queryId) {
    Bytes out = EnumHeader(kQueryMagic);
    PutU32(out, queryId);
    return ToArray<kEnumQuerySize>(out);
}

std::optional<std::uint32_t> DecodeEnumQuery(ByteSpan datagram) {
    Cursor in(datagram);
    std::uint32_t id = 0;
    // The exact size check comes first, so a datagram with trailing bytes fails even when its
    // fields would parse.
    if (datagram.size() != kEnumQuerySize || !ReadEnumHeader(in, kQueryMagic) || !in.U32(id)) {
        return std::nullopt;
    }
    return id;
}

// Echoes the query's id, then the TCP port and a zero reserved field.
std::array<std::uint8_t, kEnumAnswerSize> EncodeEnumAnswer(const EnumAnswer& answer) {
    Bytes out = EnumHeader(kAnswerMagic);
    PutU32(out, answer.queryId);
    PutU16(out, answer.tcpPort);
    PutU16(out, 0);
    return ToArray<kEnumAnswerSize>(out);
}

std::optional<EnumAnswer> DecodeEnumAnswer(ByteSpan datagram) {
    Cursor in(datagram);
    EnumAnswer answer;
    std::uint16_t reserved = 0;
    if (datagram.size() != kEnumAnswerSize || !ReadEnumHeader(in, kAnswerMagic) ||
        !in.U32(answer.queryId) || !in.U16(answer.tcpPort) || !in.U16(reserved) || reserved != 0) {
        return std::nullopt;
    }
    return answer;
}

// Writes a four-byte body length, then the kind byte and that kind's fields; returns nullopt for
// an unknown kind or an over-limit field, so it never builds a frame that DecodeFrame would
// refuse.
std::optional<Bytes> EncodeFrame(const Frame& frame) {
    Bytes body;
    body.push_back(static_cast<std::uint8_t>(frame.kind));
    switch (frame.kind) {
        case FrameKind::Hello:
            // The limits are checked before the lengths are narrowed into their one- and two-byte
            // fields.
            if (frame.name.size() > kMaxPlayerName || frame.payload.size() > kMaxConnectData) {
                return std::nullopt;
            }
            PutU16(body, frame.version);
            PutBytes(body, kApplicationGuid);
            body.push_back(static_cast<std::uint8_t>(frame.name.size()));
            body.insert(body.end(), frame.name.begin(), frame.name.end());
            PutU16(body, static_cast<std::uint16_t>(frame.payload.size()));
            PutBytes(body, frame.payload);
            break;
        case FrameKind::Accept:
        case FrameKind::Reject:
            if (frame.payload.size() > kMaxReply) return std::nullopt;
            PutU16(body, static_cast<std::uint16_t>(frame.payload.size()));
            PutBytes(body, frame.payload);
            break;
        case FrameKind::Data:
            // Kind, value and flags take 6 bytes, so the largest payload makes a body of exactly
            // kMaxFrameLength; Data has no length field, and its payload runs to the end of the
            // body.
            if (frame.payload.size() > kMaxFrameLength - 6) return std::nullopt;
            PutU32(body, frame.value);
            body.push_back(frame.flags);
            PutBytes(body, frame.payload);
            break;
        case FrameKind::Ack:
        case FrameKind::DestroyPlayer:
        case FrameKind::Bye:
        case FrameKind::Ping:
        case FrameKind::Pong:
            PutU32(body, frame.value);
            break;
        default:
            return std::nullopt;
    }
    Bytes out;
    out.reserve(4 + body.size());
    PutU32(out, static_cast<std::uint32_t>(body.size()));
    PutBytes(out, body);
    return out;
}

// Takes the body without its length prefix; every field must be present and the body used up
// exactly.
std::optional<Frame> DecodeFrame(ByteSpan afterLength) {
    Cursor in(afterLength);
    std::uint8_t kind = 0;
    if (afterLength.size() > kMaxFrameLength || !in.U8(kind)) return std::nullopt;
    Frame frame;
    frame.kind = static_cast<FrameKind>(kind);
    ByteSpan bytes;
    bool ok = false;
    switch (frame.kind) {
        case FrameKind::Hello: {
            std::uint8_t n = 0;
            std::uint16_t m = 0;
            ByteSpan name;
            // Each size is checked against its limit before Take, and the chain stops at the first
            // failure.
            ok = in.U16(frame.version) && in.Expect(kApplicationGuid) && in.U8(n) &&
                 n <= kMaxPlayerName && in.Take(n, name) && in.U16(m) && m <= kMaxConnectData &&
                 in.Take(m, bytes);
            // Assigned even when parsing failed; the ok check below then discards the frame.
            frame.name.assign(name.begin(), name.end());
            break;
        }
        case FrameKind::Accept:
        case FrameKind::Reject: {
            std::uint16_t r = 0;
            ok = in.U16(r) && r <= kMaxReply && in.Take(r, bytes);
            break;
        }
        case FrameKind::Data:
            ok = in.U32(frame.value) && in.U8(frame.flags) && in.Take(in.Left(), bytes);
            break;
        case FrameKind::Ack:
        case FrameKind::DestroyPlayer:
        case FrameKind::Bye:
        case FrameKind::Ping:
        case FrameKind::Pong:
            ok = in.U32(frame.value);
            break;
        default:
            return std::nullopt;
    }
    // Kinds without a payload leave bytes empty, so their payload stays empty.
    if (!ok || in.Left() != 0) return std::nullopt;
    frame.payload.assign(bytes.begin(), bytes.end());
    return frame;
}

// Appends each completed frame to out. Once bad_ is set it stays set, so later calls return Bad
// without reading. Frames decoded before a bad one are still appended.
FrameReader::Status FrameReader::Push(ByteSpan input, std::vector<Frame>& out) {
    Status status = bad_ ? Status::Bad : Status::Ok;
    while (status == Status::Ok && !input.empty()) {
        std::optional<Frame> frame;
        // PushOne yields at most one frame, so the loop resumes right after the bytes it consumed.
        input = input.subspan(PushOne(input, frame, status));
        if (frame) out.push_back(std::move(*frame));
    }
    return status;
}

// Collects the four length bytes one at a time, possibly across chunks, then the body. For
// example, length 3 in a 10-byte chunk consumes 7 bytes, decodes one frame and returns 7, leaving
// 3 for the next call.
std::size_t FrameReader::PushOne(ByteSpan input, std::optional<Frame>& out, Status& status) {
    std::size_t pos = 0;
    while (!bad_ && pos < input.size()) {
        if (buffer_.size() < 4) {
            buffer_.push_back(input[pos++]);
            if (buffer_.size() == 4) {
                // The top byte is widened to unsigned before its 24-bit shift, so the shift cannot
                // overflow int.
                length_ =
                    static_cast<std::uint32_t>(buffer_[0] | buffer_[1] << 8 | buffer_[2] << 16) |
                    static_cast<std::uint32_t>(buffer_[3]) << 24;
                // A zero or oversized length leaves no way to find the next frame, so the stream
                // turns bad.
                if (length_ == 0 || length_ > kMaxFrameLength) bad_ = true;
            }
            continue;
        }
        // The bytes still missing from this frame; take never exceeds what the chunk holds.
        const std::size_t want = 4 + length_ - buffer_.size();
        const std::size_t take = std::min(want, input.size() - pos);
        buffer_.insert(buffer_.end(), input.begin() + static_cast<std::ptrdiff_t>(pos),
                       input.begin() + static_cast<std::ptrdiff_t>(pos + take));
        pos += take;
        if (buffer_.size() == 4 + length_) {
            out = DecodeFrame(ByteSpan(buffer_).subspan(4));
            // Cleared so the next frame starts by reading its length.
            buffer_.clear();
            if (!out) bad_ = true;
            // Stops after one frame so Push can append it before the next is decoded.
            break;
        }
    }
    status = bad_ ? Status::Bad : Status::Ok;
    return pos;
}

}  // namespace qv::net
