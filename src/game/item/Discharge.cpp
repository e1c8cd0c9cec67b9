// The discharge of an electric ball: a ring that grows and fades, and while it is strong
// shocks every fish and enemy it reaches.
#include <cmath>

#include "base/GameSystem.h"
#include "engine/Effect.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"
#include "engine/PlayerGameObject.h"
#include "engine/Sound/AudioManager.h"
#include "engine/Texture.h"
#include "engine/WaterOrientation.h"
#include "game/angler/Angler.h"
#include "game/item/Item.h"
#include "game/paralysis/Shibire.h"
#include "highscore/PlayResult.h"

namespace {

// Power starts here and only falls in Update; it also serves as the ring's alpha.
constexpr float kStartPower = 0.8f;
constexpr float kShockPower = 0.45f;  // the ring shocks while its power is at least this
constexpr std::uint32_t kShockImmuneBits = 0xF0100000;  // dying, removed or paralysed
constexpr std::uint32_t kStateParalysed = 0x100000;

struct DischargeLevel {
    float range;
    float falloff;
    float growth;
    float decay;
};

// Higher levels widen the full-damage range, soften the falloff, grow faster and fade slower.
// Levels outside 1..4 get all zeros.
DischargeLevel LevelTable(std::uint8_t level) {
    static constexpr DischargeLevel kLevels[4] = {
        {10.0f, 0.1f, 1.5f, 0.3f},
        {15.0f, 0.075f, 2.0f, 0.25f},
        {20.0f, 0.05f, 2.5f, 0.2f},
        {25.0f, 0.025f, 3.0f, 0.15f},
    };
    if (level < 1 || level > 4) return DischargeLevel{0.0f, 0.0f, 0.0f, 0.0f};
    return kLevels[level - 1];
}

float Distance(const Vector2& a, const Vector2& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// A paralysis record for the count of the level and kind shows its notice.
void CheckParalysisRecord(std::uint8_t level, std::uint32_t kind, std::uint32_t count) {
    // The notice appears only when UpdateParalysisRecord returns 1.
    if (ThePlayResult.UpdateParalysisRecord(level, kind, count) == 1) {
        TheGameSystem.SpawnRecordNotice(4);
    }
}

std::uint32_t AddShockedCatch(float score, std::uint8_t level, std::uint32_t kind) {
    // Without a stage state no catch is counted and 0 is passed on as the count.
    if (CurrentStageState == nullptr) return 0;
    return CurrentStageState->AddCatch(score, level, kind, 0, 1, 0);
}

}  // namespace

// out is cleared first, so on a null item both it and the result are null. The ring starts at
// scale 1 with radius 8.
EBallEffect* CreateEBallEffect(EBallEffect** out, EBallItem* item, double delay) {
    if (out != nullptr) *out = nullptr;
    if (item == nullptr) return nullptr;
    auto* discharge = new EBallEffect;
    const DischargeLevel l = LevelTable(item->level);
    discharge->maxDamage = 10.0f;
    discharge->range = l.range;
    discharge->falloff = l.falloff;
    discharge->growth = l.growth;
    discharge->decay = l.decay;
    discharge->power = kStartPower;
    discharge->ownerItem = item;
    discharge->delay = static_cast<float>(delay);
    discharge->CreateTexture();
    discharge->CreateOrientation();
    discharge->baseRadius = 8.0f;
    discharge->radius = 8.0f;
    discharge->category = kCategoryDischarge;
    discharge->typeId = kTypeDischarge;
    if (out != nullptr) *out = discharge;
    return discharge;
}

// The ball nulls ownerItem whenever it drops a ring, so this only unlinks from a list that still
// holds the ring.
EBallEffect::~EBallEffect() {
    if (ownerItem != nullptr) {
        ownerItem->discharges.Remove(
            reinterpret_cast<std::uintptr_t>(static_cast<BasicGameObject*>(this)));
    }
}

void EBallEffect::CreateTexture() {
    BasicTexture* texture = AddTexture(kTextureAnimation, nullptr);
    if (texture == nullptr) return;
    textureCount = 1;
    texture->pivot = Vector2{8.0f, 8.0f};
    texture->taiouState = 0xFFFFFFFF;
    texture->colourMode = 1;
    texture->colour = Colour4{1.0f, 1.0f, 1.0f, 1.0f};
    texture->SetTexture("ToxicEffect.png");
}

void EBallEffect::CreateOrientation() {
    auto* o = new BasicOrientation;
    o->baseSize = Vector2{16.0f, 16.0f};
    o->size = o->baseSize;
    o->halfSize = Vector2{8.0f, 8.0f};
    o->topLeftOffset = Vector2{-8.0f, -8.0f};
    o->scale = Vector2{1.0f, 1.0f};
    orientation = o;
    orientationKind = kOrientationBasic;
}

void EBallEffect::Update(double dt) {
    BasicGameObject::Update(dt);
    auto t = static_cast<float>(dt);
    // The delay is taken off the first step only, then cleared.
    if (delay != 0.0f) {
        t -= delay;
        delay = 0.0f;
    }
    // Power fades slowly while strong. At level 1 (decay 0.3) it loses 0.075/s from 0.8 to 0.75
    // (0.67 s), then 0.225/s down to 0.5 (1.11 s), then 0.3/s. It stays at or above 0.45 for about
    // 1.94 s.
    if (power > 0.75f) {
        power -= t * decay * 0.25f;
    } else if (power > 0.5f) {
        power -= t * decay * 0.75f;
    } else {
        power -= t * decay;
    }
    // Reaching zero ends the ring before it grows or shocks again.
    if (power <= 0.0f) {
        SetState(kStateDying, nullptr, 1);
        return;
    }
    if (currentTexture != nullptr) currentTexture->colour.a = power;
    if (orientation == nullptr) return;
    // At level 1 (growth 1.5) the scale grows 0.525 per second, which is 4.2 px of radius per
    // second.
    const float grow = 0.35f * t * growth;
    Vector2 scale{orientation->scale.x + grow, orientation->scale.y + grow};
    Vector2 out{};
    orientation->SetScale(&out, &scale);
    // The radius uses the scale the orientation reports after SetScale, not the requested one.
    radius = orientation->scale.x * baseRadius;
}

std::int32_t EBallEffect::PostUpdate() {
    const std::int32_t result = BasicGameObject::PostUpdate();
    // The shock runs after the base PostUpdate so it uses the ring's updated position.
    if (power >= kShockPower) ApplyShock();
    return result;
}

// Full damage up to range, then a linear drop. Level 1 at distance 30 gives 10 − 20 × 0.1 = 8, and
// zero from distance 110.
float EBallEffect::DamageAt(float distance) const {
    if (distance <= range) return maxDamage;
    const float damage = maxDamage - (distance - range) * falloff;
    return damage < 0.0f ? 0.0f : damage;
}

void EBallEffect::ApplyShock() {
    if (orientation == nullptr) return;
    const Vector2 at = orientation->centre;
    for (PtrListNode* n = TheStageObjectManager.Objects().Head(); n != nullptr; n = n->next) {
        auto* object = reinterpret_cast<BasicGameObject*>(n->value);
        auto* water = dynamic_cast<WaterOrientation*>(object->orientation);
        // Paralysed objects are in the immune bits, so a ring hits each object once; later frames
        // and other rings skip it until the paralysis ends.
        if (water == nullptr || (object->stateBits & kShockImmuneBits) != 0) continue;
        const float distance = Distance(water->centre, at);
        // Hit when the object's reaction circle touches the ring.
        if (water->GetReactRadius() + radius < distance) continue;
        // Damage is truncated, so an outer hit worth 0.9 counts as 0 and is skipped entirely.
        const float damage = std::trunc(DamageAt(distance));
        if (damage == 0.0f) continue;
        const auto level = static_cast<std::uint8_t>(water->level);
        std::uint32_t killed = 0;
        // Enemies lose no hit points here. The damage becomes the speed-ramp duration, and the
        // score comes from GetShockScore.
        if (water->waterKind == kWaterObjectEnemy) {
            water->StartSpeedRamp(damage);
            const std::uint32_t count =
                AddShockedCatch(water->GetShockScore(damage), level, kWaterObjectEnemy);
            CheckParalysisRecord(level, kWaterObjectEnemy, count);
        } else if (water->waterKind == kWaterObjectFish) {
            // A fish on the hook is lost before it is damaged.
            if (CurrentPlayer != nullptr) CurrentPlayer->LoseIfHooked(object);
            const float old = water->hitPoints;
            water->hitPoints -= damage;
            // A killed fish releases all its carried prey, is counted at half its level score, and
            // is respawned.
            if (water->hitPoints <= 0.0f) {
                killed = 1;
                DeadFishFromCarried(object, 0);
                const std::uint32_t count = AddShockedCatch(
                    ScoreByLevel(level, kWaterObjectFish) * 0.5f, level, kWaterObjectFish);
                CheckParalysisRecord(level, kWaterObjectFish, count);
                TheStageObjectManager.RespawnFish(water);
            } else {
                water->StartSpeedRamp(damage);
                // Carried prey is dropped in proportion to the hit points lost. For example, 5
                // carried, 20 hit points and 8 damage gives trunc(5 × 8 / 20) = 2.
                const auto k = static_cast<std::int32_t>(std::trunc(
                    static_cast<float>(water->carriedPrey) * (old - water->hitPoints) / old));
                if (k > 0) DeadFishFromCarried(object, k);
            }
        }
        // Runs for every hit fish or enemy, killed or not.
        OnWaterObjectShocked(object, damage, killed);
    }
}

void OnWaterObjectShocked(BasicGameObject* object, float damage, std::uint32_t killed) {
    if (object == nullptr) return;
    float t = damage;
    // A kill gets a short effect of 0.3 × damage. Otherwise the whole damage is stored, clamped to
    // 0..255 to fit the byte.
    if (killed != 0) {
        t = damage * 0.3f;
    } else if (auto* water = dynamic_cast<WaterOrientation*>(object->orientation)) {
        const float whole = std::trunc(damage);
        water->storedShockDamage =
            static_cast<std::uint8_t>(whole < 0.0f ? 0.0f : (whole > 255.0f ? 255.0f : whole));
    }
    object->paused = 1;
    TheEffectManager.StartElectricHit(object, t, static_cast<std::int32_t>(killed));
    TheAudioManager.PlaySound(kSoundShibireHit);
    if (killed != 0) {
        object->SetState(kStateDying, nullptr, 1);
    } else {
        // The paralysis lasts t, the full damage value.
        TheShibireList.Add(t, object);
        // The paralysed bit lies in kShockImmuneBits, which keeps other rings off this object.
        object->ChangeState(0xF00000, kStateParalysed, nullptr, 1);
    }
}
