// The server's tests: a server on loopback with its store in a folder of the test's own, and
// the game's side of every exchange played with the project's own client (platform/net) and
// message code (highscore/ServerMessages.h).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "highscore/HighScoreImage.h"
#include "highscore/ServerMessages.h"
#include "highscore/TableCommit.h"
#include "platform/net/Client.h"
#include "platform/net/ClientRecorder.h"
#include "server/Command.h"
#include "server/Server.h"
#include "server/Store.h"

namespace qv::server::test {

using net::ClientEvent;
using net::test::Recorder;
using Ranks = std::array<std::uint32_t, kRankCount>;

// A folder removed with what it holds.
class TempDir {
  public:
    // mkdtemp fills in the XXXXXX in place, so pattern becomes the path it created; TMPDIR is used
    // only when it is an absolute path.
    TempDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/qv-server-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        path_ = pattern;
    }
    // The error_code overload keeps remove_all from throwing inside a destructor.
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Copying is removed because two copies would each delete the same folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// Loopback, free ports, the cheapest hash libsodium allows.
inline ServerSettings TestSettings(const std::string& state) {
    // Port 0 lets the system pick free ports, so cases can run side by side; state is the store's
    // folder.
    ServerSettings s;
    s.state = state;
    s.listen = "127.0.0.1";
    s.tcpPort = 0;
    s.udpPort = 0;
    s.httpPort = 0;
    s.hashOpsLimit = 1;
    s.hashMemKiB = 8;
    return s;
}

// A server on its own thread until the object goes.
class RunningServer {
  public:
    // The store is opened first, so a store that cannot be opened throws before any server exists.
    explicit RunningServer(const ServerSettings& settings)
        : RunningServer(settings, OpenStore(settings)) {}
    // Start must succeed before the thread is made; on failure the error text is thrown and no
    // thread runs.
    RunningServer(const ServerSettings& settings, std::unique_ptr<Store> store) {
        std::string error;
        server_ = std::make_unique<Server>(settings, std::move(store));
        if (!server_->Start(&error)) throw std::runtime_error(error);
        // The thread uses this object's server_, so the object must outlive the thread, which the
        // destructor ensures by joining.
        thread_ = std::thread([this] { server_->Run(); });
    }
    // Stop comes before join: the thread ends only once Run returns.
    ~RunningServer() {
        server_->Stop();
        thread_.join();
    }
    BoundPorts Ports() const { return server_->Ports(); }

  private:
    // The store is "memory" only when the settings name it; any other value opens SQLite in the
    // state folder, and a null result throws that call's error text.
    static std::unique_ptr<Store> OpenStore(const ServerSettings& settings) {
        std::string error;
        std::unique_ptr<Store> store = settings.store == "memory"
                                           ? MakeMemoryStore()
                                           : OpenSqliteStore(settings.state, &error);
        if (!store) throw std::runtime_error(error);
        return store;
    }
    std::unique_ptr<Server> server_;
    std::thread thread_;
};

// A local "HighScore.dat" as the game writes it: the default tables with the given rows
// committed (stage, name, score) by the game's own rule, and optional combos (stage, name,
// level, best).
struct Row {
    std::uint8_t stage;
    std::string name;
    std::int32_t score;
};
struct Combo {
    std::uint8_t stage;
    std::string name;
    std::uint32_t level;
    std::int32_t best;
};
// Rows are committed in order through the game's own commit rule; caught[0] is the score modulo
// 97, so a score of 700 gives 21. Every stage named must be one FindStage finds.
inline HighScoreTables Tables(const std::vector<Row>& rows, const std::vector<Combo>& combos = {}) {
    HighScoreTables t;
    MakeDefaultHighScores(&t);
    for (const Row& r : rows) {
        CatchStats stats{};
        stats.caught[0] = static_cast<std::uint32_t>(r.score % 97);
        CommitPlayRow(*t.FindStage(r.stage), r.name.c_str(), r.score, stats);
    }
    for (const Combo& c : combos) {
        ComboRecord rec;
        rec.level = c.level;
        rec.best = c.best;
        CommitComboRecord(*t.FindStage(c.stage), rec, c.name.c_str());
    }
    return t;
}
// The image is built unenciphered and then enciphered in place with the key.
inline MessageBytes FileOf(const HighScoreTables& tables,
                           std::string_view key = BuildHighScoreKey()) {
    MessageBytes image = BuildHighScoreImage(tables);
    EncipherHighScoreImage(&image, key);
    return image;
}
inline MessageBytes LocalFile(const std::vector<Row>& rows, const std::vector<Combo>& combos = {}) {
    return FileOf(Tables(rows, combos));
}

// One connection of the game, step by step.
class GameClient {
  public:
    // From the local address (another loopback address than the server's own).
    explicit GameClient(std::uint16_t port, const std::string& from = {})
        : host_{"127.0.0.1", port}, client_(recorder_.Handler(), From(from)) {}

    // The connect's completion: ok, or the reply of the refusal.
    struct Answer {
        // accepted is true only for a kOk completion; result and reply come from the completion
        // event either way.
        bool accepted = false;
        net::Result result = 0;
        MessageBytes reply;
    };
    // When no completion arrives within the wait, the Answer stays at its defaults: refused,
    // result 0, empty reply.
    Answer Connect(std::uint32_t request, const std::string& user, const std::string& pass) {
        const auto data = BuildConnectRequest(request, user.c_str(), pass.c_str());
        net::Handle h = 0;
        client_.Connect(host_, "QVClient", MessageBytes(data.begin(), data.end()), h);
        Answer a;
        const std::optional<ClientEvent> e = recorder_.WaitForEvent(net::kMsgConnectComplete);
        if (!e) return a;
        a.accepted = e->result == net::kOk;
        a.result = e->result;
        a.reply = e->data;
        return a;
    }
    // The next message the server sent; nullopt when none came in the bound or the session
    // ended.
    std::optional<MessageBytes> Next() {
        // The predicate rescans every event recorded so far, counting received messages in order
        // and returning the one at taken_; a session end seen first stops the wait with nothing.
        std::optional<MessageBytes> out;
        recorder_.WaitUntil([&](const std::vector<ClientEvent>& events) {
            std::size_t seen = 0;
            for (const ClientEvent& e : events) {
                if (e.id == net::kMsgTerminateSession) return true;
                if (e.id != net::kMsgReceive) continue;
                if (seen++ == taken_) {
                    out = e.data;
                    return true;
                }
            }
            return false;
        });
        // taken_ advances only when a message was returned, so after a timeout the same message
        // can still be asked for.
        if (out) ++taken_;
        return out;
    }
    ServerMessage NextParsed() {
        // A missing message is parsed as empty bytes, not skipped.
        last_ = Next().value_or(MessageBytes());
        return ParseServerMessage(last_);
    }
    void Send(const MessageBytes& message) {
        net::Handle h = 0;
        client_.Send(message, 0, 0, h);
    }
    // Sends type 7 asking for its ACK; whether the ACK came (false: the session ended first).
    bool Upload(const MessageBytes& file) {
        net::Handle h = 0;
        // kSendCompleteOnProcess asks for a completion event once the server has processed the
        // message; that event is the ACK being waited for.
        client_.Send(BuildUploadMessage(file), net::kSendCompleteOnProcess, 0, h);
        // The wait also ends on a refusal message or a session end, so a refused upload does not
        // hang until the bound.
        const auto events = recorder_.WaitUntil([&](const std::vector<ClientEvent>& all) {
            for (const ClientEvent& e : all) {
                if (e.id == net::kMsgSendComplete && e.handle == h) return true;
                if (e.id == net::kMsgReceive && !e.data.empty() && e.data[0] == kMsgRefused)
                    return true;
                if (e.id == net::kMsgTerminateSession) return true;
            }
            return false;
        });
        // Only the completion of this send's handle counts, and only with kOk; a refusal or
        // session end gives false.
        for (const ClientEvent& e : events) {
            if (e.id == net::kMsgSendComplete && e.handle == h) return e.result == net::kOk;
        }
        return false;
    }
    bool WaitEnded() { return recorder_.WaitForEvent(net::kMsgTerminateSession).has_value(); }
    void Close() { client_.Close(); }

  private:
    // An empty from leaves localAddress empty.
    static net::ClientSettings From(const std::string& from) {
        net::ClientSettings s;
        s.localAddress = from;
        return s;
    }
    net::HostAddress host_;
    Recorder recorder_;
    net::Client client_;
    // taken_ counts the received messages already handed out by Next.
    std::size_t taken_ = 0;
    MessageBytes last_;
};

inline std::optional<std::uint32_t> RefusalCode(const GameClient::Answer& a) {
    // Returns nothing for an accepted connect or a reply shorter than four bytes.
    if (a.accepted || a.reply.size() < 4) return std::nullopt;
    // The first four bytes are read as little-endian, so 02 00 00 00 gives 2; the top byte is cast
    // before shifting by 24 so a byte of 0x80 or more stays unsigned.
    return static_cast<std::uint32_t>(a.reply[0]) | a.reply[1] << 8 | a.reply[2] << 16 |
           static_cast<std::uint32_t>(a.reply[3]) << 24;
}

// What an upload brought back.
struct UploadResult {
    // acked is false and refusal stays 0 when the upload failed without a refusal message.
    bool acked = false;
    std::uint32_t refusal = 0;
    // tables stays default-built unless the server's reply passes the file-image check.
    HighScoreTables tables;
    Ranks ranks{};
};

// From type 6 or type 3 code 2 on: 7, ACK, 8, 9, 10/1, 11.
inline UploadResult FinishUpload(GameClient& c, const MessageBytes& file) {
    UploadResult r;
    r.acked = c.Upload(file);
    // Without an ACK, the refusal that ended the wait is still unread, so it is parsed here for
    // its code.
    if (!r.acked) {
        const ServerMessage m = c.NextParsed();
        if (m.kind == ServerMessage::Kind::kRefused) r.refusal = m.code;
        return r;
    }
    c.Send(BuildMessage({kMsgUploadDone}));
    const MessageBytes nine = c.Next().value_or(MessageBytes());
    const ServerMessage t = ParseServerMessage(nine);
    // Anything other than a tables message ends the exchange with only acked set.
    if (t.kind != ServerMessage::Kind::kTables) return r;
    if (IsHighScoreFileImage(t.tables.data(), t.tables.size())) {
        ReadHighScoreFileBytes(t.tables.data(), t.tables.size(), &r.tables);
    }
    // The tables are acknowledged before the ranks are read; the ranks are taken only from a ranks
    // message.
    c.Send(BuildMessage({kMsgAcknowledge, kAckTablesStored}));
    const ServerMessage ranks = c.NextParsed();
    if (ranks.kind == ServerMessage::Kind::kRanks) r.ranks = ranks.ranks;
    return r;
}

// Registers the name (request 10, type 5) and uploads; the issued password.
inline std::string Register(std::uint16_t port, const std::string& name, const MessageBytes& file,
                            UploadResult* result = nullptr) {
    GameClient c(port);
    // Registration connects with an empty password; the password comes back in the acceptance.
    if (!c.Connect(kRequestCreatePass, name, "").accepted) return {};
    const ServerMessage issued = c.NextParsed();
    // Any unexpected step returns an empty string, so an empty result means the registration
    // failed.
    if (issued.kind != ServerMessage::Kind::kAccepted || issued.code != kAcceptNewCredentials)
        return {};
    c.Send(BuildMessage({kMsgCredentialsStored}));
    if (c.NextParsed().kind != ServerMessage::Kind::kSendTables) return {};
    const UploadResult r = FinishUpload(c, file);
    // result is written only once the upload step was reached.
    if (result != nullptr) *result = r;
    return issued.pass;
}

inline UploadResult UploadAs(std::uint16_t port, const std::string& name, const std::string& pass,
                             const MessageBytes& file) {
    GameClient c(port);
    // A refused connect or an unexpected first message gives a default UploadResult: not acked,
    // refusal 0.
    if (!c.Connect(kRequestUpload, name, pass).accepted) return {};
    const ServerMessage m = c.NextParsed();
    if (m.kind != ServerMessage::Kind::kAccepted || m.code != kAcceptSendTables) return {};
    return FinishUpload(c, file);
}

inline std::optional<Ranks> NetRank(std::uint16_t port, const std::string& name,
                                    const std::string& pass) {
    GameClient c(port);
    if (!c.Connect(kRequestNetRank, name, pass).accepted) return std::nullopt;
    const ServerMessage m = c.NextParsed();
    if (m.kind != ServerMessage::Kind::kAccepted || m.code != kAcceptNetRank) return std::nullopt;
    // The net-rank acceptance must be acknowledged before the ranks message is sent.
    c.Send(BuildMessage({kMsgAcknowledge, kAckNetRank}));
    const ServerMessage ranks = c.NextParsed();
    if (ranks.kind != ServerMessage::Kind::kRanks) return std::nullopt;
    return ranks.ranks;
}

// An administration command on the store's folder; its status, and what it printed.
inline int Admin(const std::string& state, std::vector<std::string> args,
                 std::string* printed = nullptr) {
    // --state and --config are appended after the caller's arguments; the config path points at
    // none.conf inside the store's folder.
    args.insert(args.end(), {"--state", state, "--config", state + "/none.conf"});
    char* text = nullptr;
    std::size_t size = 0;
    // The standard output goes to memory, and text and size are only valid after the fclose below.
    std::FILE* out = open_memstream(&text, &size);
    // What the command writes to standard error is thrown away.
    std::FILE* err = std::tmpfile();
    const int status = RunCommand(args, out, err);
    std::fclose(out);
    std::fclose(err);
    if (printed != nullptr) *printed = std::string(text, size);
    std::free(text);
    return status;
}

inline std::string RowName(const HighScoreTables& t, std::uint8_t stage, std::size_t row) {
    const HighScoreTable* table = t.FindStage(stage);
    if (table == nullptr) return {};
    // The name field may fill all kHighScoreNameSize bytes without a terminator, so strnlen bounds
    // the length; an unknown stage gives an empty name.
    return std::string(table->name[row], strnlen(table->name[row], kHighScoreNameSize));
}

}  // namespace qv::server::test
