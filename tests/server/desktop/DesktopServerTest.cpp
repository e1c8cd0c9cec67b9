// The real game against the real server through the real window: the case runs in a network
// namespace of its own, where the server takes the game's ports (the search's UDP 2305, the
// address page's HTTP 80 on 127.0.0.1, which Setting.txt names). A fresh player registers from
// the tables dialog (the question answered Yes), the credentials land in Setting.txt, the upload
// runs, the dialog's server tables show the player's record and the rank notice the ranks; a
// better score of another player moves the player's rank; the server restarted keeps everything;
// a wrong password typed into the dialog gets the name-taken box. What the dialogs show is read
// as a screen reader reads it, from outside the game, over the accessibility bus of the case's
// own session.
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>

#include "platform/protect/Protector.h"
#include "server/ServerTestSupport.h"
#include "support/Accessibility.h"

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
constexpr double kPasswordX = 166 + 52, kPasswordY = 17 + 6;
constexpr double kServerScoresX = 94 + 38, kServerScoresY = 67 + 5;
constexpr const char* kRankHead = "あなたののネットランクは以下のとおりです。\n\n";
// A row as the tables show it: its rank, score and name cells.
using Row = std::vector<std::string>;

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
        // The session's bus, before the game starts: its toolkit joins the accessibility bus.
        bus_ = std::make_unique<a11y::SessionBus>(display_);
        ASSERT_TRUE(bus_->Connected()) << "no accessibility bus (dbus-daemon, at-spi2-core)";
        fs::copy(QV_GAME_DIR, folder_, fs::copy_options::recursive);
        std::ofstream(folder_ / "Setting.txt", std::ios::binary)
            << "[GETDH]\r\n,1\r\n[EULA]\r\n,1\r\n[SHOWFPS]\r\n,0\r\n[FULLSCREEN]\r\n,0\r\n"
               "[PRIORITYLEVEL]\r\n,3\r\n[DEBUGREPORT]\r\n,0\r\n[IPURL_DOMAIN]\r\n,127.0.0.1\r\n"
               "[IPURL_DIR]\r\n,qv\r\n[BUBBLEPOPLEVEL]\r\n,2\r\n[SOUNDLEVEL]\r\n,0\r\n"
               "[HSUSERNAME]\r\n,Alice1\r\n[HSPASS]\r\n,\r\n";
        // Another name typed on this computer, above the player's: the local tables show it, the
        // server's do not (only the account's own rows count).
        const MessageBytes local =
            srv::LocalFile({{1, "Alice1", 700}, {1, "Carol1", 800}}, {{1, "Alice1", 2, 5}});
        std::ofstream(folder_ / "HighScore.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(local.data()),
                   static_cast<std::streamsize>(local.size()));
        StartServer();
    }
    void TearDown() override {
        DesktopGameTest::TearDown();
        bus_.reset();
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

    // The text of the game's one box up (its labels, each on a line), as a screen reader reads
    // it; empty when no box, or more than one, is up within the bound.
    std::string BoxText() {
        std::string text;
        a11y::WaitUntil(
            [&] {
                std::vector<a11y::Object> boxes;
                for (const a11y::Object& w : bus_->Windows(game_))
                    if (bus_->Role(w) == ATSPI_ROLE_ALERT) boxes.push_back(w);
                text.clear();
                if (boxes.size() != 1) return false;
                for (const std::string& label : bus_->Labels(boxes.front()))
                    if (!label.empty()) text += (text.empty() ? "" : "\n") + label;
                return !text.empty();
            },
            kPatience);
        return text;
    }
    // The tables dialog's control that matches, read anew.
    std::optional<a11y::Object> Control(AtspiRole role, const std::string& named = {}) {
        const std::optional<a11y::Object> tables = bus_->WindowTitled(game_, kTablesTitle);
        if (!tables) return std::nullopt;
        return bus_->Find(*tables, [&](const a11y::Object& o, AtspiRole r) {
            return r == role && (named.empty() || bus_->Name(o).find(named) != std::string::npos);
        });
    }
    // Waits until the tables dialog's list shows the rows at its top (each its rank, score and
    // name cells) and no row of the name absent; empty then, else the rows last seen.
    std::string WaitForTopRows(const std::vector<Row>& top, const std::string& absent = "-") {
        std::vector<Row> seen;
        if (a11y::WaitUntil(
                [&] {
                    const std::optional<a11y::Object> tables =
                        bus_->WindowTitled(game_, kTablesTitle);
                    seen = tables ? bus_->Rows(*tables, 3) : std::vector<Row>{};
                    for (const Row& r : seen)
                        if (r.size() == 3 && r[2] == absent) return false;
                    return seen.size() >= top.size() &&
                           std::equal(top.begin(), top.end(), seen.begin());
                },
                20s))
            return {};
        std::string shown = "the list shows:";
        for (const Row& r : seen) {
            shown += "\n ";
            for (const std::string& cell : r) shown += " [" + cell + "]";
        }
        return shown;
    }
    // The server's tables chosen in the dialog as a player does: the radio button clicked until
    // it is on.
    bool ChooseServerTables(const Found& tables) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            ClickOn(tables, kServerScoresX, kServerScoresY, kTablesWidth, kTablesHeight);
            if (a11y::WaitUntil(
                    [&] {
                        const auto radio = Control(ATSPI_ROLE_RADIO_BUTTON, "サーバーハイスコア");
                        return radio && bus_->HasState(*radio, ATSPI_STATE_CHECKED);
                    },
                    3s))
                return true;
        }
        return false;
    }
    // How many characters the password field shows (a mask character for each: the field keeps
    // its text from a screen reader too).
    std::optional<std::size_t> PasswordShown() {
        const auto field = Control(ATSPI_ROLE_PASSWORD_TEXT);
        const std::optional<std::string> text = field ? bus_->Text(*field) : std::nullopt;
        if (!text) return std::nullopt;
        std::size_t characters = 0;
        for (const char c : *text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return characters;
    }
    // The password typed into the dialog's field with XTest, as a player types it: the field
    // clicked until it has the focus, emptied, then each key pressed once the field shows the
    // one before (no key comes before the field is ready, none is held long enough to repeat).
    // False when the field did not come to show what was typed.
    bool TypePassword(const Found& tables, const std::string& password) {
        bool focused = false;
        for (int attempt = 0; attempt < 5 && !focused; ++attempt) {
            ClickOn(tables, kPasswordX, kPasswordY, kTablesWidth, kTablesHeight);
            focused = a11y::WaitUntil(
                [&] {
                    const auto field = Control(ATSPI_ROLE_PASSWORD_TEXT);
                    return field && bus_->HasState(*field, ATSPI_STATE_FOCUSED);
                },
                3s);
        }
        if (!focused) return false;
        Press("Control_L");
        Press("a");
        Release("a");
        Release("Control_L");
        Press("BackSpace");
        Release("BackSpace");
        if (!a11y::WaitUntil([&] { return PasswordShown() == 0u; }, 10s)) return false;
        for (std::size_t i = 0; i < password.size(); ++i) {
            const char key[] = {password[i], '\0'};
            Press(key);
            Release(key);
            if (!a11y::WaitUntil([&] { return PasswordShown() == i + 1; }, 10s)) return false;
        }
        return true;
    }

    srv::TempDir store_;
    std::unique_ptr<srv::RunningServer> hsServer_;
    std::unique_ptr<a11y::SessionBus> bus_;
};

TEST_F(DesktopServerTest, AFreshPlayerRegistersUploadsAndIsRankedAgainstTheServer) {
    StartOnMainMenu();
    if (HasFatalFailure()) return;
    Found tables = OpenTables();
    ASSERT_NE(tables.window, 0u) << "no tables: " << Shows();
    ASSERT_TRUE(Press130(tables, kUploadX, kUploadY)) << "no uploader: " << Shows();
    ASSERT_TRUE(Answer(kQuestion, true)) << "no registration question: " << Shows();
    ASSERT_TRUE(Answer(kCredentials, false)) << "no new credentials: " << Shows();
    ASSERT_NE(WaitForTitle(kRanks).window, 0u) << "no rank notice: " << Shows();
    EXPECT_EQ(BoxText(),
              std::string(kRankHead) + "  Easy - 総得点 = 1位  Easy - FishLVL2ｺﾝﾎﾞ = 1位");
    ASSERT_TRUE(Answer(kRanks, false)) << "the rank notice stays: " << Shows();
    // The credentials in Setting.txt; the server's tables in the dialog: the player's record
    // first, the other name of this computer not there.
    ASSERT_EQ(StoredPassword().size(), 15u) << ReadWhole(folder_ / "Setting.txt");
    ASSERT_TRUE(ChooseServerTables(tables)) << "the server's tables not chosen: " << Shows();
    EXPECT_EQ(WaitForTopRows({{"01 位", "00700 点", "Alice1"}}, "Carol1"), "");

    // Another player's better score, the server restarted: the game's net rank asks again.
    ASSERT_FALSE(
        srv::Register(hsServer_->Ports().tcp, "Bobby1", srv::LocalFile({{1, "Bobby1", 900}}))
            .empty());
    StartServer();
    ASSERT_TRUE(Press130(tables, kNetRankX, kNetRankY)) << "no uploader: " << Shows();
    ASSERT_NE(WaitForTitle(kRanks).window, 0u) << "no rank notice: " << Shows();
    EXPECT_EQ(BoxText(),
              std::string(kRankHead) + "  Easy - 総得点 = 2位  Easy - FishLVL2ｺﾝﾎﾞ = 1位");
    ASSERT_TRUE(Answer(kRanks, false)) << "the rank notice stays: " << Shows();
    // Uploading again brings the server's tables anew: the other player's record above.
    ASSERT_TRUE(Press130(tables, kUploadX, kUploadY)) << "no uploader: " << Shows();
    ASSERT_TRUE(Answer(kRanks, false)) << "no rank notice: " << Shows();
    EXPECT_EQ(WaitForTopRows({{"01 位", "00900 点", "Bobby1"}, {"02 位", "00700 点", "Alice1"}}),
              "");

    // A wrong password typed into the dialog: the name-taken box says so.
    ASSERT_TRUE(TypePassword(tables, "wrongpass9"))
        << "the password field shows " << PasswordShown().value_or(0) << " characters";
    ASSERT_TRUE(Press130(tables, kUploadX, kUploadY)) << "no uploader: " << Shows();
    EXPECT_TRUE(Answer(kNameTaken, false)) << "no name-taken box: " << Shows();
    EXPECT_TRUE(GameRunning()) << Shows();
}

}  // namespace
}  // namespace qv::test::desktop
