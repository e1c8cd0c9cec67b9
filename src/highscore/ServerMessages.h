// The high-score server's messages as they travel inside the transport's data frames: each a
// run of little-endian u32 fields whose first is the type. What the server sends is parsed
// here against its layout; what the client sends is built here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

using MessageBytes = std::vector<std::uint8_t>;
using MessageSpan = std::span<const std::uint8_t>;

// What the client asks for in its connect data.
enum ClientRequest : std::uint32_t {
    kRequestRegister = 1,
    kRequestUpload = 2,
    kRequestNetRank = 3,
    kRequestCreatePass = 10,
    kRequestCancelCreatePass = 11,
};

inline constexpr std::size_t kConnectRequestSize = 36;
inline constexpr std::size_t kRankCount = 12;

// Server to client.
enum ServerMessageType : std::uint32_t {
    kMsgAccepted = 3,
    kMsgSendTables = 6,
    kMsgTables = 9,
    kMsgRanks = 11,
    kMsgRefused = 13,
};
// Client to server.
enum ClientMessageType : std::uint32_t {
    kMsgCredentialsStored = 5,
    kMsgUpload = 7,
    kMsgUploadDone = 8,
    kMsgAcknowledge = 10,
};
// The codes of type 3.
inline constexpr std::uint32_t kAcceptSendTables = 2;
inline constexpr std::uint32_t kAcceptNetRank = 3;
inline constexpr std::uint32_t kAcceptNewCredentials = 10;
// The second field of type 10.
inline constexpr std::uint32_t kAckTablesStored = 1;
inline constexpr std::uint32_t kAckNetRank = 2;

struct ServerMessage {
    // kIgnored: another type, or shorter than its layout.
    enum class Kind { kIgnored, kAccepted, kSendTables, kTables, kRanks, kRefused };
    Kind kind = Kind::kIgnored;
    std::uint32_t playerId = 0;  // type 3
    std::uint32_t code = 0;      // types 3 and 13
    // Type 3: the fields up to their first zero byte (16 bytes when there is none).
    std::string user;
    std::string pass;
    MessageSpan tables;  // type 9: the file's bytes, inside the message
    std::array<std::uint32_t, kRankCount> ranks{};
};

ServerMessage ParseServerMessage(MessageSpan message);

// The 36 bytes of the connect: request, user and pass, each text at most 15 bytes and
// terminated.
std::array<std::uint8_t, kConnectRequestSize> BuildConnectRequest(std::uint32_t request,
                                                                  const char* user,
                                                                  const char* pass);
// A message of the given u32 fields.
MessageBytes BuildMessage(std::initializer_list<std::uint32_t> fields);
// Type 7: 7, the file's size, the file.
MessageBytes BuildUploadMessage(MessageSpan file);

// The notice's rank lines: each non-zero rank's line, stage groups ending in "\n"; "" when all
// are 0.
std::string RankLines(const std::array<std::uint32_t, kRankCount>& ranks);

// The server's side: what the client's connect data and messages hold, and the server's
// messages built to their layouts.
struct ConnectRequest {
    std::uint32_t request = 0;
    // The fields up to their first zero byte (16 bytes when there is none).
    std::string user;
    std::string pass;
};
// nullopt unless the connect data are exactly 36 bytes.
std::optional<ConnectRequest> ParseConnectRequest(MessageSpan data);

struct ClientMessage {
    // kIgnored: another type, or shorter than its layout.
    enum class Kind { kIgnored, kCredentialsStored, kUpload, kUploadDone, kAcknowledge };
    Kind kind = Kind::kIgnored;
    std::uint32_t code = 0;  // type 10
    MessageSpan file;        // type 7: the bytes its size names, inside the message
    bool fileCut = false;    // type 7: the size passes the message's end
};
ClientMessage ParseClientMessage(MessageSpan message);

// Type 3: player id, user and pass (each at most 15 bytes, terminated), code.
MessageBytes BuildAcceptedMessage(std::uint32_t playerId, const char* user, const char* pass,
                                  std::uint32_t code);
// Type 9: the size and the file.
MessageBytes BuildTablesMessage(MessageSpan file);
// Type 11: the twelve ranks.
MessageBytes BuildRanksMessage(const std::array<std::uint32_t, kRankCount>& ranks);
