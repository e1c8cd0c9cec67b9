// The whole frame of a busy stage and the start-up, headless on the software device with the
// built game folder, pinned to one core.
//
// Busy frame: the real entry plays "Easy" from the main menu with scripted keys: the ground bait
// and the electric ball are thrown, the ball discharges at 29.5 s of play, a bubble burst and two
// score pop-ups are started with the game's own calls, and from 30 s on every frame is timed
// while the scene holds all of it (checked before each timed frame; the run fails when it does
// not). One frame = input, update, draw and the present into memory. The median over the rounds
// is set against a memcpy of one 640 x 480 back buffer.
//
// Start-up: the real entry in a fresh process (forked before anything ran), from the call to the
// present of the first main-menu frame; the median of the runs.
//
// --memory MINUTES [--unpaced]: plays the three stages in turn with seeded random keys, at the
// real frame rate unless unpaced, and prints the resident memory every minute.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "HeadlessGame.h"
#include "base/ShellGlobals.h"
#include "engine/GameObject.h"
#include "engine/GameServices.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"
#include "engine/PlayerGameObject.h"
#include "engine/WaterOrientation.h"
#include "game/item/Item.h"
#include "game/paralysis/BubbleBurst.h"
#include "game/scene/SceneState.h"
#include "platform/input/Controls.h"
#include "support/DefaultMap.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace qv;
using qv::test::DefaultKey;

constexpr std::uint32_t kStepMs = 16;
constexpr int kRounds = 3;
constexpr int kMaxTimedPerRound = 120;
constexpr int kMinTimedPerRound = 30;
constexpr int kStartupRuns = 21;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The processor time of this process (user and system).
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "frame bench: %s\n", why.c_str());
    std::fflush(stdout);
    std::_Exit(1);
}

// What the stage holds at the moment.
struct Census {
    int fish = 0;
    int enemies = 0;
    int baitsInWater = 0;
    int ballsInWater = 0;
    int rings = 0;
    int bubbles = 0;
    int popUps = 0;
    int bursts = 0;
    int uiObjects = 0;
    int stageObjects = 0;
    int hud = 0;  // the play screen's panels and counters
};

Census TakeCensus() {
    Census c;
    for (PtrListNode* n = TheStageObjectManager.Objects().Head(); n != nullptr; n = n->next) {
        auto* object = reinterpret_cast<BasicGameObject*>(n->value);
        ++c.stageObjects;
        if (!object->IsAlive()) continue;
        if (auto* water = dynamic_cast<WaterOrientation*>(object->orientation)) {
            if (water->waterKind == kWaterObjectFish) ++c.fish;
            if (water->waterKind == kWaterObjectEnemy) ++c.enemies;
        }
        if (object->typeId == kTypeDischarge) ++c.rings;
        if (auto* item = dynamic_cast<BasicItem*>(object);
            item && item->itemState == kItemInWater) {
            if (item->kind == kItemGroundBait) ++c.baitsInWater;
            if (item->kind == kItemElectricBall) ++c.ballsInWater;
        }
    }
    for (PtrListNode* n = TheUIObjectManager.Objects().Head(); n != nullptr; n = n->next) {
        auto* object = reinterpret_cast<BasicGameObject*>(n->value);
        ++c.uiObjects;
        if (!object->IsAlive()) continue;
        if (std::strcmp(object->objectName, "Bubble") == 0) ++c.bubbles;
        if (std::strcmp(object->objectName, "ScoreNumber") == 0) ++c.popUps;
    }
    for (PtrListNode* n = TheGeneralObjectManager.objects.Head(); n != nullptr; n = n->next) {
        auto* object = reinterpret_cast<BasicGameObject*>(n->value);
        if (object->IsAlive() && std::strncmp(object->objectName, "Hud", 3) == 0) ++c.hud;
    }
    c.bursts = static_cast<int>(TheBubbleBurstList.Bursts().size());
    return c;
}

void Print(const char* what, const Census& c) {
    std::printf(
        "%s: %d fish, %d enemies, ground bait in water %d, electric ball in water %d, rings %d, "
        "bursts %d, bubbles %d, score pop-ups %d, HUD parts %d, UI objects %d, stage objects %d\n",
        what, c.fish, c.enemies, c.baitsInWater, c.ballsInWater, c.rings, c.bursts, c.bubbles,
        c.popUps, c.hud, c.uiObjects, c.stageObjects);
}

// Everything the busy frame claims, against the stock the stage started play with.
bool IsBusy(const Census& c, const Census& stock) {
    return c.fish >= stock.fish && c.enemies >= stock.enemies && c.enemies > 0 &&
           c.hud >= stock.hud && c.hud > 0 && c.baitsInWater >= 1 && c.ballsInWater >= 1 &&
           c.rings >= 1 && c.bubbles >= 1 && c.popUps >= 2;
}

// --- the busy frame ----------------------------------------------------------------------------

// Drives the loop from its pump: each pump is one pass of the message loop, one clock step on.
// A pass is timed from the end of one pump to the start of the next.
class BusyFrameWindows : public window::HeadlessWindows {
  public:
    void Pump() override {
        const Clock::time_point entered = Clock::now();
        const bool framed = presenter.Frames() != lastFrames_;
        lastFrames_ = presenter.Frames();
        if (timing_ && framed) samples.push_back(Ms(entered - left_));
        timing_ = false;
        if (framed) Step();
        HeadlessWindows::Pump();
        game->clock.Advance(kStepMs);
        left_ = Clock::now();
    }

    bench::HeadlessGame* game = nullptr;
    bench::MemoryPresenter presenter;
    std::vector<double> samples;
    Census stock;
    Census atStart;
    Census atEnd;  // the first frame past the timed ones
    int timed = 0;

    void Reset() {
        stage_ = 0;
        playFrames_ = 0;
        timed = 0;
        timing_ = false;
        lastFrames_ = presenter.Frames();
    }

  private:
    std::uint32_t PlayMs() const { return static_cast<std::uint32_t>(playFrames_) * kStepMs; }

    void Step() {
        input::ScriptedInput& keys = game->devices;
        const std::uint8_t scene = TheSceneState.scene;
        switch (stage_) {
            case 0:
                if (scene == kSceneMainMenu) {
                    bench::Tap(keys, DefaultKey(kActionDecide));  // the stage select
                    stage_ = 1;
                }
                return;
            case 1:
                if (scene == kSceneStageSelect) {
                    bench::Tap(keys, DefaultKey(kActionDecide));  // "Easy"
                    stage_ = 2;
                }
                return;
            case 2:
                if (scene == kSceneIntro) {
                    bench::Tap(keys, DefaultKey(kActionDecide));  // skips the intro
                    stage_ = 3;
                }
                return;
            case 3:
                if (scene != kScenePlay) return;
                if (CurrentStage != 1) Fail("not the Easy stage");
                stock = TakeCensus();
                if (stock.fish == 0 || stock.enemies == 0) Fail("the stage started without stock");
                stage_ = 4;
                return;
            default:
                break;
        }
        if (scene != kScenePlay) Fail("play ended before the busy frame was measured");
        ++playFrames_;
        Script(keys);
    }

    // The play's timeline, in ms of play.
    void Script(input::ScriptedInput& keys) {
        const std::uint32_t t = PlayMs();
        // The ground bait's throw meter, then the electric ball's.
        if (t == 24000) keys.Key(DefaultKey(kActionItemKey1), true);
        if (t == 24400) keys.Key(DefaultKey(kActionItemKey1), false);
        if (t == 25008) keys.Key(DefaultKey(kActionItemKey2), true);
        if (t == 25408) keys.Key(DefaultKey(kActionItemKey2), false);
        // Play reads held buttons: the discharge key is held over a frame.
        if (t == 29504) keys.Key(DefaultKey(kActionDischarge), true);
        if (t == 29552) keys.Key(DefaultKey(kActionDischarge), false);
        if (t == 29200) StartBubbleBurst();
        if (t == 29904) StartScorePopUps();
        if (t < 30000) return;
        const Census now = TakeCensus();
        if (t == 30000) {
            atStart = now;
            Print("at 30 s of play", now);
        }
        if (!IsBusy(now, stock) || timed == kMaxTimedPerRound) {
            atEnd = now;
            if (timed < kMinTimedPerRound) {
                Print("the stock at the start of play", stock);
                Print("the stage now", now);
                Fail("the scene is not the busy frame (timed " + std::to_string(timed) +
                     " frames)");
            }
            IsRunning = 0;
            return;
        }
        ++timed;
        timing_ = true;
    }

    // The bubble burst of a lost fish and two catches' pop-ups, as the game starts them.
    static void StartBubbleBurst() {
        const Vector2 at = CurrentPlayer != nullptr && CurrentPlayer->orientation != nullptr
                               ? Vector2{CurrentPlayer->orientation->centre.x, 300.0f}
                               : Vector2{320.0f, 300.0f};
        if (TheBubbleBurstList.Add(&at, kBurstLoss, 2) == nullptr) Fail("no bubble burst");
    }
    static void StartScorePopUps() {
        TheGameServices.addScore(120.0f, 0);
        TheGameServices.addScore(45.0f, 0);
    }

    int stage_ = 0;
    int playFrames_ = 0;
    bool timing_ = false;
    std::uint64_t lastFrames_ = 0;
    Clock::time_point left_{};
};

double MemcpyFloorMs() {
    // One back buffer of the device's format: 32 bits a pixel.
    std::vector<std::uint32_t> a(640 * 480, 0xFF123456u), b(640 * 480);
    std::vector<double> t;
    for (int i = 0; i < 2000; ++i) {
        const Clock::time_point start = Clock::now();
        std::memcpy(b.data(), a.data(), a.size() * sizeof(std::uint32_t));
        asm volatile("" : : "r"(b.data()) : "memory");
        t.push_back(Ms(Clock::now() - start));
    }
    return Median(t);
}

// --- start-up ----------------------------------------------------------------------------------

// Notes when the first main-menu frame is presented and ends the loop.
class StartupPresenter : public bench::MemoryPresenter {
  public:
    void Show(const gfx::FrameView& frame) override {
        MemoryPresenter::Show(frame);
        if (shown == Clock::time_point{} && TheSceneState.scene == kSceneMainMenu) {
            shown = Clock::now();
            cpuAtShow = CpuMs();
            IsRunning = 0;
        }
    }
    Clock::time_point shown{};
    double cpuAtShow = 0.0;
};

class StepWindows : public window::HeadlessWindows {
  public:
    void Pump() override {
        HeadlessWindows::Pump();
        if (clock != nullptr) clock->Advance(kStepMs);
    }
    window::ManualClock* clock = nullptr;
};

// One start-up in a child process: the ms it took, or a negative value.
double StartupOnce(const bench::GameFolder& folder, double* cpuMs) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) Fail("no pipe");
    const pid_t child = ::fork();
    if (child < 0) Fail("no fork");
    if (child == 0) {
        ::close(pipeEnds[0]);
        double ms = -1.0;
        double cpu = -1.0;
        {
            StepWindows windows;
            StartupPresenter presenter;
            bench::HeadlessGame game(folder, windows, presenter);
            windows.clock = &game.clock;
            const Clock::time_point start = Clock::now();
            const double cpuStart = CpuMs();
            game.Run();
            if (presenter.shown != Clock::time_point{} && game.BoxesShown() == 0) {
                ms = Ms(presenter.shown - start);
                cpu = presenter.cpuAtShow - cpuStart;
            }
        }
        const double both[2] = {ms, cpu};
        const ssize_t n = ::write(pipeEnds[1], both, sizeof both);
        std::_Exit(n == sizeof both ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    double both[2] = {-1.0, -1.0};
    if (::read(pipeEnds[0], both, sizeof both) != sizeof both) both[0] = -1.0;
    const double ms = both[0];
    if (cpuMs != nullptr) *cpuMs = both[1];
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return ms;
}

// --- memory ------------------------------------------------------------------------------------

// Seeded random play of the three stages in turn, with the menus between them.
class RandomPlayWindows : public window::HeadlessWindows {
  public:
    void Pump() override {
        HeadlessWindows::Pump();
        if (framesSeen_ != presenter.Frames()) {
            framesSeen_ = presenter.Frames();
            Step();
        }
        game->clock.Advance(kStepMs);
        played_ += kStepMs;
        if (played_ % 60000 == 0) Report();
        if (paced) {
            // One clock step of the game per 16 ms of real time.
            if (next_ == Clock::time_point{}) next_ = Clock::now();
            next_ += std::chrono::milliseconds(kStepMs);
            std::this_thread::sleep_until(next_);
        }
    }

    bench::HeadlessGame* game = nullptr;
    bench::MemoryPresenter presenter;
    int stagesStarted = 0;
    int minutes = 0;
    bool paced = true;
    bench::ResidentMemory last;  // at the last minute's report

  private:
    void Step() {
        input::ScriptedInput& keys = game->devices;
        const std::uint8_t scene = TheSceneState.scene;
        if (scene != lastScene_) {
            lastScene_ = scene;
            inScene_ = 0;
            ReleaseAll();
        }
        ++inScene_;
        // Each screen is shown a moment before it is answered.
        const bool answer = inScene_ % 30 == 0;
        switch (scene) {
            case kSceneMainMenu:
                if (answer) bench::Tap(keys, DefaultKey(kActionDecide));
                return;
            case kSceneStageSelect:
                if (inScene_ == 30 && stagesStarted > 0) bench::Tap(keys, DefaultKey(kActionRight));
                if (inScene_ == 60) {
                    bench::Tap(keys, DefaultKey(kActionDecide));
                    ++stagesStarted;
                }
                return;
            case kSceneIntro:
                return;  // the whole intro
            case kScenePlay:
                Play(keys);
                return;
            case kSceneOutro:
                // The result's second entry is the stage select.
                if (!TheSceneState.running && inScene_ % 60 == 30) {
                    if (TheSceneState.menuCursor != 1)
                        bench::Tap(keys, DefaultKey(kActionDown));
                    else
                        bench::Tap(keys, DefaultKey(kActionDecide));
                }
                return;
            default:
                return;
        }
    }

    // Every action of play and both item keys, each toggled at random, on the default map's keys.
    static constexpr std::uint32_t kPlayActions[] = {
        kActionUp,   kActionDown,      kActionRight, kActionLeft,     kActionTurn,
        kActionLand, kActionDischarge, kActionItem,  kActionItemKey1, kActionItemKey2};
    static constexpr int kPlayKeyCount = static_cast<int>(std::size(kPlayActions));
    const std::vector<std::uint16_t> playKeys_ = [] {
        std::vector<std::uint16_t> keys;
        for (std::uint32_t action : kPlayActions) keys.push_back(DefaultKey(action));
        return keys;
    }();

    void Play(input::ScriptedInput& keys) {
        if (inScene_ % 6 != 0) return;
        const int k = std::uniform_int_distribution<int>(0, kPlayKeyCount - 1)(rng_);
        held_[k] = !held_[k];
        keys.Key(playKeys_[k], held_[k]);
    }

    void ReleaseAll() {
        for (int i = 0; i < kPlayKeyCount; ++i) {
            if (held_[i]) game->devices.Key(playKeys_[i], false);
            held_[i] = false;
        }
    }

    void Report() {
        const bench::ResidentMemory m = bench::ReadResidentMemory();
        last = m;
        const int minute = static_cast<int>(played_ / 60000);
        std::printf("minute %d: resident %.1f MB, peak %.1f MB, scene %d, stages started %d\n",
                    minute, m.residentKb / 1024.0, m.peakKb / 1024.0, TheSceneState.scene,
                    stagesStarted);
        std::fflush(stdout);
        if (minute >= minutes) IsRunning = 0;
    }

    std::uint64_t played_ = 0;
    Clock::time_point next_{};
    std::mt19937 rng_{20};
    bool held_[kPlayKeyCount] = {};
    std::uint8_t lastScene_ = 0;
    int inScene_ = 0;
    std::uint64_t framesSeen_ = 0;
};

int RunMemory(const bench::GameFolder& folder, int minutes, bool paced) {
    RandomPlayWindows windows;
    bench::HeadlessGame game(folder, windows, windows.presenter);
    windows.game = &game;
    windows.minutes = minutes;
    windows.paced = paced;
    std::printf("memory: %d min of %s seeded random play, the resident memory each minute\n",
                minutes, paced ? "real-time" : "unpaced");
    std::fflush(stdout);
    game.Run();
    if (game.BoxesShown() != 0) Fail("the game showed a message box");
    const bench::ResidentMemory& m = windows.last;
    std::printf("resident: %.1f MB after %d min in play (peak %.1f MB), %d stages started\n",
                m.residentKb / 1024.0, minutes, m.peakKb / 1024.0, windows.stagesStarted);
    return 0;
}

void PinToOneCore() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpu = sched_getcpu();
    CPU_SET(cpu >= 0 ? cpu : 0, &set);
    sched_setaffinity(0, sizeof set, &set);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::GameFolder folder(QV_GAME_DIR);
    if (argc >= 3 && std::strcmp(argv[1], "--memory") == 0) {
        const bool paced = !(argc >= 4 && std::strcmp(argv[3], "--unpaced") == 0);
        return RunMemory(folder, std::atoi(argv[2]), paced);
    }
    PinToOneCore();
    // For the profiler: only one of the two parts.
    const bool onlyStartup = argc >= 2 && std::strcmp(argv[1], "--startup-only") == 0;
    const bool onlyFrames = argc >= 2 && std::strcmp(argv[1], "--frames-only") == 0;

    // Start-ups first: each child forks from a process that has not run the game yet.
    std::vector<double> startups, startupCpu;
    for (int i = 0; i < (onlyFrames ? 0 : kStartupRuns); ++i) {
        double cpu = 0.0;
        const double ms = StartupOnce(folder, &cpu);
        if (ms < 0.0) Fail("a start-up did not reach the main menu");
        startups.push_back(ms);
        startupCpu.push_back(cpu);
    }

    if (onlyStartup) {
        std::printf("start-up processor time: %.0f ms median\n", Median(startupCpu));
        std::printf("start-up: %.0f ms to the first main-menu frame\n", Median(startups));
        return 0;
    }
    BusyFrameWindows windows;
    bench::HeadlessGame game(folder, windows, windows.presenter);
    windows.game = &game;
    for (int round = 0; round < kRounds; ++round) {
        game.clock.Set(1000);
        windows.Reset();
        game.Run();
        if (game.BoxesShown() != 0) Fail("the game showed a message box");
        if (windows.timed < kMinTimedPerRound) Fail("the round timed too few frames");
        std::printf("round %d: %d busy frames timed\n", round + 1, windows.timed);
        Print("past them", windows.atEnd);
    }
    Print("the stock at the start of play", windows.stock);

    std::vector<double> sorted = windows.samples;
    std::sort(sorted.begin(), sorted.end());
    const double median = Median(sorted);
    const double floor = MemcpyFloorMs();
    std::printf("busy frames: %zu, min %.3f ms, p90 %.3f ms, max %.3f ms; memcpy floor %.4f ms\n",
                sorted.size(), sorted.front(), sorted[sorted.size() * 9 / 10], sorted.back(),
                floor);
    std::printf("start-up runs:");
    for (double s : startups) std::printf(" %.1f", s);
    std::printf(" ms (processor time %.0f ms median)\n", Median(startupCpu));
    std::printf("busy frame: %.3f ms median, %.1f x the memcpy floor\n", median, median / floor);
    if (!onlyFrames) {
        std::printf("start-up: %.0f ms to the first main-menu frame\n", Median(startups));
    }
    return 0;
}
