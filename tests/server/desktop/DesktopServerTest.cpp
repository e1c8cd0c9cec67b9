// The real game against the real server through the real window: the case runs in a network
// namespace of its own, where the server takes the game's ports (the search's UDP 2305, the
// address page's HTTP 80 on 127.0.0.1, which Setting.txt names). A fresh player registers from
// the tables dialog (the question answered Yes), the credentials land in Setting.txt, the upload
// runs and the server's tables reach "ServerHS.dat"; a better score of another player moves the
// player's rank; the server restarted keeps everything; a wrong password gets the name-taken box.
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>

#include "platform/protect/Protector.h"
#include "server/ServerTestSupport.h"

// After the server's headers: the X headers define macros their names would clash with.
#include "app/desktop/DesktopGame.h"

namespace qv::test::desktop {
namespace {

namespace srv = qv::server::test;

constexpr const char* kTablesTitle = "Quorvanta - ﾊｲｽｺｱ";
constexpr const char* kQuestion = "ハイスコアサーバー登録確認";
constexpr const char* kCredentials = "接続情報更新";
constexpr const char* kRanks = "ネットランクの受信";
constexpr const char* kNameTaken = "ユーザー名の重複";
constexpr const char* kUploader = "Quorvanta - HighScoreUploader";
// Dialog 130's template: 283 x 239 units; its buttons' centres.
constexpr double kTablesWidth = 283, kTablesHeight = 239;
constexpr double kUploadX = 125 + 17, kUploadY = 17 + 7;
constexpr double kNetRankX = 99 + 43, kNetRankY = 33 + 7;

bool LoopbackUp() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "lo");
    bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
    ok = ok && ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    close(fd);
    return ok;
}

class DesktopServerTest : public DesktopGameTest {
  protected:
    void SetUp() override {
        // A namespace of the case's own, before the display and the game start in it.
        if (unshare(CLONE_NEWNET) != 0 || !LoopbackUp()) {
            GTEST_SKIP() << "no network namespace of its own can be made here (needs root)";
        }
        DesktopGameTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        fs::copy(QV_GAME_DIR, folder_, fs::copy_options::recursive);
        std::ofstream(folder_ / "Setting.txt", std::ios::binary)
            << "[GETDH]\r\n,1\r\n[EULA]\r\n,1\r\n[SHOWFPS]\r\n,0\r\n[FULLSCREEN]\r\n,0\r\n"
               "[PRIORITYLEVEL]\r\n,3\r\n[DEBUGREPORT]\r\n,0\r\n[IPURL_DOMAIN]\r\n,127.0.0.1\r\n"
               "[IPURL_DIR]\r\n,qv\r\n[BUBBLEPOPLEVEL]\r\n,2\r\n[SOUNDLEVEL]\r\n,0\r\n"
               "[HSUSERNAME]\r\n,Alice1\r\n[HSPASS]\r\n,\r\n";
        const MessageBytes local = srv::LocalFile({{1, "Alice1", 700}});
        std::ofstream(folder_ / "HighScore.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(local.data()),
                   static_cast<std::streamsize>(local.size()));
        StartServer();
    }
    void TearDown() override {
        DesktopGameTest::TearDown();
        hsServer_.reset();
    }
    // The game's own ports: the search's 2305 and the page's 80.
    void StartServer() {
        hsServer_.reset();
        qv::server::ServerSettings s = srv::TestSettings(store_.Path());
        s.udpPort = 2305;
        s.httpPort = 80;
        hsServer_ = std::make_unique<srv::RunningServer>(s);
    }
    Found OpenTables() {
        Tap("Down");
        Tap("Down");
        Tap("Return");
        const Found tables = WaitForTitle(kTablesTitle);
        if (tables.window != 0) WaitFocused(tables.window);
        return tables;
    }
    // A button of the tables pressed: clicked until the uploader or a box after it comes up (a
    // click that comes as the dialog is still being laid out is lost).
    bool Press130(const Found& tables, double x, double y) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            ClickOn(tables, x, y, kTablesWidth, kTablesHeight);
            const Found up = WaitFor(
                x_,
                [](const Found& f) {
                    for (const char* t : {kUploader, kQuestion, kCredentials, kRanks, kNameTaken})
                        if (f.name == t) return true;
                    return false;
                },
                3s);
            if (up.window != 0) return true;
        }
        return false;
    }
    // The box of the title, answered by the keys (Alt+Y: Yes; Return: its OK).
    bool Answer(const char* title, bool yes) {
        const Found box = WaitForTitle(title);
        if (box.window == 0) return false;
        XSetInputFocus(x_, box.window, RevertToParent, CurrentTime);
        XFlush(x_);
        WaitFocused(box.window);
        if (yes) {
            Press("Alt_L");
            Tap("y");
            Release("Alt_L");
        } else {
            Tap("Return");
        }
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (Open(box.window) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
        return !Open(box.window);
    }
    std::string StoredPassword() {
        const std::string settings = ReadWhole(folder_ / "Setting.txt");
        const std::string head = "[HSUSERNAME]\r\n,Alice1\r\n[HSPASS]\r\n,";
        const auto at = settings.find(head);
        if (at == std::string::npos) return {};
        std::string sealed = settings.substr(at + head.size());
        sealed = sealed.substr(0, sealed.find_first_of("\r\n"));
        const char* home = std::getenv("XDG_CONFIG_HOME");
        const qv::protect::Protector protector(std::string(home != nullptr ? home : "") +
                                               "/quorvanta");
        return protector.Unprotect(sealed).value_or("");
    }
    HighScoreTables ServerFile() {
        const std::string raw = ReadWhole(folder_ / "ServerHS.dat");
        HighScoreTables t;
        ReadHighScoreFileBytes(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size(), &t);
        return t;
    }

    srv::TempDir store_;
    std::unique_ptr<srv::RunningServer> hsServer_;
};

TEST_F(DesktopServerTest, AFreshPlayerRegistersUploadsAndIsRankedAgainstTheServer) {
    StartOnMainMenu();
    if (HasFatalFailure()) return;
    Found tables = OpenTables();
    ASSERT_NE(tables.window, 0u) << "no tables: " << Shows();
    ASSERT_TRUE(Press130(tables, kUploadX, kUploadY)) << "no uploader: " << Shows();
    ASSERT_TRUE(Answer(kQuestion, true)) << "no registration question: " << Shows();
    ASSERT_TRUE(Answer(kCredentials, false)) << "no new credentials: " << Shows();
    ASSERT_TRUE(Answer(kRanks, false)) << "no rank notice: " << Shows();
    // The credentials in Setting.txt, the server's tables in ServerHS.dat.
    const std::string pass = StoredPassword();
    ASSERT_EQ(pass.size(), 15u) << ReadWhole(folder_ / "Setting.txt");
    const HighScoreTables server = ServerFile();
    ASSERT_EQ(server.list.size(), 3u);
    EXPECT_EQ(srv::RowName(server, 1, 0), "Alice1");
    EXPECT_EQ(server.FindStage(1)->score[0], 700);
    EXPECT_EQ(srv::NetRank(hsServer_->Ports().tcp, "Alice1", pass).value_or(srv::Ranks{})[0], 1u);

    // Another player's better score, the server restarted: the game's net rank asks again.
    ASSERT_FALSE(
        srv::Register(hsServer_->Ports().tcp, "Bobby1", srv::LocalFile({{1, "Bobby1", 900}}))
            .empty());
    StartServer();
    ASSERT_TRUE(Press130(tables, kNetRankX, kNetRankY)) << "no uploader: " << Shows();
    ASSERT_TRUE(Answer(kRanks, false)) << "no rank notice: " << Shows();
    EXPECT_EQ(srv::NetRank(hsServer_->Ports().tcp, "Alice1", pass).value_or(srv::Ranks{})[0], 2u);

    // The name taken by someone else (removed, registered again): the game's password is
    // wrong now, and the name-taken box says so.
    ASSERT_EQ(srv::Admin(store_.Path(), {"accounts", "remove", "Alice1"}), 0);
    ASSERT_FALSE(srv::Register(hsServer_->Ports().tcp, "Alice1", srv::LocalFile({})).empty());
    ASSERT_TRUE(Press130(tables, kUploadX, kUploadY)) << "no uploader: " << Shows();
    EXPECT_TRUE(Answer(kNameTaken, false)) << "no name-taken box: " << Shows();
    EXPECT_TRUE(GameRunning()) << Shows();
}

}  // namespace
}  // namespace qv::test::desktop
