// The long headless play: menus by script, plays by random presses, and the watchdog.
#include "play/PlayDriver.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "app/FrameDriver.h"
#include "app/WinMain.h"
#include "base/ShellGlobals.h"
#include "engine/GameObject.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/WaterOrientation.h"
#include "game/scene/SceneState.h"
#include "platform/input/Controls.h"
#include "platform/ui/DialogDriver.h"
#include "resources/Resources.h"
#include "support/DefaultMap.h"
#include "support/FramePacing.h"
#include "support/ResidentMemory.h"

namespace qv::test {
namespace {

using input::Control;
using input::ControlKind;
using input::DeviceClass;

// Watch allows this much real time between two frames once the first frame has been shown; going
// past it ends the process with exit code 3.
constexpr auto kHangLimit = std::chrono::seconds(5);
// Watch uses this limit instead of kHangLimit while the frame count is still 0.
constexpr auto kStartLimit = std::chrono::seconds(60);  // start-up to the first frame
constexpr int kMenuGap = 3;                             // passes between two menu keys
// Step taps the exit key on every tenth finishing pass (passes 0, 10, …, 2000), so about 201 taps
// go out before the run is failed.
constexpr int kExitPasses = 2000;  // the exit key must end the program within these

// A control the random player presses, how long it holds it (passes) and how often it picks it.
struct RandomControl {
    Control control;
    // Fewest passes a hold lasts; a hold's length is drawn between this and maxHold, both ends
    // included.
    int minHold;
    int maxHold;  // 0: pressed and let go at once (the wheel)
    // The action's weight divided by its number of controls, which is the index order that
    // PlayRandomly's discrete distribution draws from.
    double weight;
};

// How the random player presses the controls of an action: how long it holds them (passes; a
// longest hold of 0 presses and lets go at once) and how often it picks one of them.
struct Pressing {
    // Matched against the uAppData of the entries of InputActionTable.
    std::uint32_t code;
    int minHold;
    int maxHold;
    double weight;  // shared by the action's controls
};
// Every action in the action table except the two exit actions needs a row here, or RandomControls
// reports a failure; for example, kActionUp is held 4 to 60 passes with weight 8.
constexpr Pressing kPressings[] = {
    {kActionUp, 4, 60, 8},       {kActionDown, 4, 60, 8},        {kActionRight, 4, 60, 8},
    {kActionLeft, 4, 60, 8},     {kActionTurn, 1, 6, 3},         {kActionLand, 1, 6, 6},
    {kActionDischarge, 1, 6, 2}, {kActionItem, 2, 120, 2},       {kActionItemKey1, 1, 20, 2},
    {kActionItemKey2, 1, 20, 2}, {kActionDecide, 1, 3, 1},       {kActionPause, 1, 3, 1},
    {kActionWheel, 0, 0, 2},     {kActionLateralAxis, 4, 60, 2}, {kActionMoveAxis, 4, 60, 2},
    {kActionPov, 4, 60, 2},
};

// Every control of the default map that plays, read from the action table; the exit controls
// are left to the end.
const std::vector<RandomControl>& RandomControls() {
    // Built once, on the first call, so any failure for an unknown action is reported in the test
    // that makes that first call.
    static const std::vector<RandomControl> controls = [] {
        std::vector<RandomControl> out;
        std::vector<std::uint32_t> codes;
        for (const DIACTIONA& a : InputActionTable) {
            const auto code = static_cast<std::uint32_t>(a.uAppData);
            if (code == kActionExit || code == kActionMenuExit) continue;
            // The action table can list one code several times; only the first occurrence adds the
            // action's controls, so they are not counted twice.
            if (std::find(codes.begin(), codes.end(), code) != codes.end()) continue;
            codes.push_back(code);
            const Pressing* p = std::find_if(std::begin(kPressings), std::end(kPressings),
                                             [code](const Pressing& k) { return k.code == code; });
            if (p == std::end(kPressings)) {
                ADD_FAILURE() << "the soak does not know how to press action " << code;
                // The unknown action is left out and the run goes on without it.
                continue;
            }
            const std::vector<Control> mapped = DefaultControlsOf(code);
            for (const Control& c : mapped) {
                // The weight is split among the mapped controls: an action of weight 8 with two
                // default controls gives 4 to each, so the action as a whole keeps weight 8.
                out.push_back({c, p->minHold, p->maxHold, p->weight / mapped.size()});
            }
        }
        return out;
    }();
    return controls;
}

// Returns the position of command in the scene's command list, or -1 when the list lacks it;
// StepMenu compares this with menuCursor.
std::int32_t EntryOf(std::uint8_t command) {
    const std::vector<std::uint8_t>& commands = TheSceneState.commands;
    const auto at = std::find(commands.begin(), commands.end(), command);
    return at == commands.end() ? -1 : static_cast<std::int32_t>(at - commands.begin());
}

}  // namespace

// Read with the sanitizer's quarantine let go: how fast it fills follows the frame rate, so a
// loaded machine would otherwise read as growth.
std::uint64_t ResidentBytes() {
    return static_cast<std::uint64_t>(ResidentKb()) * 1024u;
}

// The maximum uint32 in fewestFish means no play frame counted that level, and it is printed as
// "-".
std::string Describe(const PlayFigures& f) {
    std::ostringstream out;
    out << "frames: " << f.frames << " (" << f.playFrames << " in play)\n";
    out << "plays per stage:";
    for (int plays : f.plays) out << ' ' << plays;
    out << "\ngame seconds of play per stage:";
    for (double seconds : f.playSeconds) out << ' ' << static_cast<std::int64_t>(seconds);
    out << "\nfewest fish of levels 1-4 in a play frame:";
    for (std::uint32_t n : f.fewestFish) {
        if (n == std::numeric_limits<std::uint32_t>::max()) {
            out << " -";
        } else {
            out << ' ' << n;
        }
    }
    out << "\nplay frames lacking a fish level: " << f.framesLackingALevel;
    if (!f.firstLack.empty()) out << " (first: " << f.firstLack << ')';
    out << "\nscores:";
    for (std::int32_t score : f.scores) out << ' ' << score;
    out << "\nplays to the end of the time: " << f.timeUps;
    out << "\nnames entered: " << f.namesEntered << "\npresses:";
    for (const auto& [name, count] : f.presses) out << " [" << name << "] " << count;
    out << '\n';
    return out.str();
}

PlayDriver::PlayDriver(PlayPlan plan, window::ManualClock& clock, input::ScriptedInput& devices,
                       audio::RecordingAudio& audio)
    : plan_(std::move(plan)),
      clock_(clock),
      devices_(devices),
      audio_(audio),
      pad_(devices.PlugGamepad()),
      joystick_(devices.PlugJoystick()),
      random_(plan_.seed) {
    // Starting at the maximum lets the first count CountFish takes become the minimum.
    figures_.fewestFish.fill(std::numeric_limits<std::uint32_t>::max());
    // An empty stage list becomes {1}, so the modulo in Step and plan_.stages[turn_] in StepMenu
    // always have an entry.
    if (plan_.stages.empty()) plan_.stages = {1};
    const FramePacing pacing = FramePacingOfRun(plan_.stepMs);
    // The plan keeps the step that the pacing settled on, which Pump then advances the clock by.
    plan_.stepMs = pacing.stepMs;
    SetRefreshRate(pacing.refreshHz);
    // The watchdog thread is started last; the destructor stops and joins it.
    watchdog_ = std::thread([this] { Watch(); });
}

PlayDriver::~PlayDriver() {
    {
        // stop_ is set under the mutex that Watch waits on, so its wait_for predicate cannot miss
        // the change between a check and the wait.
        std::lock_guard lock(stopMutex_);
        stop_ = true;
    }
    stopSignal_.notify_all();
    // Joined before the devices are unplugged.
    watchdog_.join();
    devices_.Unplug(pad_);
    devices_.Unplug(joystick_);
}

double PlayDriver::RealSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// Both ends are included: Draw(0, 1) gives 0 or 1, and Draw(0, 3) is 0 one time in four.
int PlayDriver::Draw(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random_);
}

// Native events are handled first, then Step presses input for the next pass, then the manual
// clock moves on by one step of game time.
void PlayDriver::Pump() {
    HeadlessWindows::Pump();
    Step();
    clock_.Advance(plan_.stepMs);
}

void PlayDriver::Show(const gfx::FrameView&) {
    ++figures_.frames;
    // Published with relaxed atomics for the watchdog thread, which only needs to see a change.
    frameCount_.store(figures_.frames, std::memory_order_relaxed);
    watchedScene_.store(TheSceneState.scene, std::memory_order_relaxed);
    const std::uint32_t now = clock_.NowMs();
    const int stage = TheSceneState.stage;
    if (TheSceneState.scene == kScenePlay && stage >= 1 && stage <= kStageCount) {
        ++figures_.playFrames;
        // The unsigned subtraction gives the right gap even across a clock wrap; 16 ms adds 0.016
        // s, and one long gap adds at most kMaxFrameSeconds.
        figures_.playSeconds[stage - 1] +=
            std::min(static_cast<std::uint32_t>(now - lastFrameMs_) * 0.001, kMaxFrameSeconds);
        CountFish();
    }
    // Updated on every frame whatever the scene, so the gap is always measured from the previous
    // frame.
    lastFrameMs_ = now;
}

void PlayDriver::CountFish() {
    std::array<std::uint32_t, kFishLevels> count{};
    for (const PtrListNode* n = TheStageObjectManager.Objects().Head(); n != nullptr; n = n->next) {
        const auto* object = reinterpret_cast<const BasicGameObject*>(n->value);
        // Null entries and objects marked for removal are not counted as live fish.
        if (object == nullptr || IsMarkedForRemoval(*object)) continue;
        // Objects whose orientation is not a WaterOrientation, or that are not fish, are skipped.
        const auto* water = dynamic_cast<const WaterOrientation*>(object->orientation);
        if (water == nullptr || water->waterKind != kWaterObjectFish) continue;
        // Fish of a level outside 1 to kFishLevels are ignored.
        if (water->level >= 1 && water->level <= kFishLevels) ++count[water->level - 1];
    }
    bool lacking = false;
    for (int level = 1; level <= kFishLevels; ++level) {
        const std::uint32_t n = count[level - 1];
        figures_.fewestFish[level - 1] = std::min(figures_.fewestFish[level - 1], n);
        // Only the first missing level is looked at in each frame, so a frame that lacks several
        // levels counts once.
        if (n != 0 || lacking) continue;
        lacking = true;
        // Only the first lack of the whole run is described.
        if (figures_.firstLack.empty()) {
            std::ostringstream what;
            what << "frame " << figures_.frames << ", stage " << int{TheSceneState.stage}
                 << ", no fish of level " << level << " with "
                 << (CurrentStageState ? CurrentStageState->remainingSeconds : -1) << " s left";
            figures_.firstLack = what.str();
        }
    }
    if (lacking) ++figures_.framesLackingALevel;
}

void PlayDriver::Sample() {
    const MemorySample sample{RealSeconds(), ResidentBytes(), figures_.frames};
    samples_.push_back(sample);
    // The next sample is due plan_.sampleEverySeconds of real time after this one.
    nextSample_ = sample.seconds + plan_.sampleEverySeconds;
    audio_.ClearCalls();  // a long run keeps no history of sounds
    if (plan_.onSample) plan_.onSample(sample, figures_);
}

void PlayDriver::Step() {
    const std::uint8_t scene = TheSceneState.scene;
    if (scene != scene_) {
        // Leaving play releases every held control and moves turn_ round the plan: with stages {2,
        // 3} it goes 0, 1, 0.
        if (scene_ == kScenePlay) {
            ReleaseAll();
            turn_ = (turn_ + 1) % plan_.stages.size();
            const bool allPlayed =
                std::all_of(plan_.stages.begin(), plan_.stages.end(), [this](std::uint8_t stage) {
                    // Stages outside 1 to kStageCount count as played, so they never hold back
                    // warmSeconds, which is set once.
                    return stage < 1 || stage > kStageCount || figures_.plays[stage - 1] > 0;
                });
            if (allPlayed && figures_.warmSeconds < 0.0) figures_.warmSeconds = RealSeconds();
        }
        if (scene == kScenePlay && TheSceneState.stage >= 1 && TheSceneState.stage <= kStageCount) {
            ++figures_.plays[TheSceneState.stage - 1];
        }
        scene_ = scene;
        sceneAge_ = 0;
        resultShown_ = false;
        // Half the time an intro or running outro is skipped at a pass from 1 to 200; otherwise
        // -1, which sceneAge_ never reaches.
        skipAt_ = Draw(0, 1) == 0 ? Draw(1, 200) : -1;
        // Up to three random cursor taps before the menu is steered.
        wander_ = Draw(0, 3);
        wait_ = kMenuGap;
    }
    ++sceneAge_;
    if (RealSeconds() >= nextSample_) Sample();
    // A pass that answered a dialog does nothing else.
    if (AnswerDialogs()) return;
    // done is asked until it first says yes; after that the driver only taps the exit key.
    if (!finishing_ && plan_.done && plan_.done(figures_, RealSeconds())) {
        finishing_ = true;
        ReleaseAll();
        Sample();
    }
    if (finishing_) {
        if (passesSinceExit_++ % 10 == 0) Tap(DefaultKey(kActionExit));
        if (passesSinceExit_ > kExitPasses) {
            ADD_FAILURE() << "the exit key did not end the program";
            // Zeroing IsRunning ends the program's loop so the test can return.
            IsRunning = 0;
        }
        return;
    }
    switch (scene) {
        case kScenePlay:
            PlayRandomly();
            break;
        case kSceneIntro:
            if (sceneAge_ == skipAt_) Tap(DefaultKey(kActionDecide));
            break;
        case kSceneOutro:
            if (TheSceneState.running) {
                if (sceneAge_ == skipAt_) Tap(DefaultKey(kActionDecide));
                break;
            }
            // Scores are taken once per visit to the result screen, because resultShown_ is reset
            // on each scene change.
            if (!resultShown_) {
                resultShown_ = true;
                if (CurrentStageState) {
                    figures_.scores.push_back(CurrentStageState->integerScore);
                    // A remaining time of 0 counts as a play that ran to the end of the time.
                    if (CurrentStageState->remainingSeconds == 0) ++figures_.timeUps;
                }
            }
            StepMenu();
            break;
        case kSceneMainMenu:
        case kSceneStageSelect:
            StepMenu();
            break;
        default:
            break;
    }
}

void PlayDriver::Press(std::size_t index, bool down, std::int32_t value) {
    const Control& c = RandomControls()[index].control;
    // Controls that are not on the joystick go to the gamepad.
    const std::uint32_t stick = c.device == DeviceClass::kJoystick ? joystick_ : pad_;
    switch (c.kind) {
        case ControlKind::kKey:
            devices_.Key(c.index, down);
            break;
        case ControlKind::kButton:
            if (c.device == DeviceClass::kMouse) {
                devices_.MouseButton(c.index, down);
            } else {
                devices_.PadButton(stick, c.index, down);
            }
            break;
        case ControlKind::kWheel:
            // The wheel only moves on the press; there is nothing to let go.
            if (down) devices_.Wheel(value);
            break;
        case ControlKind::kAxis:
            // Letting go of an axis puts it back to 0, and letting go of a hat centres it.
            devices_.PadAxis(stick, c.index, down ? value : 0);
            break;
        case ControlKind::kHat:
            devices_.Hat(stick, down ? static_cast<std::uint32_t>(value) : input::kHatCentred);
            break;
    }
    // Presses are counted by control name, on the press only.
    if (down) ++figures_.presses[input::ControlName(c)];
}

void PlayDriver::PlayRandomly() {
    for (auto h = held_.begin(); h != held_.end();) {
        // Each play pass counts a hold down; the control is let go on the pass where it reaches 0.
        if (--h->pumpsLeft > 0) {
            ++h;
            continue;
        }
        Press(h->control, false, 0);
        h = held_.erase(h);
    }
    // Spells of pressing and of leaving the line alone, so that fish get to bite and some plays
    // last until the time is up.
    if (--spellLeft_ <= 0) {
        // A calm spell comes one time in three, and each spell lasts 30 to 600 play passes.
        calm_ = Draw(0, 2) == 0;
        spellLeft_ = Draw(30, 600);
    }
    // In a busy spell a new press starts on one pass in four.
    if (calm_ || Draw(0, 3) != 0) return;
    // Built once, in the same order as RandomControls, so the index drawn names the same control.
    static const std::vector<double> weights = [] {
        std::vector<double> w;
        for (const RandomControl& c : RandomControls()) w.push_back(c.weight);
        return w;
    }();
    const std::size_t index =
        std::discrete_distribution<std::size_t>(weights.begin(), weights.end())(random_);
    // A control already held is not pressed again.
    if (std::any_of(held_.begin(), held_.end(),
                    [index](const Held& h) { return h.control == index; })) {
        return;
    }
    const RandomControl& pick = RandomControls()[index];
    std::int32_t value = 0;
    const int sign = Draw(0, 1) ? 1 : -1;
    switch (pick.control.kind) {
        case ControlKind::kWheel:
            value = sign * Draw(1, 3);
            break;
        case ControlKind::kAxis:
            value = sign * Draw(100, 1000);
            break;
        case ControlKind::kHat:
            // One of the eight values from 0 to 31500 in steps of 4500.
            value = 4500 * Draw(0, 7);
            break;
        default:
            break;
    }
    Press(index, true, value);
    // Controls with a longest hold of 0, such as the wheel, are never put on the held list.
    if (pick.maxHold > 0) held_.push_back(Held{index, Draw(pick.minHold, pick.maxHold)});
}

void PlayDriver::ReleaseAll() {
    // Every held control is let go at once, so none stays down into the next scene.
    for (const Held& h : held_) Press(h.control, false, 0);
    held_.clear();
}

// Down and up in the same pass.
void PlayDriver::Tap(std::uint16_t key) {
    devices_.Key(key, true);
    devices_.Key(key, false);
}

void PlayDriver::StepMenu() {
    // kMenuGap passes go by between two menu keys.
    if (wait_ > 0) {
        --wait_;
        return;
    }
    wait_ = kMenuGap;
    static const std::uint16_t kCursorKeys[] = {DefaultKey(kActionUp), DefaultKey(kActionDown),
                                                DefaultKey(kActionLeft), DefaultKey(kActionRight)};
    if (wander_ > 0) {
        --wander_;
        Tap(kCursorKeys[Draw(0, 3)]);
        return;
    }
    const SceneState& s = TheSceneState;
    // On stage select the driver first moves the cursor to the start entry, then moves to the
    // planned stage (stageCursor is one less than the stage, so stage 3 is chosen at 2), then
    // presses decide.
    if (s.scene == kSceneStageSelect) {
        const std::uint8_t stage = plan_.stages[turn_];
        if (s.menuCursor != EntryOf(kCommandStartStageFromSelect)) {
            Tap(DefaultKey(s.focus == 0 ? kActionUp : kActionRight));
        } else if (s.stageCursor + 1 != stage) {
            Tap(DefaultKey(s.focus == 1 ? kActionDown : kActionRight));
        } else {
            Tap(DefaultKey(kActionDecide));
        }
        return;
    }
    // The result screen goes either way to the stage select; the main menu there.
    const std::uint8_t command = s.scene == kSceneOutro && (figures_.scores.size() % 2 == 0)
                                     ? kCommandMainMenu
                                     : kCommandStageSelect;
    const std::int32_t entry = EntryOf(command);
    // An absent entry presses nothing.
    if (entry < 0) return;
    Tap(DefaultKey(s.menuCursor == entry ? kActionDecide : kActionDown));
}

bool PlayDriver::AnswerDialogs() {
    // Without a modal there is nothing to look for.
    if (IsModal == 0) return false;
    const std::vector<HWND> open = ui::OpenDialogs();
    for (HWND dialog : open) {
        ui::DialogDriver::WaitIdle(dialog, std::chrono::seconds(1));
        if (ui::TemplateIdOf(dialog) == IDD_NAMEENTRY) {
            // A name-entry dialog gets "Soak" typed in before OK; every other dialog is just
            // confirmed with OK.
            ui::DialogDriver::Type(dialog, IDC_NAME, "Soak");
            ++figures_.namesEntered;
        }
        ui::DialogDriver::Click(dialog, IDOK);
        ui::DialogDriver::WaitClosed(dialog, std::chrono::seconds(1));
    }
    // True when any dialog was open, which makes Step skip the rest of the pass.
    return !open.empty();
}

void PlayDriver::Watch() {
    std::unique_lock lock(stopMutex_);
    std::uint64_t seen = 0;
    auto since = std::chrono::steady_clock::now();
    // Wakes every 100 ms, or at once when stop_ is set; any new frame restarts the timer.
    while (!stopSignal_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_; })) {
        const std::uint64_t frames = frameCount_.load(std::memory_order_relaxed);
        const auto now = std::chrono::steady_clock::now();
        if (frames != seen) {
            seen = frames;
            since = now;
            continue;
        }
        if (now - since < (frames == 0 ? kStartLimit : kHangLimit)) continue;
        // The main thread is stuck: nothing there can report any more.
        std::fprintf(stderr, "HANG: no frame for %lld s of real time after frame %llu (scene %u)\n",
                     static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::seconds>(now - since).count()),
                     static_cast<unsigned long long>(frames),
                     unsigned{watchedScene_.load(std::memory_order_relaxed)});
        std::fflush(stderr);
        // _Exit ends the process without running destructors or exit handlers, which would
        // otherwise wait on the stuck main thread.
        std::_Exit(3);
    }
}

PlayTest::Outcome PlayTest::Play(const PlayPlan& plan) {
    PlayDriver driver(plan, clock_, devices_, audio_);
    StartHeadless(driver, driver);
    const int result = WinMain(&ProgramResources(), nullptr, nullptr, SW_SHOWDEFAULT);
    // Both hooks are cleared before the driver goes out of scope at the end of this function.
    window::SetWindowBackend(nullptr);
    gfx::Environment().presenter = nullptr;
    // WinMain has to return 1 for the run to count as a normal end.
    EXPECT_EQ(result, 1);
    for (const ui::MessageBoxRequest& box : boxes_.Shown()) {
        // Any message box shown during the run fails the test.
        ADD_FAILURE() << "READ ERROR: a box was shown: " << box.caption << ": " << box.text;
    }
    EXPECT_TRUE(driver.Finished()) << "the program ended before the plan was done";
    return Outcome{driver.Figures(), driver.Samples()};
}

}  // namespace qv::test
