// Dialog 136 refused: refused connects and their boxes, refused uploads (type 13), and the
// registration question with the issued account.
#include "highscore/UploaderTestSupport.h"

namespace qv::test {
namespace {

// The rows name only the fields they set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
std::vector<Row> RefusalRows() {
    const auto refusedLog = Lines({kAtAddress, kFound, kConnecting}, {kNotConnected});
    std::vector<Row> rows = {
        {.name = "type 13 codes 1 to 3",
         .serve =
             [](FakeHighScoreServer& s, UploaderTest& t) {
                 ServerConnection c = Connected(s, 2, "abcd", "pw");
                 c.Accept();
                 c.Data(Accepted(77, 2));
                 EXPECT_EQ(c.ReadData(), Cat(Msg({7, 5728}), t.local_));
                 EXPECT_EQ(c.ReadData(), Msg({8}));
                 for (std::uint32_t code : {1u, 2u, 3u}) c.Data(Msg({13, code}));
                 c.Data(RanksMessage(kNoRanks));
             },
         .log = Lines(kUntilConnected, {kSending, kSent, kReceivingTables, kRanksIn}),
         .boxes = {kBadFileBox, kBadFileBox}},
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
    for (const auto& [reply, result] : refusals) {
        Row r{.name = "refused", .command = kCommandNetRank};
        r.serve = [reply = reply](FakeHighScoreServer& s, UploaderTest&) { Refuse(s, reply); };
        r.log = refusedLog;
        r.result = result;
        const std::int32_t shown = result == 21 || result == 22 ? 20 : result;
        if (refusalBoxes.count(shown) != 0) r.boxes = {refusalBoxes.at(shown)};
        rows.push_back(r);
    }
    return rows;
}
#pragma GCC diagnostic pop

TEST_F(UploaderTest, RefusalsEndWithTheirLogBoxesAndCode) {
    RunRows(RefusalRows());
}

TEST_F(UploaderTest, RegistrationYesStoresTheIssuedAccountAndNoDeclines) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        boxes_.Clear();
        boxes_.SetAnswer(yes ? IDYES : IDNO);
        folder_.Write("Setting.txt", kSettings);
        SetAccount("abcd", "");
        Serve(true, Answers::kOne);
        Run(nullptr, 1);
        Connected(*server_, 1, "abcd", "").Reject(Msg({12}));
        ServerConnection again = Connected(*server_, yes ? 10 : 11, "abcd", "");
        if (yes) {
            again.Accept();
            again.Data(Accepted(5, 10, "abcd", "issued-pw1"));
            EXPECT_EQ(again.ReadData(), Msg({5}));
            again.Data(RanksMessage(kNoRanks));
        } else {
            again.Reject(Msg({2}));
        }
        Finish();
        EXPECT_EQ(run_.get(), 12);
        EXPECT_EQ(dialogs_.Openings().size(), 2u);
        const std::string settings = *folder_.Read("Setting.txt");
        if (yes) {
            ExpectBoxes({kQuestion, kCredentialsBox});
            EXPECT_STREQ(user_, "abcd");
            EXPECT_STREQ(pass_, "issued-pw1");
            const std::string head = kSettingsHead + "abcd\r\n[HSPASS]\r\n,";
            ASSERT_EQ(settings.substr(0, head.size()), head);
            const qv::protect::Protector protector(folder_.Path());
            EXPECT_EQ(protector.Unprotect(settings.substr(head.size())), "issued-pw1");
        } else {
            ExpectBoxes({kQuestion});
            EXPECT_STREQ(pass_, "");
            EXPECT_EQ(settings, kSettings);
        }
        server_.reset();
        web_.reset();
        boxes_.SetAnswer(0);
        dialogs_.Clear();
    }
}

}  // namespace
}  // namespace qv::test
