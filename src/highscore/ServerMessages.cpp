// Parsing and building the high-score server's messages.
#include "highscore/ServerMessages.h"

#include <cstdio>
#include <cstring>

namespace {

// Layout: type, player id, 16-byte user at 8, 16-byte pass at 24, code at 40, which makes
// 4+4+16+16+4 = 44 bytes.
constexpr std::size_t kAcceptedSize = 44;
// The type and twelve u32 ranks: 4 + 4*12 = 52 bytes.
constexpr std::size_t kRanksSize = 4 + 4 * kRankCount;
constexpr std::size_t kRefusedSize = 8;
// The type and the file's size come before the file's bytes.
constexpr std::size_t kTablesHead = 8;
constexpr std::size_t kTextField = 16;

// Reads little-endian: bytes 0B 00 00 00 give 11. Callers check the size first, since m[at + 3]
// must lie inside the span.
std::uint32_t GetU32(MessageSpan m, std::size_t at) {
    return static_cast<std::uint32_t>(m[at]) | static_cast<std::uint32_t>(m[at + 1]) << 8 |
           static_cast<std::uint32_t>(m[at + 2]) << 16 |
           static_cast<std::uint32_t>(m[at + 3]) << 24;
}

void PutU32(MessageBytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Stops at the first zero byte within the field's 16 bytes. A field with no zero yields all 16
// bytes.
std::string TextField(MessageSpan m, std::size_t at) {
    const auto* begin = reinterpret_cast<const char*>(m.data() + at);
    return std::string(begin, strnlen(begin, kTextField));
}

// Zero-fills the 16-byte field and copies at most 15 bytes, so a zero always follows the text. A
// null text leaves the field all zero.
void PutText(std::uint8_t* field, const char* text) {
    std::memset(field, 0, kTextField);
    if (text != nullptr) std::memcpy(field, text, strnlen(text, kTextField - 1));
}

// Indexed like ranks. First come the three total-score ranks by stage, then the level 2 to 4 combo
// ranks for each stage in turn. The line ending in "\n" closes each group of three.
constexpr const char* kRankFormats[kRankCount] = {
    "  Easy - 総得点 = %d位",           "  Normal - 総得点 = %d位",
    "  Hard - 総得点 = %d位\n",         "  Easy - FishLVL2ｺﾝﾎﾞ = %d位",
    "  Easy - FishLVL3ｺﾝﾎﾞ = %d位",     "  Easy - FishLVL4ｺﾝﾎﾞ = %d位\n",
    "  Normal - FishLVL2ｺﾝﾎﾞ = %d位",   "  Normal - FishLVL3ｺﾝﾎﾞ = %d位",
    "  Normal - FishLVL4ｺﾝﾎﾞ = %d位\n", "  Hard - FishLVL2ｺﾝﾎﾞ = %d位",
    "  Hard - FishLVL3ｺﾝﾎﾞ = %d位",     "  Hard - FishLVL4ｺﾝﾎﾞ = %d位\n",
};

}  // namespace

ServerMessage ParseServerMessage(MessageSpan m) {
    ServerMessage out;
    // A message shorter than a type field stays kIgnored.
    if (m.size() < 4) return out;
    switch (GetU32(m, 0)) {
        case kMsgAccepted:
            // Each case checks its whole layout before reading, and a message that is too short
            // stays kIgnored.
            if (m.size() < kAcceptedSize) break;
            out.kind = ServerMessage::Kind::kAccepted;
            out.playerId = GetU32(m, 4);
            out.user = TextField(m, 8);
            out.pass = TextField(m, 24);
            out.code = GetU32(m, 40);
            break;
        // Carries nothing past the type, so the four bytes checked above are enough.
        case kMsgSendTables:
            out.kind = ServerMessage::Kind::kSendTables;
            break;
        case kMsgTables: {
            if (m.size() < kTablesHead) break;
            const std::uint32_t size = GetU32(m, 4);
            // The check against kTablesHead comes first, so m.size() - 8 cannot wrap. Bytes past
            // the named size are ignored.
            if (size > m.size() - kTablesHead) break;  // shorter than it says
            out.kind = ServerMessage::Kind::kTables;
            // The span points into m, so it is valid only while the caller's buffer is.
            out.tables = m.subspan(kTablesHead, size);
            break;
        }
        case kMsgRanks:
            if (m.size() < kRanksSize) break;
            out.kind = ServerMessage::Kind::kRanks;
            for (std::size_t i = 0; i < kRankCount; ++i) out.ranks[i] = GetU32(m, 4 + 4 * i);
            break;
        case kMsgRefused:
            if (m.size() < kRefusedSize) break;
            out.kind = ServerMessage::Kind::kRefused;
            out.code = GetU32(m, 4);
            break;
        default:
            break;
    }
    return out;
}

std::array<std::uint8_t, kConnectRequestSize> BuildConnectRequest(std::uint32_t request,
                                                                  const char* user,
                                                                  const char* pass) {
    // Value-initialised, so the bytes after each text stay zero.
    std::array<std::uint8_t, kConnectRequestSize> out{};
    // The request goes in bytes 0-3, little-endian; user fills 4-19 and pass fills 20-35.
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(request >> (8 * i));
    PutText(out.data() + 4, user);
    PutText(out.data() + 20, pass);
    return out;
}

MessageBytes BuildMessage(std::initializer_list<std::uint32_t> fields) {
    MessageBytes out;
    for (std::uint32_t f : fields) PutU32(out, f);
    return out;
}

MessageBytes BuildUploadMessage(MessageSpan file) {
    MessageBytes out;
    // Eight bytes of header plus the file.
    out.reserve(8 + file.size());
    PutU32(out, kMsgUpload);
    PutU32(out, static_cast<std::uint32_t>(file.size()));
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

std::string RankLines(const std::array<std::uint32_t, kRankCount>& ranks) {
    std::string text;
    for (std::size_t i = 0; i < kRankCount; ++i) {
        // A zero rank gets no line, so ranks that are all zero give "".
        if (ranks[i] == 0) continue;
        char line[96];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // The format comes from kRankFormats at index i and takes the one int. A line longer than
        // 95 bytes is cut.
        std::snprintf(line, sizeof line, kRankFormats[i], static_cast<int>(ranks[i]));
#pragma GCC diagnostic pop
        text += line;
    }
    return text;
}

std::optional<ConnectRequest> ParseConnectRequest(MessageSpan data) {
    // Any other size, shorter or longer, is refused.
    if (data.size() != kConnectRequestSize) return std::nullopt;
    ConnectRequest out;
    out.request = GetU32(data, 0);
    out.user = TextField(data, 4);
    out.pass = TextField(data, 20);
    return out;
}

ClientMessage ParseClientMessage(MessageSpan m) {
    ClientMessage out;
    if (m.size() < 4) return out;
    switch (GetU32(m, 0)) {
        case kMsgCredentialsStored:
            out.kind = ClientMessage::Kind::kCredentialsStored;
            break;
        case kMsgUpload: {
            if (m.size() < 8) break;
            out.kind = ClientMessage::Kind::kUpload;
            const std::uint32_t size = GetU32(m, 4);
            // A size past the message's end keeps kind kUpload but sets fileCut and leaves file
            // empty.
            if (size > m.size() - 8) {
                out.fileCut = true;
                break;
            }
            out.file = m.subspan(8, size);
            break;
        }
        case kMsgUploadDone:
            out.kind = ClientMessage::Kind::kUploadDone;
            break;
        case kMsgAcknowledge:
            // Needs the code field, so a message under eight bytes stays kIgnored.
            if (m.size() < 8) break;
            out.kind = ClientMessage::Kind::kAcknowledge;
            out.code = GetU32(m, 4);
            break;
        default:
            break;
    }
    return out;
}

MessageBytes BuildAcceptedMessage(std::uint32_t playerId, const char* user, const char* pass,
                                  std::uint32_t code) {
    // Type and player id make 8 bytes. Resize pads with zeros to 40, so the text fields at 8 and
    // 24 lie inside the vector before PutText writes them. PutU32 then appends the code as bytes
    // 40-43.
    MessageBytes out = BuildMessage({kMsgAccepted, playerId});
    out.resize(kAcceptedSize - 4, 0);
    PutText(out.data() + 8, user);
    PutText(out.data() + 24, pass);
    PutU32(out, code);
    return out;
}

MessageBytes BuildTablesMessage(MessageSpan file) {
    // The type-9 header and then the file's bytes: the layout ParseServerMessage reads with
    // kTablesHead.
    MessageBytes out = BuildMessage({kMsgTables, static_cast<std::uint32_t>(file.size())});
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

MessageBytes BuildRanksMessage(const std::array<std::uint32_t, kRankCount>& ranks) {
    MessageBytes out = BuildMessage({kMsgRanks});
    // The ranks follow the type in index order, 52 bytes in all.
    for (std::uint32_t r : ranks) PutU32(out, r);
    return out;
}
