// Dialog 136 asking for the net ranks: the notice, a lost server player, the log's limit, a
// notice nobody closes and an answer that comes twice.
#include "highscore/UploaderTestSupport.h"

namespace qv::test {
namespace {

// The rows name only the fields they set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
std::vector<Row> RankRows() {
    const auto netRankLog = Lines(kUntilConnected, {kCheckingRanks, kRanksIn});
    std::vector<Row> rows = {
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
                 ServerConnection c = NetRankAccepted(s, 9);
                 c.Data(RanksMessage(kNoRanks));
                 c.Close();
             },
         .log = netRankLog},
        {.name = "destroy player: another id, then ours",
         .command = kCommandNetRank,
         .serve =
             [](FakeHighScoreServer& s, UploaderTest&) {
                 ServerConnection c = NetRankAccepted(s, 42);
                 c.Destroy(7);
                 std::this_thread::sleep_for(50ms);
                 c.Destroy(42);
                 c.ReadFrame(1s);  // until the client goes
             },
         .log = Lines(kUntilConnected, {kCheckingRanks, kCut, kCut}),
         .boxes = {kNetRankFailed},
         .result = 2},
    };
    return rows;
}
#pragma GCC diagnostic pop

TEST_F(UploaderTest, NetRanksEndWithTheirLogBoxesAndCode) {
    RunRows(RankRows());
}

TEST_F(UploaderTest, TheLogKeepsItsFirst1023BytesAndTeardownAsksNothing) {
    Serve(true, Answers::kOne);
    Run(kCommandNetRank, 0);
    ServerConnection c = NetRankAccepted(*server_, 42);
    for (int i = 0; i < 60; ++i) c.Destroy(7);  // not ours: a log line each
    c.Data(RanksMessage(kNoRanks));
    Finish();
    EXPECT_EQ(run_.get(), 1);
    const std::string log = dialogs_.Openings().back().log;
    EXPECT_LE(log.size(), 1023u);
    EXPECT_GT(log.size(), 1000u);
    EXPECT_TRUE(qv::text::Utf8ToCp932(log).has_value()) << "cut inside a character";

    // Once the program tears down, a result shows nothing and asks nothing.
    boxes_.Clear();
    qv::ui::RefuseDialogs(true);
    for (std::int32_t result : {2, 11, 12, 13, 20})
        HandleClientResult(nullptr, &context_, result, 0);
    qv::ui::RefuseDialogs(false);
    EXPECT_TRUE(boxes_.Shown().empty());
}

// Each line is three-byte characters and "...", so the number of lines before the cut decides
// where in a character byte 1023 falls: with the address page it falls between lines, found on
// the subnet (its first line 21 bytes longer) two bytes into a character, which goes whole; the
// next line then adds only its line break.
TEST_F(UploaderTest, TheLogCutKeepsWholeCharacters) {
    struct Case {
        bool page;
        std::string first;
        std::size_t kept;
        std::string after;
    };
    for (const Case& k : {Case{true, kAtAddress, 1023, ""}, Case{false, kOnSubnet, 1021, "\r\n"}}) {
        SCOPED_TRACE(k.first);
        dialogs_.Clear();
        Serve(k.page, Answers::kOne);
        Run(kCommandNetRank, 0);
        ServerConnection c = NetRankAccepted(*server_, 42);
        std::vector<std::string> lines = {k.first, kFound, kConnecting, kConnected, kCheckingRanks};
        for (int i = 0; i < 60; ++i) {
            c.Destroy(7);  // not ours: a log line each
            lines.push_back(kCut);
        }
        c.Data(RanksMessage(kNoRanks));
        Finish();
        std::string whole;
        for (const std::string& l : lines) whole += (whole.empty() ? "" : "\r\n") + l;
        ASSERT_GT(whole.size(), 1023u);
        if (k.kept < 1023) {
            ASSERT_EQ(static_cast<unsigned char>(whole[1023]) & 0xC0u, 0x80u) << "not inside one";
        }
        const std::string log = dialogs_.Openings().back().log;
        EXPECT_EQ(log, whole.substr(0, k.kept) + k.after);
        EXPECT_TRUE(qv::text::Utf8ToCp932(log).has_value());
    }
}

TEST_F(UploaderTest, RanksAnsweredTwiceShowOneNotice) {
    HeldBoxes held;
    qv::ui::SetMessageBoxBackend(&held);
    Serve(true, Answers::kOne);
    Run(kCommandNetRank, 0);
    ServerConnection c = NetRankAccepted(*server_, 9);
    // The second answer asks to be acknowledged: its ACK tells that the handler is done with it.
    const Bytes ranks = RanksMessage(kRanks);
    c.Write(Cat(Frame(4, Cat(Cat(Msg({2}), Bytes{0}), ranks)),
                Frame(4, Cat(Cat(Msg({3}), Bytes{1}), ranks))));
    ASSERT_TRUE(held.WaitShown(1));
    // The dialog's thread is kept from ending until then.
    const HWND dialog = dialogs_.Openings().back().handle;
    std::promise<void> blocking;
    std::promise<void> unblock;
    std::shared_future<void> unblocked = unblock.get_future().share();
    ASSERT_TRUE(qv::ui::RunOnDialogThread(dialog, [&blocking, unblocked] {
        blocking.set_value();
        unblocked.wait();
    }));
    blocking.get_future().wait();
    held.Release();
    EXPECT_EQ(c.ReadFrame(), Frame(5, Msg({3})));
    EXPECT_EQ(held.Shown(), 1) << "a notice for the second answer";
    unblock.set_value();
    Finish();
    EXPECT_EQ(run_.get(), 1);
    EXPECT_EQ(SplitLog(dialogs_.Openings().back().log),
              Lines(kUntilConnected, {kCheckingRanks, kRanksIn}));
    ASSERT_TRUE(held.WaitAllClosed());
    qv::ui::SetMessageBoxBackend(&boxes_);
}

TEST_F(UploaderTest, ARankNoticeNobodyClosesIsLeftOpenAfterFifteenSeconds) {
    HeldBoxes held;
    qv::ui::SetMessageBoxBackend(&held);
    Serve(true, Answers::kOne);
    Run(kCommandNetRank, 0);
    ServerConnection c = NetRankAccepted(*server_, 9);
    c.Data(RanksMessage(kRanks));
    ASSERT_TRUE(held.WaitShown(1));
    clock_.Advance(14990);
    EXPECT_NE(run_.wait_for(100ms), std::future_status::ready) << "ended before 15 s";
    clock_.Advance(10);
    ASSERT_TRUE(Ended(kWaitBound, "the dialog did not end at 15 s"));
    EXPECT_EQ(run_.get(), 1);  // OK, whatever the notice did
    held.Release();            // the box was still open
    EXPECT_TRUE(held.WaitAllClosed());
    qv::ui::SetMessageBoxBackend(&boxes_);
}

}  // namespace
}  // namespace qv::test
