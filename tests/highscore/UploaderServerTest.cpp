// The game's uploader (dialog 136 and the table dialog's boxes after it) against the real
// high-score server on loopback, its store a real SQLite file: a fresh player registers, the
// credentials land in "Setting.txt", the upload runs, "ServerHS.dat" holds the record and the
// rank notice shows the rank; a better score of another player moves it; a wrong password gets
// the name-taken box; a restarted server keeps everything.
#include "highscore/UploaderTestSupport.h"
#include "server/ServerTestSupport.h"

namespace qv::test {
namespace {

namespace srv = qv::server::test;

class UploaderServerTest : public UploaderTest {
  protected:
    void SetUp() override {
        UploaderTest::SetUp();
        StartServer();
    }
    void StartServer() {
        server_.reset();
        real_.reset();
        real_ = std::make_unique<srv::RunningServer>(srv::TestSettings(store_.Path()));
        const qv::server::BoundPorts ports = real_->Ports();
        UploaderSettings settings;
        settings.client.enumPort = ports.udp;
        settings.client.subnetTarget = "127.0.0.1";
        settings.client.enumInterval = 50ms;
        settings.client.tick = 20ms;
        settings.lookup.port = *ports.http;
        settings.lookup.resolve = [](const std::string&, std::vector<std::string>& out) {
            out = {"127.0.0.1"};
            return 0;
        };
        SetUploaderSettings(settings);
    }
    // The local file with a row of the player's on Easy.
    void PlayEasy(const std::string& name, std::int32_t score) {
        folder_.Write("HighScore.dat", srv::LocalFile({{1, name, score}}));
    }
    std::string RankBoxText() {
        for (const auto& b : boxes_.Shown()) {
            if (b.caption == "ネットランクの受信") return b.text;
        }
        return {};
    }
    HighScoreTables ServerFile() {
        HighScoreTables t;
        const auto raw = folder_.Read("ServerHS.dat");
        if (raw) {
            ReadHighScoreFileBytes(reinterpret_cast<const std::uint8_t*>(raw->data()), raw->size(),
                                   &t);
        }
        return t;
    }

    srv::TempDir store_;
    std::unique_ptr<srv::RunningServer> real_;
};

TEST_F(UploaderServerTest, FreshPlayerRegistersUploadsAndSeesTheServersTablesAndRank) {
    SetAccount("abcd", "");
    PlayEasy("abcd", 700);
    boxes_.SetAnswer(IDYES);
    Run(nullptr, 1);
    Finish();
    EXPECT_EQ(run_.get(), 12);  // the first opening's end: the name was unknown
    // The question answered Yes, the issued password stored and sealed in "Setting.txt".
    ASSERT_EQ(pass_[0] != '\0', true);
    EXPECT_EQ(std::strlen(pass_), 15u);
    const std::string settings = *folder_.Read("Setting.txt");
    const std::string head = kSettingsHead + "abcd\r\n[HSPASS]\r\n,";
    ASSERT_EQ(settings.substr(0, head.size()), head);
    const qv::protect::Protector protector(folder_.Path());
    EXPECT_EQ(protector.Unprotect(settings.substr(head.size())), std::string(pass_));
    // The server's tables, as the table dialog shows them, hold the record.
    const HighScoreTables server = ServerFile();
    ASSERT_EQ(server.list.size(), 3u);
    EXPECT_EQ(srv::RowName(server, 1, 0), "abcd");
    EXPECT_EQ(server.FindStage(1)->score[0], 700);
    EXPECT_NE(RankBoxText().find("Easy - 総得点 = 1位"), std::string::npos) << RankBoxText();
}

TEST_F(UploaderServerTest, AnotherPlayersBetterScoreMovesTheRankAndARestartKeepsIt) {
    SetAccount("abcd", "");
    PlayEasy("abcd", 700);
    boxes_.SetAnswer(IDYES);
    Run(nullptr, 1);
    Finish();
    ASSERT_EQ(std::strlen(pass_), 15u);
    // Another player, with the project's own client code.
    ASSERT_FALSE(
        srv::Register(real_->Ports().tcp, "efgh", srv::LocalFile({{1, "efgh", 900}})).empty());
    StartServer();  // restarted in between: the store keeps both
    boxes_.Clear();
    dialogs_.Clear();
    boxes_.SetAnswer(0);
    Run(kCommandNetRank, 0);
    Finish();
    EXPECT_NE(RankBoxText().find("Easy - 総得点 = 2位"), std::string::npos) << RankBoxText();
}

TEST_F(UploaderServerTest, AWrongPasswordGetsTheNameTakenBox) {
    ASSERT_FALSE(srv::Register(real_->Ports().tcp, "abcd", srv::LocalFile({})).empty());
    SetAccount("abcd", "notthepassword");
    Run(nullptr, 1);
    Finish();
    ExpectBoxes({{"現在使用中のユーザー名は既に登録されています。", "ユーザー名の重複",
                  MB_OK | MB_ICONERROR, false}});
    EXPECT_FALSE(folder_.Exists("ServerHS.dat"));
}

}  // namespace
}  // namespace qv::test
