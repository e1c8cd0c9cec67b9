// The installed game played headless. This program is copied into the bin folder of a scratch
// installation and run there by install-walk.sh with a fresh home and the installation read
// only: its own place tells the game it runs installed, exactly as the installed executable's
// does. The first start plays "Easy" with the tuning bot, which types its name into the record's
// name entry; the second start, another process, opens the tables from the main menu.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>

#include "app/WinMain.h"
#include "base/GameSystem.h"
#include "base/ShellGlobals.h"
#include "game/scene/SceneState.h"
#include "highscore/HighScoreFiles.h"
#include "platform/audio/RecordingAudio.h"
#include "platform/input/ScriptedInput.h"
#include "platform/ui/DialogDriver.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Clock.h"
#include "platform/window/HeadlessWindow.h"
#include "resources/Resources.h"
#include "support/FrameCapture.h"
#include "support/HeadlessServices.h"
#include "support/PlayBot.h"

namespace qv::test {
namespace {

constexpr std::uint32_t kStepMs = 16;

namespace fs = std::filesystem;

constexpr unsigned kSeed = 1000 + 7919;  // the tuning bot's first run of "Easy", which scores

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs step once before every frame until it returns false, which ends the program.
class StepWindows : public window::HeadlessWindows {
  public:
    void Pump() override {
        HeadlessWindows::Pump();
        if (step && !step()) {
            step = nullptr;
            IsRunning = 0;
        }
        if (clock != nullptr) clock->Advance(kStepMs);
    }
    std::function<bool()> step;
    window::ManualClock* clock = nullptr;
};

class InstalledGameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        ASSERT_NE(home, nullptr);
        home_ = home;
        ASSERT_EQ(std::getenv("XDG_DATA_HOME"), nullptr) << "the default folder is under test";
        const fs::path exe = fs::canonical("/proc/self/exe");
        data_ = (exe.parent_path() / QV_INSTALLED_DATA_FOLDER).lexically_normal();
        player_ = home_ / ".local" / "share" / "quorvanta";
        ASSERT_TRUE(fs::exists(data_ / "Setting.txt")) << "run from an installation's bin folder";
        windows_.clock = &clock_;
        // Started from the home folder, as a menu entry starts it.
        services_.emplace(home_.string(), (home_ / ".config").string(), windows_, capture_, clock_,
                          boxes_, audio_);
        ASSERT_TRUE(services_->Entered());
    }
    void TearDown() override { services_.reset(); }

    void Run() {
        IsRunning = 1;
        WinMain(&ProgramResources(), nullptr, nullptr, SW_SHOWDEFAULT);
        EXPECT_EQ(std::string(BaseDirectory), data_.string());
        EXPECT_EQ(std::string(PlayerDirectory), player_.string());
        EXPECT_TRUE(boxes_.Shown().empty()) << headless::Boxes(boxes_);
    }

    fs::path home_;
    fs::path data_;
    fs::path player_;
    window::ManualClock clock_{1000};
    ui::RecordingMessageBoxes boxes_;
    input::ScriptedInput devices_;
    audio::RecordingAudio audio_;
    FrameCapture capture_;
    StepWindows windows_;
    std::optional<headless::HeadlessServices> services_;
};

TEST_F(InstalledGameTest, AFirstStartKeepsTheSettingsAndTheRecordInThePlayersFolder) {
    ASSERT_FALSE(fs::exists(player_)) << "a fresh home";
    clock_.Set(kSeed);
    Bot bot(devices_, capture_, 1, kSeed);
    windows_.step = [&bot] { return bot.Tick(); };
    Run();
    ASSERT_GT(bot.Result().score, 0.0f) << "the bot scored nothing";

    struct stat info {};
    ASSERT_EQ(stat(player_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(ReadAll(player_ / "Setting.txt"), ReadAll(data_ / "Setting.txt"));
    ASSERT_EQ(stat((player_ / "Setting.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(fs::exists(player_ / kLocalHighScoreFile));

    HighScoreTables tables;
    ASSERT_EQ(TheGameSystem.LoadHighScores(&tables), 1u);
    const HighScoreTable* easy = tables.FindStage(1);
    ASSERT_NE(easy, nullptr);
    EXPECT_STREQ(easy->name[0], "Bot");
    EXPECT_NEAR(easy->score[0], bot.Result().score, 1.0);
    std::printf("record: %s %d on Easy\n", easy->name[0], easy->score[0]);
}

TEST_F(InstalledGameTest, ASecondStartShowsTheRecordInTheTablesAndLogsToThePlayersFolder) {
    ASSERT_TRUE(fs::exists(player_ / kLocalHighScoreFile)) << "run after the first start";
    // The player's own settings are the ones read: ask them for the debug log.
    const std::string settings = ReadAll(player_ / "Setting.txt");
    const std::string logging =
        std::regex_replace(settings, std::regex(R"((\[DEBUGREPORT\]\r?\n),0)"), "$1,1");
    ASSERT_NE(logging, settings);
    std::ofstream(player_ / "Setting.txt", std::ios::binary | std::ios::trunc) << logging;

    std::vector<std::string> names;
    int pumps = 0;
    windows_.step = [&] {
        if (++pumps > 3000) {
            ADD_FAILURE() << "the tables never opened";
            return false;
        }
        if (TheSceneState.scene != kSceneMainMenu || capture_.frames < 5 || pumps % 4 != 0)
            return true;
        if (IsModal == 0) {
            // The third entry of the main menu opens the tables.
            const std::uint16_t key =
                TheSceneState.menuCursor == 2 ? input::kKeyReturn : input::kKeyK;
            devices_.Key(key, true);
            devices_.Key(key, false);
            return true;
        }
        for (HWND dialog : ui::OpenDialogs()) {
            if (ui::TemplateIdOf(dialog) != IDD_HIGHSCORE) continue;
            ui::DialogDriver::WaitIdle(dialog, std::chrono::seconds(1));
            if (const auto list = ui::ControlState(dialog, IDC_SCORELIST)) {
                for (const auto& row : list->rows)
                    names.push_back(row.cells.size() > 2 ? row.cells[2] : "");
            }
            ui::DialogDriver::Click(dialog, IDOK);
            ui::DialogDriver::WaitClosed(dialog, std::chrono::seconds(1));
            return false;
        }
        return true;
    };
    Run();
    ASSERT_EQ(names.size(), 10u) << "the table of Easy";
    EXPECT_EQ(names[0], "Bot");
    EXPECT_TRUE(fs::exists(player_ / "Debug.txt"));
}

}  // namespace
}  // namespace qv::test
