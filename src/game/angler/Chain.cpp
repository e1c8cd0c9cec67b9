// The chain on the line: catching, landing and scoring it, the dead fish of dropped chains and
// carried prey, and what a fish does to a smaller fish it reaches.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/GameSystem.h"
#include "base/MathUtil.h"
#include "base/Random.h"
#include "base/ReadError.h"
#include "engine/Effect.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/Physics.h"
#include "engine/Sound/AudioManager.h"
#include "engine/Texture.h"
#include "game/angler/Angler.h"
#include "game/angler/AnglerParts.h"
#include "game/fish/Population.h"
#include "game/item/Item.h"
#include "game/paralysis/BubbleBurst.h"
#include "highscore/PlayResult.h"

using namespace angler;

namespace {

// Chain scoring: the first fish of a level counts a quarter of its level score, each further fish
// 0.1 more, never more than 5 times the score.
constexpr float kFirstFactor = 0.25f;
constexpr float kFactorStep = 0.1f;
constexpr float kFactorCap = 5.0f;
// A chained level gets a multiplier of 1 + 0.5c, where c counts the run of chained levels ending
// at it.
constexpr float kMultiplierStep = 0.5f;
// Largest distance from the hook at which a dead fish is found; a fish must be strictly closer.
constexpr float kNearHook = 32.0f;

struct Range {
    float min;
    float max;
};

// Stage list nodes keep the object pointer in their value field.
BasicGameObject* ObjectOf(const PtrListNode* n) {
    return reinterpret_cast<BasicGameObject*>(n->value);
}

// The dead fish's template of the level for the stage being played.
BasicGameObject* CreateDeadFish(std::uint32_t level) {
    char name[40];
    // Hard stages use their own dead fish templates; the level is written as a number after
    // "Fish0".
    std::snprintf(name, sizeof name, IsHardStage() ? "Fish0%u_Dead_Hard.txt" : "Fish0%u_Dead.txt",
                  level);
    ParseFileInfo info;
    return TheGameSystem.CreateObjectFromTemplate(&TheStageObjectManager, name, &info);
}

// The level in a name "Fish<level>_..."; 0 when it has none from 1 to 4.
std::uint32_t LevelFromName(const BasicGameObject& object) {
    // The stored name need not end in a zero byte, so it is copied into a zeroed buffer one byte
    // longer before scanning.
    char name[sizeof object.objectName + 1] = {};
    std::memcpy(name, object.objectName, sizeof object.objectName);
    int level = 0;
    // "Fish03_Dead" gives 3; "Fish5_x", "Fish0_x" or a name with no underscore after the number
    // give 0.
    if (std::sscanf(name, "Fish%d_", &level) != 1 || level < 1 || level > 4) return 0;
    return static_cast<std::uint32_t>(level);
}

// A dead fish of a landed chain flies up from the hook and falls on the shore.
void LaunchDeadFish(std::uint32_t level, Range* range, bool facingLeft) {
    // Horizontal speed ranges for levels 1 to 3, slower for bigger fish; level 4 keeps the range
    // passed in, so it reuses the caller's last range.
    static constexpr Range kRanges[3] = {{100, 130}, {70, 100}, {40, 70}};
    BasicGameObject* fish = CreateDeadFish(level);
    // When the template cannot be made, the range is left as it was and nothing is launched.
    if (fish == nullptr || fish->orientation == nullptr) return;
    if (level >= 1 && level <= 3) *range = kRanges[level - 1];
    float vx = RandomFloat(kKeepRandomSeed, &range->min, &range->max);
    if (facingLeft) vx = -vx;
    // The upward speed range is three times the horizontal one: level 1 gives 300 to 390.
    const float minY = 3.0f * range->min;
    const float maxY = 3.0f * range->max;
    const float vy = RandomFloat(kKeepRandomSeed, &minY, &maxY);
    BasicOrientation* o = fish->orientation;
    o->SetPosition(nullptr, HookPosition.x, HookPosition.y);
    fish->SetState(kStateDying, nullptr, 1);
    const float kLo = 0.3f;
    const float kHi = 0.4f;
    const float k = RandomFloat(kKeepRandomSeed, &kLo, &kHi);
    o->AddBounceAndFreeFall(2, HookPosition.y, 100.0f, 0.0f, vy, k);
    // The horizontal drift slows by 1% of its speed; when the engine returns a
    // bounce-and-free-fall physics, its cap is set to 500.
    if (auto* drift = dynamic_cast<Physics_BounceAndFreeFall*>(
            o->AddWaterMove(1, HookPosition.x, 0.0f, 0.0f, vx, std::fabs(vx) * 0.01f, -1.0f, 0))) {
        drift->cap = 500.0f;
    }
    TheEffectManager.StartDeathFishGetUp(fish);
    const float lo = -1.0f;
    const float hi = 1.0f;
    // A random x from -1 to 1 with y = 1 gives a tilt at most 45 degrees from the y axis; the
    // angle in radians is turned into degrees.
    Vector2 tilt{RandomFloat(kKeepRandomSeed, &lo, &hi), 1.0f};
    NormalizeVector2(tilt, tilt);
    o->SetAngle(
        static_cast<float>(FullAngleBetweenVectors2(Vector2{1.0f, 0.0f}, tilt) * 57.2957763671875));
    if (DynamicOrientation* d = DynamicOf(fish)) {
        // The fish is kept inside a 640-wide area from the top down to the water line.
        d->bounds = RECT{0, 0, 640, static_cast<std::int32_t>(std::trunc(WaterLineY))};
    }
}

// Steps shared by both catch paths, run while hookedObject still points at the caught fish.
void CatchSteps(PlayerGameObject& p, BasicGameObject* fish, std::uint32_t level) {
    WaterOrientation* w = WaterOf(fish);
    if (p.bait != nullptr && p.bait->currentTexture != nullptr) {
        p.bait->currentTexture->rotationOffset = 90.0f;
    }
    TheGameSystem.SpawnGetEffect();
    TheAudioManager.PlayGetSound(static_cast<std::int32_t>(level));
    if (level >= 1 && level <= 4) {
        // A caught fish above level 1 adds its carried prey to the count of the level below: a
        // level 3 fish carrying 2 adds 2 to the level 2 count and 1 to its own.
        if (level != 1 && w != nullptr) p.chainCounts[level - 2] += w->carriedPrey;
        p.chainCounts[level - 1] += 1;
    }
    p.AddChainedFish(w);
    // A copy of the caught fish appears at its spawn point so the population stays the same.
    if (BasicGameObject* clone = CloneFishAtSpawn(fish)) TheEffectManager.StartSpawnScaling(clone);
    // Must run before the fish is marked: fish that were chasing it now chase the bait and become
    // chained.
    p.RetargetFishToBait();
    fish->paused = 1;
    fish->stateBits = kStateRemove;
}

}  // namespace

namespace angler {

// Without an indexed animation texture, the player only returns to the default state and stays
// unpaused.
void StartLandingAnimation(PlayerGameObject& p, std::uint32_t level, bool scaled) {
    auto* anim = dynamic_cast<AnimIndexEventTexture*>(p.currentTexture);
    if (anim == nullptr) {
        p.SetState(kStateDefault, nullptr, 0);
        return;
    }
    // Restarts the animation from its first frame; busy and paused stay set until the end-of-loop
    // commands unpause.
    anim->timeInFrame = 0.0;
    anim->frame = 0;
    p.busy = 1;
    p.paused = 1;
    SetUnpauseCommands(anim, &p, p.bait);
    anim->SetIntervalsFromPlayer(static_cast<std::uint8_t>(level), scaled);
}

}  // namespace angler

// Only fish score: levels 1 to 4 give 20, 40, 120 and 240; any other kind or level gives 0.
float ScoreByLevel(std::int32_t level, std::uint32_t kind) {
    static constexpr float kScores[4] = {20.0f, 40.0f, 120.0f, 240.0f};
    if (kind != kWaterObjectFish || level < 1 || level > 4) return 0.0f;
    return kScores[level - 1];
}

// Half a fish's score, also used as the life meter of dead fish.
float HalfFishScore(std::int32_t level) {
    return ScoreByLevel(level, kWaterObjectFish) * 0.5f;
}

// Returns the whole score after adding, or 0 when no stage is running; the popup shows the points
// truncated.
std::int32_t AddScore(float points, std::uint32_t popupKind) {
    StageState* s = CurrentStageState;
    if (s == nullptr) return 0;
    s->AddScore(points, popupKind);
    TheGameSystem.SpawnScorePopup(static_cast<std::int32_t>(std::trunc(points)));
    return s->integerScore;
}

// Each hooked fish raises the chain by one level: at catch level 2 the hooked fish is caught as
// level 3.
void PlayerGameObject::CatchHookedFish() {
    BasicGameObject* fish = hookedObject;
    if (fish == nullptr) return;
    const std::uint32_t level = catchLevel + 1;
    SetCatchLevel(level);
    CatchSteps(*this, fish, level);
}

// The held item is removed even when there is no fish to catch.
void PlayerGameObject::CatchFishFromItem() {
    BasicGameObject* fish = hookedObject;
    WaterOrientation* w = WaterOf(fish);
    if (heldItem != nullptr) {
        heldItem->paused = 1;
        heldItem->stateBits = kStateRemove;
        heldItem = nullptr;
    }
    if (fish == nullptr || w == nullptr) return;
    // The fish's own level is taken as the catch level, with catchLevel first set to the level
    // below, as CatchHookedFish would find it.
    catchLevel = w->level - 1;
    SetCatchLevel(w->level);
    CatchSteps(*this, fish, w->level);
}

void PlayerGameObject::AddChainedFish(WaterOrientation* fish) {
    if (fish == nullptr) return;
    if (fish->chained == 0) return;
    const std::uint32_t level = fish->level;
    if (level >= 1 && level <= 4) {
        std::uint32_t c = 1;
        // c counts the unbroken run of lower levels whose multiplier is above 1 and restarts at 1
        // on a break. Level 3 with multipliers 1.5 and 1.0 below gives c = 1, so 1.5; with both
        // above 1, c = 3, so 2.5.
        for (std::uint32_t k = 1; k < level; ++k) c = chainMultipliers[k - 1] > 1.0f ? c + 1 : 1;
        chainMultipliers[level - 1] = 1.0f + kMultiplierStep * static_cast<float>(c);
        TheGameSystem.SpawnChainedFishEffect();
    }
    // Cleared so the same fish cannot raise a multiplier twice.
    fish->chained = 0;
}

void PlayerGameObject::RetargetFishToBait() {
    for (PtrListNode* n = TheStageObjectManager.objects.Head(); n != nullptr; n = n->next) {
        BasicGameObject* o = ObjectOf(n);
        WaterOrientation* w = WaterOf(o);
        // Skips paused objects (which include caught fish), objects without a water orientation,
        // and water objects that are not fish.
        if (o->paused != 0 || w == nullptr || w->waterKind != kWaterObjectFish) continue;
        if (w->target.object != hookedObject) continue;
        w->target.object = bait;
        w->chained = 1;
    }
}

void PlayerGameObject::LandChain() {
    const std::uint32_t n = catchLevel;
    if (n < 1 || n > 4) return;
    // The catch level is cleared first; n keeps the level for the rest.
    SetCatchLevel(0);
    // Level n sets 0x10000 << (n - 1), one bit of the landing mask for each level.
    SetState(0x10000u << (n - 1), nullptr, 1);
    SetBaitState(0x10000u << (n - 1), nullptr, 1);
    TheAudioManager.PlaySound(kSoundFgUp);
    StartLandingAnimation(*this, n, false);
    // The landed fish's own level is cleared so only lower fish fly out as dead fish; scoring
    // reads only levels below n, so it is unaffected.
    chainCounts[n - 1] = 0;
    const DynamicOrientation* d = DynamicOf(this);
    const bool facingLeft = d != nullptr && d->flipY != 0;
    // Level 4 has no range of its own in LaunchDeadFish, so its fish use this start range or the
    // last level's.
    Range range{10.0f, 50.0f};
    for (std::uint32_t level = 1; level <= 4; ++level) {
        for (std::uint32_t i = 0; i < chainCounts[level - 1]; ++i) {
            LaunchDeadFish(level, &range, facingLeft);
        }
    }
    // Scored while the counts are still set; they are cleared only afterwards.
    ScoreChain(n);
    for (std::uint32_t& c : chainCounts) c = 0;
}

void PlayerGameObject::ScoreChain(std::uint32_t n) {
    float total = 0.0f;
    if (n == 1) {
        total = ScoreByLevel(1, kWaterObjectFish);
    } else if (n >= 2 && n <= 4) {
        for (std::uint32_t level = 1; level < n; ++level) {
            // The landed fish's score is added once, in the pass for the level just below it. For
            // n = 3 with two level 1 fish and one level 2: level 1 gives 20×0.25 + 20×0.35 = 12,
            // and level 2 gives 120 + 40×0.25 = 130.
            float acc = level == n - 1
                            ? ScoreByLevel(static_cast<std::int32_t>(n), kWaterObjectFish)
                            : 0.0f;
            float f = kFirstFactor;
            for (std::uint32_t i = 0; i < chainCounts[level - 1]; ++i) {
                if (i > 0) {
                    // The factor reaches the cap of 5 at the 49th fish of a level: 0.25 + 48×0.1 =
                    // 5.05 is cut to 5.
                    f += kFactorStep;
                    if (f > kFactorCap) f = kFactorCap;
                }
                acc += ScoreByLevel(static_cast<std::int32_t>(level), kWaterObjectFish) * f;
            }
            // A level's sum is scaled by the multiplier stored at index level, the entry of the
            // level above it.
            total += acc * chainMultipliers[level];
        }
    }
    // When the combo sets a record, the catch is added with popup 1.
    std::uint32_t popup = 0;
    if (ThePlayResult.UpdateCombo(n, static_cast<std::int32_t>(std::trunc(total)), chainCounts,
                                  chainMultipliers) == 1) {
        TheGameSystem.SpawnRecordNotice(2);
        popup = 1;
    }
    // Multipliers are reset before the stage check, so they are reset even with no stage running.
    for (float& m : chainMultipliers) m = 1.0f;
    if (CurrentStageState == nullptr) return;
    const std::uint32_t count = CurrentStageState->AddCatch(total, static_cast<std::uint8_t>(n),
                                                            kWaterObjectFish, 0, 0, popup);
    if (ThePlayResult.UpdateCatchRecord(n, static_cast<std::int32_t>(count), 0) == 1) {
        TheGameSystem.SpawnRecordNotice(1);
    }
}

void PlayerGameObject::LandDeadFish() {
    BasicGameObject* dead = hookedObject;
    if (dead == nullptr || bait == nullptr) return;
    // A name without a level skips the state change and landing animation, but the catch is still
    // scored.
    const std::uint32_t level = LevelFromName(*dead);
    if (level != 0) {
        SetState(0x10000u << (level - 1), nullptr, 1);
        // The player takes the landing bit of the level; the bait takes the bit counted from 0x100
        // instead.
        SetBaitState(0x100u << (level - 1), nullptr, 1);
    }
    if (bait->orientation != nullptr) bait->orientation->angleLimit = 0;
    BasicTexture* look = bait->currentTexture;
    if (look != nullptr) look->rotationOffset = 90.0f;
    TheAudioManager.PlaySound(kSoundFgUp);
    auto* shown = dynamic_cast<AnimationTexture*>(look);
    if (const auto* from = dynamic_cast<const AnimationTexture*>(dead->currentTexture);
        shown != nullptr && from != nullptr) {
        // The bait's animation goes on from the dead fish's frame when that frame exists in it.
        if (from->frame < shown->frameCount) shown->frame = from->frame;
        shown->SetSpeedFactor(500.0f);
    }
    if (level != 0) StartLandingAnimation(*this, level, true);
    if (look != nullptr) {
        // The bait's look is drawn at 0.7 alpha.
        look->colour = Colour4{1.0f, 1.0f, 1.0f, 0.7f};
        look->colourMode = 1;
    }
    const DynamicOrientation* d = DynamicOf(dead);
    // The catch is worth the dead fish's remaining life meter, 0 when it has no dynamic
    // orientation.
    const float life = d != nullptr ? d->lifeMeter : 0.0f;
    if (CurrentStageState != nullptr) {
        const std::uint32_t count = CurrentStageState->AddCatch(
            life, static_cast<std::uint8_t>(level), kWaterObjectFish, 1, 0, 0);
        if (ThePlayResult.UpdateCatchRecord(level, static_cast<std::int32_t>(count), 1) == 1) {
            TheGameSystem.SpawnRecordNotice(1);
        }
    }
    dead->paused = 1;
    dead->stateBits = kStateRemove;
}

void PlayerGameObject::DropChainAsDeadFish() {
    // For catch level c, the counts of levels 1 to c - 1 become dead fish of their own level: at c
    // = 3, level 1 and level 2 counts are spawned, and the top level count is not.
    for (std::uint32_t level = 1; level + 1 <= catchLevel && level <= 4; ++level) {
        SpawnDeadFish(static_cast<std::int32_t>(chainCounts[level - 1]), level + 1, &HookPosition);
    }
    for (std::uint32_t& c : chainCounts) c = 0;
    for (float& m : chainMultipliers) m = 1.0f;
}

std::int32_t SpawnDeadFish(std::int32_t count, std::uint32_t level, const Vector2* position) {
    // level is the eater's level and the dead fish are one level below, so level 1 and any level
    // above 4 spawn nothing.
    if (level <= 1 || level > 4 || count < 1 || position == nullptr) return 0;
    const std::uint32_t m = level - 1;
    // Each dead fish starts with half the score of its level: a level 2 dead fish gets 20.
    const float life = HalfFishScore(static_cast<std::int32_t>(m));
    const Vector2 at = *position;
    for (std::int32_t i = 0; i < count; ++i) {
        BasicGameObject* fish = CreateDeadFish(m);
        if (fish == nullptr) continue;
        fish->SetState(8, nullptr, 1);
        if (auto* anim = dynamic_cast<AnimationTexture*>(fish->currentTexture);
            anim && anim->intervals) {
            // The life meter chooses the frame.
            for (std::uint32_t f = 0; f < 4 && f < anim->frameCount; ++f)
                anim->intervals[f] = 500.0f;
        }
        // Each axis gets a speed from 10 to 50, with its sign chosen at even odds.
        const float lo = 10.0f;
        const float hi = 50.0f;
        float vx = RandomFloat(kKeepRandomSeed, &lo, &hi);
        if (RandomChance(50.0f, kKeepRandomSeed)) vx = -vx;
        float vy = RandomFloat(kKeepRandomSeed, &lo, &hi);
        if (RandomChance(50.0f, kKeepRandomSeed)) vy = -vy;
        DynamicOrientation* d = DynamicOf(fish);
        if (d == nullptr) continue;
        d->lifeMeter = life;
        d->lifeMeterOn = 1;
        d->SetPosition(nullptr, at.x, at.y);
        d->SetAngle(90.0f);
        // Axis 1 moves x and axis 2 moves y, each from the fish's centre.
        d->AddWaterMove(1, d->centre.x, 0.0f, 0.0f, vx, 0.0f, -1.0f, 0);
        d->AddWaterMove(2, d->centre.y, 0.0f, 0.0f, vy, 0.0f, -1.0f, 1);
        d->bounds = WaterRect;
        // The bubbles burst half a velocity step behind the spawn point.
        const Vector2 behind{at.x - 0.5f * vx, at.y - 0.5f * vy};
        TheBubbleBurstList.Add(&behind, 2, m);
    }
    // Returns the count asked for, however many templates were made.
    return count;
}

std::int32_t DeadFishFromCarried(BasicGameObject* fish, std::int32_t n) {
    WaterOrientation* w = WaterOf(fish);
    if (w == nullptr || w->carriedPrey == 0) return 0;
    // n = 0 releases all carried prey.
    const std::int32_t wanted = n != 0 ? n : static_cast<std::int32_t>(w->carriedPrey);
    const std::int32_t made = SpawnDeadFish(wanted, w->level, &w->centre);
    const auto gone = static_cast<std::uint32_t>(made);
    // Carried prey drops by the number released, never below 0: 5 carried and 2 released leaves 3.
    w->carriedPrey = gone < w->carriedPrey ? w->carriedPrey - gone : 0;
    return made;
}

BasicGameObject* FindDeadFishNearHook() {
    BasicGameObject* nearest = nullptr;
    float best = kNearHook;
    for (PtrListNode* n = TheStageObjectManager.objects.Head(); n != nullptr; n = n->next) {
        BasicGameObject* o = ObjectOf(n);
        // Skips dead fish that are dying, paused, without orientation, or whose centre y is
        // greater than WaterLineY.
        if (o->typeId != kTypeDeadFish || o->stateBits == kStateDying || o->paused != 0 ||
            o->orientation == nullptr || o->orientation->centre.y > WaterLineY) {
            continue;
        }
        const float dx = o->orientation->centre.x - HookPosition.x;
        const float dy = o->orientation->centre.y - HookPosition.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance < best) {
            best = distance;
            nearest = o;
        }
    }
    return nearest;
}

void OnFishMeetsFish(BasicGameObject* eater, BasicGameObject* prey) {
    WaterOrientation* e = WaterOf(eater);
    if (e == nullptr || prey == nullptr) return;
    // A prey that is no longer alive is not eaten; the eater only turns back.
    if ((prey->stateBits & kStateNotAliveMask) != 0) {
        e->BiteToMoveBack();
        return;
    }
    WaterOrientation* p = WaterOf(prey);
    // The 0x100000 bit marks paralysed prey.
    if ((prey->stateBits & 0x100000) != 0 && p != nullptr) {
        // A paralysed prey is not eaten: its shock passes to the eater.
        const float damage = p->storedShockDamage;
        const float old = e->hitPoints;
        e->hitPoints -= damage;
        // Shock that ends the eater frees all its carried prey, scores half its level, may set a
        // paralysis record and respawns it.
        if (e->hitPoints <= 0.0f) {
            DeadFishFromCarried(eater, 0);
            const auto level = static_cast<std::int32_t>(e->level);
            const float score = ScoreByLevel(level, kWaterObjectFish) * 0.5f;
            std::uint32_t count = 0;
            if (CurrentStageState != nullptr) {
                count = CurrentStageState->AddCatch(score, static_cast<std::uint8_t>(level),
                                                    e->waterKind, 0, 1, 0);
            }
            if (ThePlayResult.UpdateParalysisRecord(e->level, e->waterKind,
                                                    static_cast<std::int32_t>(count)) == 1) {
                TheGameSystem.SpawnRecordNotice(4);
            }
            TheStageObjectManager.RespawnFish(e);
            OnWaterObjectShocked(eater, damage, 1);
        } else {
            e->StartSpeedRamp(damage);
            // Carried prey are freed in proportion to the hit points lost: 4 carried and a fall
            // from 10 to 6 frees trunc(4 × 4 / 10) = 1.
            const auto k =
                old > 0.0f ? static_cast<std::int32_t>(std::trunc(
                                 static_cast<float>(e->carriedPrey) * (old - e->hitPoints) / old))
                           : 0;
            if (k > 0) DeadFishFromCarried(eater, k);
            OnWaterObjectShocked(eater, damage, 0);
        }
        return;
    }
    e->carriedPrey += 1;
    // Replaces the 0xF00 bits of the eater's state with 0x100.
    eater->ChangeState(0xF00, 0x100, nullptr, 1);
    // A prey on the hook is lost from it before it dies.
    if (CurrentPlayer != nullptr) CurrentPlayer->LoseIfHooked(prey);
    const Vector2 mouth = MouthOf(*e);
    TheBubbleBurstList.Add(&mouth, 3, e->level);
    // The prey's own carried prey fall out as dead fish, and a copy of the prey appears at its
    // spawn point.
    DeadFishFromCarried(prey, 0);
    if (BasicGameObject* clone = CloneFishAtSpawn(prey)) TheEffectManager.StartSpawnScaling(clone);
    prey->SetState(kStateDying, nullptr, 1);
    prey->paused = 1;
    // When the death effect cannot start, the prey is marked for removal at once.
    if (TheEffectManager.StartDeath01(prey) == 0) prey->stateBits = kStateRemove;
    TheEffectManager.StartDeathRolling(prey);
    // With an animation, the eater is paused through its bite and moves back from the end-of-loop
    // command; otherwise it moves back at once.
    if (auto* anim = dynamic_cast<AnimationTexture*>(eater->currentTexture)) {
        anim->timeInFrame = 0.0;
        anim->frame = 0;
        anim->SetSpeedFactor(1.0f);
        eater->paused = 1;
        SetBiteBackCommand(anim, e);
    } else {
        e->BiteToMoveBack();
    }
}
