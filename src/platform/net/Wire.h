// The bytes the high-score client and server exchange: the UDP enumeration query and answer,
// and the length-prefixed TCP frames. Integers little-endian. Decoders never read past their
// input and accept only exact layouts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv::net {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

// {4A0B84C0-4DB6-4831-9476-49286547E5A9} as it travels.
inline constexpr std::array<std::uint8_t, 16> kApplicationGuid = {
    0xC0, 0x84, 0x0B, 0x4A, 0xB6, 0x4D, 0x31, 0x48, 0x94, 0x76, 0x49, 0x28, 0x65, 0x47, 0xE5, 0xA9};
inline constexpr std::uint16_t kWireVersion = 1;
inline constexpr std::uint16_t kEnumPort = 2305;
inline constexpr std::size_t kEnumQuerySize = 28;
inline constexpr std::size_t kEnumAnswerSize = 32;
// The largest real frame is a DATA of type 9 with 64 tables: 122,131 message bytes + 6.
inline constexpr std::uint32_t kMaxFrameLength = 131072;
inline constexpr std::size_t kMaxPlayerName = 64;
inline constexpr std::size_t kMaxConnectData = 1024;
inline constexpr std::size_t kMaxReply = 1024;
inline constexpr std::uint8_t kDataAckFlag = 0x01;

enum class FrameKind : std::uint8_t {
    Hello = 1,
    Accept = 2,
    Reject = 3,
    Data = 4,
    Ack = 5,
    DestroyPlayer = 6,
    Bye = 7,
    Ping = 8,
    Pong = 9,
};

// One frame, decoded. Which fields count depends on the kind:
// Hello: version, name, payload (connect data); Accept/Reject: payload (reply);
// Data: value (sequence), flags, payload (message); Ack: value (sequence);
// DestroyPlayer: value (player id); Bye: value (reason); Ping/Pong: value (token).
struct Frame {
    FrameKind kind = FrameKind::Ping;
    std::uint16_t version = kWireVersion;
    std::uint32_t value = 0;
    std::uint8_t flags = 0;
    std::string name;
    Bytes payload;

    bool operator==(const Frame&) const = default;
};

std::array<std::uint8_t, kEnumQuerySize> EncodeEnumQuery(std::uint32_t queryId);
// The query id of an exact query with our GUID.
std::optional<std::uint32_t> DecodeEnumQuery(ByteSpan datagram);

struct EnumAnswer {
    std::uint32_t queryId = 0;
    std::uint16_t tcpPort = 0;
    bool operator==(const EnumAnswer&) const = default;
};
std::array<std::uint8_t, kEnumAnswerSize> EncodeEnumAnswer(const EnumAnswer& answer);
// An exact answer with our GUID; the caller still checks the query id.
std::optional<EnumAnswer> DecodeEnumAnswer(ByteSpan datagram);

// The whole frame with its length prefix; nullopt when a field is past its cap.
std::optional<Bytes> EncodeFrame(const Frame& frame);
// A frame from its kind byte and body (the L bytes after the prefix); nullopt for an unknown
// kind, a field past its cap, a HELLO with another GUID, or any byte short or over.
std::optional<Frame> DecodeFrame(ByteSpan afterLength);

// Cuts a byte stream into frames.
class FrameReader {
  public:
    enum class Status { Ok, Bad };

    // Takes every byte of input, appending each finished frame to out; Bad on a length of 0 or
    // past the cap or an undecodable body (the reader then stays Bad).
    Status Push(ByteSpan input, std::vector<Frame>& out);
    // Takes bytes of input up to the end of the next frame at most, which then goes to out; the
    // count of bytes taken. Lets the caller look at its bounds after every frame.
    std::size_t PushOne(ByteSpan input, std::optional<Frame>& out, Status& status);
    // Whether a frame has begun and not yet finished.
    bool InFrame() const { return !buffer_.empty(); }

  private:
    Bytes buffer_;
    std::uint32_t length_ = 0;
    bool bad_ = false;
};

}  // namespace qv::net
