// Every request and code of the exchange against a server on a real store, with the game's
// own client and message code.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "platform/net/WebFetch.h"
#include "server/RawConnection.h"
#include "server/ServerTestSupport.h"

namespace qv::server::test {
namespace {

// Each test gets its own temporary folder and a fresh server on it; tests that need other settings
// change settings_ and call Restart, or build server_ themselves over a wrapping store.
class ServerExchange : public ::testing::Test {
  protected:
    void SetUp() override { Restart(); }
    // The old server is destroyed before the new one is made, so that two servers are never open
    // on the same folder at once.
    void Restart() {
        server_.reset();
        server_ = std::make_unique<RunningServer>(settings_);
        // The port is read back from the new server after every restart rather than kept, since
        // each server reports its own.
        port_ = server_->Ports().tcp;
    }

    // dir_ must stay declared before settings_: members are built in declaration order, and
    // settings_ takes dir_.Path().
    TempDir dir_;
    ServerSettings settings_ = TestSettings(dir_.Path());
    std::unique_ptr<RunningServer> server_;
    std::uint16_t port_ = 0;
};

TEST_F(ServerExchange, FreshPlayerRegistersUploadsAndReadsTablesAndRanks) {
    UploadResult r;
    const std::string pass = Register(port_, "Alice", LocalFile({{1, "Alice", 500}}), &r);
    // The returned password is checked as exactly 15 alphanumeric characters; an empty string is
    // what the later tests treat as a failed registration.
    ASSERT_EQ(pass.size(), 15u);
    for (char c : pass) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << pass;
    EXPECT_TRUE(r.acked);
    // Three stage tables come back; rows nobody filled carry kDefaultPlayerName, as rows 1 of
    // stage 1 and 0 of stage 2 show.
    ASSERT_EQ(r.tables.list.size(), 3u);  // read back by the game's own reader
    EXPECT_EQ(RowName(r.tables, 1, 0), "Alice");
    EXPECT_EQ(r.tables.FindStage(1)->score[0], 500);
    EXPECT_EQ(RowName(r.tables, 1, 1), kDefaultPlayerName);
    EXPECT_EQ(RowName(r.tables, 2, 0), kDefaultPlayerName);
    // Twelve rank slots; only the first is set, because Alice's one play is in stage 1 and nobody
    // else has played.
    EXPECT_EQ(r.ranks, (Ranks{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // The password is kept only as an Argon2id hash.
    std::string error;
    // A second handle on the same folder while the server still runs, used only to read the stored
    // account.
    std::unique_ptr<Store> store = OpenSqliteStore(dir_.Path(), &error);
    ASSERT_TRUE(store) << error;
    const std::optional<Account> a = store->FindAccount("Alice");
    ASSERT_TRUE(a);
    // rfind with position 0 can only match at the start, so this checks the "$argon2id$" prefix.
    EXPECT_EQ(a->hash.rfind("$argon2id$", 0), 0u) << a->hash;
    EXPECT_EQ(a->hash.find(pass), std::string::npos);
}

TEST_F(ServerExchange, ConnectCodes) {
    const std::string pass = Register(port_, "Owner", LocalFile({}));
    ASSERT_FALSE(pass.empty());
    // Ban returns 1 for an account that does not exist yet, and 0 once Banned1 is registered.
    ASSERT_EQ(Admin(dir_.Path(), {"accounts", "ban", "Banned1"}), 1);  // no such account yet
    ASSERT_FALSE(Register(port_, "Banned1", LocalFile({})).empty());
    ASSERT_EQ(Admin(dir_.Path(), {"accounts", "ban", "Banned1"}), 0);
    struct Case {
        std::uint32_t request;
        std::string user, pass;
        std::optional<std::uint32_t> code;  // nullopt: a refusal without a code
    };
    // A 15-character password that differs from the real one, whatever it turned out to be.
    const std::string wrong = pass == "AAAAAAAAAAAAAAA" ? "BBBBBBBBBBBBBBB" : "AAAAAAAAAAAAAAA";
    // Codes as these cases expect them: 12 unknown account, 11 wrong or empty password or taken
    // name, 20 banned, 21 unacceptable name; nullopt for the cancel request and request 7.
    const Case cases[] = {
        {kRequestRegister, "Nobody", "", 12},
        {kRequestUpload, "Nobody", "x", 12},
        {kRequestNetRank, "Nobody", "x", 12},
        {kRequestRegister, "Owner", "", 11},
        {kRequestUpload, "Owner", "", 11},
        {kRequestUpload, "Owner", wrong, 11},
        {kRequestNetRank, "Owner", wrong, 11},
        {kRequestCreatePass, "Owner", "", 11},
        {kRequestCreatePass, "Owner", wrong, 11},
        {kRequestUpload, "Banned1", "x", 20},
        {kRequestCreatePass, "abc", "", 21},              // 3 bytes
        {kRequestCreatePass, "abcdefghijklmno", "", 21},  // 15 bytes
        {kRequestCreatePass, "two words", "", 21},
        {kRequestCreatePass, "bad\x01name", "", 21},
        {kRequestCreatePass, "\x81\x20zz", "", 21},  // not code page 932
        {kRequestCreatePass, kDefaultPlayerName, "", 21},
        {kRequestCancelCreatePass, "Someone", "", std::nullopt},
        {7, "Owner", pass, std::nullopt},
    };
    // A new client per case, so that no refusal leaves state in the next one's connection.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user + " request " + std::to_string(c.request));
        GameClient client(port_);
        const GameClient::Answer a = client.Connect(c.request, c.user, c.pass);
        EXPECT_FALSE(a.accepted);
        EXPECT_EQ(a.result, net::kErrHostRejected);
        EXPECT_EQ(RefusalCode(a), c.code);
        // A refusal without a code must also carry no reply bytes at all.
        if (!c.code) {
            EXPECT_TRUE(a.reply.empty());
        }
    }
    // Declining stored nothing.
    GameClient c(port_);
    // "Someone" was used only with the cancel request above; a 12 here shows that no account was
    // created for it.
    EXPECT_EQ(RefusalCode(c.Connect(kRequestUpload, "Someone", "x")), 12u);
    // The owner's own password opens every request.
    EXPECT_TRUE(NetRank(port_, "Owner", pass));
    EXPECT_TRUE(UploadAs(port_, "Owner", pass, LocalFile({})).acked);
}

TEST_F(ServerExchange, AccountExistsOnlyOnceTheClientStoredItsCredentials) {
    {
        GameClient c(port_);
        // Asking for a new password opens the session, and the server answers first with the
        // accepted message that names the user.
        ASSERT_TRUE(c.Connect(kRequestCreatePass, "Carol", "").accepted);
        const ServerMessage m = c.NextParsed();
        ASSERT_EQ(m.kind, ServerMessage::Kind::kAccepted);
        EXPECT_EQ(m.code, kAcceptNewCredentials);
        EXPECT_EQ(m.user, "Carol");
        // Closing before the client sends kMsgCredentialsStored, the message the other tests send
        // next, must leave no account behind.
        c.Close();  // its settings could not be written: no type 5
    }
    GameClient again(port_);
    // The name is still unknown (12), and the next line shows it can still be registered.
    EXPECT_EQ(RefusalCode(again.Connect(kRequestUpload, "Carol", "x")), 12u);
    EXPECT_FALSE(Register(port_, "Carol", LocalFile({{2, "Carol", 7}})).empty());
}

TEST_F(ServerExchange, RegistrationsPerAddressAreBounded) {
    // The limit only takes effect on a new server, hence the Restart.
    settings_.registrationsPerHour = 2;
    Restart();
    EXPECT_FALSE(Register(port_, "First", LocalFile({})).empty());
    EXPECT_FALSE(Register(port_, "Second", LocalFile({})).empty());
    GameClient c(port_);
    // The third registration from the default address is refused with 22 once two have been made
    // within the hour.
    EXPECT_EQ(RefusalCode(c.Connect(kRequestCreatePass, "Third", "")), 22u);
    // Another address is not held back.
    GameClient other(port_, "127.0.0.2");
    EXPECT_TRUE(other.Connect(kRequestCreatePass, "Third", "").accepted);
}

// Takes the file by value, so the caller's copy stays intact; XOR with the nonzero 0x5A always
// changes the byte, e.g. 0x00 becomes 0x5A.
MessageBytes Corrupted(MessageBytes file, std::size_t at) {
    file[at] ^= 0x5A;
    return file;
}

TEST_F(ServerExchange, FileFailingValidationIsRefusedAndNothingStored) {
    const std::string pass = Register(port_, "Dave", LocalFile({}));
    ASSERT_FALSE(pass.empty());
    HighScoreTables ascending = Tables({{1, "Dave", 10}});
    // Row 5 with 99 sits below row 0 yet scores above its 10, an order that no play can give.
    ascending.FindStage(1)->score[5] = 99;  // below row 0 and above it: no play gives that
    HighScoreTables twoTables = Tables({{1, "Dave", 10}});
    // Drops the last stage table, so the file holds two tables.
    twoTables.list.pop_back();
    HighScoreTables badLevel = Tables({{1, "Dave", 10}});
    badLevel.FindStage(2)->combos[0].level = 7;
    const MessageBytes good = LocalFile({{1, "Dave", 10}});
    struct Case {
        const char* what;
        MessageBytes file;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"short", MessageBytes(good.begin(), good.end() - 8), 1},
        {"long",
         [&] {
             auto f = good;
             f.resize(f.size() + 8);
             return f;
         }(),
         1},
        {"another key", FileOf(Tables({{1, "Dave", 10}}), "0123456789abcdef0123456789abcdef"), 1},
        {"count damaged", Corrupted(good, 1), 1},
        {"two tables",
         [&] {
             auto f = FileOf(twoTables);
             // Padded to the length of a good file so that only the missing table, not the size,
             // can be what is refused.
             f.resize(good.size());
             return f;
         }(),
         1},
        {"rows out of order", FileOf(ascending), 2},
        {"combo level", FileOf(badLevel), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameClient client(port_);
        // Each case reconnects and must first be told to send its tables before the file is sent.
        ASSERT_TRUE(client.Connect(kRequestUpload, "Dave", pass).accepted);
        ASSERT_EQ(client.NextParsed().code, kAcceptSendTables);
        const UploadResult r = FinishUpload(client, c.file);
        EXPECT_FALSE(r.acked);
        EXPECT_EQ(r.refusal, c.code);
    }
    std::string shown;
    // After every refusal, Dave has no row in the stored tables.
    ASSERT_EQ(Admin(dir_.Path(), {"tables", "show", "--json"}, &shown), 0);
    EXPECT_EQ(shown.find("Dave"), std::string::npos) << shown;
}

TEST_F(ServerExchange, RefusedConnectionStaysUntilTheLingerThenBye) {
    // The refused connection is held open only for this linger, then ended.
    settings_.refusedLinger = Ms(300);
    Restart();
    const std::string pass = Register(port_, "Erin", LocalFile({}));
    GameClient c(port_);
    ASSERT_TRUE(c.Connect(kRequestUpload, "Erin", pass).accepted);
    c.NextParsed();
    // 5728 zero bytes are refused with code 1, and WaitEnded then checks that the server ends the
    // session.
    EXPECT_EQ(FinishUpload(c, MessageBytes(5728, 0)).refusal, 1u);
    EXPECT_TRUE(c.WaitEnded());
}

TEST_F(ServerExchange, SameUploadTwiceChangesNothing) {
    // Two rows for Frank, one for Other, and one record for Frank in stage 1 whose best value, 77,
    // shows up in combos[1].
    const MessageBytes file =
        LocalFile({{1, "Frank", 300}, {1, "Other", 200}, {3, "Frank", 40}}, {{1, "Frank", 3, 77}});
    UploadResult first;
    const std::string pass = Register(port_, "Frank", file, &first);
    ASSERT_TRUE(first.acked);
    const UploadResult second = UploadAs(port_, "Frank", pass, file);
    ASSERT_TRUE(second.acked);
    // The byte images of both table sets match, so the second identical upload changed nothing.
    EXPECT_EQ(BuildHighScoreImage(first.tables), BuildHighScoreImage(second.tables));
    // Only the rows under the account's own name count: "Other" is not the server's.
    EXPECT_EQ(RowName(second.tables, 1, 0), "Frank");
    EXPECT_EQ(RowName(second.tables, 1, 1), kDefaultPlayerName);
    EXPECT_EQ(second.tables.FindStage(1)->combos[1].best, 77);
    // Slots 0 and 2 are Frank's stage 1 and stage 3 plays; slot 4 is set by the record.
    EXPECT_EQ(second.ranks, (Ranks{1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    // Stored once: after a restart the tables are the same, not doubled.
    Restart();
    // An empty upload after the restart is only a way to read the stored tables back.
    const UploadResult third = UploadAs(port_, "Frank", pass, LocalFile({}));
    EXPECT_EQ(BuildHighScoreImage(first.tables), BuildHighScoreImage(third.tables));
}

TEST_F(ServerExchange, TiesShareARankAndTheNextSkips) {
    const std::string a = Register(port_, "Tie1", LocalFile({{2, "Tie1", 100}}));
    const std::string b = Register(port_, "Tie2", LocalFile({{2, "Tie2", 100}}));
    UploadResult third;
    const std::string c = Register(port_, "Tie3", LocalFile({{2, "Tie3", 50}}), &third);
    // Both 100s rank 1 in stage 2 (slot 1), and the 50 ranks 3, not 2: equal scores share a rank
    // and the next rank skips by the number that tie.
    EXPECT_EQ(NetRank(port_, "Tie1", a).value()[1], 1u);
    EXPECT_EQ(NetRank(port_, "Tie2", b).value()[1], 1u);
    EXPECT_EQ(third.ranks[1], 3u);
    EXPECT_EQ(NetRank(port_, "Tie3", c).value()[1], 3u);
    // The table's own rule: the earlier play of an equal score stays above.
    EXPECT_EQ(RowName(third.tables, 2, 0), "Tie1");
    EXPECT_EQ(RowName(third.tables, 2, 1), "Tie2");
    EXPECT_EQ(RowName(third.tables, 2, 2), "Tie3");
}

TEST_F(ServerExchange, BetterScoreMovesTheRankAndEveryPlayOfAPlayerCounts) {
    const std::string a = Register(port_, "Gina", LocalFile({{1, "Gina", 100}, {1, "Gina", 90}}));
    // Gina's 100 and 90 both count but are one player, and she ranks 1 in stage 1.
    EXPECT_EQ(NetRank(port_, "Gina", a).value()[0], 1u);
    UploadResult r;
    Register(port_, "Hank", LocalFile({{1, "Hank", 150}}), &r);
    EXPECT_EQ(r.ranks[0], 1u);
    // Hank's 150 pushes Gina to 2 without a new upload from her: ranks are read from all stored
    // plays at request time.
    EXPECT_EQ(NetRank(port_, "Gina", a).value()[0], 2u);
    // A player may hold several rows, as in a local table.
    EXPECT_EQ(RowName(r.tables, 1, 0), "Hank");
    EXPECT_EQ(RowName(r.tables, 1, 1), "Gina");
    EXPECT_EQ(RowName(r.tables, 1, 2), "Gina");
}

TEST_F(ServerExchange, BanAndRemoveActOnTheRunningServer) {
    const std::string a = Register(port_, "Ivan", LocalFile({{1, "Ivan", 100}}));
    const std::string b = Register(port_, "Judy", LocalFile({{1, "Judy", 50}}));
    // The admin tool runs against the folder while the server keeps running; the ban applies to
    // the next connection.
    ASSERT_EQ(Admin(dir_.Path(), {"accounts", "ban", "Ivan"}), 0);
    GameClient banned(port_);
    EXPECT_EQ(RefusalCode(banned.Connect(kRequestUpload, "Ivan", a)), 20u);
    UploadResult r = UploadAs(port_, "Judy", b, LocalFile({}));
    EXPECT_EQ(RowName(r.tables, 1, 0), "Judy");
    // While Ivan is banned his 100 is left out of both the table and the ranks, so Judy's 50 is
    // first.
    EXPECT_EQ(r.ranks[0], 1u);
    ASSERT_EQ(Admin(dir_.Path(), {"accounts", "unban", "Ivan"}), 0);
    // Unbanning brings Ivan's play back, and Judy drops to 2.
    EXPECT_EQ(NetRank(port_, "Judy", b).value()[0], 2u);
    ASSERT_EQ(Admin(dir_.Path(), {"accounts", "remove", "Ivan"}), 0);
    GameClient removed(port_);
    // After removal the account is unknown (12), and its play no longer counts for Judy's rank.
    EXPECT_EQ(RefusalCode(removed.Connect(kRequestUpload, "Ivan", a)), 12u);
    EXPECT_EQ(NetRank(port_, "Judy", b).value()[0], 1u);
    std::string listed;
    ASSERT_EQ(Admin(dir_.Path(), {"accounts", "list"}, &listed), 0);
    EXPECT_EQ(listed.find("Ivan"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Judy"), std::string::npos) << listed;
}

TEST_F(ServerExchange, RestartKeepsEverything) {
    const std::string a =
        Register(port_, "Kate", LocalFile({{3, "Kate", 42}}, {{3, "Kate", 4, 9}}));
    Restart();
    const std::optional<Ranks> ranks = NetRank(port_, "Kate", a);
    ASSERT_TRUE(ranks);
    // Slot 2 is the stage 3 play and the last slot comes from the record, both read back after the
    // restart.
    EXPECT_EQ(*ranks, (Ranks{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    std::string shown;
    ASSERT_EQ(Admin(dir_.Path(), {"tables", "show"}, &shown), 0);
    EXPECT_NE(shown.find("Kate"), std::string::npos) << shown;
}

// The real store behind it; the stores below change one call.
class ForwardingStore : public Store {
  public:
    // Owns the wrapped store and passes each call below straight through; subclasses override only
    // the call they change.
    explicit ForwardingStore(std::unique_ptr<Store> real) : real_(std::move(real)) {}
    std::optional<Account> FindAccount(const std::string& n) override {
        return real_->FindAccount(n);
    }
    bool CreateAccount(const std::string& n, const std::string& h, std::int64_t t,
                       bool* f) override {
        return real_->CreateAccount(n, h, t, f);
    }
    std::optional<std::size_t> RegistrationsSince(const std::string& a, std::int64_t t) override {
        return real_->RegistrationsSince(a, t);
    }
    bool NoteRegistration(const std::string& a, std::int64_t t) override {
        return real_->NoteRegistration(a, t);
    }
    std::optional<std::vector<bool>> AddUpload(std::int64_t a, const Upload& u) override {
        return real_->AddUpload(a, u);
    }
    bool ForEachItem(const std::function<void(const StoredItem&)>& v) override {
        return real_->ForEachItem(v);
    }
    std::vector<Account> ListAccounts() override { return real_->ListAccounts(); }
    bool SetBanned(const std::string& n, bool b) override { return real_->SetBanned(n, b); }
    bool RemoveAccount(const std::string& n) override { return real_->RemoveAccount(n); }
    bool ChangedElsewhere() override { return real_->ChangedElsewhere(); }
    bool Backup(const std::string& p, std::string* e) override { return real_->Backup(p, e); }
    bool Check(std::string* r) override { return real_->Check(r); }
    bool Seed(const std::vector<std::pair<std::string, Upload>>& a) override {
        return real_->Seed(a);
    }

  protected:
    // Lets subclasses call the wrapped store themselves, as SlowStore does for AddUploads.
    Store& Real() { return *real_; }

  private:
    std::unique_ptr<Store> real_;
};

// A store that cannot take an upload, as on a full disk: the rest it does as the real one.
class FullStore final : public ForwardingStore {
  public:
    using ForwardingStore::ForwardingStore;
    // Every upload fails as it would on a full disk; accounts and reads still go to the real
    // store.
    std::optional<std::vector<bool>> AddUpload(std::int64_t, const Upload&) override {
        return std::nullopt;
    }
};

// Where a commit waits while closed, as on a slow disk, until the test opens it.
class Gate {
  public:
    // Returns at once while open; when closed it marks entered_, wakes WaitEntered and blocks
    // until Open. The gate starts open, so work before Close passes freely.
    void Pass() {
        std::unique_lock lock(mutex_);
        if (open_) return;
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void Close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    bool WaitEntered() {
        std::unique_lock lock(mutex_);
        // Waits at most kWaitBound for some commit to reach the closed gate; returns false if none
        // did in time. entered_ is never cleared, so it stays true after the first wait.
        return changed_.wait_for(lock, qv::test::kWaitBound, [this] { return entered_; });
    }
    // Wakes every Pass blocked on the gate; later Pass calls return at once.
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false, open_ = true;
};

class SlowStore final : public ForwardingStore {
  public:
    SlowStore(std::unique_ptr<Store> real, std::shared_ptr<Gate> gate)
        : ForwardingStore(std::move(real)), gate_(std::move(gate)) {}
    // The whole batch waits at the gate before any of it reaches the real store.
    std::vector<std::optional<std::vector<bool>>> AddUploads(
        const std::vector<std::pair<std::int64_t, const Upload*>>& uploads) override {
        gate_->Pass();
        return Real().AddUploads(uploads);
    }

  private:
    std::shared_ptr<Gate> gate_;
};

TEST_F(ServerExchange, AnUploadWaitingOnTheDiskStallsNoOtherClientAndIsAckedOnceStored) {
    // The fixture's server is replaced by one over a SlowStore on the same folder; the old one
    // goes first so only one server holds the store.
    server_.reset();
    std::string error;
    auto gate = std::make_shared<Gate>();
    server_ = std::make_unique<RunningServer>(
        settings_, std::make_unique<SlowStore>(OpenSqliteStore(dir_.Path(), &error), gate));
    port_ = server_->Ports().tcp;
    // Registered while the gate is still open, so these commits pass straight through.
    const std::string nora = Register(port_, "Nora", LocalFile({{2, "Nora", 1}}));
    const std::string olga = Register(port_, "Olga", LocalFile({{2, "Olga", 1}}));
    ASSERT_FALSE(nora.empty() || olga.empty());
    // From here on, the next commit blocks inside AddUploads until the gate opens.
    gate->Close();
    GameClient c(port_);
    ASSERT_TRUE(c.Connect(kRequestCreatePass, "Mona", "").accepted);
    const ServerMessage issued = c.NextParsed();
    // Telling the server the credentials were stored is what makes it ask for tables, as the next
    // line checks.
    c.Send(BuildMessage({kMsgCredentialsStored}));
    ASSERT_EQ(c.NextParsed().kind, ServerMessage::Kind::kSendTables);
    std::future<bool> acked;
    std::future<UploadResult> others[2];
    // Opened first on leaving, so that a failure leaves neither the upload nor the server stuck.
    struct Opener {
        std::shared_ptr<Gate> gate;
        ~Opener() { gate->Open(); }
    } opener{gate};
    acked = std::async(std::launch::async, [&] { return c.Upload(LocalFile({{1, "Mona", 5}})); });
    // Mona's upload is now the one held in the commit.
    ASSERT_TRUE(gate->WaitEntered());

    // While the commit waits: the search, the address page and another client's HELLO.
    Recorder recorder;
    net::ClientSettings cs;
    cs.enumPort = server_->Ports().udp;
    cs.enumInterval = Ms(50);
    net::Client searcher(recorder.Handler(), cs);
    net::Handle h = 0;
    // A UDP host search on the server's enum port, polled every 50 ms, must be answered while the
    // commit waits.
    ASSERT_EQ(searcher.EnumHosts("127.0.0.1", h), net::kPending);
    ASSERT_TRUE(recorder.WaitForEvent(net::kMsgEnumHostsResponse)) << "no search answer";
    net::WebFetchSettings ws;
    ws.port = *server_->Ports().http;
    const net::WebFetchResult page =
        net::FetchOnce("127.0.0.1", "GET /x/sip.html HTTP/1.0\r\n\r\n", ws);
    // The HTTP page is served too; rfind at 0 checks that the reply starts with a 200 status line.
    EXPECT_EQ(std::string(page.received.begin(), page.received.end()).rfind("HTTP/1.0 200", 0), 0u);
    GameClient other(port_);
    // A third client's HELLO is handled, here refused with 21 for its two-word name.
    EXPECT_EQ(RefusalCode(other.Connect(kRequestUpload, "bad name", "x")), 21u);
    // No ACK before the commit is through.
    EXPECT_NE(acked.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    // Uploads queued behind it (committed together once the disk is back).
    others[0] = std::async(std::launch::async, [&] {
        return UploadAs(port_, "Nora", nora, LocalFile({{1, "Nora", 7}}));
    });
    others[1] = std::async(std::launch::async, [&] {
        return UploadAs(port_, "Olga", olga, LocalFile({{1, "Olga", 9}}));
    });

    // Opening lets the held batch and the queued uploads reach the store.
    gate->Open();
    EXPECT_TRUE(acked.get());
    const UploadResult noras = others[0].get();
    const UploadResult olgas = others[1].get();
    EXPECT_TRUE(noras.acked);
    EXPECT_TRUE(olgas.acked);
    const std::optional<Ranks> ranks = NetRank(port_, "Mona", issued.pass);
    ASSERT_TRUE(ranks);
    // Stage 1 scores Olga 9, Nora 7 and Mona 5 give ranks 1, 2 and 3.
    EXPECT_EQ((*ranks)[0], 3u);
    EXPECT_EQ(NetRank(port_, "Nora", nora).value()[0], 2u);
    EXPECT_EQ(NetRank(port_, "Olga", olga).value()[0], 1u);
}

// Uploads committed together: each counts as it would alone (a play stored earlier in the same
// transaction is not stored again), and all of them are in the file afterwards.
TEST(ServerStoreGroupCommit, EachUploadAsAloneAndAllKeptAfterReopening) {
    TempDir dir;
    std::string error;
    std::unique_ptr<Store> store = OpenSqliteStore(dir.Path(), &error);
    ASSERT_TRUE(store) << error;
    bool failed = false;
    // "-" as hash and 0 as time are enough here, since nothing logs in.
    ASSERT_TRUE(store->CreateAccount("Nora", "-", 0, &failed));
    ASSERT_TRUE(store->CreateAccount("Olga", "-", 0, &failed));
    const std::int64_t nora = store->FindAccount("Nora").value().id;
    const std::int64_t olga = store->FindAccount("Olga").value().id;
    Upload a;
    a.plays = {{1, 100, {}}, {1, 90, {}}};
    Upload b;
    b.plays = {{1, 80, {}}};
    b.records = {{1, RecordClass::kCombo, 2, 5, std::vector<std::uint8_t>(52, 1)}};
    // Three uploads in one call, the third a repeat of Nora's first.
    const auto added = store->AddUploads({{nora, &a}, {olga, &b}, {nora, &a}});
    ASSERT_EQ(added.size(), 3u);
    ASSERT_TRUE(added[0] && added[1] && added[2]);
    // Each upload gets one flag per item it carries, plays then records; b's single play and
    // single record give two.
    EXPECT_EQ(*added[0], std::vector<bool>({true, true}));
    EXPECT_EQ(*added[1], std::vector<bool>({true, true}));
    // The repeat sees the plays stored by the first entry in the same batch, so neither is stored
    // again.
    EXPECT_EQ(*added[2], std::vector<bool>({false, false}));
    // Closing and reopening shows that all of the batch reached the file.
    store.reset();
    store = OpenSqliteStore(dir.Path(), &error);
    ASSERT_TRUE(store) << error;
    std::vector<std::pair<std::string, std::int32_t>> items;
    ASSERT_TRUE(store->ForEachItem([&](const StoredItem& i) {
        items.emplace_back(i.name, i.isPlay ? i.play.score : i.record.best);
    }));
    // Plays show their score and the record its best, 5; the repeat added no rows.
    EXPECT_EQ(items, (std::vector<std::pair<std::string, std::int32_t>>{
                         {"Nora", 100}, {"Nora", 90}, {"Olga", 80}, {"Olga", 5}}));
}

TEST_F(ServerExchange, AStoreThatCannotTakeTheUploadEndsItWithByeAndTheServerGoesOn) {
    server_.reset();
    std::string error;
    // Built over the real SQLite store, so only uploads fail.
    auto full = std::make_unique<FullStore>(OpenSqliteStore(dir_.Path(), &error));
    server_ = std::make_unique<RunningServer>(settings_, std::move(full));
    port_ = server_->Ports().tcp;
    GameClient c(port_);
    ASSERT_TRUE(c.Connect(kRequestCreatePass, "Mona", "").accepted);
    const ServerMessage issued = c.NextParsed();
    c.Send(BuildMessage({kMsgCredentialsStored}));
    ASSERT_EQ(c.NextParsed().kind, ServerMessage::Kind::kSendTables);
    // Upload reports no ACK, and WaitEnded then checks that the session was ended.
    EXPECT_FALSE(c.Upload(LocalFile({{1, "Mona", 5}})));  // no ACK: the session ended
    EXPECT_TRUE(c.WaitEnded());
    // The server goes on: the account made before the upload answers.
    EXPECT_TRUE(NetRank(port_, "Mona", issued.pass));
    // A plain server on the real store shows that nothing of the failed upload was kept.
    Restart();
    std::string shown;
    ASSERT_EQ(Admin(dir_.Path(), {"tables", "show"}, &shown), 0);
    EXPECT_EQ(shown.find("Mona"), std::string::npos) << shown;
}

// The connection the next store opens, caught as SQLite makes it (an automatic extension).
sqlite3* g_caught = nullptr;
// Has the signature of an SQLite automatic extension entry point, which SQLite calls with each new
// connection; returning SQLITE_OK lets the open go on.
int Catch(sqlite3* db, const char**, const struct sqlite3_api_routines*) {
    g_caught = db;
    return SQLITE_OK;
}
std::unique_ptr<Store> OpenCaught(const std::string& folder, sqlite3** db) {
    using Entry = void (*)();
    // Cleared first, so *db stays null if the store opens no connection; if it opens several, the
    // last one is kept.
    g_caught = nullptr;
    // The hook applies to every connection the process opens, so it is withdrawn right after the
    // open; the test's own StoreFile is never caught.
    sqlite3_auto_extension(reinterpret_cast<Entry>(&Catch));
    std::string error;
    std::unique_ptr<Store> store = OpenSqliteStore(folder, &error);
    sqlite3_cancel_auto_extension(reinterpret_cast<Entry>(&Catch));
    *db = g_caught;
    return store;
}

// The store's file seen from a connection of the test's own.
class StoreFile {
  public:
    explicit StoreFile(const std::string& folder) {
        // No create flag, so the open fails if the store's file is not there yet.
        sqlite3_open_v2((folder + "/" + kStoreFileName).c_str(), &db_, SQLITE_OPEN_READWRITE,
                        nullptr);
        // Statements wait up to five seconds for a lock held by the server instead of failing with
        // SQLITE_BUSY at once.
        sqlite3_busy_timeout(db_, 5000);
    }
    ~StoreFile() { sqlite3_close_v2(db_); }
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;
    bool Exec(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // The first column of each row.
    std::vector<std::string> Column(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* q = nullptr;
        // A failed prepare returns the single value "error", which no expected result equals.
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &q, nullptr) != SQLITE_OK) return {"error"};
        while (sqlite3_step(q) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(q, 0);
            // A NULL value comes back as an empty string.
            out.emplace_back(t != nullptr ? reinterpret_cast<const char*>(t) : "");
        }
        sqlite3_finalize(q);
        return out;
    }

  private:
    sqlite3* db_ = nullptr;
};

// Ten rows in each stage under the name, scores from the base up.
MessageBytes FullTables(const std::string& name, std::int32_t base) {
    std::vector<Row> rows;
    for (std::uint8_t stage = 1; stage <= 3; ++stage) {
        for (std::int32_t i = 0; i < 10; ++i) rows.push_back({stage, name, base + i});
    }
    return LocalFile(rows);
}

TEST_F(ServerExchange, StoreOutOfSpaceRefusesTheUploadWholeAndTakesTheNextOnceSpaceIsBack) {
    // The first upload fills the plays' pages, so that the second needs new ones.
    const std::string pass = Register(port_, "Mona", FullTables("Mona", 100));
    ASSERT_FALSE(pass.empty());
    // Stopped so that the test's own connection rewrites the file with no server on it.
    server_.reset();
    {
        // Ballast the store may have back later, as files an administrator deletes; no free
        // page left.
        StoreFile file(dir_.Path());
        // VACUUM leaves no free pages; the 64 KiB ballast then takes pages that dropping it later
        // will free inside the file.
        ASSERT_TRUE(
            file.Exec("VACUUM; CREATE TABLE ballast (b BLOB);"
                      "INSERT INTO ballast VALUES (zeroblob(65536));"));
        ASSERT_EQ(file.Column("PRAGMA freelist_count"), std::vector<std::string>{"0"});
    }
    sqlite3* db = nullptr;
    // The store's own connection is caught so that its page limit can be set before the server
    // takes it over.
    std::unique_ptr<Store> store = OpenCaught(dir_.Path(), &db);
    ASSERT_TRUE(store);
    ASSERT_NE(db, nullptr);
    // The file may not grow by a page: the next page SQLite needs is SQLITE_FULL (a limit
    // below the file's size keeps it at that size).
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr), SQLITE_OK);
    server_ = std::make_unique<RunningServer>(settings_, std::move(store));
    port_ = server_->Ports().tcp;

    const MessageBytes second = FullTables("Mona", 1000);
    {
        Raw r(port_);
        ASSERT_TRUE(r.SendFrame(Hello(kRequestUpload, "Mona", pass)));
        ASSERT_EQ(r.Next()->kind, net::FrameKind::Accept);
        ASSERT_EQ(r.Next()->kind, net::FrameKind::Data);  // type 3 code 2
        ASSERT_TRUE(r.SendFrame(Data(1, BuildUploadMessage(second), net::kDataAckFlag)));
        std::vector<net::FrameKind> kinds;
        // Frames are read for up to ten seconds each, stopping at the first ACK or BYE.
        for (std::optional<net::Frame> f; (f = r.Next(Ms(10000)));) {
            kinds.push_back(f->kind);
            if (f->kind == net::FrameKind::Ack || f->kind == net::FrameKind::Bye) break;
        }
        EXPECT_EQ(kinds, std::vector<net::FrameKind>{net::FrameKind::Bye});  // no ACK
        EXPECT_TRUE(r.ClosedWithin(Ms(5000)));
    }
    // The server goes on.
    EXPECT_EQ(NetRank(port_, "Mona", pass), (Ranks{1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    StoreFile file(dir_.Path());
    EXPECT_EQ(file.Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    // Still 30 plays and none from the 1000-based upload: the refused upload left no partial rows.
    EXPECT_EQ(file.Column("SELECT count(*) FROM plays"), std::vector<std::string>{"30"});
    EXPECT_EQ(file.Column("SELECT count(*) FROM plays WHERE score >= 1000"),
              std::vector<std::string>{"0"});

    // Space given back: the same upload is stored and served.
    ASSERT_TRUE(file.Exec("DROP TABLE ballast"));
    const UploadResult r = UploadAs(port_, "Mona", pass, second);
    EXPECT_TRUE(r.acked);
    ASSERT_EQ(r.tables.list.size(), 3u);
    // The new top score is 1000 + 9 = 1009, and the stage 3 tenth row is 1000, so the new rows
    // fill all ten places.
    EXPECT_EQ(r.tables.FindStage(1)->score[0], 1009);
    EXPECT_EQ(r.tables.FindStage(3)->score[9], 1000);
    // 60 plays: the first upload's 30 are kept beside the new 30.
    EXPECT_EQ(file.Column("SELECT count(*) FROM plays"), std::vector<std::string>{"60"});
    EXPECT_EQ(file.Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

TEST_F(ServerExchange, BackupWhileServingIsAWholeStore) {
    const std::string a = Register(port_, "Liam", LocalFile({{1, "Liam", 5}}));
    const std::string copy = dir_.Path() + "/copy.sqlite3";
    ASSERT_EQ(Admin(dir_.Path(), {"backup", copy}), 0);
    // A second backup to the same path fails with 1 instead of overwriting the copy.
    EXPECT_EQ(Admin(dir_.Path(), {"backup", copy}), 1);  // never over a file
    sqlite3* db = nullptr;
    // The copy opens read-only as a database in its own right, and holds Liam's one play.
    ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM plays", -1, &q, nullptr);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(q, 0), 1);
    sqlite3_finalize(q);
    sqlite3_close(db);
}

}  // namespace
}  // namespace qv::server::test
