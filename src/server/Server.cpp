// The server's listeners and connections.
#include "server/Server.h"

#include <fcntl.h>

#include <asio.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "highscore/AccountText.h"
#include "highscore/HighScoreImage.h"
#include "highscore/ServerMessages.h"
#include "platform/net/Wire.h"
#include "server/PasswordPool.h"
#include "server/Standings.h"
#include "server/StoreThread.h"

namespace qv::server {

namespace {

using asio::ip::tcp;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;
using net::Frame;
using net::FrameKind;

// Each queued frame adds its size plus this to queued_, so a flood of small frames also reaches
// writeQueueBytes: a 10-byte frame counts as 266.
constexpr std::size_t kFrameCost = 256;  // what each queued frame counts beyond its bytes
constexpr std::size_t kReadChunk = 16384;
constexpr std::uint32_t kByeNormal = 0;
// A page request still without its blank line after more than this many bytes is ended.
constexpr std::size_t kMaxHttpRequest = 2048;
// Once the search's per-source counts reach this size, stale sources are pruned.
constexpr std::size_t kMaxEnumSources = 65536;

// Wall-clock seconds, used for stored times and registration windows; timeouts use the steady
// Clock instead.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Names as they go into a log line: printable ASCII kept, every other byte as \xNN.
std::string Printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        // Quotes and backslashes are escaped too, so a quoted name field in the log stays one
        // field: a"b becomes a\x22b.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// No program the process starts holds the server's sockets (and its ports) open.
template <class Socket>
void CloseOnExec(Socket& socket) {
    const int fd = socket.native_handle();
    // Adds FD_CLOEXEC to the flags the descriptor already has.
    if (fd >= 0) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

MessageBytes Code(std::uint32_t code) {
    return BuildMessage({code});
}

}  // namespace

// The name must be 4 to 14 bytes, pass IsStorableAccountText and differ from kDefaultPlayerName;
// "abc" fails on length alone.
bool IsValidAccountName(const std::string& name) {
    return name.size() >= 4 && name.size() <= 14 && IsStorableAccountText(name) &&
           name != kDefaultPlayerName;
}

// http_port is null when the page listener is off.
std::string ReadyLine(const BoundPorts& ports) {
    return "{\"ready\": true, \"tcp_port\": " + std::to_string(ports.tcp) +
           ", \"udp_port\": " + std::to_string(ports.udp) +
           ", \"http_port\": " + (ports.http ? std::to_string(*ports.http) : std::string("null")) +
           "}";
}

// All state here is used on the I/O thread; only the pool's and the store thread's jobs run
// elsewhere, and they hand their results back through io.
struct Server::Impl {
    class Connection;
    class PageRequest;

    // Members are built in declaration order, so store already holds the moved store when
    // storeThread binds to *store. An empty highscoreKey setting falls back to BuildHighScoreKey.
    Impl(ServerSettings s, std::unique_ptr<Store> st)
        : settings(std::move(s)),
          store(std::move(st)),
          key(settings.highscoreKey.empty() ? std::string(BuildHighScoreKey())
                                            : settings.highscoreKey),
          pool(settings.hashThreads, settings.hashOpsLimit, settings.hashMemKiB),
          storeThread(*store) {}

    ServerSettings settings;
    asio::io_context io;
    std::unique_ptr<Store> store;
    std::string key;
    // Read and changed on the I/O thread only; a fresh one built on the store's thread replaces
    // it there.
    std::shared_ptr<Standings> standings = std::make_shared<Standings>();
    tcp::acceptor game{io};
    tcp::acceptor page{io};
    udp::socket search{io};
    // Used only to retry game accepts after an accept error.
    asio::steady_timer acceptPause{io};
    // Set only by StopOnSignals.
    std::optional<asio::signal_set> signals;
    BoundPorts ports;
    bool stopping = false;

    // Holds each live connection, keeping it alive until Close removes it.
    std::set<std::shared_ptr<Connection>> connections;
    // Live connections per remote address; an entry is erased when its count reaches zero.
    std::map<std::string, std::size_t> perAddress;
    std::size_t pageRequests = 0;
    // One number per HELLO that carries a readable request.
    std::uint32_t nextPlayerId = 1;

    // The search's answers per source in the current second.
    std::map<std::string, std::pair<std::int64_t, std::size_t>> enumCounts;
    // One receive is outstanding at a time, so the buffer and sender endpoint can be shared.
    std::array<std::uint8_t, 512> enumBuffer{};
    udp::endpoint enumFrom;

    // Last: their threads end (and their jobs go) before the rest.
    PasswordPool pool;
    StoreThread storeThread;

    bool Bind(std::string* error);
    void AcceptGame();
    void AcceptPage();
    void ReceiveSearch();
    void StopNow();

    // Runs work(store) on the store's thread, then done(its result) on the I/O thread: the
    // results come back in the order of the work, so the tables follow the store's commits.
    template <class Work, class Done>
    void AtStore(Work work, Done done) {
        // done runs even when the connection it serves has closed meanwhile; each done handler
        // checks closed_ itself.
        storeThread.Post([this, work = std::move(work), done = std::move(done)](Store& st) mutable {
            auto result = work(st);
            asio::post(io, [done = std::move(done), result = std::move(result)]() mutable {
                done(std::move(result));
            });
        });
    }
};

// One game connection.
class Server::Impl::Connection : public std::enable_shared_from_this<Connection> {
  public:
    // Normal path: kHello, then kDeciding while the store answers. A new account then goes through
    // kCredentials to kUpload. A known one goes to kUpload or kRankAck. An upload leads through
    // kDone8 and kTablesAck to kFinished; a refused one ends in kRefused.
    enum class Phase {
        kHello,
        kDeciding,
        kCredentials,
        kUpload,
        kDone8,
        kTablesAck,
        kRankAck,
        kFinished,
        kRefused,
    };

    Connection(Impl& server, tcp::socket socket, std::string address)
        : s_(server), socket_(std::move(socket)), timer_(server.io), address_(std::move(address)) {
        const auto now = Clock::now();
        connected_ = lastRead_ = lastPing_ = lastWrite_ = now;
    }

    // Rearm starts the hello deadline. Process, with nothing in the buffer, issues the first Read.
    void Start() {
        socket_.set_option(tcp::no_delay(true));
        Rearm();
        Process();
    }

    // A connection dropped (not ended by either side's BYE, REJECT or close) is reset, so that
    // bytes the peer never took are not left to the kernel to push.
    void Close(const std::string& why, bool graceful = false) {
        // Safe to call twice; later calls do nothing.
        if (closed_) return;
        closed_ = true;
        std::error_code ec;
        // A zero linger makes close send a reset instead of flushing the unsent bytes.
        if (!graceful) socket_.set_option(asio::socket_base::linger(true, 0), ec);
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
        timer_.cancel();
        const double seconds = std::chrono::duration<double>(Clock::now() - connected_).count();
        std::fprintf(stderr,
                     "connection address=%s name=\"%s\" request=%u result=%s duration=%.3fs\n",
                     address_.c_str(), Printable(user_).c_str(), request_, why.c_str(), seconds);
        if (--s_.perAddress[address_] == 0) s_.perAddress.erase(address_);
        s_.connections.erase(shared_from_this());
    }

    const std::string& Address() const { return address_; }

  private:
    // Reading: the bytes of the last read not yet taken stay in buffer_ while paused.
    bool Paused() const { return waiting_ || closing_ || queued_ > s_.settings.writeQueueBytes; }

    // Each PushOne consumes some bytes and yields at most one frame. Handle can pause the loop
    // (for example by setting waiting_), leaving buffer_[taken_, filled_) for later. A new Read is
    // issued only once the buffer is used up, because the read refills it from the start.
    void Process() {
        while (!closed_ && !Paused() && taken_ < filled_) {
            std::optional<Frame> frame;
            net::FrameReader::Status status = net::FrameReader::Status::Ok;
            taken_ += reader_.PushOne(std::span(buffer_.data() + taken_, filled_ - taken_), frame,
                                      status);
            if (status == net::FrameReader::Status::Bad) {
                Close(phase_ == Phase::kHello ? "bad frame before HELLO" : "bad frame");
                return;
            }
            if (frame) Handle(*frame);
        }
        if (closed_) return;
        if (reader_.InFrame()) {
            // Marks when a partial frame began, for frameTimeout; it is cleared once no frame is
            // in progress.
            if (!frameStart_) frameStart_ = Clock::now();
        } else {
            frameStart_.reset();
        }
        Rearm();
        if (!Paused() && taken_ == filled_ && !reading_) Read();
    }

    void Read() {
        reading_ = true;
        socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](
                                                           std::error_code ec, std::size_t n) {
            self->reading_ = false;
            if (self->closed_) return;
            if (ec) {
                // A read error or end of stream closes gracefully, logging the outcome if one has
                // been set.
                self->Close(self->outcome_.empty() ? "closed by the client" : self->outcome_, true);
                return;
            }
            self->lastRead_ = Clock::now();
            self->taken_ = 0;
            self->filled_ = n;
            self->Process();
        });
    }

    // A frame that cannot be encoded is dropped. Only one write is in flight at a time.
    void Queue(const Frame& frame) {
        std::optional<net::Bytes> bytes = net::EncodeFrame(frame);
        if (!bytes) return;
        queued_ += bytes->size() + kFrameCost;
        out_.push_back(std::move(*bytes));
        if (!writing_) Write();
    }

    void SendData(const MessageBytes& message) {
        Frame f;
        f.kind = FrameKind::Data;
        // Data sequence numbers start at 1 on each connection.
        f.value = nextSequence_++;
        f.payload = message;
        Queue(f);
    }

    void SendValue(FrameKind kind, std::uint32_t value) {
        Frame f;
        f.kind = kind;
        f.value = value;
        Queue(f);
    }

    // async_write_some may write part of the front frame; written_ records how far it got.
    void Write() {
        if (out_.empty() || closed_) return;
        writing_ = true;
        lastWrite_ = Clock::now();
        const net::Bytes& front = out_.front();
        socket_.async_write_some(asio::buffer(front.data() + written_, front.size() - written_),
                                 [self = shared_from_this()](std::error_code ec, std::size_t n) {
                                     self->writing_ = false;
                                     if (self->closed_) return;
                                     if (ec) {
                                         self->Close("write failed");
                                         return;
                                     }
                                     self->lastWrite_ = Clock::now();
                                     self->written_ += n;
                                     // Taken before the frame is dequeued, so crossing back under
                                     // the limit resumes reading: with a limit of 1000 and 1200
                                     // queued, finishing a frame counted at 300 leaves 900 and
                                     // calls Process.
                                     const bool wasPaused = self->Paused();
                                     if (self->written_ == self->out_.front().size()) {
                                         self->queued_ -= self->out_.front().size() + kFrameCost;
                                         self->out_.pop_front();
                                         self->written_ = 0;
                                     }
                                     // Once the final frame from EndWith is fully written, the
                                     // connection closes gracefully.
                                     if (self->out_.empty() && self->closing_) {
                                         self->Close(self->outcome_, true);
                                         return;
                                     }
                                     self->Write();
                                     if (wasPaused && !self->Paused()) self->Process();
                                 });
    }

    // Sends the frame, then closes once it is written.
    void EndWith(const Frame& frame, const std::string& outcome) {
        outcome_ = outcome;
        Queue(frame);
        closing_ = true;
        Rearm();
    }

    void Reject(std::optional<std::uint32_t> code, const std::string& outcome) {
        Frame f;
        f.kind = FrameKind::Reject;
        if (code) f.payload = Code(*code);
        EndWith(f, outcome);
    }

    void Bye(const std::string& outcome) {
        Frame f;
        f.kind = FrameKind::Bye;
        f.value = kByeNormal;
        EndWith(f, outcome);
    }

    // The ACCEPT frame is followed by a data message with the player id, name, password (empty
    // except for a new registration) and code.
    void Accept(std::uint32_t code, const std::string& pass) {
        Frame f;
        f.kind = FrameKind::Accept;
        Queue(f);
        SendData(BuildAcceptedMessage(playerId_, user_.c_str(), pass.c_str(), code));
    }

    // Before HELLO, any other frame closes the connection. Later, PING gets a PONG with the same
    // value, BYE closes gracefully, and a second HELLO falls through to the default branch.
    void Handle(const Frame& f) {
        if (phase_ == Phase::kHello) {
            if (f.kind != FrameKind::Hello) {
                Close("no HELLO");
                return;
            }
            OnHello(f);
            return;
        }
        switch (f.kind) {
            case FrameKind::Ping:
                SendValue(FrameKind::Pong, f.value);
                return;
            case FrameKind::Pong:
            case FrameKind::Ack:
            case FrameKind::DestroyPlayer:
                return;
            case FrameKind::Bye:
                Close(outcome_.empty() ? "bye" : outcome_, true);
                return;
            case FrameKind::Data:
                OnData(f);
                return;
            default:
                Close("unexpected frame");
                return;
        }
    }

    // The phase leaves kHello at once, so a second HELLO is treated as an unexpected frame.
    void OnHello(const Frame& f) {
        phase_ = Phase::kDeciding;
        const std::optional<ConnectRequest> req = ParseConnectRequest(f.payload);
        if (!req) {
            Reject(std::nullopt, "rejected: no request");
            return;
        }
        request_ = req->request;
        user_ = req->user;
        playerId_ = s_.nextPlayerId++;
        if (request_ == kRequestCancelCreatePass) {
            Reject(std::nullopt, "registration declined");
            return;
        }
        if (request_ != kRequestRegister && request_ != kRequestUpload &&
            request_ != kRequestNetRank && request_ != kRequestCreatePass) {
            Reject(std::nullopt, "rejected: unknown request");
            return;
        }
        // Checked before any store work, with code 21.
        if (!IsValidAccountName(user_)) {
            Reject(21, "rejected 21: not a valid name");
            return;
        }
        // The account as the store has it now: an administrator's ban or removal (from another
        // process) acts on the next connection, and brings fresh tables.
        waiting_ = true;
        s_.AtStore(
            [user = user_](Store& st) {
                Found found;
                // When another process has changed the store, the tables are rebuilt here; if that
                // rebuild fails, the old tables stay in use.
                if (st.ChangedElsewhere()) {
                    auto fresh = std::make_shared<Standings>();
                    if (fresh->Rebuild(st)) found.standings = std::move(fresh);
                }
                found.account = st.FindAccount(user);
                return found;
            },
            [self = shared_from_this(), pass = req->pass](Found found) {
                self->OnFound(std::move(found), pass);
            });
    }

    struct Found {
        std::shared_ptr<Standings> standings;
        std::optional<Account> account;
    };

    // Fresh tables are installed even when the connection closed meanwhile.
    void OnFound(Found found, const std::string& pass) {
        waiting_ = false;
        if (found.standings) s_.standings = std::move(found.standings);
        if (closed_) return;
        account_ = std::move(found.account);
        // A ban is checked before anything else, including registration.
        if (account_ && account_->banned) {
            Reject(20, "rejected 20: banned");
            return;
        }
        // Only a create-pass request registers. Any other request for an unknown name, including
        // register, gets code 12.
        if (!account_) {
            if (request_ != kRequestCreatePass) {
                Reject(12, "rejected 12: unknown name");
                return;
            }
            Register();
            return;
        }
        // A known name always goes through password verification, even with a create-pass request.
        if (pass.empty()) {
            Reject(11, "rejected 11: no password");
            return;
        }
        waiting_ = true;
        asio::io_context& io = s_.io;
        // done runs on a pool thread and only posts back to io. pool is declared after io, so its
        // threads are joined before io is destroyed.
        s_.pool.Verify(account_->hash, pass, [self = shared_from_this(), &io](bool ok) {
            asio::post(io, [self, ok] { self->OnVerified(ok); });
        });
    }

    // Process resumes the frames that arrived while verification was pending.
    void OnVerified(bool ok) {
        waiting_ = false;
        if (closed_) return;
        if (!ok) {
            Reject(11, "rejected 11: wrong password");
            return;
        }
        if (request_ == kRequestNetRank) {
            Accept(kAcceptNetRank, "");
            phase_ = Phase::kRankAck;
        } else {
            Accept(kAcceptSendTables, "");
            phase_ = Phase::kUpload;
        }
        Process();
    }

    enum class Noted { kNoted, kUnreadable, kTooMany, kUnwritable };

    // The count and the note in one job: no other registration comes between them.
    void Register() {
        waiting_ = true;
        s_.AtStore(
            [address = address_, limit = s_.settings.registrationsPerHour](Store& st) {
                // Counts notes within the last hour: with a limit of 3 and three notes in that
                // hour, the next one is refused. A limit of 0 refuses every registration.
                const std::optional<std::size_t> issued =
                    st.RegistrationsSince(address, Now() - 3600);
                if (!issued) return Noted::kUnreadable;
                if (*issued >= limit) return Noted::kTooMany;
                if (!st.NoteRegistration(address, Now())) return Noted::kUnwritable;
                return Noted::kNoted;
            },
            [self = shared_from_this()](Noted noted) { self->OnRegistrationNoted(noted); });
    }

    void OnRegistrationNoted(Noted noted) {
        waiting_ = false;
        if (closed_) return;
        switch (noted) {
            case Noted::kUnreadable:
                Reject(std::nullopt, "rejected: store unreadable");
                return;
            case Noted::kTooMany:
                Reject(22, "rejected 22: too many registrations from the address");
                return;
            case Noted::kUnwritable:
                Reject(std::nullopt, "rejected: store unwritable");
                return;
            case Noted::kNoted:
                break;
        }
        // The password is made only after the note is stored. It is hashed later, once the client
        // confirms it has stored it.
        password_ = PasswordPool::NewPassword();
        Accept(kAcceptNewCredentials, password_);
        phase_ = Phase::kCredentials;
        Process();
    }

    // A message that does not fit the current phase is ignored, not treated as an error.
    void OnData(const Frame& f) {
        const ClientMessage m = ParseClientMessage(f.payload);
        switch (phase_) {
            case Phase::kCredentials:
                if (m.kind == ClientMessage::Kind::kCredentialsStored) OnCredentialsStored();
                break;
            case Phase::kUpload:
                if (m.kind == ClientMessage::Kind::kUpload) OnUpload(m, f);
                break;
            case Phase::kDone8:
                if (m.kind == ClientMessage::Kind::kUploadDone) {
                    // The tables sent are the current standings, imaged with the server's key.
                    SendData(BuildTablesMessage(s_.standings->Image(s_.key)));
                    phase_ = Phase::kTablesAck;
                }
                break;
            case Phase::kTablesAck:
                if (m.kind == ClientMessage::Kind::kAcknowledge && m.code == kAckTablesStored) {
                    SendRanks("uploaded");
                }
                break;
            case Phase::kRankAck:
                if (m.kind == ClientMessage::Kind::kAcknowledge && m.code == kAckNetRank) {
                    SendRanks("ranks sent");
                }
                break;
            default:
                break;
        }
    }

    // account_ is set on every path reaching these phases. "uploaded" never replaces the fuller
    // outcome OnStored wrote, while "ranks sent" always does. After this the server sends nothing
    // more and waits for the client's BYE, a close or a timeout.
    void SendRanks(const std::string& outcome) {
        SendData(BuildRanksMessage(s_.standings->Ranks(account_->id)));
        phase_ = Phase::kFinished;
        if (outcome_.empty() || outcome == "ranks sent") outcome_ = outcome;
    }

    void OnCredentialsStored() {
        waiting_ = true;
        asio::io_context& io = s_.io;
        s_.pool.Hash(password_, [self = shared_from_this(), &io](std::string hash) {
            asio::post(io, [self, hash = std::move(hash)] { self->OnHashed(hash); });
        });
    }

    void OnHashed(const std::string& hash) {
        waiting_ = false;
        if (closed_) return;
        if (hash.empty()) {
            Bye("hashing failed");
            return;
        }
        waiting_ = true;
        s_.AtStore(
            [user = user_, hash](Store& st) {
                Made made;
                // false with failed left false means the name was taken between the lookup and
                // now.
                made.created = st.CreateAccount(user, hash, Now(), &made.failed);
                // Read back to learn the id the store gave.
                if (made.created) made.account = st.FindAccount(user);
                return made;
            },
            [self = shared_from_this()](Made made) { self->OnAccountMade(std::move(made)); });
    }

    struct Made {
        bool created = false;
        bool failed = false;
        std::optional<Account> account;
    };

    void OnAccountMade(Made made) {
        waiting_ = false;
        if (closed_) return;
        if (!made.created) {
            Bye(made.failed ? "store failed: account not made" : "name taken meanwhile");
            return;
        }
        account_ = std::move(made.account);
        if (!account_) {
            Bye("store failed: account not read back");
            return;
        }
        outcome_ = "registered";
        // Asks the new account for its upload.
        SendData(BuildMessage({kMsgSendTables}));
        phase_ = Phase::kUpload;
        Process();
    }

    void OnUpload(const ClientMessage& m, const Frame& f) {
        // A cut file is refused with code 1 without being checked.
        const UploadCheck check =
            m.fileCut ? UploadCheck{1, {}} : CheckUpload(m.file, s_.key, account_->name);
        // The connection is not ended at once: linger_ makes OnTimer send BYE after refusedLinger,
        // and kRefused ignores data until then.
        if (check.refusal != 0) {
            SendData(BuildMessage({kMsgRefused, check.refusal}));
            phase_ = Phase::kRefused;
            outcome_ = "upload refused " + std::to_string(check.refusal);
            linger_ = Clock::now() + s_.settings.refusedLinger;
            return;
        }
        // Read no further until the commit is durable: then the ACK, and the frames after it.
        waiting_ = true;
        // Shared because both the store thread and the I/O thread use it.
        auto counted = std::make_shared<const Upload>(std::move(check.counted));
        s_.storeThread.PostUpload(
            account_->id, counted,
            [&io = s_.io, self = shared_from_this(), counted,
             acked = (f.flags & net::kDataAckFlag) != 0,
             sequence = f.value](std::optional<std::vector<bool>> added) mutable {
                asio::post(io, [self = std::move(self), counted, added = std::move(added), acked,
                                sequence] { self->OnStored(*counted, added, acked, sequence); });
            });
    }

    void OnStored(const Upload& counted, const std::optional<std::vector<bool>>& added, bool acked,
                  std::uint32_t sequence) {
        waiting_ = false;
        // Stored is stored: the tables take it even when the client went meanwhile.
        std::size_t i = 0, fresh = 0;
        if (added) {
            StoredItem item;
            item.account = account_->id;
            item.name = account_->name;
            for (const CountedPlay& p : counted.plays) {
                if (!(*added)[i++]) continue;
                item.isPlay = true;
                item.play = p;
                s_.standings->Add(item);
                ++fresh;
            }
            for (const CountedRecord& r : counted.records) {
                if (!(*added)[i++]) continue;
                item.isPlay = false;
                item.record = r;
                s_.standings->Add(item);
                ++fresh;
            }
        }
        if (closed_) return;
        if (!added) {
            Bye("store failed: upload not stored");
            return;
        }
        uploadNote_ = std::to_string(fresh) + " new of " + std::to_string(i);
        outcome_ = (outcome_ == "registered" ? "registered, uploaded " : "uploaded ") + uploadNote_;
        if (acked) SendValue(FrameKind::Ack, sequence);
        phase_ = Phase::kDone8;
        Process();
    }

    // One timer per connection, set to its earliest deadline.
    Clock::time_point NextDeadline() const {
        const ServerSettings& st = s_.settings;
        Clock::time_point next = lastRead_ + st.idleTimeout;
        if (phase_ == Phase::kHello) next = std::min(next, connected_ + st.helloTimeout);
        // A ping is due after pingAfter with nothing read and no ping sent.
        next = std::min(next, std::max(lastRead_, lastPing_) + st.pingAfter);
        if (frameStart_) next = std::min(next, *frameStart_ + st.frameTimeout);
        if (!out_.empty()) next = std::min(next, lastWrite_ + st.writeTimeout);
        if (linger_) next = std::min(next, *linger_);
        return next;
    }

    // The timer is only moved earlier. A later deadline is taken up when the timer fires, since
    // OnTimer rearms. Setting a new expiry aborts the old wait, which returns without touching
    // armed_. After Close, the cancelled wait clears armed_ and does nothing else.
    void Rearm() {
        if (closed_) return;
        const Clock::time_point next = NextDeadline();
        if (armed_ && next >= timer_.expiry()) return;
        armed_ = true;
        timer_.expires_at(next);
        timer_.async_wait([self = shared_from_this()](std::error_code ec) {
            if (ec == asio::error::operation_aborted && !self->closed_) return;
            self->armed_ = false;
            if (!self->closed_) self->OnTimer();
        });
    }

    // Fatal deadlines are checked first. An expired linger sends BYE, and a due ping is sent
    // unless the connection is already closing.
    void OnTimer() {
        const ServerSettings& st = s_.settings;
        const auto now = Clock::now();
        if (phase_ == Phase::kHello && now >= connected_ + st.helloTimeout) {
            Close("no HELLO in time");
            return;
        }
        if (now >= lastRead_ + st.idleTimeout) {
            Close("silent too long");
            return;
        }
        if (frameStart_ && now >= *frameStart_ + st.frameTimeout) {
            Close("frame unfinished too long");
            return;
        }
        if (!out_.empty() && now >= lastWrite_ + st.writeTimeout) {
            Close("the client took no bytes");
            return;
        }
        if (linger_ && now >= *linger_) {
            linger_.reset();
            Bye(outcome_);
        }
        if (now >= std::max(lastRead_, lastPing_) + st.pingAfter && !closing_) {
            lastPing_ = now;
            SendValue(FrameKind::Ping, ++pingToken_);
        }
        Rearm();
    }

    Impl& s_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    std::string address_;
    net::FrameReader reader_;
    // buffer_[taken_, filled_) holds the bytes read but not yet handled.
    std::size_t taken_ = 0, filled_ = 0;
    bool reading_ = false, writing_ = false, waiting_ = false, closing_ = false, closed_ = false;
    bool armed_ = false;
    std::deque<net::Bytes> out_;
    std::size_t written_ = 0;  // of the front frame
    // Bytes plus kFrameCost per frame still in out_.
    std::size_t queued_ = 0;
    std::uint32_t nextSequence_ = 1;
    std::uint32_t pingToken_ = 0;
    Clock::time_point connected_, lastRead_, lastPing_, lastWrite_;
    std::optional<Clock::time_point> frameStart_, linger_;
    Phase phase_ = Phase::kHello;
    std::uint32_t request_ = 0;
    std::uint32_t playerId_ = 0;
    std::string user_;
    std::string password_;  // issued, until hashed
    std::optional<Account> account_;
    std::string outcome_;
    std::string uploadNote_;
    // Last and never zeroed: only the pages that bytes arrive in are touched, so that thousands
    // of idle connections do not hold 16 KiB each.
    std::array<std::uint8_t, kReadChunk> buffer_;
};

// One request for the address page.
class Server::Impl::PageRequest : public std::enable_shared_from_this<PageRequest> {
  public:
    PageRequest(Impl& server, tcp::socket socket)
        : s_(server), socket_(std::move(socket)), timer_(server.io) {}

    // The timer ends the request after httpTimeout, however far it got.
    void Start() {
        ++s_.pageRequests;
        timer_.expires_after(s_.settings.httpTimeout);
        timer_.async_wait([self = shared_from_this()](std::error_code ec) {
            // Only an expiry ends it; a cancel from End does not.
            if (!ec) self->End();
        });
        Read();
    }

  private:
    void Read() {
        socket_.async_read_some(
            asio::buffer(chunk_), [self = shared_from_this()](std::error_code ec, std::size_t n) {
                if (self->done_) return;
                if (ec) {
                    self->End();
                    return;
                }
                self->request_.append(reinterpret_cast<const char*>(self->chunk_.data()), n);
                // The request is answered once the header's blank line has arrived.
                if (self->request_.find("\r\n\r\n") != std::string::npos) {
                    self->Answer();
                } else if (self->request_.size() > kMaxHttpRequest) {
                    self->End();
                } else {
                    self->Read();
                }
            });
    }

    // The request line must be exactly "GET /<dir>/sip.html HTTP/1.x" with one character after
    // "HTTP/1.". "GET /abc/sip.html HTTP/1.1" gives dir "abc". With pageDir empty any non-empty
    // dir is accepted, "a/b" included, but "GET //sip.html HTTP/1.0" is refused.
    bool Asked() const {
        const std::string line = request_.substr(0, request_.find("\r\n"));
        const std::string head = "GET /";
        const std::string tail = "/sip.html HTTP/1.";
        if (line.rfind(head, 0) != 0 || line.size() < head.size() + tail.size() + 1) return false;
        const std::size_t at = line.rfind(tail);
        if (at == std::string::npos || at < head.size() || line.size() != at + tail.size() + 1)
            return false;
        const std::string dir = line.substr(head.size(), at - head.size());
        return s_.settings.pageDir.empty() ? !dir.empty() : dir == s_.settings.pageDir;
    }

    void Answer() {
        // Without a configured address, the page names the local address the client reached.
        std::string address = s_.settings.pageAddress;
        if (address.empty()) {
            std::error_code ec;
            address = socket_.local_endpoint(ec).address().to_string();
        }
        if (Asked()) {
            const std::string body = "<html><body>\r\n**IP**" + address + "\r\n</body></html>\r\n";
            response_ = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        } else {
            response_ = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        std::error_code ec;
        socket_.set_option(tcp::no_delay(true), ec);
        // The request ends after the write, whether it succeeded or not.
        asio::async_write(
            socket_, asio::buffer(response_),
            [self = shared_from_this()](std::error_code, std::size_t) { self->End(); });
    }

    // Safe to call twice; the request count is decremented only once.
    void End() {
        if (done_) return;
        done_ = true;
        std::error_code ec;
        timer_.cancel();
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        socket_.close(ec);
        --s_.pageRequests;
    }

    Impl& s_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    std::array<std::uint8_t, 1024> chunk_{};
    std::string request_;
    std::string response_;
    bool done_ = false;
};

bool Server::Impl::Bind(std::string* error) {
    std::error_code ec;
    // One listen address serves all three sockets.
    const asio::ip::address address = asio::ip::make_address(settings.listen, ec);
    if (ec) {
        *error = "listen: not an address: " + settings.listen;
        return false;
    }
    // The steps stop at the first error, which is reported with the port.
    auto open = [&](tcp::acceptor& a, std::uint16_t port, const char* what) {
        const tcp::endpoint at(address, port);
        a.open(at.protocol(), ec);
        if (!ec) CloseOnExec(a);
        if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) a.bind(at, ec);
        if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) *error = std::string(what) + " port " + std::to_string(port) + ": " + ec.message();
        return !ec;
    };
    if (!open(game, settings.tcpPort, "tcp")) return false;
    // The bound ports are recorded, so port 0 reports what the system chose.
    ports.tcp = game.local_endpoint().port();
    const udp::endpoint at(address, settings.udpPort);
    search.open(at.protocol(), ec);
    if (!ec) CloseOnExec(search);
    if (!ec) search.bind(at, ec);
    if (ec) {
        *error = "udp port " + std::to_string(settings.udpPort) + ": " + ec.message();
        return false;
    }
    ports.udp = search.local_endpoint().port();
    if (settings.http) {
        if (!open(page, settings.httpPort, "http")) return false;
        ports.http = page.local_endpoint().port();
    }
    return true;
}

void Server::Impl::AcceptGame() {
    // Exactly one accept is outstanding; each result re-arms it.
    game.async_accept([this](std::error_code ec, tcp::socket socket) {
        if (stopping) return;
        if (ec) {
            // Out of descriptors: wait a little instead of spinning.
            acceptPause.expires_after(std::chrono::milliseconds(100));
            acceptPause.async_wait([this](std::error_code e) {
                if (!e && !stopping) AcceptGame();
            });
            return;
        }
        std::error_code pe;
        // The peer may already be gone; such a socket is simply dropped.
        const std::string address = socket.remote_endpoint(pe).address().to_string();
        if (pe) {
            AcceptGame();
            return;
        }
        // perAddress[address] inserts a zero entry for a new address, so a refusal erases it
        // again.
        if (connections.size() >= settings.maxConnections ||
            perAddress[address] >= settings.maxPerAddress) {
            if (perAddress[address] == 0) perAddress.erase(address);
            std::fprintf(stderr, "connection address=%s result=refused: too many connections\n",
                         address.c_str());
            socket.close(pe);
        } else {
            ++perAddress[address];
            CloseOnExec(socket);
            auto c = std::make_shared<Connection>(*this, std::move(socket), address);
            connections.insert(c);
            c->Start();
        }
        AcceptGame();
    });
}

void Server::Impl::AcceptPage() {
    // Unlike game accepts, errors here are retried at once with no pause.
    page.async_accept([this](std::error_code ec, tcp::socket socket) {
        if (stopping) return;
        if (!ec) {
            if (pageRequests >= settings.maxHttpConnections) {
                socket.close(ec);
            } else {
                CloseOnExec(socket);
                std::make_shared<PageRequest>(*this, std::move(socket))->Start();
            }
        }
        AcceptPage();
    });
}

// Answers search queries with their id and the TCP port, at most enumPerSecond answers per source
// address in each steady-clock second.
void Server::Impl::ReceiveSearch() {
    search.async_receive_from(
        asio::buffer(enumBuffer), enumFrom, [this](std::error_code ec, std::size_t n) {
            if (stopping) return;
            if (!ec) {
                const std::optional<std::uint32_t> id =
                    net::DecodeEnumQuery(std::span(enumBuffer.data(), n));
                const std::string from = enumFrom.address().to_string();
                const std::int64_t second = std::chrono::duration_cast<std::chrono::seconds>(
                                                Clock::now().time_since_epoch())
                                                .count();
                if (id) {
                    // With the map full, only sources seen in the current second are kept. If all
                    // of them were seen this second, the map keeps growing.
                    if (enumCounts.size() >= kMaxEnumSources) {
                        std::erase_if(enumCounts,
                                      [&](const auto& e) { return e.second.first != second; });
                    }
                    // A new source starts at {0, 0}, so it is reset to the current second.
                    auto& [at, count] = enumCounts[from];
                    if (at != second) {
                        at = second;
                        count = 0;
                    }
                    if (count < settings.enumPerSecond) {
                        ++count;
                        const auto answer = net::EncodeEnumAnswer({*id, ports.tcp});
                        std::error_code se;
                        // Sent synchronously; a send error is ignored.
                        search.send_to(asio::buffer(answer), enumFrom, 0, se);
                    }
                }
            }
            ReceiveSearch();
        });
}

// Safe to call twice. Closing the listeners makes their pending handlers return on stopping.
// Connections are copied because Close erases each one from the set.
void Server::Impl::StopNow() {
    if (stopping) return;
    stopping = true;
    std::error_code ec;
    game.close(ec);
    page.close(ec);
    search.close(ec);
    acceptPause.cancel();
    if (signals) signals->cancel();
    const auto open = connections;
    for (const auto& c : open) c->Close("server stopping");
    io.stop();
}

Server::Server(ServerSettings settings, std::unique_ptr<Store> store)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(store))) {}

Server::~Server() = default;

// The tables are built from the store before any port opens, so the first client already sees
// them.
bool Server::Start(std::string* error) {
    if (!impl_->standings->Rebuild(*impl_->store)) {
        *error = "the store could not be read";
        return false;
    }
    impl_->store->ChangedElsewhere();
    if (!impl_->Bind(error)) return false;
    impl_->AcceptGame();
    if (impl_->settings.http) impl_->AcceptPage();
    impl_->ReceiveSearch();
    return true;
}

BoundPorts Server::Ports() const {
    return impl_->ports;
}

void Server::StopOnSignals() {
    impl_->signals.emplace(impl_->io, SIGTERM, SIGINT);
    impl_->signals->async_wait([this](std::error_code ec, int) {
        if (!ec) impl_->StopNow();
    });
}

// Runs every handler on the calling thread until StopNow stops io.
void Server::Run() {
    impl_->io.run();
}

// Posts the stop so that it runs on the I/O thread, wherever Stop was called from.
void Server::Stop() {
    asio::post(impl_->io, [this] { impl_->StopNow(); });
}

}  // namespace qv::server
