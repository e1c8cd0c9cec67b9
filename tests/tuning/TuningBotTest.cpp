// A seeded bot plays whole stages through the real game headless, the way a newcomer would:
// it lowers the hook to the nearest fish it can hook, raises with a player's timing (aiming at
// the middle of the hook meter's hit band, off by up to 60 ms), lands once its chain is of level
// 2 or more, and throws
// both items now and then, the ball at an enemy that comes for the hook. It plays on through the
// outro to the result screen. Each run records what the stage gave; the table of all runs tells
// whether the stage data plays as intended.
//
// ctest runs two seeds per stage. QV_TUNING_SEEDS=40 runs forty and checks every target.
// QV_TEST_FRAMES=paced or unpaced plays with the frames paced to a display or as fast as a
// machine runs them (support/FramePacing.h); by default a frame every 16 ms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/WinMain.h"
#include "base/ShellGlobals.h"
#include "engine/Buffer/PowerMeter.h"
#include "engine/GameObject.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"
#include "engine/PlayerGameObject.h"
#include "engine/WaterOrientation.h"
#include "game/item/Item.h"
#include "game/scene/SceneState.h"
#include "platform/gfx/Presenter.h"
#include "platform/input/Controls.h"
#include "platform/ui/DialogDriver.h"
#include "platform/window/HeadlessWindow.h"
#include "resources/Resources.h"
#include "support/FrameCapture.h"
#include "support/FramePacing.h"
#include "support/HeadlessGame.h"
#include "support/PlayBot.h"

namespace qv::test {
namespace {

const FramePacing kPacing = FramePacingOfRun(16);

// The bot plays once before every frame: at each pass of the loop that follows a frame shown.
class BotWindows : public window::HeadlessWindows {
  public:
    BotWindows() { SetRefreshRate(kPacing.refreshHz); }
    void Pump() override {
        HeadlessWindows::Pump();
        const bool shown = capture == nullptr || capture->frames != framesSeen_;
        if (capture != nullptr) framesSeen_ = capture->frames;
        if (bot != nullptr && shown && !bot->Tick()) {
            bot = nullptr;
            IsRunning = 0;
        }
        if (clock != nullptr) clock->Advance(kPacing.stepMs);
    }
    Bot* bot = nullptr;
    window::ManualClock* clock = nullptr;
    const FrameCapture* capture = nullptr;

  private:
    std::uint64_t framesSeen_ = ~std::uint64_t{0};
};

struct Summary {
    double mean = 0.0;
    double spread = 0.0;  // standard deviation
    double error = 0.0;   // standard error of the mean
    double min = 0.0;
    double max = 0.0;
};

Summary Summarise(const std::vector<double>& values) {
    Summary s;
    if (values.empty()) return s;
    s.min = *std::min_element(values.begin(), values.end());
    s.max = *std::max_element(values.begin(), values.end());
    for (double v : values) s.mean += v;
    s.mean /= static_cast<double>(values.size());
    for (double v : values) s.spread += (v - s.mean) * (v - s.mean);
    const double n = static_cast<double>(values.size());
    if (values.size() > 1) s.error = std::sqrt(s.spread / (n - 1.0) / n);
    s.spread = std::sqrt(s.spread / n);
    return s;
}

struct StageTable {
    int stage = 0;
    std::vector<RunResult> runs;

    std::vector<double> Of(double (*f)(const RunResult&)) const {
        std::vector<double> v;
        for (const RunResult& r : runs) v.push_back(f(r));
        return v;
    }
    Summary Score() const {
        return Summarise(Of([](const RunResult& r) { return static_cast<double>(r.score); }));
    }
    Summary ChancesLost() const {
        return Summarise(Of([](const RunResult& r) { return static_cast<double>(r.chancesLost); }));
    }
    int OutOfChances() const {
        return static_cast<int>(std::count_if(runs.begin(), runs.end(),
                                              [](const RunResult& r) { return r.outOfChances; }));
    }
    int FishMet(int level) const {
        return static_cast<int>(std::count_if(
            runs.begin(), runs.end(), [&](const RunResult& r) { return r.fishMet[level - 1]; }));
    }
    int EnemyMet(int level) const {
        return static_cast<int>(std::count_if(
            runs.begin(), runs.end(), [&](const RunResult& r) { return r.enemyMet[level - 1]; }));
    }
};

int SeedCount() {
    const char* env = std::getenv("QV_TUNING_SEEDS");
    const int n = env != nullptr ? std::atoi(env) : 0;
    return n > 0 ? n : 2;
}

void PrintTable(const std::vector<StageTable>& tables) {
    static const char* kNames[] = {"", "Easy", "Normal", "Hard"};
    if (tables.empty()) return;
    std::printf("\nTuning over %zu seeded runs per stage\n", tables[0].runs.size());
    std::printf("%-7s %-26s %-20s %-22s %-16s %-11s %-15s %s\n", "stage", "score mean+-sd (se)",
                "[min, max]", "landed L2/L3/L4 /run", "first bite s", "chances", "met F1-4 E1-3",
                "rings");
    for (const StageTable& t : tables) {
        const Summary score = t.Score();
        double landed[5] = {};
        for (const RunResult& r : t.runs) {
            for (int l = 2; l <= 4; ++l) landed[l] += r.landed[l];
        }
        const double n = static_cast<double>(t.runs.size());
        std::vector<double> bites;
        int noBite = 0;
        for (const RunResult& r : t.runs) {
            if (r.firstBite >= 0.0)
                bites.push_back(r.firstBite);
            else
                ++noBite;
        }
        const Summary bite = Summarise(bites);
        const Summary lost = t.ChancesLost();
        const int out = t.OutOfChances();
        char met[64];
        std::snprintf(met, sizeof met, "%d %d %d %d | %d %d %d", t.FishMet(1), t.FishMet(2),
                      t.FishMet(3), t.FishMet(4), t.EnemyMet(1), t.EnemyMet(2), t.EnemyMet(3));
        int strike = 0;
        int enemy = 0;
        int fewestRings = t.runs.empty() ? 0 : t.runs[0].discharges;
        for (const RunResult& r : t.runs) {
            strike += r.lostOnStrike;
            enemy += r.lostToEnemies;
            fewestRings = std::min(fewestRings, r.discharges);
        }
        std::printf(
            "%-7s %7.1f +- %-7.1f (%5.1f) [%7.1f, %7.1f]   %4.2f/%4.2f/%4.2f        "
            "%4.1f (max %4.1f)%s  %3.1f (out %d; strike %d, enemy %d)  %s  %d\n",
            kNames[t.stage], score.mean, score.spread, score.error, score.min, score.max,
            landed[2] / n, landed[3] / n, landed[4] / n, bite.mean, bite.max,
            noBite > 0 ? "*" : " ", lost.mean, out, strike, enemy, met, fewestRings);
    }
    std::printf(
        "se: the standard error of the mean score; landed: chains landed per run by catch "
        "level; first bite: seconds of play "
        "(* some runs had none); chances: mean lost (runs out of chances); met: runs in "
        "which a fish of each level and an enemy of each level came for the hook; rings: fewest "
        "discharges in a run\n\n");
    for (std::size_t i = 1; i < tables.size(); ++i) {
        const Summary a = tables[i - 1].Score();
        const Summary b = tables[i].Score();
        std::printf("%s - %s: %.1f, against standard errors %.1f + %.1f = %.1f: %s\n",
                    kNames[tables[i - 1].stage], kNames[tables[i].stage], a.mean - b.mean, a.error,
                    b.error, a.error + b.error,
                    a.mean - b.mean > a.error + b.error ? "a clear step" : "NOT a clear step");
    }
    std::fflush(stdout);
}

class TuningBotTest : public HeadlessGameTest {
  protected:
    void SetUp() override {
        windows_.clock = &clock_;
        windows_.capture = &capture_;
        StartHeadless(windows_, capture_);
    }

    RunResult PlayStage(int stage, int run) {
        // The program seeds its random draws from the clock at start-up.
        const unsigned seed =
            1000u + static_cast<unsigned>(stage) * 7919u + static_cast<unsigned>(run) * 104729u;
        clock_.Set(seed);
        capture_.frames = 0;
        Bot bot(devices_, capture_, stage, seed, kPacing.frameMs);
        windows_.bot = &bot;
        IsRunning = 1;
        WinMain(&ProgramResources(), nullptr, nullptr, SW_SHOWDEFAULT);
        windows_.bot = nullptr;
        EXPECT_TRUE(boxes_.Shown().empty())
            << "stage " << stage << " run " << run << ": " << headless::Boxes(boxes_);
        return bot.Result();
    }

    BotWindows windows_;
    FrameCapture capture_;
};

// The targets of one stage alone; full: the whole sample, for the counts over all runs.
void CheckStage(const StageTable& t, bool full) {
    const int seeds = static_cast<int>(t.runs.size());
    EXPECT_GT(t.Score().mean, 0.0) << "stage " << t.stage;
    for (std::size_t i = 0; i < t.runs.size(); ++i) {
        const RunResult& r = t.runs[i];
        EXPECT_TRUE(r.outro && r.resultShown) << "stage " << t.stage << " run " << i;
        if (t.stage == 1 || full) {
            EXPECT_GE(r.firstBite, 0.0) << "stage " << t.stage << " run " << i << ": no bite";
            EXPECT_LE(r.firstBite, 10.0) << "stage " << t.stage << " run " << i;
        }
        if (t.stage == 1) {
            EXPECT_FALSE(r.outOfChances) << "Easy run " << i;
        }
        // Easy and Hard, every run: a score, a landed chain and a ring. Normal's runs may
        // lose every chance early, so it only has its mean.
        if (t.stage == 2) continue;
        EXPECT_GT(r.score, 0.0f) << "stage " << t.stage << " run " << i;
        EXPECT_GE(r.landed[2] + r.landed[3] + r.landed[4], 1)
            << "stage " << t.stage << " run " << i << ": no chain landed";
        EXPECT_GE(r.discharges, 1) << "stage " << t.stage << " run " << i << ": no discharge";
    }
    if (!full) return;
    // A stage usually ends by its time: every chance lost in at most a quarter of the Normal
    // runs and three fifths of the Hard ones.
    if (t.stage == 2) {
        EXPECT_LE(t.OutOfChances(), seeds / 4) << "Normal runs out of chances";
    } else if (t.stage == 3) {
        EXPECT_LE(t.OutOfChances(), seeds * 3 / 5) << "Hard runs out of chances";
    }
    // The met counts need the whole sample to be stable.
    const int half = (seeds + 1) / 2;
    for (int level = 1; level <= 4; ++level)
        EXPECT_GE(t.FishMet(level), half) << "stage " << t.stage << " fish level " << level;
    for (int level = 1; level <= t.stage; ++level)  // a stage has enemies of levels 1 to its own
        EXPECT_GE(t.EnemyMet(level), half) << "stage " << t.stage << " enemy level " << level;
}

TEST_F(TuningBotTest, SeededRunsOfEveryStageMeetTheTuningTargets) {
    const int seeds = SeedCount();
    const bool full = seeds >= 20;
    // QV_TUNING_STAGE=N plays only stage N, for tuning one stage at a time: its own targets are
    // checked, the steps between stages need all three.
    const char* only = std::getenv("QV_TUNING_STAGE");
    const int onlyStage = only != nullptr ? std::atoi(only) : 0;
    std::vector<StageTable> tables;
    for (int stage = 1; stage <= 3; ++stage) {
        if (onlyStage != 0 && stage != onlyStage) continue;
        StageTable t;
        t.stage = stage;
        for (int run = 0; run < seeds; ++run) t.runs.push_back(PlayStage(stage, run));
        tables.push_back(std::move(t));
    }
    PrintTable(tables);

    for (const StageTable& t : tables) CheckStage(t, full);
    if (tables.size() != 3 || !full) return;
    // Each step down in mean score is larger than the two means' standard errors together.
    for (int i = 1; i < 3; ++i) {
        const Summary higher = tables[i - 1].Score();
        const Summary lower = tables[i].Score();
        EXPECT_GT(higher.mean - lower.mean, higher.error + lower.error)
            << "stage " << i << " over stage " << i + 1;
    }
    EXPECT_GT(tables[2].ChancesLost().mean, tables[0].ChancesLost().mean);
}

}  // namespace
}  // namespace qv::test
