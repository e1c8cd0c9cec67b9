// Dialog 136 against a web host and a high-score server played by the test on loopback: every
// exchange row checks the frames byte for byte, the log, the boxes and the end code; the hostile
// rows check that nothing breaks and no file is harmed; Close ends every phase.
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>

#include "highscore/FakeServers.h"
#include "highscore/HighScoreTestSupport.h"
#include "highscore/Uploader.h"
#include "platform/protect/Protector.h"
#include "platform/text/Cp932.h"
#include "platform/ui/DialogDriver.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Clock.h"
#include "resources/Resources.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;
using Answers = FakeHighScoreServer::Answers;

// The log lines.
const std::string kAtAddress = "サーバーに接続中...";
// Logged when the search falls back to the subnet. A row whose web host names no address logs it
// alone, and a row whose named address never answers logs it after kAtAddress.
const std::string kOnSubnet = "サブネット上のサーバーに接続中...";
const std::string kFound = "サーバーが見つかりました...";
const std::string kConnecting = "サーバーへ接続しています...";
const std::string kConnected = "サーバーとの接続に成功しました...";
const std::string kNotConnected = "サーバーとの接続に失敗しました...";
const std::string kSending = "サーバーへハイスコア情報を送信中...";
const std::string kSent = "ハイスコア情報を送信しました...";
const std::string kReceivingTables = "最新のサーバーハイスコアを受信しています...";
const std::string kCheckingRanks = "最新のネットランクを確認しています...";
const std::string kRanksIn = "最新のネットランクを受信...";
const std::string kCut = "サーバー接続の切断...";

// The shared start of every log that reaches a connection: address, found, connecting, connected.
const std::vector<std::string> kUntilConnected = {kAtAddress, kFound, kConnecting, kConnected};

// Takes head by value, so the caller's vector stays as it was. For example, Lines({a}, {b, c})
// gives {a, b, c}.
std::vector<std::string> Lines(std::vector<std::string> head, std::vector<std::string> tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Records what dialog 136 showed, per opening.
class RecordingDialogs : public qv::ui::DialogBackend {
  public:
    // One record per showing of IDD_UPLOADER. log and bytes keep the controls' latest full text,
    // and bar keeps the progress control's latest position.
    struct Opening {
        HWND handle = nullptr;
        std::string log;
        std::string bytes;
        int bar = 0;
    };
    // Only uploader openings are recorded, so Openings().size() counts the uploader's showings.
    // The registration test relies on this when it expects two.
    void Opened(const qv::ui::DialogView& view) override {
        std::lock_guard lock(mutex_);
        if (view.dialogTemplate->id != IDD_UPLOADER) return;
        Opening o;
        o.handle = view.handle;
        openings_.push_back(o);
    }
    // Closing leaves the record in place, so the checks made after the run ends can still read the
    // last log, bytes and bar.
    void Closed(HWND) override {}
    // Each change replaces the stored text, so log ends up holding the control's whole final text,
    // which SplitLog later cuts into lines.
    void TextChanged(HWND dialog, std::int32_t id, const std::string& text) override {
        std::lock_guard lock(mutex_);
        if (Opening* o = Find(dialog)) {
            if (id == IDC_UPLOADLOG) o->log = text;
            if (id == IDC_UPLOADBYTES) o->bytes = text;
        }
    }
    void ControlChanged(HWND dialog, const qv::ui::ControlView& c) override {
        std::lock_guard lock(mutex_);
        // Only IDC_UPLOADBAR positions are kept. A change for a dialog that has no record is
        // ignored.
        if (Opening* o = Find(dialog); o != nullptr && c.id == IDC_UPLOADBAR) o->bar = c.position;
    }
    // Returns a copy taken under the lock, so callers on the test thread can read it while the
    // dialog thread keeps updating.
    std::vector<Opening> Openings() {
        std::lock_guard lock(mutex_);
        return openings_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        openings_.clear();
    }

  private:
    // Searches from the newest opening backwards. If a later opening reuses a handle value, its
    // changes go to the latest record.
    Opening* Find(HWND h) {
        for (auto it = openings_.rbegin(); it != openings_.rend(); ++it) {
            if (it->handle == h) return &*it;
        }
        return nullptr;
    }
    std::mutex mutex_;
    std::vector<Opening> openings_;
};

// Splits on CRLF. An empty log gives no lines, and a trailing CRLF gives a final empty line:
// "a\r\nb" becomes {"a", "b"}, and "a\r\n" becomes {"a", ""}.
std::vector<std::string> SplitLog(const std::string& log) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (!log.empty()) {
        const std::size_t end = log.find("\r\n", at);
        out.push_back(log.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return out;
}

// Lines that a closing connection may or may not still add at the end.
std::vector<std::string> WithoutTrailingCuts(std::vector<std::string> lines) {
    while (!lines.empty() && lines.back() == kCut) lines.pop_back();
    return lines;
}

// The connect frame the fake server must receive byte for byte: u16 1, the wire GUID, a byte 8 and
// the text "QVClient", u16 36, the request code, then user and pass as 16-bit fields. The request
// code is 2 for the upload button, 3 for net rank, 1 for the first try with an empty password, and
// 10 or 11 for the retry after the question.
Bytes Hello(std::uint32_t request, const std::string& user, const std::string& pass) {
    Bytes body;
    Put16(body, 1);
    body = Cat(body, kWireGuid);
    body.push_back(8);
    body = Cat(body, Text("QVClient"));
    Put16(body, 36);
    Put32(body, request);
    body = Cat(Cat(body, Field16(user)), Field16(pass));
    // The whole body travels as a frame of kind 1, which is what ReadFrame returns for a fresh
    // connection.
    return Frame(1, body);
}

// The server's type-3 answer: the player id, the user and pass fields, then a message holding the
// code. In these rows, code 2 leads to an upload, 3 to a rank query and 10 to stored issued
// credentials.
Bytes Accepted(std::uint32_t player, std::uint32_t code, const std::string& user = "",
               const std::string& pass = "") {
    return Cat(Cat(Cat(Msg({3, player}), Field16(user)), Field16(pass)), Msg({code}));
}

// Type 9 carries the byte count of the file and then the file itself. ServeUpload sends it after
// the client's type 8.
Bytes TablesMessage(const Bytes& file) {
    return Cat(Msg({9, static_cast<std::uint32_t>(file.size())}), file);
}

using Ranks = std::array<std::uint32_t, 12>;
// Twelve ranks, where zero means unranked. The nonzero entries 3, 12, 1, 2 and 7 appear in
// kRankNotice in that order, and the zeros leave no text.
const Ranks kRanks = {3, 0, 12, 1, 2, 0, 0, 0, 0, 0, 0, 7};
// Rows that answer with these ranks expect no rank notice at all.
const Ranks kNoRanks = {};
const std::string kRankNotice =
    "あなたののネットランクは以下のとおりです。\n\n"
    "  Easy - 総得点 = 3位  Hard - 総得点 = 12位\n"
    "  Easy - FishLVL2ｺﾝﾎﾞ = 1位  Easy - FishLVL3ｺﾝﾎﾞ = 2位"
    "  Hard - FishLVL4ｺﾝﾎﾞ = 7位\n";

// Type 11 followed by all twelve ranks as u32 values.
Bytes RanksMessage(const Ranks& ranks) {
    Bytes b = Msg({11});
    for (std::uint32_t r : ranks) Put32(b, r);
    return b;
}

// An expected message box. ExpectBoxes compares text, caption and style exactly, and checks the
// owner against the recorded uploader handles.
struct Box {
    std::string text;
    std::string caption;
    UINT style;
    bool fromUploader;  // owned by 136, else by the table dialog
};

// Shown by the uploader itself once nonzero ranks arrive.
const Box kRankBox{kRankNotice, "ネットランクの受信", MB_OK | MB_ICONINFORMATION, true};
// Shown by HandleClientResult for result 2, so its owner is not an uploader opening.
const Box kNetRankFailed{
    "ハイスコア情報が送信できませんでした。\nしばらく時間を置いてからもう一度送信して下さい。",
    "Upload失敗", MB_OK | MB_ICONERROR, false};
// The registration question that HandleClientResult asks. Its answer decides whether the retry
// sends request 10 or 11.
const Box kQuestion{
    "現在のユーザー名で、ハイスコアサーバーにユーザー登録をしますか？\n（接続用パスワードは自動的に"
    "発行されます。）",
    "ハイスコアサーバー登録確認", MB_YESNO | MB_ICONQUESTION, false};
// Shown by the uploader in the row that sends three type-13 codes.
const Box kBadFileBox{"送信ﾊｲｽｺｱﾌｧｲﾙの内容が不正確であった可能性がある為、送信できませんでした。",
                      "送信ｴﾗｰ", MB_OK | MB_ICONERROR, true};
// Shown by the uploader after a registration issues a password for abcd.
const Box kCredentialsBox{
    "ハイスコアサーバー接続用のパスワードが更新されました。\nユーザー名 ： abcd", "接続情報更新",
    MB_OK | MB_ICONINFORMATION, true};

// Setting.txt up to the user name's value. The tests append a user line and an [HSPASS] key, then
// compare what follows the comma with the protected password.
const std::string kSettingsHead =
    "// settings\r\n[GETDH]\r\n,1\r\n[EULA]\r\n,1\r\n[SHOWFPS]\r\n,0\r\n[FULLSCREEN]\r\n,0\r\n"
    "[PRIORITYLEVEL]\r\n,3\r\n[DEBUGREPORT]\r\n,0\r\n[IPURL_DOMAIN]\r\n,scores.example\r\n"
    "[IPURL_DIR]\r\n,qv\r\n[BUBBLEPOPLEVEL]\r\n,2\r\n[SOUNDLEVEL]\r\n,8\r\n"
    "// HSUSERNAME, HSPASS: the account\r\n[HSUSERNAME]\r\n,";
// The account with an empty HSPASS value. Every exchange and hostile row expects the file to still
// equal this byte for byte.
const std::string kSettings = kSettingsHead + "abcd\r\n[HSPASS]\r\n,\r\n";

// The rank notice stays open until the test lets it go; other boxes close at once.
class HeldBoxes : public qv::ui::MessageBoxBackend {
  public:
    // Boxes with any other caption return their default answer at once. The rank notice counts
    // itself as shown, wakes any WaitShown, then blocks until Release.
    int Show(const qv::ui::MessageBoxRequest& r) override {
        if (r.caption != "ネットランクの受信") return qv::ui::DefaultAnswer(r.style);
        std::unique_lock lock(mutex_);
        ++shown_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        return qv::ui::DefaultAnswer(r.style);
    }
    // Gives up after 3 s of real time and returns false, so a notice that never appears fails the
    // test instead of hanging it.
    bool WaitShown(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 3s, [&] { return shown_ >= n; });
    }
    // Release is one-way: every notice shown afterwards returns at once.
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int shown_ = 0;
    bool released_ = false;
};

// The fixture's members are public because the rows' lambdas read local_ and serverFile_ and push
// connections into held_.
class UploaderTest : public HighScoreTest {
  public:  // the rows' servers use the fixture's files
    // The backends and the manual clock are installed before any dialog runs. The context points
    // into user_ and pass_, so credentials the uploader issues land directly in these buffers.
    // local_ holds the default tables enciphered, and serverFile_ holds only the first of them.
    void SetUp() override {
        qv::ui::SetMessageBoxBackend(&boxes_);
        qv::ui::SetDialogBackend(&dialogs_);
        qv::window::SetClock(&clock_);
        context_.userName = user_;
        context_.password = pass_;
        context_.fieldSize = sizeof user_;
        context_.ipUrlDomain = "scores.example";
        context_.ipUrlDir = "qv";
        context_.protectFolder = folder_.Path().c_str();
        context_.networkBusy = &busy_;
        HighScoreTables tables;
        MakeDefaultHighScores(&tables);
        local_ = Enciphered(BuildHighScoreImage(tables));
        folder_.Write("HighScore.dat", local_);
        tables.list.resize(1);
        serverFile_ = Enciphered(BuildHighScoreImage(tables));
        folder_.Write("Setting.txt", kSettings);
        SetAccount("abcd", "pw");
    }
    // Ends any dialog still open with IDCANCEL before waiting on run_, so a test that stopped
    // early cannot block teardown. The backends are then removed in reverse order.
    void TearDown() override {
        qv::ui::EndAllDialogs(IDCANCEL);
        if (run_.valid()) run_.wait();
        qv::window::SetClock(nullptr);
        qv::ui::SetDialogBackend(nullptr);
        qv::ui::SetMessageBoxBackend(nullptr);
        HighScoreTest::TearDown();
    }
    // snprintf cuts each value to 15 characters and always terminates it within the 16-byte
    // buffers.
    void SetAccount(const char* user, const char* pass) {
        std::snprintf(user_, sizeof user_, "%s", user);
        std::snprintf(pass_, sizeof pass_, "%s", pass);
    }
    // The web host names the server (or is not there) and the server answers as told.
    void Serve(bool page, Answers answers) {
        // Each call makes a new fake server, so the server_ and web_ of a previous row must
        // already be reset.
        server_ = std::make_unique<FakeHighScoreServer>(answers);
        std::uint16_t webPort = 0;
        if (page) {
            web_ = std::make_unique<FakeWebServer>(
                FakeWebServer::Reply{{"HTTP/1.0 200 OK\r\n\r\n**IP**127.0.0.1\r\n"}, false});
            webPort = web_->Port();
        } else {
            // The listener closes when this block ends. Its port is left with nobody listening, so
            // the lookup's connect is refused.
            Fd l = Listener();
            webPort = PortOf(l.Get());  // closed again: refused
        }
        UploaderSettings settings;
        settings.client.enumPort = server_->EnumPort();
        settings.client.subnetTarget = "127.0.0.1";
        settings.client.enumInterval = 50ms;
        settings.client.connectTimeout = 2s;
        settings.client.answerTimeout = 5s;
        settings.client.tick = 20ms;
        settings.lookup.port = webPort;
        settings.lookup.totalTimeout = 1s;
        settings.lookup.resolve = [](const std::string&, std::vector<std::string>& out) {
            out = {"127.0.0.1"};
            return 0;
        };
        SetUploaderSettings(settings);
    }
    // The table dialog's part: the uploader, then the result's boxes.
    void Run(const char* command, std::int32_t fromUpload) {
        // Plays the table dialog on another thread: the uploader runs, then its result is handled
        // with fromUpload. The future yields the uploader's code while the test thread plays the
        // servers.
        run_ = std::async(std::launch::async, [this, command, fromUpload] {
            const std::int32_t r = RunUploader(nullptr, &context_, command);
            HandleClientResult(nullptr, &context_, r, fromUpload);
            return r;
        });
    }
    // Waits for the end; with a step, moves the manual clock on until the dialog ends and
    // returns the manual time that took.
    std::uint32_t Finish(std::uint32_t stepMs = 0) {
        // Polls every 5 ms for up to 8 s of real time. With a step, each pass moves the manual
        // clock and sleeps 5 ms so the dialog can react. For example, a step of 1000 with the
        // dialog ending after the 36th move returns 36000.
        const std::uint32_t start = clock_.NowMs();
        const auto end = std::chrono::steady_clock::now() + 8s;
        while (run_.wait_for(5ms) != std::future_status::ready &&
               std::chrono::steady_clock::now() < end) {
            if (stepMs != 0) {
                clock_.Advance(stepMs);
                std::this_thread::sleep_for(5ms);
            }
        }
        // Only records the failure. The caller's later run_.get() would then block until the
        // dialog ends.
        EXPECT_EQ(run_.wait_for(0s), std::future_status::ready) << "the dialog did not end";
        return clock_.NowMs() - start;
    }
    // The counts must match before the boxes are compared in order. Owner matching uses every
    // recorded uploader opening, so a box owned by anything else counts as not from the uploader.
    void ExpectBoxes(const std::vector<Box>& expected) {
        const auto shown = boxes_.Shown();
        const auto openings = dialogs_.Openings();
        ASSERT_EQ(shown.size(), expected.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(shown[i].text, expected[i].text);
            EXPECT_EQ(shown[i].caption, expected[i].caption);
            EXPECT_EQ(shown[i].style, expected[i].style);
            bool fromUploader = false;
            for (const auto& o : openings)
                fromUploader = fromUploader || shown[i].owner == o.handle;
            EXPECT_EQ(fromUploader, expected[i].fromUploader);
        }
    }

    qv::ui::RecordingMessageBoxes boxes_;
    RecordingDialogs dialogs_;
    // The manual clock starts at 1000 ms. Finish measures the time it took as a difference, so
    // this start does not matter.
    qv::window::ManualClock clock_{1000};
    // sizeof user_ is passed as the context's fieldSize. pass_ has the same size.
    char user_[16] = {};
    char pass_[16] = {};
    // The context's network-busy counter. Every row expects it back at 0 once the dialog has
    // ended.
    std::atomic<std::int32_t> busy_{0};
    HighScoreDialogContext context_{};
    Bytes local_;
    Bytes serverFile_;
    std::unique_ptr<FakeHighScoreServer> server_;
    std::unique_ptr<FakeWebServer> web_;
    std::future<std::int32_t> run_;
    std::vector<ServerConnection> held_;  // connections kept open and silent
    // Only CloseEndsEveryPhase installs this backend, so its notice can be held open.
    HeldBoxes held_boxes_;
};

// The server's side of the upload once the client was told to send: type 7 with the file as
// stored, type 8, the server's tables answered by 10/1, then the ranks.
void ServeUpload(ServerConnection& c, const Bytes& local, const Bytes& serverFile,
                 const Ranks& ranks) {
    // Starts at 0xFF, so the check on the next line proves that ReadData actually wrote the flag.
    std::uint8_t flags = 0xFF;
    EXPECT_EQ(c.ReadData(&flags), Cat(Msg({7, 5728}), local));
    EXPECT_EQ(flags, 1);  // complete on process: acknowledged
    // The second read carries flag 0. Only the file message asked for completion on process.
    EXPECT_EQ(c.ReadData(&flags), Msg({8}));
    EXPECT_EQ(flags, 0);
    // The server's tables go out only after the client's type 8. The client answers them with
    // 10/1, and only then do the ranks follow.
    c.Data(TablesMessage(serverFile));
    EXPECT_EQ(c.ReadData(), Msg({10, 1}));
    c.Data(RanksMessage(ranks));
}

// Polls the newest opening's log every 2 ms for up to 3 s of real time, looking for the line as a
// substring.
bool LogHas(RecordingDialogs& dialogs, const std::string& line) {
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < end) {
        const auto o = dialogs.Openings();
        if (!o.empty() && o.back().log.find(line) != std::string::npos) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

struct Row {
    const char* name;
    const char* command = nullptr;  // null: the upload button
    bool page = true;
    // One responder, unless a row asks for none, two, a wrong GUID or a thousand.
    Answers answers = Answers::kOne;
    // The server's part; the test's fixture lends the files.
    std::function<void(FakeHighScoreServer&, UploaderTest&)> serve;
    std::vector<std::string> log;
    std::vector<Box> boxes;
    // The code RunUploader must return. 1 is what a completed exchange gives in these rows.
    std::int32_t result = 1;
    std::uint32_t stepMs = 0;                            // the manual clock moves on in these steps
    std::pair<std::uint32_t, std::uint32_t> took{0, 0};  // and the dialog ends within
    std::string clockFrom;                               // the log line after which the timer runs
};

ServerConnection Connected(FakeHighScoreServer& s, std::uint32_t request, const char* user,
                           const char* pass) {
    // Open must report success, and the connect frame must match Hello exactly. The session is
    // neither accepted nor refused here, so the caller chooses.
    ServerConnection c = s.Accept();
    EXPECT_TRUE(c.Open());
    EXPECT_EQ(c.ReadFrame(), Hello(request, user, pass));
    return c;
}

// Accepts a net-rank query as the player id and takes the client's 10/2.
ServerConnection NetRankAccepted(FakeHighScoreServer& s, std::uint32_t player) {
    // Request 3 with the fixture's account. Code 3 in the answer makes the client ask for ranks
    // with 10/2, which is read here before the caller sends anything.
    ServerConnection c = Connected(s, 3, "abcd", "pw");
    c.Accept();
    c.Data(Accepted(player, 3));
    EXPECT_EQ(c.ReadData(), Msg({10, 2}));
    return c;
}

void Refuse(FakeHighScoreServer& s, const Bytes& reply) {
    // The temporary connection is refused with the given reply and is not kept.
    Connected(s, 3, "abcd", "pw").Reject(reply);
}

// The rows name only the fields they set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
std::vector<Row> ExchangeRows() {
    // A net-rank log skips the send and table lines, while an upload log has all of them.
    const auto netRankLog = Lines(kUntilConnected, {kCheckingRanks, kRanksIn});
    const auto uploadLog =
        Lines(kUntilConnected, {kSending, kSent, kReceivingTables, kCheckingRanks, kRanksIn});
    // A refused connect logs kNotConnected in place of kConnected.
    const auto refusedLog = Lines({kAtAddress, kFound, kConnecting}, {kNotConnected});
    std::vector<Row> rows = {
        {.name = "upload on code 2",
         .serve =
             [](FakeHighScoreServer& s, UploaderTest& t) {
                 // Code 2 in the type-3 answer starts the upload. ServeUpload then checks the
                 // client's 7 and 8.
                 ServerConnection c = Connected(s, 2, "abcd", "pw");
                 c.Accept();
                 c.Data(Accepted(77, 2));
                 ServeUpload(c, t.local_, t.serverFile_, kRanks);
             },
         .log = uploadLog,
         .boxes = {kRankBox}},
        {.name = "upload on type 6",
         .serve =
             [](FakeHighScoreServer& s, UploaderTest& t) {
                 ServerConnection c = Connected(s, 2, "abcd", "pw");
                 c.Accept();
                 // A bare type 6 starts the upload as well. With all ranks zero, no notice
                 // follows.
                 c.Data(Msg({6}));
                 ServeUpload(c, t.local_, t.serverFile_, kNoRanks);
             },
         .log = uploadLog},
        {.name = "net rank",
         .command = kCommandNetRank,
         .serve =
             [](FakeHighScoreServer& s, UploaderTest&) {
                 ServerConnection c = NetRankAccepted(s, 9);
                 c.Data(RanksMessage(kRanks));
             },
         .log = netRankLog,
         .boxes = {kRankBox}},
        {.name = "all-zero ranks, then an immediate close",
         .command = kCommandNetRank,
         .serve =
             [](FakeHighScoreServer& s, UploaderTest&) {
                 // The close comes straight after the ranks. It can only add a kCut line, which
                 // the comparison drops.
                 ServerConnection c = NetRankAccepted(s, 9);
                 c.Data(RanksMessage(kNoRanks));
                 c.Close();
             },
         .log = netRankLog},
        {.name = "two responders: one connect",
         .command = kCommandNetRank,
         .answers = Answers::kTwo,
         .serve =
             [](FakeHighScoreServer& s, UploaderTest&) {
                 // Both responders answer the enumeration, but only one connection may follow.
                 // After 100 ms the second responder must still be untouched.
                 ServerConnection c = NetRankAccepted(s, 9);
                 std::this_thread::sleep_for(100ms);
                 EXPECT_FALSE(s.SecondWasCalled());
                 c.Data(RanksMessage(kRanks));
             },
         .log = netRankLog,
         .boxes = {kRankBox}},
        {.name = "type 13 codes 1 to 3",
         .serve =
             [](FakeHighScoreServer& s, UploaderTest& t) {
                 ServerConnection c = Connected(s, 2, "abcd", "pw");
                 c.Accept();
                 c.Data(Accepted(77, 2));
                 EXPECT_EQ(c.ReadData(), Cat(Msg({7, 5728}), t.local_));
                 EXPECT_EQ(c.ReadData(), Msg({8}));
                 // Three type-13 messages in place of the tables. The row expects two kBadFileBox
                 // boxes and a log without kCheckingRanks.
                 for (std::uint32_t code : {1u, 2u, 3u}) c.Data(Msg({13, code}));
                 c.Data(RanksMessage(kNoRanks));
             },
         .log = Lines(kUntilConnected, {kSending, kSent, kReceivingTables, kRanksIn}),
         .boxes = {kBadFileBox, kBadFileBox}},
        {.name = "destroy player: another id, then ours",
         .command = kCommandNetRank,
         .serve =
             [](FakeHighScoreServer& s, UploaderTest&) {
                 ServerConnection c = NetRankAccepted(s, 42);
                 // A destroy for another player id comes first, then one for ours. The row expects
                 // two kCut lines, kNetRankFailed and result 2.
                 c.Destroy(7);
                 std::this_thread::sleep_for(50ms);
                 c.Destroy(42);
                 // Keeps the connection open until the client closes it or a second passes.
                 c.ReadFrame(1s);  // until the client goes
             },
         .log = Lines(kUntilConnected, {kCheckingRanks, kCut, kCut}),
         .boxes = {kNetRankFailed},
         .result = 2},
        {.name = "a drop before the acknowledgement of 7",
         .serve =
             [](FakeHighScoreServer& s, UploaderTest& t) {
                 ServerConnection c = Connected(s, 2, "abcd", "pw");
                 c.Accept();
                 c.Data(Accepted(77, 2));
                 const Bytes f = c.ReadFrame();
                 // The first ten bytes of the raw frame are skipped, and the rest must be the
                 // type-7 message with the file. The close that follows comes before any
                 // acknowledgement, so the log stops at kSending and the result is 2.
                 EXPECT_EQ(Bytes(f.begin() + 10, f.end()), Cat(Msg({7, 5728}), t.local_));
                 c.Close();
             },
         .log = Lines(kUntilConnected, {kSending}),
         .result = 2},
        {.name = "no answer, with an address: 30 s, the subnet 5 s",
         .answers = Answers::kNone,
         .serve = [](FakeHighScoreServer&, UploaderTest&) {},
         .log = {kAtAddress, kOnSubnet},
         .result = 2,
         .stepMs = 1000,
         .took = {35000, 37000},
         .clockFrom = kAtAddress},
        {.name = "no answer, no address: the subnet 5 s",
         .page = false,
         .answers = Answers::kNone,
         .serve = [](FakeHighScoreServer&, UploaderTest&) {},
         .log = {kOnSubnet},
         .boxes = {{"All Addrptr Failed : 111\n", "Connect Failed", MB_OK | MB_ICONERROR, true}},
         .result = 2,
         .stepMs = 1000,
         .took = {5000, 7000},
         .clockFrom = kOnSubnet},
        {.name = "a wrong GUID is no answer",
         .answers = Answers::kWrongGuid,
         .serve = [](FakeHighScoreServer&, UploaderTest&) {},
         .log = {kAtAddress, kOnSubnet},
         .result = 2,
         .stepMs = 1000,
         .took = {35000, 37000},
         .clockFrom = kAtAddress},
        {.name = "a withheld accept: 20 s",
         .serve =
             [](FakeHighScoreServer& s, UploaderTest& t) {
                 // Kept open and silent in held_, so the client's connect wait runs out. That
                 // takes 20 s of manual time, counted from kConnecting.
                 t.held_.push_back(Connected(s, 2, "abcd", "pw"));  // silent, open
             },
         .log = {kAtAddress, kFound, kConnecting},
         .result = 2,
         .stepMs = 1000,
         .took = {20000, 22000},
         .clockFrom = kConnecting},
    };
    // Refused connects: the reply's first u32, except 10 and 1; short replies fail.
    const std::pair<Bytes, std::int32_t> refusals[] = {
        {Msg({11}), 11},
        {Msg({13}), 13},
        {Msg({20}), 20},
        {Msg({21}), 21},
        {Msg({22}), 22},
        {Msg({10}), 2},
        {Msg({1}), 2},
        {{}, 2},
        {{1}, 2},
        {{1, 2, 3}, 2},
        {Msg({0x12345678, 5}), 0x12345678},
    };
    // The boxes shown per result. Codes with no entry, such as 0x12345678, show no box.
    const std::map<std::int32_t, Box> refusalBoxes = {
        {11,
         {"現在使用中のユーザー名は既に登録されています。", "ユーザー名の重複",
          MB_OK | MB_ICONERROR, false}},
        {13,
         {"違うユーザー名で既にパスワードが発行されています。", "サーバーへの接続失敗",
          MB_OK | MB_ICONERROR, false}},
        {20,
         {"現在のユーザー情報ではサーバーに接続できません。", "サーバーへの接続失敗",
          MB_OK | MB_ICONERROR, false}},
        {2, kNetRankFailed},
    };
    // Each refusal becomes its own net-rank row with the refused log.
    for (const auto& [reply, result] : refusals) {
        Row r{.name = "refused", .command = kCommandNetRank};
        // The reply is captured by copy because the lambda runs after this loop iteration has
        // ended.
        r.serve = [reply = reply](FakeHighScoreServer& s, UploaderTest&) { Refuse(s, reply); };
        r.log = refusedLog;
        r.result = result;
        // Results 21 and 22 show the box for 20. For example, a reply of Msg({22}) ends with code
        // 22 and the box captioned for a failed server connection.
        const std::int32_t shown = result == 21 || result == 22 ? 20 : result;
        if (refusalBoxes.count(shown) != 0) r.boxes = {refusalBoxes.at(shown)};
        rows.push_back(r);
    }
    return rows;
}
#pragma GCC diagnostic pop

// dialogs_ is not cleared between rows, so the openings pile up and each check reads back().
TEST_F(UploaderTest, ExchangesEndWithTheirLogBoxesAndCode) {
    for (const Row& row : ExchangeRows()) {
        SCOPED_TRACE(row.name);
        boxes_.Clear();
        Serve(row.page, row.answers);
        // The upload button passes fromUpload 1, and commands pass 0.
        Run(row.command, row.command == nullptr ? 1 : 0);
        // The row plays the server on this thread while the dialog runs on run_'s thread.
        row.serve(*server_, *this);
        if (!row.clockFrom.empty()) {
            // The clock moves on once the timer is set: behind its log line on the thread.
            ASSERT_TRUE(LogHas(dialogs_, row.clockFrom));
            std::this_thread::sleep_for(20ms);
            qv::ui::DialogDriver::WaitIdle(dialogs_.Openings().back().handle);
        }
        const std::uint32_t took = Finish(row.stepMs);
        if (row.stepMs != 0) {
            EXPECT_GE(took, row.took.first);
            EXPECT_LE(took, row.took.second);
        }
        EXPECT_EQ(run_.get(), row.result);
        const auto openings = dialogs_.Openings();
        ASSERT_FALSE(openings.empty());
        // Trailing kCut lines are dropped on both sides, so rows that list them pass whether or
        // not they arrive before the end.
        EXPECT_EQ(WithoutTrailingCuts(SplitLog(openings.back().log)), WithoutTrailingCuts(row.log));
        ExpectBoxes(row.boxes);
        // Whatever the outcome, the busy counter is released and the local files are left
        // byte-identical.
        EXPECT_EQ(busy_.load(), 0);
        EXPECT_EQ(folder_.Read("HighScore.dat"), std::string(local_.begin(), local_.end()));
        EXPECT_EQ(folder_.Read("Setting.txt"), kSettings);
        // Held connections are released before their server is reset.
        held_.clear();
        server_.reset();
        web_.reset();
    }
}

TEST_F(UploaderTest, AnUploadStoresTheServersTablesAndCountsItsKBytes) {
    Serve(true, Answers::kOne);
    Run(nullptr, 1);
    ServerConnection c = Connected(*server_, 2, "abcd", "pw");
    c.Accept();
    c.Data(Accepted(77, 2));
    // Three tables, as the expected traffic counts them.
    const Bytes threeTables = Enciphered(BuildHighScoreImage([] {
        HighScoreTables t;
        MakeDefaultHighScores(&t);
        t.list.front().score[0] = 4242;
        return t;
    }()));
    ServeUpload(c, local_, threeTables, kRanks);
    Finish();
    EXPECT_EQ(run_.get(), 1);
    // ServerHS.dat must be exactly the bytes the server sent.
    EXPECT_EQ(folder_.Read("ServerHS.dat"), std::string(threeTables.begin(), threeTables.end()));
    {
        // The global tables are read under the high-score lock, the same recursive mutex the
        // uploader's side uses.
        const std::lock_guard<std::recursive_mutex> lock(HighScoreLock());
        ASSERT_EQ(ServerHighScores.list.size(), 3u);
        EXPECT_EQ(ServerHighScores.list.front().score[0], 4242);
    }
    const auto o = dialogs_.Openings().back();
    // After the upload, the byte counter shows the full amount and the bar stands at 100.
    EXPECT_EQ(o.bytes, "送信済みデータ ： 11/11 KBytes");
    EXPECT_EQ(o.bar, 100);
}

TEST_F(UploaderTest, RegistrationYesStoresTheIssuedAccountAndNoDeclines) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        boxes_.Clear();
        boxes_.SetAnswer(yes ? IDYES : IDNO);
        // Each pass starts from the unchanged settings and an empty password. This forces the
        // first connect to use request 1.
        folder_.Write("Setting.txt", kSettings);
        SetAccount("abcd", "");
        Serve(true, Answers::kOne);
        Run(nullptr, 1);
        // Refusing the first connect with 12 makes the result handler ask kQuestion. The answer
        // then chooses request 10 or 11 for the second connect.
        Connected(*server_, 1, "abcd", "").Reject(Msg({12}));
        ServerConnection again = Connected(*server_, yes ? 10 : 11, "abcd", "");
        if (yes) {
            again.Accept();
            // Code 10 carries the issued name and password. The client acknowledges with type 5,
            // and the all-zero ranks then end the exchange without a notice.
            again.Data(Accepted(5, 10, "abcd", "issued-pw1"));
            EXPECT_EQ(again.ReadData(), Msg({5}));
            again.Data(RanksMessage(kNoRanks));
        } else {
            // On No, the second connect is refused with 2, and nothing is stored.
            again.Reject(Msg({2}));
        }
        Finish();
        // Both answers end with 12, the code of the first dialog that saw the name as unknown.
        EXPECT_EQ(run_.get(), 12);
        // One uploader opening per connection: the refused one and the retry.
        EXPECT_EQ(dialogs_.Openings().size(), 2u);
        const std::string settings = *folder_.Read("Setting.txt");
        if (yes) {
            ExpectBoxes({kQuestion, kCredentialsBox});
            EXPECT_STREQ(user_, "abcd");
            EXPECT_STREQ(pass_, "issued-pw1");
            const std::string head = kSettingsHead + "abcd\r\n[HSPASS]\r\n,";
            ASSERT_EQ(settings.substr(0, head.size()), head);
            const qv::protect::Protector protector(folder_.Path());
            // The password is stored protected for this folder, so only a Protector built on the
            // same path gives back the plain text.
            EXPECT_EQ(protector.Unprotect(settings.substr(head.size())), "issued-pw1");
        } else {
            ExpectBoxes({kQuestion});
            EXPECT_STREQ(pass_, "");
            EXPECT_EQ(settings, kSettings);
        }
        server_.reset();
        web_.reset();
        // Resets the scripted answer and the openings, so the next pass counts its own.
        boxes_.SetAnswer(0);
        dialogs_.Clear();
    }
}

// An image of one table as bytes; the damage is done to the plain image.
Bytes TableFile(void (*damage)(HighScoreTable&), std::size_t extra = 0) {
    // The damage is applied before enciphering, so the cipher layer is intact and only the
    // contents are wrong. extra appends that many 0x5A bytes after the enciphered image.
    HighScoreTables tables;
    MakeDefaultHighScores(&tables);
    tables.list.resize(1);
    damage(tables.list.front());
    Bytes plain = BuildHighScoreImage(tables);
    Bytes file = Enciphered(plain);
    file.resize(file.size() + extra, 0x5A);
    return file;
}

struct HostileRow {
    const char* name;
    const char* command;  // null: an upload
    std::function<void(FakeHighScoreServer&, UploaderTest&)> serve;
    Answers answers = Answers::kOne;
};

// Accepts the connection and discards the connect frame unchecked. request is unused.
ServerConnection Opened(FakeHighScoreServer& s, std::uint32_t request = 2) {
    ServerConnection c = s.Accept();
    c.ReadFrame();
    (void)request;
    return c;
}

// Accepts, then sends each message.
std::function<void(FakeHighScoreServer&, UploaderTest&)> Sends(std::vector<Bytes> messages) {
    // Each message goes out as data after the accept, and the connection then stays open and
    // silent in held_.
    return [messages](FakeHighScoreServer& s, UploaderTest& t) {
        ServerConnection c = Opened(s);
        c.Accept();
        for (const Bytes& m : messages) c.Data(m);
        t.held_.push_back(std::move(c));
    };
}

// Accepts, then writes raw bytes.
std::function<void(FakeHighScoreServer&, UploaderTest&)> Writes(Bytes raw, bool accept = true,
                                                                bool close = false) {
    // With close false, the connection is held open, so the client must cope with the bytes and
    // then silence.
    return [raw, accept, close](FakeHighScoreServer& s, UploaderTest& t) {
        ServerConnection c = Opened(s);
        if (accept) c.Accept();
        c.Write(raw);
        if (close) {
            c.Close();
        } else {
            t.held_.push_back(std::move(c));
        }
    };
}

// Drops the last byte, so a message arrives one byte short of its full length.
Bytes Cut(Bytes b) {
    b.pop_back();
    return b;
}

TEST_F(UploaderTest, HostileServersHarmNothing) {
    const Bytes oldServerFile = serverFile_;
    // A length field of 2^20 + 1 followed by a kind byte of 4.
    Bytes lengthOverCap;
    Put32(lengthOverCap, (1u << 20) + 1);
    lengthOverCap.push_back(4);
    // A kind-4 frame carrying an acceptance, cut to half its length.
    Bytes truncated = Frame(4, Cat(Msg({1}), Cat(Bytes{0}, Accepted(7, 3))));
    truncated.resize(truncated.size() / 2);
    // An enciphered image whose first two u32 values are 0xFFFFFFFF and 0.
    const Bytes countAll = [] {
        Bytes plain = Msg({0xFFFFFFFF, 0});
        return Enciphered(plain);
    }();
    const std::vector<HostileRow> rows = {
        {"length 0", nullptr, Writes({0, 0, 0, 0, 4})},
        {"length past the cap", nullptr, Writes(lengthOverCap)},
        {"unknown kind", nullptr, Writes(Frame(99, Msg({1})))},
        {"data before accept", nullptr,
         Writes(Frame(4, Cat(Msg({1}), Cat(Bytes{0}, Msg({6})))), false)},
        {"truncated, then closed", nullptr, Writes(truncated, true, true)},
        {"trickled", kCommandNetRank,
         [](FakeHighScoreServer& s, UploaderTest& t) {
             ServerConnection c = Opened(s);
             c.Accept();
             const Bytes f = Frame(4, Cat(Msg({1}), Cat(Bytes{0}, Accepted(7, 3))));
             // The frame goes out one byte per write, 1 ms apart. The client must still assemble
             // it and answer 10/2.
             for (std::uint8_t b : f) {
                 c.Write({b});
                 std::this_thread::sleep_for(1ms);
             }
             EXPECT_EQ(c.ReadData(), Msg({10, 2}));
             t.held_.push_back(std::move(c));
         }},
        {"each message cut by one byte", nullptr,
         Sends({Cut(Accepted(7, 2)),
                Cut(Msg({9, 0})),
                Cut(RanksMessage(kRanks)),
                Cut(Msg({13, 1})),
                Cut(Msg({6})),
                {}})},
        {"type 9 past its payload", nullptr, Sends({Cut(TablesMessage(oldServerFile))})},
        {"type 9 of size 0xFFFFFFFF", nullptr, Sends({Cat(Msg({9, 0xFFFFFFFF}), Bytes(64))})},
        {"an image of 0xFFFFFFFF tables", nullptr, Sends({TablesMessage(countAll)})},
        {"an image with 255 rows", nullptr,
         Sends({TablesMessage(TableFile([](HighScoreTable& t) { t.rowCount = 255; }))})},
        {"an image with names without their end", nullptr,
         Sends({TablesMessage(TableFile([](HighScoreTable& t) {
             for (auto& n : t.name) std::memset(n, 'A', sizeof n);
         }))})},
        {"an image with a partial block", nullptr,
         Sends({TablesMessage(TableFile([](HighScoreTable&) {}, 3))})},
        {"type 3 unterminated, code 10 during an upload", nullptr,
         Sends({Cat(Cat(Msg({3, 1}), Bytes(32, 'x')), Msg({10}))})},
        {"names ab\\r\\ncd", kCommandCreatePass, Sends({Accepted(1, 10, "ab\r\ncd", "pass1")})},
        {"names a b", kCommandCreatePass, Sends({Accepted(1, 10, "a b", "pass1")})},
        {"empty names", kCommandCreatePass, Sends({Accepted(1, 10, "", "")})},
        {"unterminated names", kCommandCreatePass,
         Sends({Cat(Cat(Msg({3, 1}), Bytes(32, 'x')), Msg({10}))})},
        {"100 times type 6", nullptr,
         [](FakeHighScoreServer& s, UploaderTest& t) {
             ServerConnection c = Opened(s);
             c.Accept();
             // A hundred type-6 triggers. The reads count type-7 uploads until the client's 8, and
             // exactly one upload may appear.
             for (int i = 0; i < 100; ++i) c.Data(Msg({6}));
             int uploads = 0;
             for (Bytes m = c.ReadData(); !m.empty(); m = c.ReadData()) {
                 uploads += Get32(m, 0) == 7 ? 1 : 0;
                 if (Get32(m, 0) == 8) break;
             }
             EXPECT_EQ(uploads, 1);
             t.held_.push_back(std::move(c));
         }},
        {"1000 answers", nullptr,
         [](FakeHighScoreServer& s, UploaderTest& t) {
             // Among a thousand responders, only one connection may come. A second accept within
             // 300 ms must find nothing.
             t.held_.push_back(Opened(s));
             EXPECT_FALSE(s.Accept(300ms).Open()) << "one connect";
         },
         Answers::kThousand},
        {"a silent peer", nullptr, Writes({})},
    };
    for (const HostileRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the same server file, so the check after it can tell an untouched
        // file from a rewritten one.
        folder_.Write("ServerHS.dat", oldServerFile);
        SetAccount("abcd", "pw");
        Serve(true, row.answers);
        Run(row.command, row.command == nullptr ? 1 : 0);
        row.serve(*server_, *this);
        // A row that leaves the dialog waiting is ended with Escape after 150 ms.
        if (run_.wait_for(150ms) != std::future_status::ready) {
            const auto openings = dialogs_.Openings();
            ASSERT_FALSE(openings.empty());
            qv::ui::UserPressesEscape(openings.back().handle);
        }
        Finish();
        run_.get();
        // Sends after the end reach nobody.
        for (ServerConnection& c : held_) c.Data(RanksMessage(kRanks));
        // The local file, the settings and the account buffers must all be unchanged.
        EXPECT_EQ(folder_.Read("HighScore.dat"), std::string(local_.begin(), local_.end()));
        EXPECT_EQ(folder_.Read("Setting.txt"), kSettings);
        EXPECT_STREQ(user_, "abcd");
        EXPECT_STREQ(pass_, "pw");
        const Bytes stored = AsBytes(*folder_.Read("ServerHS.dat"));
        // ServerHS.dat may stay as it was or be replaced, but only by a whole valid image.
        EXPECT_TRUE(stored == oldServerFile || IsHighScoreFileImage(stored.data(), stored.size()));
        // Clears the held connections before the servers, as the exchange rows do.
        held_.clear();
        server_.reset();
        web_.reset();
    }
}

TEST_F(UploaderTest, CloseEndsEveryPhase) {
    struct Phase {
        const char* name;
        std::function<void(UploaderTest&)> reach;  // brings the dialog into the phase
    };
    const Phase phases[] = {
        {"lookup",
         [](UploaderTest& t) {
             // No fake high-score server is started here. The dialog is reached while the web host
             // is being asked.
             t.web_ = std::make_unique<FakeWebServer>(FakeWebServer::Reply{{}, true});
             UploaderSettings s;
             s.client.subnetTarget = "127.0.0.1";
             // Port 9 is where enumeration is aimed in this phase, and no fake server stands
             // behind it.
             s.client.enumPort = 9;
             s.lookup.totalTimeout = 500ms;
             s.lookup.port = t.web_->Port();
             s.lookup.resolve = [](const std::string&, std::vector<std::string>& out) {
                 out = {"127.0.0.1"};
                 return 0;
             };
             SetUploaderSettings(s);
             t.Run(nullptr, 1);
             ASSERT_NE(qv::ui::DialogDriver::WaitForDialog(IDD_UPLOADER), nullptr);
         }},
        {"enumeration",
         [](UploaderTest& t) {
             t.Serve(true, Answers::kNone);
             t.Run(nullptr, 1);
             ASSERT_TRUE(LogHas(t.dialogs_, kAtAddress));
         }},
        {"connect",
         [](UploaderTest& t) {
             t.Serve(true, Answers::kOne);
             t.Run(nullptr, 1);
             // The connection is accepted at the socket and then left silent, so the dialog waits
             // in its connect phase.
             t.held_.push_back(Opened(*t.server_));
         }},
        {"upload",
         [](UploaderTest& t) {
             t.Serve(true, Answers::kOne);
             t.Run(nullptr, 1);
             ServerConnection c = Opened(*t.server_);
             c.Accept();
             c.Data(Accepted(7, 2));
             // This read takes the upload frame, which is never acknowledged, so the dialog stays
             // in the upload phase.
             EXPECT_EQ(c.ReadFrame().size(), 4u + 1 + 5 + 5736);  // never acknowledged
             t.held_.push_back(std::move(c));
         }},
        {"open notice",
         [](UploaderTest& t) {
             t.Serve(true, Answers::kOne);
             t.Run(kCommandNetRank, 0);
             ServerConnection c = Opened(*t.server_);
             c.Accept();
             c.Data(Accepted(7, 3));
             c.ReadData();
             c.Data(RanksMessage(kRanks));
             // The rank notice is now held open by held_boxes_ while Escape goes to the dialog.
             ASSERT_TRUE(t.held_boxes_.WaitShown(1));
             t.held_.push_back(std::move(c));
         }},
    };
    // Replaces the recording backend for the whole test, so every rank notice blocks until the
    // final Release. TearDown removes it.
    qv::ui::SetMessageBoxBackend(&held_boxes_);
    for (const Phase& p : phases) {
        SCOPED_TRACE(p.name);
        p.reach(*this);
        HWND d = qv::ui::DialogDriver::WaitForDialog(IDD_UPLOADER);
        ASSERT_NE(d, nullptr);
        // Escape must end the dialog within 2 s of real time in every phase, and the result is
        // always 2.
        const auto start = std::chrono::steady_clock::now();
        qv::ui::UserPressesEscape(d);
        ASSERT_EQ(run_.wait_for(3s), std::future_status::ready) << "Close hung";
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        EXPECT_EQ(run_.get(), 2);  // cancelled, whatever was under way
        EXPECT_EQ(busy_.load(), 0);
        // Nothing reaches the ended dialog any more.
        for (ServerConnection& c : held_) c.Data(Msg({13, 1}));
        std::this_thread::sleep_for(50ms);
        held_.clear();
        server_.reset();
        web_.reset();
    }
    // Releasing the held notices lets each one return before the test ends.
    held_boxes_.Release();
    std::this_thread::sleep_for(20ms);  // the notice's own thread ends
}

// A lobby that launched the program, and a wizard that connects with its settings.
class LaunchingLobby : public qv::net::LobbiedApplication {
  public:
    // Reports that the lobby launched the program, which makes the uploader use the wizard's lobby
    // connect in place of enumeration.
    qv::net::Result Initialize(qv::net::LobbyHandler, bool& launched) override {
        launched = true;
        return qv::net::kOk;
    }
    qv::net::Result Close() override { return qv::net::kOk; }
};

class LobbyWizard : public qv::net::ClientWizard {
  public:
    LobbyWizard(std::uint16_t port, bool works) : port_(port), works_(works) {}
    qv::net::Result Init(qv::net::Client& client, qv::net::LobbiedApplication&) override {
        client_ = &client;
        return qv::net::kOk;
    }
    qv::net::Result ConnectUsingLobbySettings(const qv::net::Bytes& data) override {
        // When set to fail, the connect reports kFail without touching the network.
        if (!works_) return qv::net::kFail;
        qv::net::Handle h = 0;
        // Connects straight to the test's listener, passing the lobby data as the connect's data.
        return client_->Connect({"127.0.0.1", port_}, "QVClient", data, h);
    }
    std::string PlayerName() const override { return "QVClient"; }
    qv::net::Result LobbyMessage(std::uint32_t, const qv::net::Bytes&) override {
        return qv::net::kOk;
    }

  private:
    qv::net::Client* client_ = nullptr;
    std::uint16_t port_;
    bool works_;
};

TEST_F(UploaderTest, ALobbyLaunchConnectsWithItsSettings) {
    for (const bool works : {true, false}) {
        SCOPED_TRACE(works ? "connects" : "fails");
        boxes_.Clear();
        // The fake server has no responders, so any connection can only come through the wizard.
        FakeHighScoreServer server(Answers::kNone);
        Fd listener = Listener();
        UploaderSettings settings;
        settings.makeLobby = [] { return std::make_unique<LaunchingLobby>(); };
        const std::uint16_t port = PortOf(listener.Get());
        settings.makeWizard = [port, works] { return std::make_unique<LobbyWizard>(port, works); };
        SetUploaderSettings(settings);
        Run(kCommandNetRank, 0);
        if (works) {
            // The connection must reach the listener within 3 s. The exchange then runs as a plain
            // net-rank query.
            ServerConnection c(AcceptWithin(listener.Get(), 3000ms));
            EXPECT_EQ(c.ReadFrame(), Hello(3, "abcd", "pw"));  // the 36 bytes, as ever
            c.Accept();
            c.Data(Accepted(9, 3));
            EXPECT_EQ(c.ReadData(), Msg({10, 2}));
            c.Data(RanksMessage(kNoRanks));
            Finish();
            EXPECT_EQ(run_.get(), 1);
            ExpectBoxes({});
        } else {
            Finish();
            EXPECT_EQ(run_.get(), 2);
            // The failing lobby connect shows the uploader's own box first, then the result
            // handler's kNetRankFailed for code 2.
            ExpectBoxes({{"Lobby Settingsを介した接続に失敗しました。", "Quorvanta",
                          MB_OK | MB_ICONERROR, true},
                         kNetRankFailed});
        }
    }
}

TEST_F(UploaderTest, TheLogKeepsItsFirst1023BytesAndTeardownAsksNothing) {
    Serve(true, Answers::kOne);
    Run(kCommandNetRank, 0);
    ServerConnection c = NetRankAccepted(*server_, 42);
    // Sixty destroys for player 7, whose id is not ours (42). Each adds a log line and pushes the
    // log past its limit.
    for (int i = 0; i < 60; ++i) c.Destroy(7);  // not ours: a log line each
    c.Data(RanksMessage(kNoRanks));
    Finish();
    EXPECT_EQ(run_.get(), 1);
    const std::string log = dialogs_.Openings().back().log;
    // The log must stop between 1001 and 1023 bytes.
    EXPECT_LE(log.size(), 1023u);
    EXPECT_GT(log.size(), 1000u);
    // The kept text must still convert to CP932, which shows the cut fell between characters.
    EXPECT_TRUE(qv::text::Utf8ToCp932(log).has_value()) << "cut inside a character";

    // Once the program tears down, a result shows nothing and asks nothing.
    boxes_.Clear();
    // While dialogs are refused, each of these results must finish without showing any box.
    qv::ui::RefuseDialogs(true);
    for (std::int32_t result : {2, 11, 12, 13, 20})
        HandleClientResult(nullptr, &context_, result, 0);
    qv::ui::RefuseDialogs(false);
    EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(UploaderTest, ARankNoticeNobodyClosesIsLeftOpenAfterFifteenSeconds) {
    HeldBoxes held;
    qv::ui::SetMessageBoxBackend(&held);
    Serve(true, Answers::kOne);
    Run(kCommandNetRank, 0);
    ServerConnection c = NetRankAccepted(*server_, 9);
    c.Data(RanksMessage(kRanks));
    ASSERT_TRUE(held.WaitShown(1));
    // 14990 manual ms is 10 short of 15 s, so the dialog must still be running after 100 ms of
    // real time.
    clock_.Advance(14990);
    EXPECT_NE(run_.wait_for(100ms), std::future_status::ready) << "ended before 15 s";
    // The last 10 ms reach 15 s. The dialog then ends with 1, while the notice is still held open.
    clock_.Advance(10);
    ASSERT_EQ(run_.wait_for(3s), std::future_status::ready);
    EXPECT_EQ(run_.get(), 1);  // OK, whatever the notice did
    // Releases the notice so its thread can end before the local backend goes out of scope.
    held.Release();            // the box was still open
    std::this_thread::sleep_for(20ms);
    // Restores the recording backend, which TearDown then removes.
    qv::ui::SetMessageBoxBackend(&boxes_);
}

}  // namespace
}  // namespace qv::test
