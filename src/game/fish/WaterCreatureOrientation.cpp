// Fish and enemy behaviour: wandering, sight, chase, bite and escape.
#include "game/fish/WaterCreatureOrientation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/DebugLog.h"
#include "base/GameSystem.h"
#include "base/MathUtil.h"
#include "base/Random.h"
#include "engine/GameObject.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/PlayerGameObject.h"
#include "engine/Sound/AudioManager.h"
#include "engine/Texture.h"
#include "engine/VectorArith.h"
#include "game/angler/Angler.h"
#include "game/item/Item.h"

namespace {

// The movement state lives in bits 4 to 7 of the owner's stateBits; kEnteringState is a whole
// state value passed to SetState.
constexpr std::uint32_t kMoveNibble = 0xF0;
constexpr std::uint32_t kWandering = 0x10;
constexpr std::uint32_t kChasing = 0x20;
constexpr std::uint32_t kReturning = 0x40;
constexpr std::uint32_t kEntering = 0x80;
constexpr std::uint32_t kEnteringState = 0x81;
// A path that ends at once must not hold the frame: the rest of its time is dropped.
constexpr int kMaxPathsPerUpdate = 16;

float Length(const Vector2& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// Tables by level 1 to 4; outside them 0.
float ByLevel(const float (&table)[4], std::uint32_t level) {
    return level >= 1 && level <= 4 ? table[level - 1] : 0.0f;
}

// Ground-bait targets are not counted toward chaseCount.
bool IsGroundBait(const BasicGameObject* object) {
    return object != nullptr && object->typeId == kTypeGroundBait;
}

float RandomBetween(float lo, float hi) {
    return RandomFloat(kKeepRandomSeed, &lo, &hi);
}

BasicGameObject* PlayerBait() {
    return CurrentPlayer != nullptr ? CurrentPlayer->bait : nullptr;
}

}  // namespace

// The number of counted chase legs after which CheckChaseLimit trips. Other kinds get 0, which any
// chaseCount reaches.
float ChaseLimitOf(std::uint32_t kind, std::uint32_t level) {
    static constexpr float kFish[4] = {10.0f, 7.0f, 5.0f, 6.0f};
    static constexpr float kEnemy[4] = {5.0f, 8.0f, 6.0f, 30.0f};
    if (kind == kWaterObjectFish) return ByLevel(kFish, level);
    if (kind == kWaterObjectEnemy) return ByLevel(kEnemy, level);
    return 0.0f;
}

// The copied target.layer points into the source's layers. It is remapped by index to the same
// layer in this copy, or set to null when it pointed into no layer.
WaterCreatureOrientation::WaterCreatureOrientation(const WaterCreatureOrientation& o)
    : WaterOrientation(o) {
    target.layer = nullptr;
    for (std::size_t i = 0; i < o.layers.size(); ++i) {
        if (o.target.layer == &o.layers[i]) target.layer = &layers[i];
    }
}

WaterOrientation* WaterCreatureOrientation::Clone() const {
    return new WaterCreatureOrientation(*this);
}

// Returns 0 without an owner; Update treats 0 as no movement and stops.
std::uint32_t WaterCreatureOrientation::Nibble() const {
    return owner != nullptr ? (owner->stateBits & kMoveNibble) : 0;
}

// --- mouth point

void WaterCreatureOrientation::UpdateMouthPoint() {
    // The mouth sits half a width ahead of the centre plus the scaled offset, with y mirrored by
    // the texture's flip sign, then rotated by the drawn angle. Every angle and scale setter calls
    // this, so CheckBite always uses the current mouth.
    float sign = 1.0f;
    if (owner != nullptr && owner->currentTexture != nullptr) {
        const BasicTexture* t = owner->currentTexture;
        sign = GetFlipSign(t->xFlipAllowed != 0, t->yFlipAllowed != 0, quadrant);
    }
    const Vector2 front{size.x * 0.5f + scaledMouthOffset.x, scaledMouthOffset.y * sign};
    RotateVector2(mouthPoint, front, static_cast<float>(drawnAngle) * kDegToRad);
}

float WaterCreatureOrientation::SetAngle(float degrees) {
    const float stored = DynamicOrientation::SetAngle(degrees);
    UpdateMouthPoint();
    return stored;
}

std::int32_t WaterCreatureOrientation::TurnToAngle(float degrees) {
    const std::int32_t turned = DynamicOrientation::TurnToAngle(degrees);
    UpdateMouthPoint();
    return turned;
}

// The base call updates the member scale first; the offset is then scaled by it.
void WaterCreatureOrientation::SetScale(Vector2* out, Vector2* newScale) {
    DynamicOrientation::SetScale(out, newScale);
    scaledMouthOffset = Vec2Mul(mouthOffset, scale);
    UpdateMouthPoint();
}

void WaterCreatureOrientation::ApplyScale(Vector2* newScale) {
    DynamicOrientation::ApplyScale(newScale);
    // A null scale leaves the scaled offset as it was.
    if (newScale != nullptr) scaledMouthOffset = Vec2Mul(mouthOffset, *newScale);
    UpdateMouthPoint();
}

// --- per frame

void WaterCreatureOrientation::Update(double dt) {
    if (RunWait(&dt)) return;
    age += static_cast<float>(dt);
    TickSpeedRamp(static_cast<float>(dt));

    MovePathRecord last{0.0f, 0.0f, 0.0};
    std::int32_t r = movePoint.Advance(&dt, &last);
    for (int paths = 0; r == -1; ++paths) {
        if (paths == kMaxPathsPerUpdate) return;
        const std::uint32_t nibble = Nibble();
        // Index -1 means no path at all, so wandering restarts with the longest wander duration.
        if (movePoint.index == -1) {
            last.duration = wanderDurationMax;
            NewWanderPath(&last);
        } else if (nibble == kChasing) {
            // SearchTarget returns 2 to keep the target, 3 to give up, and 0 after StartChase has
            // already set a new straight path.
            const std::int32_t s = SearchTarget();
            if (s == 2) {
                Vector2 p{};
                GetTargetPosition(&p);
                ChaseTo(last, p, nullptr);
                // Level-2 and level-3 enemies also attack when their attack rules allow.
                if (waterKind == kWaterObjectEnemy && level == 2) TryInkAttack(p);
                if (waterKind == kWaterObjectEnemy && level == 3) TrySkullAttack(p);
            } else if (s == 3) {
                ReturnToBitePosition();
            }
        } else if (nibble == kReturning) {
            // When no new target is spotted, the movement nibble is cleared, the target dropped
            // and a wander path started from where the return ended. A spotted target starts a
            // chase inside SpotTarget.
            if (SpotTarget() == 0) {
                if (owner != nullptr) owner->ChangeState(kMoveNibble, 0, nullptr, 1);
                target.Clear();
                NewWanderPath(&last);
                movePoint.settle = true;  // from where the path ended within this frame
            }
        } else if (nibble == kEntering || nibble == kWandering) {
            NewWanderPath(&last);
            movePoint.settle = true;
        } else {
            // Any other nibble, including 0, keeps the ended path and drops the frame's remaining
            // time.
            return;
        }
        r = movePoint.Advance(&dt, &last);
    }
}

std::int32_t WaterCreatureOrientation::PostUpdate() {
    // Nothing runs while waiting or paused. If the level-4 guard had to repair the position, the
    // chase is reset and no bite is checked.
    if (waitDuration > 0.0f || (owner != nullptr && owner->paused != 0)) return 0;
    const std::int32_t result = DynamicOrientation::PostUpdate();
    if (CheckLevel4Position() == 0) {
        ResetChase();
        return 0;
    }
    CheckBite(centre);
    return result;
}

void WaterCreatureOrientation::MoveTo(Vector2* point) {
    if (point == nullptr) return;
    DynamicOrientation::MoveTo(point);
    CheckBite(*point);
}

// Bites only while chasing. GetTargetPosition runs first, and with no target it starts the return
// to the bite position. Example: mouth at (110,200), target at (113,204), distance 5, reach 6, so
// the bite fires.
void WaterCreatureOrientation::CheckBite(const Vector2& at) {
    if (waitDuration > 0.0f || owner == nullptr || owner->paused != 0) return;
    if (Nibble() != kChasing) return;
    const Vector2 mouth = Vec2Add(at, mouthPoint);
    Vector2 t{};
    if (GetTargetPosition(&t) == 0 || target.object == nullptr) return;
    BasicOrientation* reachOf = target.object->orientation;
    if (reachOf == nullptr) return;
    if (Length(Vec2Sub(mouth, t)) <= reachOf->GetReach()) OnWaterObjectBite(owner, target.object);
}

// --- wandering

void WaterCreatureOrientation::NewWanderPath(const MovePathRecord* last) {
    // Builds up to 16 records: record 0 continues from the last one when given. Each other record
    // is either a wait at (-1,-1), with probability stayChance, or a random point around
    // initialCentre. With centre (300,200) and radius (50,20), x falls in 250-350 and y in
    // 180-220.
    const std::uint32_t n = movePoint.capacity;
    if (n == 0) return;
    MovePathRecord records[16];
    const float wanderMin = static_cast<float>(wanderDurationMin);
    const float wanderMax = static_cast<float>(wanderDurationMax);
    for (std::uint32_t i = 0; i < n && i < 16; ++i) {
        if (i == 0 && last != nullptr) {
            records[0] = *last;
            continue;
        }
        if (RandomChance(stayChance, kKeepRandomSeed)) {
            records[i] = MovePathRecord{-1.0f, -1.0f, RandomBetween(waitMin, waitMax)};
        } else {
            const float x =
                RandomBetween(initialCentre.x - wanderRadius.x, initialCentre.x + wanderRadius.x);
            const float y =
                RandomBetween(initialCentre.y - wanderRadius.y, initialCentre.y + wanderRadius.y);
            records[i] = MovePathRecord{x, y, RandomBetween(wanderMin, wanderMax)};
        }
    }
    movePoint.SetPoints(std::min<std::uint32_t>(n, 16), records);
}

// --- spotting

ReactionLayer* WaterCreatureOrientation::FindReactionLayerAt(const Vector2& point) {
    if (!(point.y > WaterLineY) || !IsPointInRectInclusive(point, bounds)) return nullptr;
    for (ReactionLayer& layer : layers) {
        if (layer.AnyHit(&point) != 0) return &layer;
    }
    return nullptr;
}

bool WaterCreatureOrientation::FindBestCandidate(bool searching, ReactionList* best) {
    // The strictly nearest candidate wins, the first of equals: kept as found, so spotting
    // allocates nothing in the frame.
    ReactionList nearest;
    bool found = false;
    auto consider = [&](BasicGameObject* object, const Vector2& at) {
        ReactionLayer* layer = FindReactionLayerAt(at);
        if (layer == nullptr) return;
        ReactionList entry;
        entry.vector = Vec2Sub(at, centre);
        entry.distance = Length(entry.vector);
        entry.layer = layer;
        entry.target = object;
        if (!found || entry.distance < nearest.distance) {
            nearest = entry;
            found = true;
        }
    };
    // The player's bait counts only if the player can hook this creature. A search leaves it out
    // when it is already the target, so SearchTarget can compare against it.
    BasicGameObject* bait = PlayerBait();
    if (bait != nullptr && CurrentPlayer->CanHookFish(this) != 0 &&
        !(searching && target.object == bait)) {
        consider(bait, HookPosition);
    }
    const PtrList& list = TheStageObjectManager.Objects();
    for (PtrListNode* n = list.Head(); n != nullptr; n = n->next) {
        auto* object = reinterpret_cast<BasicGameObject*>(n->value);
        if (object == owner || object->orientation == nullptr) continue;
        if (searching && object == target.object) continue;
        // Bit 0x80 is also the entering value of the movement nibble, so creatures still swimming
        // in count as gone.
        const bool gone = object->stateBits >= kStateDying || (object->stateBits & 0x80) != 0;
        if (object->typeId == kTypeGroundBait) {
            if (!searching && gone) continue;
            const auto* item = dynamic_cast<const BasicItem*>(object);
            // Only ground bait in the water whose level is at least this creature's level. A
            // search still considers bait that is gone.
            if (item == nullptr || item->itemState != kItemInWater || item->level < level) continue;
            consider(object, object->orientation->centre);
            continue;
        }
        if (waterKind != kWaterObjectFish || gone) continue;
        const auto* prey = dynamic_cast<const WaterOrientation*>(object->orientation);
        // Fish hunt only fish exactly one level below them.
        if (prey == nullptr || prey->level + 1 != level) continue;
        // Fish only, in the search too: a bite on an enemy does nothing, so its chase never ends.
        if (prey->waterKind != kWaterObjectFish) continue;
        if (searching && object->orientationKind != kOrientationWater) continue;
        consider(object, object->orientation->centre);
    }
    if (!found) return false;
    *best = nearest;
    return true;
}

// A spotted target starts a chase and stores the current centre as the bite position to return to.
std::int32_t WaterCreatureOrientation::SpotTarget() {
    ReactionList best;
    if (!FindBestCandidate(false, &best)) return 0;
    StartChase(best, true);
    return 1;
}

// --- chasing

Vector2 WaterCreatureOrientation::GetChaseWeight(const Vector2& aim) const {
    if (target.layer == nullptr) return Vector2{0.0f, 0.0f};
    const Vector2 spread{target.layer->aimSpreadX, target.layer->aimSpreadY};
    if (waterKind != kWaterObjectFish) return spread;
    static constexpr float kDeadZone[4] = {0.0f, 3.0f, 5.0f, 10.0f};
    const double a = AngleBetweenVectors2(heading, Vec2Sub(aim, centre)) * kRadToDeg;
    const double t = ByLevel(kDeadZone, level);
    const double u = level == 1 ? 0.0 : 25.0;
    double factor = 0.0;
    if (a <= t) {
        factor = 0.0;
    } else if (u == t) {
        factor = 1.0;
    } else {
        factor = std::min((a - t) / (u - t), 1.0);
    }
    return Vec2Scale(spread, static_cast<float>(factor));
}

Vector2 WaterCreatureOrientation::SpreadAim(Vector2 aim) const {
    const Vector2 spread = GetChaseWeight(aim);
    if (spread.x > 0.0f) aim.x = RandomBetween(aim.x - spread.x, aim.x + spread.x);
    if (spread.y > 0.0f) aim.y = RandomBetween(aim.y - spread.y, aim.y + spread.y);
    return aim;
}

// A two-point straight path; the arrays are allocated on first use only when capacity allows two
// entries.
void WaterCreatureOrientation::SetStraightPath(const Vector2& from, const Vector2& to,
                                               double duration) {
    if (movePoint.capacity >= 2) {
        if (!movePoint.points) movePoint.points = std::make_unique<Vector2[]>(movePoint.capacity);
        if (!movePoint.durations) {
            movePoint.durations = std::make_unique<double[]>(movePoint.capacity);
        }
        movePoint.durations[0] = duration;
        movePoint.durations[1] = duration;
    }
    movePoint.index = 0;
    movePoint.elapsed = 0.0;
    movePoint.count = 2;
    movePoint.segmentDuration = duration;
    movePoint.start = from;
    movePoint.end = to;
}

// The leg's length is chaseTime * maxSpeed, so it lasts chaseTime. Example: chaseTime 0.5 and
// maxSpeed 200 give a 100-unit leg toward the spread aim.
void WaterCreatureOrientation::StartChase(const ReactionList& candidate, bool setBitePosition) {
    target.distance = candidate.distance;
    target.layer = candidate.layer;
    target.object = candidate.target;
    target.vector = candidate.vector;
    if (setBitePosition) target.bitePosition = centre;
    const Vector2 aim = SpreadAim(Vec2Add(centre, candidate.vector));
    if (owner != nullptr) owner->ChangeState(kMoveNibble, kChasing, nullptr, 1);
    const float chaseTime = target.layer != nullptr ? target.layer->chaseTime : 0.0f;
    Vector2 unit{};
    NormalizeVector2(unit, Vec2Sub(aim, centre));
    moveVector = Vec2Scale(unit, chaseTime * maxSpeed);
    FaceDirection(&moveVector, false);
    SetStraightPath(centre, Vec2Add(centre, moveVector), chaseTime);
    if (!IsGroundBait(target.object)) chaseCount += 1.0f;
}

// Continues the chase from where the ended path stopped, for that record's duration. A null layer
// keeps the current one.
void WaterCreatureOrientation::ChaseTo(const MovePathRecord& last, Vector2 aim,
                                       ReactionLayer* layer) {
    movePoint.index = 0;
    movePoint.count = 2;
    movePoint.segmentDuration = last.duration;
    movePoint.start = Vector2{last.x, last.y};
    if (layer != nullptr) target.layer = layer;
    if (!IsGroundBait(target.object)) chaseCount += 1.0f;
    aim = SpreadAim(aim);
    Vector2 unit{};
    NormalizeVector2(unit, Vec2Sub(aim, movePoint.start));
    moveVector = Vec2Scale(unit, static_cast<float>(last.duration) * maxSpeed);
    movePoint.end = Vec2Add(movePoint.start, moveVector);
    FaceDirection(&moveVector, false);
}

// A hook target is read from the global HookPosition, anything else from its orientation's centre.
// The result is 1 only below the water line and inside WaterRect, though out is written either
// way; a null target starts the return trip.
std::int32_t WaterCreatureOrientation::GetTargetPosition(Vector2* out) {
    if (target.object == nullptr) {
        ReturnToBitePosition();
        return 0;
    }
    Vector2 p = target.object->typeId == kTypeHook ? HookPosition : Vector2{0.0f, 0.0f};
    if (target.object->typeId != kTypeHook) {
        if (target.object->orientation == nullptr) return 0;
        p = target.object->orientation->centre;
    }
    if (out != nullptr) *out = p;
    return p.y > WaterLineY && IsPointInRectInclusive(p, WaterRect) ? 1 : 0;
}

// A bait target is kept while it is hookable and inside a reaction layer, with no comparison. Any
// other target is kept if it is still in water and a layer, and no rival is strictly nearer.
// Current at 80 and best rival at 60 switches to the rival; a tie keeps the current one.
std::int32_t WaterCreatureOrientation::SearchTarget() {
    BasicGameObject* bait = PlayerBait();
    if (bait != nullptr && target.object == bait) {
        const bool keeps =
            CurrentPlayer->CanHookFish(this) != 0 && FindReactionLayerAt(HookPosition) != nullptr;
        return keeps ? 2 : 3;
    }
    ReactionList best;
    const bool found = FindBestCandidate(true, &best);
    bool valid = target.object != nullptr && (bait == nullptr || target.object != bait ||
                                              CurrentPlayer->CanHookFish(this) != 0);
    Vector2 p{};
    if (valid) valid = GetTargetPosition(&p) != 0 && FindReactionLayerAt(p) != nullptr;
    if (valid && (!found || Length(Vec2Sub(p, centre)) <= best.distance)) return 2;
    chained = 0;
    if (!found) return 3;
    StartChase(best, false);
    return 0;
}

// --- returning and entering

std::int32_t WaterCreatureOrientation::CheckChaseLimit(std::int32_t* facing) {
    std::int32_t result = 0;
    if (ChaseLimitOf(waterKind, level) <= chaseCount) {
        target.bitePosition = centre;
        initialCentre = centre;
        if (facing != nullptr) *facing = heading.x < 0.0f ? -1 : 1;
        result = 1;
    }
    chaseCount = 0.0f;
    return result;
}

// Below the limit, the trip runs at full speed: 120 units at maxSpeed 60 takes 2. At the limit it
// lasts half a random wander duration. With zero speed or zero distance, moveVector is zero, and
// at the limit x is set to -1 to keep a left facing.
void WaterCreatureOrientation::ReturnToBitePosition() {
    std::int32_t facing = 1;
    const bool atLimit = CheckChaseLimit(&facing) != 0;
    chained = 0;
    const Vector2 d = Vec2Sub(target.bitePosition, centre);
    double duration = 0.0;
    if (atLimit) {
        duration = RandomBetween(static_cast<float>(wanderDurationMin),
                                 static_cast<float>(wanderDurationMax)) *
                   0.5;
    } else if (maxSpeed > 0.0f) {
        duration = Length(d) / maxSpeed;
    }
    SetStraightPath(centre, target.bitePosition, duration);
    moveVector =
        duration != 0.0 ? Vec2Scale(d, static_cast<float>(1.0 / duration)) : Vector2{0.0f, 0.0f};
    if (owner != nullptr) owner->ChangeState(kMoveNibble, kReturning, nullptr, 1);
    if (atLimit && facing == -1) moveVector.x = -1.0f;
    FaceDirection(&moveVector, atLimit);
}

// Places the creature on the nearer side edge of WaterRect and sets a path from there into p. With
// WaterRect 0-640 and p.x 500, it starts at x 640; ties go to the right. Wandering afterwards
// centres on p.
void WaterCreatureOrientation::FleeToNearestSide(const Vector2* spawnPosition) {
    const Vector2 p = spawnPosition != nullptr ? *spawnPosition : centre;
    const float left = static_cast<float>(WaterRect.left);
    const float right = static_cast<float>(WaterRect.right);
    const Vector2 from{std::fabs(right - p.x) <= std::fabs(p.x - left) ? right : left, p.y};
    const Vector2 d = Vec2Sub(p, from);
    const double duration = maxSpeed > 0.0f ? Length(d) / maxSpeed : 0.0;
    SetStraightPath(from, p, duration);
    movePoint.ease.exponent = 0;
    movePoint.previousDisplacement = Vector2{0.0f, 0.0f};
    initialCentre = p;
    centre = from;
    moveVector =
        duration != 0.0 ? Vec2Scale(d, static_cast<float>(1.0 / duration)) : Vector2{0.0f, 0.0f};
    FaceDirection(&moveVector, false);
}

// Nothing happens unless the owner accepts the entering state.
void WaterCreatureOrientation::StartEscape(const Vector2* spawnPosition) {
    if (owner == nullptr || owner->SetState(kEnteringState, nullptr, 1) == -1) return;
    FleeToNearestSide(spawnPosition);
    scale = Vector2{1.0f, 1.0f};
    owner->paused = 0;
}

// Clears the owner's 0xF00 state bits before the return trip and unpauses the owner.
void WaterCreatureOrientation::BiteToMoveBack() {
    if (owner != nullptr) owner->ChangeState(0xF00, 0, nullptr, 1);
    ReturnToBitePosition();
    if (owner != nullptr) owner->paused = 0;
}

// Only in a moving nibble: re-aims from the current centre to the current path end at full speed
// and switches the nibble to returning.
void WaterCreatureOrientation::RecalcMovePoint() {
    const std::uint32_t nibble = Nibble();
    if (nibble != kWandering && nibble != kChasing && nibble != kReturning && nibble != kEntering) {
        return;
    }
    const Vector2 to = movePoint.end;
    const Vector2 d = Vec2Sub(to, centre);
    const double duration = maxSpeed > 0.0f ? Length(d) / maxSpeed : 0.0;
    SetStraightPath(centre, to, duration);
    if (movePoint.points) {
        movePoint.points[0] = centre;
        movePoint.points[1] = to;
    }
    moveVector =
        duration != 0.0 ? Vec2Scale(d, static_cast<float>(1.0 / duration)) : Vector2{0.0f, 0.0f};
    if (owner != nullptr) owner->ChangeState(kMoveNibble, kReturning, nullptr, 1);
    FaceDirection(&moveVector, false);
}

// --- attacks

std::int32_t WaterCreatureOrientation::TryInkAttack(const Vector2& p) {
    if (age < 5.0f || Length(Vec2Sub(p, centre)) > 100.0f) return 0;
    TheGameSystem.SpawnIkaSumiEffect(&centre);
    TheAudioManager.PlaySound(kSoundLvl2Attack);
    age = 0.0f;
    return 1;
}

// The same rule with age 4 and range 90.
std::int32_t WaterCreatureOrientation::TrySkullAttack(const Vector2& p) {
    if (age < 4.0f || Length(Vec2Sub(p, centre)) > 90.0f) return 0;
    TheGameSystem.SpawnSkullAttackEffect(&centre);
    TheAudioManager.PlaySound(kSoundLvl3Attack);
    age = 0.0f;
    return 1;
}

// --- speed after a shock

void WaterCreatureOrientation::StartSpeedRamp(float duration) {
    rampElapsed = 0.0f;
    rampStepMark = 0.0f;
    rampDuration = duration;
}

// Each time a whole unit passes since the last step, maxSpeed becomes base * (0.25 + 0.75 *
// elapsed / duration); at the end it is restored to base. Duration 4: steps give 0.4375, 0.625 and
// 0.8125 of base, then full. maxSpeed is not changed before the first whole unit.
void WaterCreatureOrientation::TickSpeedRamp(float dt) {
    if (rampElapsed >= rampDuration) return;
    const float e = rampElapsed + dt;
    rampElapsed = e;
    if (e >= rampDuration) {
        rampElapsed = rampDuration;
        maxSpeed = baseMaxSpeed;
        return;
    }
    if (e - rampStepMark >= 1.0f) {
        rampStepMark += std::floor(e - rampStepMark);
        maxSpeed = std::min(0.25f + 0.75f * e / rampDuration, 1.0f) * baseMaxSpeed;
    }
}

// A quarter of width plus height, times 0.8: a 40 by 20 body gives 12.
float WaterCreatureOrientation::GetReactRadius() const {
    return (size.x + size.y) * 0.25f * 0.8f;
}

// Damage 2 scores 16 at level 2, 11 at level 3 and 9 otherwise.
float WaterCreatureOrientation::GetShockScore(float damage) const {
    if (level == 2) return 8.0f * damage;
    if (level == 3) return 4.0f * damage + 3.0f;
    return 4.0f * damage + 1.0f;
}

// --- the level-4 guard

std::int32_t WaterCreatureOrientation::CheckLevel4Position() {
    if (level < 4) return 1;
    const Vector2 old = centre;
    bool fixed = false;
    if (!std::isfinite(centre.x)) {
        centre.x = 320.0f;
        fixed = true;
    }
    if (!std::isfinite(centre.y)) {
        centre.y = 416.0f;
        fixed = true;
    }
    if (!fixed) return 1;
    char line[96];
    std::snprintf(line, sizeof line, "VLVL4FAIL BPosi.x=%f BPosi.y=%f\n", old.x, old.y);
    WriteDebugLog(line);
    return 0;
}

// Drops the target and the counters, ends the speed ramp without touching maxSpeed, sets the
// wandering state and collapses the path to the current centre.
void WaterCreatureOrientation::ResetChase() {
    target.object = nullptr;
    chaseCount = 0.0f;
    chained = 0;
    rampElapsed = rampDuration = rampStepMark = 0.0f;
    if (owner != nullptr) owner->SetState(kWandering, nullptr, 1);
    movePoint.start = centre;
    movePoint.end = centre;
    movePoint.index = 0;
    movePoint.elapsed = 0.0;
}
