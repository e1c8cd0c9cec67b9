// The seeded bot of the tuning runs, shared with the transcript of the golden run: it lowers
// the hook to the nearest fish it can hook, raises with a player's timing (at the middle of the
// drawn hook meter's hit band, off by up to 60 ms), lands once its chain is of level 2 or more, and
// throws both items now and then, the ball at an enemy that comes for the hook. It plays on through
// the outro to the result screen. One Tick before every frame.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <set>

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
#include "platform/input/Controls.h"
#include "platform/input/ScriptedInput.h"
#include "platform/ui/DialogDriver.h"
#include "resources/Resources.h"
#include "support/DefaultMap.h"
#include "support/FrameCapture.h"

namespace qv::test {

// The bot's keys, as the default map has them.
namespace key {
inline const std::uint16_t kRaise = DefaultKey(kActionUp);
inline const std::uint16_t kLower = DefaultKey(kActionDown);
inline const std::uint16_t kRight = DefaultKey(kActionRight);
inline const std::uint16_t kLeft = DefaultKey(kActionLeft);
inline const std::uint16_t kLand = DefaultKey(kActionLand);
inline const std::uint16_t kGroundBait = DefaultKey(kActionItemKey1);
inline const std::uint16_t kBall = DefaultKey(kActionItemKey2);
inline const std::uint16_t kDischarge = DefaultKey(kActionDischarge);
inline const std::uint16_t kDecide = DefaultKey(kActionDecide);
}  // namespace key

// What one run of a stage gave.
struct RunResult {
    float score = 0.0f;
    int landed[5] = {};       // landed chains by catch level
    double firstBite = -1.0;  // seconds of play to the first fish on the hook; -1 none
    int chancesLost = 0;
    bool outOfChances = false;  // the stage ended by losing every chance
    bool fishMet[4] = {};       // a fish of the level chased or bit the hook
    bool enemyMet[3] = {};      // an enemy of the level chased or bit the hook, or was shocked
    int lostOnStrike = 0;       // chances lost by a missed or timed-out strike
    int lostToEnemies = 0;      // chances lost to an enemy's bite
    int discharges = 0;         // rings of the electric ball
    bool outro = false;         // the stage ended in the outro
    bool resultShown = false;   // and the outro gave way to the result screen
};

inline BasicGameObject* ObjectOf(const PtrListNode* n) {
    return reinterpret_cast<BasicGameObject*>(n->value);
}

inline const WaterOrientation* WaterOf(const BasicGameObject* o) {
    return o != nullptr ? dynamic_cast<const WaterOrientation*>(o->orientation) : nullptr;
}

inline bool IsAlive(const BasicGameObject& o) {
    return (o.stateBits & (kStateDying | kStateRemove)) == 0 && o.paused == 0;
}

// The bot: one Tick before every frame, reading the game's objects for what a player sees on
// the screen and the presented frame for the meter.
class Bot {
  public:
    // stepMs: the clock step of each frame the bot plays.
    Bot(input::ScriptedInput& devices, const FrameCapture& capture, int stage, unsigned seed,
        std::uint32_t stepMs = 16)
        : devices_(devices),
          capture_(capture),
          stage_(stage),
          stepMs_(stepMs),
          random_(seed),
          timing_(seed ^ 0x9e3779b9u) {}

    // False once the run is over.
    bool Tick() {
        See();
        // Longer than any stage.
        if (++frames_ > static_cast<int>(200 * 1000 / stepMs_)) {
            ADD_FAILURE() << "stage " << stage_ << " did not end";
            return false;
        }
        switch (TheSceneState.scene) {
            case kSceneMainMenu:
                if (capture_.frames > 5) Tap(key::kDecide);
                return true;
            case kSceneStageSelect:
                if (++menuFrames_ % 4 != 0) return true;
                if (TheSceneState.stageCursor != stage_ - 1)
                    Tap(key::kRight);
                else
                    Tap(key::kDecide);
                return true;
            case kSceneIntro:
                if (++menuFrames_ % 8 == 0) Tap(key::kDecide);
                return true;
            case kScenePlay:
                Play();
                return true;
            case kSceneOutro:
                return Outro();
            default:
                return true;
        }
    }
    const RunResult& Result() const { return result_; }

  private:
    void Hold(std::uint16_t k, bool down) {
        const bool held = held_.count(k) != 0;
        if (held == down) return;
        devices_.Key(k, down);
        if (down)
            held_.insert(k);
        else
            held_.erase(k);
    }
    void Tap(std::uint16_t k) {
        devices_.Key(k, true);
        devices_.Key(k, false);
    }
    void ReleaseAll() {
        for (std::uint16_t k : std::set<std::uint16_t>(held_)) Hold(k, false);
    }
    double PlaySeconds() const {
        return stageSeconds_ -
               (CurrentStageState->remainingSeconds - TheStageObjectManager.accumulator);
    }
    double TimeLeft() const { return stageSeconds_ - PlaySeconds(); }

    // The time as a player has it: the stamp of the frame on the screen, the time it took since
    // the one before, and the usual time between frames, from the last few.
    void See() {
        const std::uint32_t now = LastFrameTime;
        const std::uint32_t step = now - lastFrameAt_;
        lastFrameAt_ = now;
        stepNowMs_ = stepMs_;
        if (!seen_ || step == 0 || step > 250) {
            seen_ = true;
            return;  // the first frame, or a scene load in between
        }
        stepNowMs_ = step;
        steps_[stepCount_++ % kSteps] = step;
    }
    double FrameMs() const {
        const std::size_t n = std::min(stepCount_, kSteps);
        if (n == 0) return stepMs_;
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum += steps_[i];
        return sum / static_cast<double>(n);
    }
    float Uniform(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(random_);
    }

    void Play() {
        PlayerGameObject* p = CurrentPlayer;
        if (p == nullptr || CurrentStageState == nullptr) return;
        if (!started_) {
            started_ = true;
            stageSeconds_ = CurrentStageState->remainingSeconds;
            startChances_ = CurrentStageState->chances;
            nextItemAt_ = Uniform(6.0f, 14.0f);
            NewChain();
        }
        Watch(*p);
        if (p->hooked != 0) {
            Strike(*p);
            return;
        }
        pressAt_ = -1.0;
        ReleaseKeysOf({key::kLand, key::kDischarge});
        if (p->paused != 0 || p->busy != 0 || (p->stateBits & 0xF0000) != 0) {
            ReleaseAll();
            return;
        }
        if (Items(*p)) return;
        const bool landTime =
            p->catchLevel >= 4 ||
            (p->catchLevel >= 2 && (p->catchLevel >= chainGoal_ ||
                                    PlaySeconds() - chainSince_ > 25.0 || TimeLeft() < 10.0));
        if (landTime) {
            Land(*p);
            return;
        }
        Fish(*p);
    }

    // The outro plays out; the result screen ends the run, once any new record has its name.
    bool Outro() {
        if (!result_.outro) {
            result_.outro = true;
            Finish();
        }
        if (TheSceneState.running) return true;
        if (IsModal != 0) {
            for (HWND dialog : ui::OpenDialogs()) {
                ui::DialogDriver::WaitIdle(dialog, std::chrono::seconds(1));
                if (ui::TemplateIdOf(dialog) == IDD_NAMEENTRY)
                    ui::DialogDriver::Type(dialog, IDC_NAME, "Bot");
                ui::DialogDriver::Click(dialog, IDOK);
                ui::DialogDriver::WaitClosed(dialog, std::chrono::seconds(1));
            }
            return true;
        }
        result_.resultShown = TheSceneState.menuEntryCount > 0;
        return false;
    }

    void ReleaseKeysOf(std::initializer_list<std::uint16_t> keys) {
        for (std::uint16_t k : keys) Hold(k, false);
    }

    void NewChain() {
        const float r = Uniform(0.0f, 1.0f);
        chainGoal_ = r < 0.4f ? 2u : r < 0.65f ? 3u : 4u;
        chainSince_ = PlaySeconds();
    }

    // What the stage shows this frame: bites, losses, landings.
    void Watch(const PlayerGameObject& p) {
        const std::int32_t chances = CurrentStageState->chances;
        const int lostNow = lastChances_ > chances ? lastChances_ - chances : 0;
        const bool lostChance = lostNow > 0;
        if (lostChance) NewChain();
        lastChances_ = chances;
        bool enemyBit = false;
        if (landingLevel_ != 0 && p.catchLevel == 0) {
            result_.landed[std::min<std::uint32_t>(landingLevel_, 4)] += 1;
            landingLevel_ = 0;
            NewChain();
        }
        if (landingLevel_ != 0 && p.catchLevel != 0 && (p.stateBits & 0xF0000) == 0 &&
            p.busy == 0 && (landingWaitMs_ += stepNowMs_) > 480.0) {
            landingLevel_ = 0;  // the landing was refused
        }
        if (p.hooked != 0 && p.itemOnHook == 0 && p.hookedObject != nullptr) {
            const std::int32_t id = p.hookedObject->typeId;
            if (id >= 11 && id <= 14) {
                result_.fishMet[id - 11] = true;
                if (result_.firstBite < 0.0) result_.firstBite = PlaySeconds();
            }
        }
        std::set<const BasicGameObject*> lost;
        int rings = 0;
        enemyChasing_ = false;
        for (PtrListNode* n = TheStageObjectManager.Objects().Head(); n != nullptr; n = n->next) {
            const BasicGameObject* o = ObjectOf(n);
            if (o->typeId == kTypeDischarge) ++rings;
            const WaterOrientation* w = WaterOf(o);
            if (w == nullptr) continue;
            if ((o->stateBits & 0xF0) == 0x20 && w->target.object != nullptr &&
                w->target.object->typeId == kTypeHook) {
                Met(*w);  // it chases the hook
                if (w->waterKind == kWaterObjectEnemy) enemyChasing_ = true;
            }
            if ((o->stateBits & 0x800) == 0) continue;
            lost.insert(o);
            if (lostLook_.count(o) != 0) continue;
            // Its look after a loss: it took the bait or the hook.
            if (w->waterKind == kWaterObjectEnemy && w->level >= 1 && w->level <= 3) {
                result_.enemyMet[w->level - 1] = true;
                enemyBit = true;
                biterLevel_ = w->level;
                biterAt_ = w->centre;
            }
            if (w->waterKind == kWaterObjectFish && w->level >= 1 && w->level <= 4)
                result_.fishMet[w->level - 1] = true;
        }
        lostLook_ = std::move(lost);
        if (rings > rings_) result_.discharges += rings - rings_;
        rings_ = rings;
        if (lostChance && enemyBit) {
            result_.lostToEnemies += lostNow;
        } else if (lostChance && wasHooked_) {
            result_.lostOnStrike += lostNow;
        }
        if (lostChance && std::getenv("QV_TUNING_TRACE") != nullptr) {
            std::printf("stage %d %.1f s: %d lost, %s, catch level %u, hook (%.0f, %.0f)\n", stage_,
                        PlaySeconds(), lostNow,
                        enemyBit     ? (biterLevel_ == 1   ? "enemy 1"
                                        : biterLevel_ == 2 ? "enemy 2"
                                                           : "enemy 3")
                        : wasHooked_ ? "strike"
                                     : "other",
                        p.catchLevel, lastHook_.x, lastHook_.y);
            if (enemyBit) std::printf("   biter at (%.0f, %.0f)\n", biterAt_.x, biterAt_.y);
        }
        lastHook_ = HookPosition;
        wasHooked_ = p.hooked != 0;
        for (int level = 1; level <= 3; ++level) {
            if (CurrentStageState->stats.enemies[level - 1] > 0) result_.enemyMet[level - 1] = true;
        }
    }

    void Met(const WaterOrientation& w) {
        if (w.waterKind == kWaterObjectEnemy && w.level >= 1 && w.level <= 3)
            result_.enemyMet[w.level - 1] = true;
        if (w.waterKind == kWaterObjectFish && w.level >= 1 && w.level <= 4)
            result_.fishMet[w.level - 1] = true;
    }

    // The hook meter as a player takes it: once the bar is on screen, the middle of its hit band
    // is aimed at, and the raise goes down on the frame nearest to when the indicator should be
    // there, off by a human error uniform within +-60 ms.
    void Strike(const PlayerGameObject&) {
        ReleaseKeysOf({key::kLower, key::kLeft, key::kRight, key::kLand});
        if (held_.count(key::kRaise) != 0) {
            Hold(key::kRaise, false);
            pressAt_ = -1.0;
            return;
        }
        const FishingPMObject& meter = ThePowerMeterPair.meter2;
        if (meter.state != kBufferShown || meter.orientation == nullptr ||
            meter.indicator.orientation == nullptr || !(meter.period > 0.0f)) {
            return;
        }
        if (pressAt_ < 0.0) pressAt_ = PressTime(meter);
        if (pressAt_ < 0.0) return;  // the bar is not drawn yet
        // The next frame reads the raise: it goes down when that frame is the one nearest to
        // the aimed time, whatever the time between frames.
        const double frame = FrameMs();
        if (LastFrameTime + frame > pressAt_ - frame * 0.5) {
            Hold(key::kRaise, true);
            pressAt_ = -1.0;
        }
    }

    // The time (ms of the frame clock) at which the frame that reads the raise should come: the
    // middle of the hit band, off by the player's error; -1 when the drawn frame shows no hit
    // band yet.
    double PressTime(const FishingPMObject& meter) {
        const int x = static_cast<int>(meter.orientation->centre.x) + 4;
        // The tip's row at the start of a pass; it climbs the bar's height in one period.
        const float bottom = meter.indicator.orientation->initialCentre.y + 8.0f;
        const int hit = static_cast<int>(meter.hookThreshold * 255.0f);
        int bandTop = 0;
        int bandRows = 0;
        for (int y = static_cast<int>(bottom - PowerMeterHeight), top = 0, rows = 0;
             y <= static_cast<int>(bottom); ++y) {
            if (capture_.RedAt(x, y) < hit) {
                rows = 0;
                continue;
            }
            if (rows++ == 0) top = y;
            if (rows > bandRows) {
                bandTop = top;
                bandRows = rows;
            }
        }
        if (bandRows == 0) return -1.0;
        const double speed = PowerMeterHeight / meter.period;  // pixels per second
        const double middle = (bottom - (bandTop + bandRows * 0.5)) / speed;
        const double aim = middle + std::uniform_real_distribution<double>(-0.06, 0.06)(timing_);
        // The meter moves on by a frame before it reads a raise; the next frame is the first
        // that can.
        const double frame = FrameMs() * 0.001;
        double wait = aim - meter.elapsed;
        while (wait < frame * 0.5) wait += meter.period;
        return LastFrameTime + wait * 1000.0;
    }

    // Up out of the water, then the landing.
    void Land(PlayerGameObject& p) {
        ReleaseKeysOf({key::kLower, key::kLeft, key::kRight});
        if (p.baitInWater != 0) {
            Hold(key::kRaise, true);
            return;
        }
        Hold(key::kRaise, false);
        if (landingLevel_ == 0) {
            landingLevel_ = p.catchLevel;
            landingWaitMs_ = 0.0;
        }
        if (held_.count(key::kLand) == 0) Hold(key::kLand, true);
    }

    // Now and then an item, the ground bait and the ball in turn, thrown with a random hold, and
    // the ball whenever an enemy comes for the hook; the ball is set off as soon as it may
    // discharge (2 s after the throw), before a fish or the enemy can take it.
    bool Items(const PlayerGameObject& p) {
        if (charging_ != 0) {
            // Let go on the last frame before the hold is over.
            chargeLeftMs_ -= stepNowMs_;
            if (chargeLeftMs_ < FrameMs()) {
                Hold(charging_, false);
                if (charging_ == key::kBall) dischargeAt_ = PlaySeconds() + Uniform(2.1f, 2.8f);
                charging_ = 0;
            }
            return true;
        }
        if (dischargeAt_ > 0.0 && PlaySeconds() >= dischargeAt_) {
            dischargeAt_ = -1.0;
            Hold(key::kDischarge, true);
            return true;
        }
        // An enemy after the hook is met with a ball, chain or no chain.
        const bool defend = enemyChasing_ && dischargeAt_ < 0.0 && p.currentItems[1] != nullptr &&
                            PlaySeconds() > defendAfter_;
        if (defend) nextBall_ = true;
        if (p.meterFlags != 0 || (!defend && (PlaySeconds() < nextItemAt_ || p.catchLevel != 0)))
            return false;
        if (defend) defendAfter_ = PlaySeconds() + 8.0;
        nextItemAt_ = PlaySeconds() + Uniform(12.0f, 24.0f);
        const std::uint16_t k = nextBall_ ? key::kBall : key::kGroundBait;
        const int slot = nextBall_ ? 1 : 0;
        nextBall_ = !nextBall_;
        if (p.currentItems[slot] == nullptr) return false;
        ReleaseAll();
        Hold(k, true);
        charging_ = k;
        chargeLeftMs_ = Uniform(0.3f, 1.0f) * 1000.0f;
        return true;
    }

    // The nearest fish the hook can take: the hook goes to it, and waits once one comes for it.
    void Fish(const PlayerGameObject& p) {
        const BasicGameObject* best = nullptr;
        float bestDistance = 0.0f;
        const std::int32_t wanted = 11 + static_cast<std::int32_t>(p.catchLevel);
        for (PtrListNode* n = TheStageObjectManager.Objects().Head(); n != nullptr; n = n->next) {
            const BasicGameObject* o = ObjectOf(n);
            const WaterOrientation* w = WaterOf(o);
            if (w == nullptr || o->typeId != wanted || !IsAlive(*o)) continue;
            // A fish it can hook comes for the hook: the hook waits for it, as a player's does;
            // a hook that went after it would only lead it on.
            if ((o->stateBits & 0xF0) == 0x20 && w->target.object != nullptr &&
                w->target.object->typeId == kTypeHook) {
                ReleaseKeysOf({key::kLeft, key::kRight, key::kRaise, key::kLower});
                return;
            }
            if (w->centre.y <= WaterLineY + 8.0f) continue;
            const float d = std::hypot(w->centre.x - HookPosition.x, w->centre.y - HookPosition.y);
            if (best == nullptr || d < bestDistance) {
                best = o;
                bestDistance = d;
            }
        }
        if (best == nullptr) {
            ReleaseKeysOf({key::kLeft, key::kRight, key::kRaise, key::kLower});
            return;
        }
        const Vector2 at = best->orientation->centre;
        const float dx = at.x - HookPosition.x;
        Hold(key::kRight, dx > 10.0f);
        Hold(key::kLeft, dx < -10.0f);
        const float dy = at.y - HookPosition.y;
        Hold(key::kLower, dy > 6.0f);
        Hold(key::kRaise, dy < -6.0f);
    }

    void Finish() {
        ReleaseAll();
        if (CurrentStageState == nullptr) return;
        if (CurrentPlayer != nullptr) Watch(*CurrentPlayer);  // the loss that ended the stage
        result_.score = CurrentStageState->score;
        result_.chancesLost = startChances_ - CurrentStageState->chances;
        result_.outOfChances = CurrentStageState->chances <= 0;
    }

    input::ScriptedInput& devices_;
    const FrameCapture& capture_;
    const int stage_;
    const std::uint32_t stepMs_;
    std::mt19937 random_;
    std::mt19937 timing_;    // the player's error at the hook meter, apart from every other choice
    double pressAt_ = -1.0;  // the aimed read of the running strike (frame clock ms); -1 none
    static constexpr std::size_t kSteps = 8;
    std::uint32_t steps_[kSteps] = {};  // the last times between frames, ms
    std::size_t stepCount_ = 0;
    std::uint32_t lastFrameAt_ = 0;
    bool seen_ = false;
    double stepNowMs_ = 16.0;  // the time between the last two frames
    std::set<std::uint16_t> held_;
    int frames_ = 0;
    int menuFrames_ = 0;
    bool started_ = false;
    double stageSeconds_ = 0.0;
    std::int32_t startChances_ = 0;
    std::int32_t lastChances_ = 0;
    std::uint32_t chainGoal_ = 2;
    double chainSince_ = 0.0;
    std::uint32_t landingLevel_ = 0;
    double landingWaitMs_ = 0.0;
    double nextItemAt_ = 0.0;
    bool nextBall_ = false;
    std::uint16_t charging_ = 0;
    double chargeLeftMs_ = 0.0;
    double dischargeAt_ = -1.0;
    std::set<const BasicGameObject*> lostLook_;
    int rings_ = 0;
    bool enemyChasing_ = false;
    double defendAfter_ = 0.0;
    bool wasHooked_ = false;
    std::uint32_t biterLevel_ = 0;
    Vector2 biterAt_{};
    Vector2 lastHook_{};
    RunResult result_;
};

}  // namespace qv::test
