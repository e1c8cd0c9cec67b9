// What the uploader's tests share: the log lines, the messages as the server writes them, the
// recording dialogs and boxes, the fixture that plays the web host and the server on loopback,
// and the tables of exchange and hostile rows.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>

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

using namespace std::chrono_literals;
using Answers = FakeHighScoreServer::Answers;

// The log lines.
const std::string kAtAddress = "サーバーに接続中...";
const std::string kOnSubnet = "サブネット上のサーバーに接続中...";
// The uploader's timers: the search, and the connect.
constexpr UINT_PTR kEnumTimer = 1;
constexpr UINT_PTR kConnectTimer = 2;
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

const std::vector<std::string> kUntilConnected = {kAtAddress, kFound, kConnecting, kConnected};

inline std::vector<std::string> Lines(std::vector<std::string> head,
                                      std::vector<std::string> tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Records what dialog 136 showed, per opening.
class RecordingDialogs : public qv::ui::DialogBackend {
  public:
    struct Opening {
        HWND handle = nullptr;
        std::string log;
        std::string bytes;
        int bar = 0;
    };
    void Opened(const qv::ui::DialogView& view) override {
        std::lock_guard lock(mutex_);
        if (view.dialogTemplate->id != IDD_UPLOADER) return;
        Opening o;
        o.handle = view.handle;
        openings_.push_back(o);
    }
    void Closed(HWND) override {}
    void TextChanged(HWND dialog, std::int32_t id, const std::string& text) override {
        std::lock_guard lock(mutex_);
        if (Opening* o = Find(dialog)) {
            if (id == IDC_UPLOADLOG) o->log = text;
            if (id == IDC_UPLOADBYTES) o->bytes = text;
        }
    }
    void ControlChanged(HWND dialog, const qv::ui::ControlView& c) override {
        std::lock_guard lock(mutex_);
        if (Opening* o = Find(dialog); o != nullptr && c.id == IDC_UPLOADBAR) o->bar = c.position;
    }
    std::vector<Opening> Openings() {
        std::lock_guard lock(mutex_);
        return openings_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        openings_.clear();
    }

  private:
    Opening* Find(HWND h) {
        for (auto it = openings_.rbegin(); it != openings_.rend(); ++it) {
            if (it->handle == h) return &*it;
        }
        return nullptr;
    }
    std::mutex mutex_;
    std::vector<Opening> openings_;
};

inline std::vector<std::string> SplitLog(const std::string& log) {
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
inline std::vector<std::string> WithoutTrailingCuts(std::vector<std::string> lines) {
    while (!lines.empty() && lines.back() == kCut) lines.pop_back();
    return lines;
}

inline Bytes Hello(std::uint32_t request, const std::string& user, const std::string& pass) {
    Bytes body;
    Put16(body, 1);
    body = Cat(body, kWireGuid);
    body.push_back(8);
    body = Cat(body, Text("QVClient"));
    Put16(body, 36);
    Put32(body, request);
    body = Cat(Cat(body, Field16(user)), Field16(pass));
    return Frame(1, body);
}

inline Bytes Accepted(std::uint32_t player, std::uint32_t code, const std::string& user = "",
                      const std::string& pass = "") {
    return Cat(Cat(Cat(Msg({3, player}), Field16(user)), Field16(pass)), Msg({code}));
}

inline Bytes TablesMessage(const Bytes& file) {
    return Cat(Msg({9, static_cast<std::uint32_t>(file.size())}), file);
}

using Ranks = std::array<std::uint32_t, 12>;
const Ranks kRanks = {3, 0, 12, 1, 2, 0, 0, 0, 0, 0, 0, 7};
const Ranks kNoRanks = {};
const std::string kRankNotice =
    "あなたののネットランクは以下のとおりです。\n\n"
    "  Easy - 総得点 = 3位  Hard - 総得点 = 12位\n"
    "  Easy - FishLVL2ｺﾝﾎﾞ = 1位  Easy - FishLVL3ｺﾝﾎﾞ = 2位"
    "  Hard - FishLVL4ｺﾝﾎﾞ = 7位\n";

inline Bytes RanksMessage(const Ranks& ranks) {
    Bytes b = Msg({11});
    for (std::uint32_t r : ranks) Put32(b, r);
    return b;
}

struct Box {
    std::string text;
    std::string caption;
    UINT style;
    bool fromUploader;  // owned by 136, else by the table dialog
};

const Box kRankBox{kRankNotice, "ネットランクの受信", MB_OK | MB_ICONINFORMATION, true};
const Box kNetRankFailed{
    "ハイスコア情報が送信できませんでした。\nしばらく時間を置いてからもう一度送信して下さい。",
    "Upload失敗", MB_OK | MB_ICONERROR, false};
const Box kQuestion{
    "現在のユーザー名で、ハイスコアサーバーにユーザー登録をしますか？\n（接続用パスワードは自動的に"
    "発行されます。）",
    "ハイスコアサーバー登録確認", MB_YESNO | MB_ICONQUESTION, false};
const Box kBadFileBox{"送信ﾊｲｽｺｱﾌｧｲﾙの内容が不正確であった可能性がある為、送信できませんでした。",
                      "送信ｴﾗｰ", MB_OK | MB_ICONERROR, true};
const Box kCredentialsBox{
    "ハイスコアサーバー接続用のパスワードが更新されました。\nユーザー名 ： abcd", "接続情報更新",
    MB_OK | MB_ICONINFORMATION, true};

const std::string kSettingsHead =
    "// settings\r\n[GETDH]\r\n,1\r\n[EULA]\r\n,1\r\n[SHOWFPS]\r\n,0\r\n[FULLSCREEN]\r\n,0\r\n"
    "[PRIORITYLEVEL]\r\n,3\r\n[DEBUGREPORT]\r\n,0\r\n[IPURL_DOMAIN]\r\n,scores.example\r\n"
    "[IPURL_DIR]\r\n,qv\r\n[BUBBLEPOPLEVEL]\r\n,2\r\n[SOUNDLEVEL]\r\n,8\r\n"
    "// HSUSERNAME, HSPASS: the account\r\n[HSUSERNAME]\r\n,";
const std::string kSettings = kSettingsHead + "abcd\r\n[HSPASS]\r\n,\r\n";

// The boxes of one caption (the rank notice unless told) stay open until the test lets them
// go; other boxes close at once.
class HeldBoxes : public qv::ui::MessageBoxBackend {
  public:
    explicit HeldBoxes(std::string caption = "ネットランクの受信") : caption_(std::move(caption)) {}
    // Lets its boxes go: a test that ended early with one held never leaves the box's thread
    // waiting on a gone object, nor this waiting for that thread.
    ~HeldBoxes() {
        Release();
        WaitAllClosed();
    }
    int Show(const qv::ui::MessageBoxRequest& r) override {
        if (r.caption != caption_) return qv::ui::DefaultAnswer(r.style);
        std::unique_lock lock(mutex_);
        ++shown_;
        mostOpen_ = std::max(mostOpen_, ++open_);
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        --open_;
        changed_.notify_all();
        return qv::ui::DefaultAnswer(r.style);
    }
    bool WaitShown(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWaitBound, [&] { return shown_ >= n; });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Released and every box closed again.
    bool WaitAllClosed() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWaitBound, [&] { return released_ && open_ == 0; });
    }
    int Shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    int MostOpen() {
        std::lock_guard lock(mutex_);
        return mostOpen_;
    }

  private:
    const std::string caption_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int shown_ = 0;
    int open_ = 0;
    int mostOpen_ = 0;
    bool released_ = false;
};

struct Row;

class UploaderTest : public HighScoreTest {
  public:  // the rows' servers use the fixture's files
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
    void TearDown() override {
        qv::ui::EndAllDialogs(IDCANCEL);
        if (run_.valid()) Ended(kWaitBound, "the dialog did not end after the test");
        qv::window::SetClock(nullptr);
        qv::ui::SetDialogBackend(nullptr);
        qv::ui::SetMessageBoxBackend(nullptr);
        HighScoreTest::TearDown();
    }
    void SetAccount(const char* user, const char* pass) {
        std::snprintf(user_, sizeof user_, "%s", user);
        std::snprintf(pass_, sizeof pass_, "%s", pass);
    }
    // Whether the dialog ended within the bound. When it did not, the test has failed: the
    // dialog is ended as the program's teardown ends it, and one that does not end even then
    // hangs in the code under test, so the program stops with the reason instead of waiting
    // for its limit behind every later test.
    bool Ended(std::chrono::seconds bound, const std::string& what) {
        if (run_.wait_for(bound) == std::future_status::ready) return true;
        ADD_FAILURE() << what << " within " << bound.count() << " s";
        held_boxes_.Release();
        qv::ui::EndAllDialogs(IDCANCEL);
        qv::ui::CloseOpenMessageBoxes();
        if (run_.wait_for(kWaitBound) != std::future_status::ready) {
            std::fprintf(stderr, "%s, nor once ended from outside: the program stops here\n",
                         what.c_str());
            std::fflush(nullptr);
            std::_Exit(1);
        }
        return false;
    }
    // The web host names the server (or is not there) and the server answers as told; the
    // settings it set, for a test to change.
    UploaderSettings Serve(bool page, Answers answers) {
        server_ = std::make_unique<FakeHighScoreServer>(answers);
        std::uint16_t webPort = 0;
        if (page) {
            web_ = std::make_unique<FakeWebServer>(
                FakeWebServer::Reply{{"HTTP/1.0 200 OK\r\n\r\n**IP**127.0.0.1\r\n"}, false});
            webPort = web_->Port();
        } else {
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
        return settings;
    }
    // The table dialog's part: the uploader, then the result's boxes.
    void Run(const char* command, std::int32_t fromUpload) {
        run_ = std::async(std::launch::async, [this, command, fromUpload] {
            const std::int32_t r = RunUploader(nullptr, &context_, command);
            HandleClientResult(nullptr, &context_, r, fromUpload);
            return r;
        });
    }
    // Waits for the end; with a step, moves the manual clock on until the dialog ends and
    // returns the manual time that took. Each step waits for the dialog's thread to take what
    // was queued (the first turn) and then to run its timers at the new time (the second).
    std::uint32_t Finish(std::uint32_t stepMs = 0) {
        const std::uint32_t start = clock_.NowMs();
        const auto end = std::chrono::steady_clock::now() + kWaitBound;
        const auto openings = dialogs_.Openings();
        if (stepMs != 0 && !openings.empty()) {
            const HWND dialog = openings.back().handle;
            while (std::chrono::steady_clock::now() < end) {
                clock_.Advance(stepMs);
                if (!qv::ui::DialogDriver::WaitIdle(dialog) ||
                    !qv::ui::DialogDriver::WaitIdle(dialog))
                    break;  // ended
            }
        }
        Ended(kWaitBound, "the dialog did not end");
        return clock_.NowMs() - start;
    }
    void ExpectBoxes(const std::vector<Box>& expected) {
        // A refused upload's box comes from a thread of its own.
        const auto end = std::chrono::steady_clock::now() + kWaitBound;
        while (boxes_.Shown().size() < expected.size() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(2ms);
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

    // Runs each exchange row: its log, boxes and end code, and no file harmed.
    void RunRows(const std::vector<Row>& rows);

    qv::ui::RecordingMessageBoxes boxes_;
    RecordingDialogs dialogs_;
    qv::window::ManualClock clock_{1000};
    char user_[16] = {};
    char pass_[16] = {};
    std::atomic<std::int32_t> busy_{0};
    HighScoreDialogContext context_{};
    Bytes local_;
    Bytes serverFile_;
    std::unique_ptr<FakeHighScoreServer> server_;
    std::unique_ptr<FakeWebServer> web_;
    std::future<std::int32_t> run_;
    std::vector<ServerConnection> held_;  // connections kept open and silent
    HeldBoxes held_boxes_;
};

// The server's side of the upload once the client was told to send: type 7 with the file as
// stored, type 8, the server's tables answered by 10/1, then the ranks.
inline void ServeUpload(ServerConnection& c, const Bytes& local, const Bytes& serverFile,
                        const Ranks& ranks) {
    std::uint8_t flags = 0xFF;
    EXPECT_EQ(c.ReadData(&flags), Cat(Msg({7, 5728}), local));
    EXPECT_EQ(flags, 1);  // complete on process: acknowledged
    EXPECT_EQ(c.ReadData(&flags), Msg({8}));
    EXPECT_EQ(flags, 0);
    c.Data(TablesMessage(serverFile));
    EXPECT_EQ(c.ReadData(), Msg({10, 1}));
    c.Data(RanksMessage(ranks));
}

// A resolver that answers 127.0.0.1, holding the one host it is given (every host when none)
// until the test lets it go, as a silent name server would.
class HeldResolver {
  public:
    explicit HeldResolver(std::string held = {}) : held_(std::move(held)) {}
    int Resolve(const std::string& host, std::vector<std::string>& out) {
        std::unique_lock lock(mutex_);
        if (held_.empty() || host == held_) {
            ++asked_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        }
        out = {"127.0.0.1"};
        return 0;
    }
    bool WaitAsked() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWaitBound, [this] { return asked_ > 0; });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    const std::string held_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int asked_ = 0;
    bool released_ = false;
};

inline bool LogHas(RecordingDialogs& dialogs, const std::string& line) {
    const auto end = std::chrono::steady_clock::now() + kWaitBound;
    while (std::chrono::steady_clock::now() < end) {
        const auto o = dialogs.Openings();
        // Whole lines: the address's line is also the tail of the subnet's.
        const std::vector<std::string> lines =
            o.empty() ? std::vector<std::string>() : SplitLog(o.back().log);
        if (std::find(lines.begin(), lines.end(), line) != lines.end()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

struct Row {
    const char* name;
    const char* command = nullptr;  // null: the upload button
    bool page = true;
    Answers answers = Answers::kOne;
    // The server's part; the test's fixture lends the files.
    std::function<void(FakeHighScoreServer&, UploaderTest&)> serve;
    std::vector<std::string> log;
    std::vector<Box> boxes;
    std::int32_t result = 1;
    std::uint32_t stepMs = 0;                            // the manual clock moves on in these steps
    std::pair<std::uint32_t, std::uint32_t> took{0, 0};  // and the dialog ends within
    std::string clockFrom;                               // the log line after which the timer runs
    UINT_PTR clockTimer = 0;                             // and the dialog's timer it waits for
};

inline ServerConnection Connected(FakeHighScoreServer& s, std::uint32_t request, const char* user,
                                  const char* pass) {
    ServerConnection c = s.Accept();
    EXPECT_TRUE(c.Open());
    EXPECT_EQ(c.ReadFrame(), Hello(request, user, pass));
    return c;
}

// Accepts a net-rank query as the player id and takes the client's 10/2.
inline ServerConnection NetRankAccepted(FakeHighScoreServer& s, std::uint32_t player) {
    ServerConnection c = Connected(s, 3, "abcd", "pw");
    c.Accept();
    c.Data(Accepted(player, 3));
    EXPECT_EQ(c.ReadData(), Msg({10, 2}));
    return c;
}

inline void Refuse(FakeHighScoreServer& s, const Bytes& reply) {
    Connected(s, 3, "abcd", "pw").Reject(reply);
}

inline void UploaderTest::RunRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes_.Clear();
        // The last row's log must not stand for this one's: its lines come on a thread.
        dialogs_.Clear();
        Serve(row.page, row.answers);
        Run(row.command, row.command == nullptr ? 1 : 0);
        row.serve(*server_, *this);
        if (!row.clockFrom.empty()) {
            // The clock moves on once the timer is set: behind its log line on the thread, and
            // behind the set-up when the line comes from it (the dialog is found open after it).
            ASSERT_TRUE(LogHas(dialogs_, row.clockFrom));
            const HWND dialog = qv::ui::DialogDriver::WaitForDialog(IDD_UPLOADER);
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(qv::ui::DialogDriver::WaitIdle(dialog));
            // A timer set from the handler's thread is queued behind its log line.
            if (row.clockTimer != 0) {
                ASSERT_TRUE(qv::ui::DialogDriver::WaitForTimer(dialog, row.clockTimer));
            }
        }
        const std::uint32_t took = Finish(row.stepMs);
        if (row.stepMs != 0) {
            EXPECT_GE(took, row.took.first);
            EXPECT_LE(took, row.took.second);
        }
        EXPECT_EQ(run_.get(), row.result);
        const auto openings = dialogs_.Openings();
        ASSERT_FALSE(openings.empty());
        EXPECT_EQ(WithoutTrailingCuts(SplitLog(openings.back().log)), WithoutTrailingCuts(row.log));
        ExpectBoxes(row.boxes);
        EXPECT_EQ(busy_.load(), 0);
        EXPECT_EQ(folder_.Read("HighScore.dat"), std::string(local_.begin(), local_.end()));
        EXPECT_EQ(folder_.Read("Setting.txt"), kSettings);
        held_.clear();
        server_.reset();
        web_.reset();
    }
}

// An image of one table as bytes; the damage is done to the plain image.
inline Bytes TableFile(void (*damage)(HighScoreTable&), std::size_t extra = 0) {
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

inline ServerConnection Opened(FakeHighScoreServer& s) {
    ServerConnection c = s.Accept();
    c.ReadFrame();
    return c;
}

// Accepts, then sends each message.
inline std::function<void(FakeHighScoreServer&, UploaderTest&)> Sends(std::vector<Bytes> messages) {
    return [messages](FakeHighScoreServer& s, UploaderTest& t) {
        ServerConnection c = Opened(s);
        c.Accept();
        for (const Bytes& m : messages) c.Data(m);
        t.held_.push_back(std::move(c));
    };
}

// Accepts, then writes raw bytes.
inline std::function<void(FakeHighScoreServer&, UploaderTest&)> Writes(Bytes raw,
                                                                       bool accept = true,
                                                                       bool close = false) {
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

inline Bytes Cut(Bytes b) {
    b.pop_back();
    return b;
}

}  // namespace qv::test
