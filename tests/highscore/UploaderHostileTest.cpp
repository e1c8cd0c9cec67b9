// Dialog 136 against hostile servers: nothing breaks and no file is harmed, Close ends every
// phase, and floods of frames neither take memory without bound nor hold Cancel up.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "support/ResidentMemory.h"

// Under a sanitizer its allocator counts the heap in use (glibc's sees none of it); else glibc
// does.
#if defined(QV_TEST_ASAN) || defined(QV_TEST_TSAN)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "highscore/UploaderTestSupport.h"
#include "platform/net/ClientRecorder.h"

namespace qv::test {
namespace {

TEST_F(UploaderTest, HostileServersHarmNothing) {
    const Bytes oldServerFile = serverFile_;
    Bytes lengthOverCap;
    Put32(lengthOverCap, (1u << 20) + 1);
    lengthOverCap.push_back(4);
    Bytes truncated = Frame(4, Cat(Msg({1}), Cat(Bytes{0}, Accepted(7, 3))));
    truncated.resize(truncated.size() / 2);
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
             t.held_.push_back(Opened(s));
             EXPECT_FALSE(s.Accept(300ms).Open()) << "one connect";
         },
         Answers::kThousand},
        {"a silent peer", nullptr, Writes({})},
    };
    for (const HostileRow& row : rows) {
        SCOPED_TRACE(row.name);
        folder_.Write("ServerHS.dat", oldServerFile);
        SetAccount("abcd", "pw");
        Serve(true, row.answers);
        Run(row.command, row.command == nullptr ? 1 : 0);
        row.serve(*server_, *this);
        if (run_.wait_for(150ms) != std::future_status::ready) {
            const auto openings = dialogs_.Openings();
            ASSERT_FALSE(openings.empty());
            qv::ui::UserPressesEscape(openings.back().handle);
        }
        Finish();
        run_.get();
        // Sends after the end reach nobody.
        for (ServerConnection& c : held_) c.Data(RanksMessage(kRanks));
        EXPECT_EQ(folder_.Read("HighScore.dat"), std::string(local_.begin(), local_.end()));
        EXPECT_EQ(folder_.Read("Setting.txt"), kSettings);
        EXPECT_STREQ(user_, "abcd");
        EXPECT_STREQ(pass_, "pw");
        const Bytes stored = AsBytes(*folder_.Read("ServerHS.dat"));
        EXPECT_TRUE(stored == oldServerFile || IsHighScoreFileImage(stored.data(), stored.size()));
        held_.clear();
        server_.reset();
        web_.reset();
    }
}

// Every limit of the phase is long: a Close that waits for one fails the bound, which is far
// from what any load makes of a prompt Close.
UploaderSettings LongLimits(UploaderSettings s) {
    s.client.connectTimeout = 120s;
    s.client.answerTimeout = 120s;
    s.client.idleTimeout = 120s;
    s.client.frameTimeout = 120s;
    s.lookup.connectTimeout = 120s;
    s.lookup.totalTimeout = 120s;
    SetUploaderSettings(s);
    return s;
}

TEST_F(UploaderTest, CloseEndsEveryPhase) {
    struct Phase {
        const char* name;
        std::function<void(UploaderTest&)> reach;  // brings the dialog into the phase
    };
    const Phase phases[] = {
        // The page's host has taken the request and never answers.
        {"lookup",
         [](UploaderTest& t) {
             t.web_ = std::make_unique<FakeWebServer>(FakeWebServer::Reply{{}, true});
             UploaderSettings s;
             s.client.subnetTarget = "127.0.0.1";
             s.client.enumPort = 9;
             s.lookup.port = t.web_->Port();
             s.lookup.resolve = [](const std::string&, std::vector<std::string>& out) {
                 out = {"127.0.0.1"};
                 return 0;
             };
             LongLimits(s);
             t.Run(nullptr, 1);
             ASSERT_NE(qv::ui::DialogDriver::WaitForDialog(IDD_UPLOADER), nullptr);
             ASSERT_TRUE(t.web_->WaitRequest()) << "the page was not asked for";
         }},
        {"enumeration",
         [](UploaderTest& t) {
             LongLimits(t.Serve(true, Answers::kNone));
             t.Run(nullptr, 1);
             ASSERT_TRUE(LogHas(t.dialogs_, kAtAddress));
         }},
        {"connect",
         [](UploaderTest& t) {
             LongLimits(t.Serve(true, Answers::kOne));
             t.Run(nullptr, 1);
             t.held_.push_back(Opened(*t.server_));
         }},
        {"upload",
         [](UploaderTest& t) {
             LongLimits(t.Serve(true, Answers::kOne));
             t.Run(nullptr, 1);
             ServerConnection c = Opened(*t.server_);
             c.Accept();
             c.Data(Accepted(7, 2));
             EXPECT_EQ(c.ReadFrame().size(), 4u + 1 + 5 + 5736);  // never acknowledged
             t.held_.push_back(std::move(c));
         }},
        {"open notice",
         [](UploaderTest& t) {
             LongLimits(t.Serve(true, Answers::kOne));
             t.Run(kCommandNetRank, 0);
             ServerConnection c = Opened(*t.server_);
             c.Accept();
             c.Data(Accepted(7, 3));
             c.ReadData();
             c.Data(RanksMessage(kRanks));
             ASSERT_TRUE(t.held_boxes_.WaitShown(1));
             t.held_.push_back(std::move(c));
         }},
    };
    qv::ui::SetMessageBoxBackend(&held_boxes_);
    for (const Phase& p : phases) {
        SCOPED_TRACE(p.name);
        p.reach(*this);
        if (HasFatalFailure()) return;
        HWND d = qv::ui::DialogDriver::WaitForDialog(IDD_UPLOADER);
        ASSERT_NE(d, nullptr);
        const auto start = std::chrono::steady_clock::now();
        qv::ui::UserPressesEscape(d);
        const bool ended = run_.wait_for(kWaitBound) == std::future_status::ready;
        const auto took = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start);
        std::printf("[ close    ] %s: the dialog ended %lld ms after Escape\n", p.name,
                    static_cast<long long>(took.count()));
        if (!ended) {
            // What it waits on ends, so the failure costs no more.
            held_.clear();
            web_.reset();
            held_boxes_.Release();
        }
        ASSERT_TRUE(ended) << "Close waited for the phase";
        EXPECT_EQ(run_.get(), 2);  // cancelled, whatever was under way
        EXPECT_EQ(busy_.load(), 0);
        // Nothing reaches the ended dialog any more: its connection is closed.
        for (ServerConnection& c : held_) {
            EXPECT_TRUE(c.HungUp()) << "the connection stays open after the end";
            c.Data(Msg({13, 1}));
        }
        held_.clear();
        server_.reset();
        web_.reset();
    }
    held_boxes_.Release();
    EXPECT_TRUE(held_boxes_.WaitAllClosed());  // the notice's own thread is done with it
}

// Heap bytes in use. Unlike the resident size it leaves out what the allocator keeps after a
// free (a sanitizer's quarantine, glibc's free lists), so it follows what the program holds.
std::size_t HeapInUse() {
#if defined(QV_TEST_ASAN) || defined(QV_TEST_TSAN)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

struct Memory {
    std::size_t heap = 0;
    long residentKb = 0;
    static Memory Now() { return {HeapInUse(), ResidentKb()}; }
    void Peak(const Memory& m) {
        heap = std::max(heap, m.heap);
        residentKb = std::max(residentKb, m.residentKb);
    }
};

// The server's side of a flood: one frame written again and again, from a thread of its own, as
// fast as the client takes it, until the cap, the client's end or Stop. It samples the memory
// every sampleEvery bytes and keeps the peak.
class Flood {
  public:
    Flood(ServerConnection& c, const Bytes& frame, std::size_t cap, std::size_t sampleEvery)
        : frameSize_(frame.size()) {
        Bytes chunk;
        chunk.reserve(64 * 1024 + frame.size());
        while (chunk.size() < 64 * 1024) chunk.insert(chunk.end(), frame.begin(), frame.end());
        thread_ = std::thread([this, &c, chunk, cap, sampleEvery] {
            std::size_t nextSample = 0;
            for (;;) {
                bool gone = false;
                // A client that waits takes nothing: the flood tries again until told to stop.
                const std::size_t n = c.WriteWithin(chunk, 100ms, &gone);
                std::lock_guard lock(mutex_);
                sent_ += n;
                if (sent_ >= nextSample) {
                    peak_.Peak(Memory::Now());
                    nextSample = sent_ + sampleEvery;
                }
                if (gone || stop_ || sent_ >= cap) {
                    // Under the lock: the waiter reads it there, and sees the wake-up.
                    done_ = true;
                    changed_.notify_all();
                    break;
                }
            }
        });
    }
    ~Flood() { Stop(); }
    // Whether the flood reached its cap (or the client went) within the time.
    bool WaitDone(std::chrono::seconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return done_; });
    }
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        if (thread_.joinable()) thread_.join();
    }
    std::size_t Sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    std::size_t Frames() { return Sent() / frameSize_; }
    Memory Peak() {
        std::lock_guard lock(mutex_);
        return peak_;
    }

  private:
    const std::size_t frameSize_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t sent_ = 0;
    bool done_ = false;
    bool stop_ = false;
    Memory peak_;
    std::thread thread_;
};

TEST_F(UploaderTest, FloodsKeepMemoryBoundedAndCancelQuick) {
    struct FloodRow {
        const char* name;
        Bytes frame;
        std::size_t cap;      // the most the server writes
        bool held;            // the rank notice holds the handler meanwhile
        bool holdsBack;       // the client stops reading before the cap, and stays stopped
        bool cancel;          // Cancel ends it, during the flood; else the notice is let go
        std::size_t heapMax;  // growth of the heap in use at the peak
        long residentMaxKb;   // growth of the resident size at the peak and after the end
    };
    const Bytes dataHead = Cat(Msg({1}), Bytes{0});  // sequence 1, no acknowledgement
    // The heap's bounds sit close to what the sound client grows (0.62, 0.17, 0.18 and 0.15
    // MiB): a queue entry counted by its bytes alone takes some MiB. The resident size stays
    // within a few MB of its start (0.4 to 3.4 MB), during the flood and after it.
    const std::vector<FloodRow> rows = {
        // Ignored messages in the largest frames the wire takes (L = 131,072).
        {"largest DATA frames, notice open",
         Frame(4, Cat(dataHead, Cat(Msg({12}), Bytes(131072 - 6 - 4, 0x33)))), 256u << 20, true,
         true, false, 1u << 20, 8 << 10},
        {"empty DATA frames, notice open", Frame(4, dataHead), 32u << 20, true, true, true,
         512u << 10, 8 << 10},
        // The handler keeps up with these (each a log line): millions of them, as fast as the
        // client takes them.
        {"DESTROY_PLAYER for another player", Frame(6, Msg({10})), 24u << 20, false, false, true,
         512u << 10, 8 << 10},
        // Its answers wait for the server: held back by the queued writes' bound.
        {"PINGs, the server never reads", Frame(8, Msg({7})), 32u << 20, false, true, true,
         512u << 10, 8 << 10},
    };
    for (const FloodRow& row : rows) {
        SCOPED_TRACE(row.name);
        HeldBoxes notice;
        qv::ui::SetMessageBoxBackend(&notice);
        auto waits = std::make_shared<qv::net::test::ReadWaits>();
        UploaderSettings settings = Serve(true, Answers::kOne);
        settings.client.readWaitChanged = qv::net::test::ReadWaits::Observer(waits);
        SetUploaderSettings(settings);
        Run(kCommandNetRank, 0);
        ServerConnection c = NetRankAccepted(*server_, 9);
        if (row.held) {
            c.Data(RanksMessage(kRanks));
            ASSERT_TRUE(notice.WaitShown(1));  // the handler waits on the notice
        }
        const Memory before = Memory::Now();
        Flood flood(c, row.frame, row.cap, std::min<std::size_t>(row.cap / 64, 1u << 20));
        if (row.holdsBack) {
            EXPECT_TRUE(waits->WaitPaused(kFloodBound))
                << "the client never stopped reading: " << flood.Frames() << " frames taken";
            EXPECT_LT(flood.Sent(), row.cap);
        } else {
            EXPECT_TRUE(flood.WaitDone(kFloodBound)) << "the flood did not end within its bound";
            EXPECT_GE(flood.Sent(), row.cap) << "the client went";
        }
        Memory peak = flood.Peak();
        peak.Peak(Memory::Now());
        const auto start = std::chrono::steady_clock::now();
        if (row.cancel) {
            qv::ui::UserPressesEscape(dialogs_.Openings().back().handle);
        } else {
            notice.Release();
        }
        const bool ended = run_.wait_for(kWaitBound) == std::future_status::ready;
        const auto took = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start);
        flood.Stop();
        EXPECT_TRUE(ended) << "the end waited behind the flood";
        notice.Release();
        ASSERT_TRUE(Ended(kWaitBound, "the dialog did not end"));
        const Memory after = Memory::Now();
        std::printf(
            "[ flood    ] %s: %zu frames (%zu KiB) taken, %d pauses; heap %zu -> %zu kB at the "
            "peak; resident %ld -> %ld kB at the peak, %ld kB after; %s after %lld ms\n",
            row.name, flood.Frames(), flood.Sent() / 1024, waits->Pauses(), before.heap / 1024,
            peak.heap / 1024, before.residentKb, peak.residentKb, after.residentKb,
            row.cancel ? "cancelled" : "ended", static_cast<long long>(took.count()));
        EXPECT_LT(peak.heap - std::min(peak.heap, before.heap), row.heapMax);
        if (kResidentSizeIsOurs) {
            EXPECT_LT(peak.residentKb - before.residentKb, row.residentMaxKb);
            EXPECT_LT(after.residentKb - before.residentKb, row.residentMaxKb)
                << "kept after the end";
        }
        EXPECT_EQ(run_.get(), row.cancel ? 2 : 1);
        ASSERT_TRUE(notice.WaitAllClosed());
        EXPECT_EQ(folder_.Read("HighScore.dat"), std::string(local_.begin(), local_.end()));
        qv::ui::SetMessageBoxBackend(&boxes_);
        server_.reset();
        web_.reset();
    }
}

TEST_F(UploaderTest, ThreeHundredRefusalsShowOneBoxAtATimeAndOnePerCode) {
    HeldBoxes refusals("送信ｴﾗｰ");
    qv::ui::SetMessageBoxBackend(&refusals);
    Serve(true, Answers::kOne);
    Run(nullptr, 1);
    ServerConnection c = Connected(*server_, 2, "abcd", "pw");
    c.Accept();
    c.Data(Accepted(77, 2));
    EXPECT_EQ(c.ReadData(), Cat(Msg({7, 5728}), local_));
    EXPECT_EQ(c.ReadData(), Msg({8}));
    for (std::uint32_t i = 0; i < 300; ++i) c.Data(Msg({13, 1 + i % 2}));
    ASSERT_TRUE(refusals.WaitShown(1));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(refusals.Shown(), 1) << "a second box while the first is open";
    // Cancel while the box is open.
    const auto start = std::chrono::steady_clock::now();
    qv::ui::UserPressesEscape(dialogs_.Openings().back().handle);
    const bool ended = run_.wait_for(kWaitBound) == std::future_status::ready;
    const auto took = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start);
    std::printf("[ cancel   ] %lld ms with a refusal's box open\n",
                static_cast<long long>(took.count()));
    refusals.Release();
    ASSERT_TRUE(ended) << "Cancel waited behind the box";
    EXPECT_EQ(run_.get(), 2);
    ASSERT_TRUE(refusals.WaitShown(2));  // the other code's box, once the first is closed
    ASSERT_TRUE(refusals.WaitAllClosed());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(refusals.Shown(), 2);
    EXPECT_EQ(refusals.MostOpen(), 1);
    EXPECT_EQ(folder_.Read("HighScore.dat"), std::string(local_.begin(), local_.end()));
    qv::ui::SetMessageBoxBackend(&boxes_);
}

TEST_F(UploaderTest, NoTablesWithinThirtySecondsOfTheUploadEndItAsFailed) {
    folder_.Write("ServerHS.dat", serverFile_);
    Serve(true, Answers::kOne);
    Run(nullptr, 1);
    ServerConnection c = Connected(*server_, 2, "abcd", "pw");
    c.Accept();
    c.Data(Accepted(77, 2));
    EXPECT_EQ(c.ReadData(), Cat(Msg({7, 5728}), local_));
    EXPECT_EQ(c.ReadData(), Msg({8}));
    c.Data(Cut(TablesMessage(serverFile_)));  // its size runs past it: ignored
    std::this_thread::sleep_for(50ms);
    qv::ui::DialogDriver::WaitIdle(dialogs_.Openings().back().handle);
    clock_.Advance(29990);
    EXPECT_NE(run_.wait_for(200ms), std::future_status::ready) << "ended before 30 s";
    clock_.Advance(10);
    ASSERT_TRUE(Ended(kWaitBound, "waited past 30 s"));
    EXPECT_EQ(run_.get(), 2);
    ExpectBoxes({});  // as a failed upload: nothing shown
    EXPECT_EQ(folder_.Read("HighScore.dat"), std::string(local_.begin(), local_.end()));
    EXPECT_EQ(folder_.Read("ServerHS.dat"), std::string(serverFile_.begin(), serverFile_.end()));
}

}  // namespace
}  // namespace qv::test
