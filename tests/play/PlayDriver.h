// The built game played headless for a long time through the real entry: the menus by a script
// that goes to the next stage in turn, each play by seeded random presses of every control
// (keys, mouse, pad), one fixed time step per pass of the message loop (QV_TEST_FRAMES may pace
// the frames, support/FramePacing.h). It watches what a long run must never do: stop making
// frames (a watchdog thread ends the process), show a box (a read error), or have no fish of a
// level in the stage list. Needs QV_GAME_DIR.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/Presenter.h"
#include "platform/window/HeadlessWindow.h"
#include "support/HeadlessGame.h"

namespace qv::test {

inline constexpr int kStageCount = 3;
inline constexpr int kFishLevels = 4;

// What a run did.
struct PlayFigures {
    std::uint64_t frames = 0;
    std::uint64_t playFrames = 0;
    std::array<int, kStageCount> plays{};                 // plays started, per stage
    std::array<double, kStageCount> playSeconds{};        // game time in play, per stage
    std::array<std::uint32_t, kFishLevels> fewestFish{};  // per level, over every play frame
    std::uint64_t framesLackingALevel = 0;
    std::string firstLack;                         // the first such frame, stage and level
    std::vector<std::int32_t> scores;              // of each play that reached its result
    int timeUps = 0;                               // of them, the plays that ended with the time
    std::map<std::string, std::uint64_t> presses;  // by control
    int namesEntered = 0;
    double warmSeconds = -1.0;  // real time when every stage of the plan had been played once
};

struct MemorySample {
    double seconds = 0.0;  // real time since the start
    std::uint64_t bytes = 0;
    std::uint64_t frames = 0;
};

struct PlayPlan {
    std::vector<std::uint8_t> stages{1, 2, 3};  // one play each in turn, then from the first
    // The exit key ends the run once this holds (asked at every pass of the loop).
    std::function<bool(const PlayFigures&, double realSeconds)> done;
    std::uint32_t seed = 1;
    std::uint32_t stepMs = 16;
    double sampleEverySeconds = 5.0;
    std::function<void(const MemorySample&, const PlayFigures&)> onSample;
};

// The resident memory of this process.
std::uint64_t ResidentBytes();
// The figures as lines of "name: value".
std::string Describe(const PlayFigures& figures);

class PlayDriver : public window::HeadlessWindows, public gfx::Presenter {
  public:
    PlayDriver(PlayPlan plan, window::ManualClock& clock, input::ScriptedInput& devices,
               audio::RecordingAudio& audio);
    ~PlayDriver() override;
    PlayDriver(const PlayDriver&) = delete;
    PlayDriver& operator=(const PlayDriver&) = delete;

    void Pump() override;
    // A long run keeps no history of captions.
    void SetCaption(HWND, const std::string&) override {}
    void Show(const gfx::FrameView& frame) override;

    const PlayFigures& Figures() const { return figures_; }
    const std::vector<MemorySample>& Samples() const { return samples_; }
    // Whether the plan was done before the program ended.
    bool Finished() const { return finishing_; }

  private:
    struct Held {
        std::size_t control;
        int pumpsLeft;
    };
    double RealSeconds() const;
    void Sample();
    void Step();
    void PlayRandomly();
    void ReleaseAll();
    void Press(std::size_t control, bool down, std::int32_t value);
    void Tap(std::uint16_t key);
    void StepMenu();
    bool AnswerDialogs();
    void CountFish();
    void Watch();
    int Draw(int low, int high);

    PlayPlan plan_;
    window::ManualClock& clock_;
    input::ScriptedInput& devices_;
    audio::RecordingAudio& audio_;
    std::uint32_t pad_ = 0;
    std::uint32_t joystick_ = 0;
    std::mt19937 random_;
    PlayFigures figures_;
    std::vector<MemorySample> samples_;
    std::vector<Held> held_;
    std::size_t turn_ = 0;
    std::uint8_t scene_ = 0;
    bool resultShown_ = false;
    int wait_ = 0;       // passes until the next menu key
    int wander_ = 0;     // random menu keys before heading for the entry
    int skipAt_ = -1;    // passes into the intro or outro to skip it at (-1: let it run)
    int sceneAge_ = 0;   // passes since the scene changed
    bool calm_ = false;  // in play: a spell without presses
    int spellLeft_ = 0;
    std::uint32_t lastFrameMs_ = 0;
    bool finishing_ = false;
    int passesSinceExit_ = 0;
    double nextSample_ = 0.0;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

    // The watchdog's view of the frames.
    std::atomic<std::uint64_t> frameCount_{0};
    std::atomic<std::uint8_t> watchedScene_{0};
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stop_ = false;
    std::thread watchdog_;
};

// A headless game test that plays by a plan and checks that the run ended by the plan, without
// a box.
class PlayTest : public HeadlessGameTest {
  protected:
    struct Outcome {
        PlayFigures figures;
        std::vector<MemorySample> samples;
    };
    Outcome Play(const PlayPlan& plan);
};

}  // namespace qv::test
