// The water creatures' orientation (kind 3): its fields and set-up from the definition.
#include "engine/WaterOrientation.h"

#include <cstring>
#include <typeinfo>

#include "engine/EngineTypes.h"
#include "engine/GameObject.h"

// Every water orientation starts as kind kOrientationWater; a copy keeps the kind through the
// defaulted copy constructor.
WaterOrientation::WaterOrientation() {
    kind = kOrientationWater;
}

WaterOrientation::WaterOrientation(const WaterOrientation& o) = default;

void WaterOrientation::InitFromKontena(const KONTENA_BasicOrientation* c) {
    // typeid compares exact dynamic types, so a null container or one of any other class,
    // including a subclass, is ignored. In that case nothing changes, not even the base fields.
    if (c == nullptr || typeid(*c) != typeid(KONTENA_WaterOrientation)) return;
    const auto& w = static_cast<const KONTENA_WaterOrientation&>(*c);
    DynamicOrientation::InitFromKontena(&w);
    wanderRadius = w.wanderRadius;
    stayChance = w.stayChance;
    waitMin = w.waitMin;
    waitMax = w.waitMax;
    mouthOffset = w.mouthOffset;
    // The scaled mouth offset starts out as the unscaled one.
    scaledMouthOffset = w.mouthOffset;
    spareValue = w.spareValue;
    // Rebuilds the layers from the container, replacing any held before.
    layers.clear();
    for (const KONTENA_ReactionLayer& layer : w.layers) layers.emplace_back(layer);
    CopyName(hookMeterFile, w.hookMeterFileName);
}

// Owner type ids 1 to 6 are enemies and 11 to 16 are fish. Every other id, and no owner at all,
// gives kWaterObjectNone.
std::uint32_t WaterOrientation::ClassifyKind() const {
    if (owner == nullptr) return kWaterObjectNone;
    if (owner->typeId >= 1 && owner->typeId <= 6) return kWaterObjectEnemy;
    if (owner->typeId >= 11 && owner->typeId <= 16) return kWaterObjectFish;
    return kWaterObjectNone;
}

void WaterOrientation::Attach(BasicGameObject* newOwner) {
    DynamicOrientation::Attach(newOwner);
    waterKind = ClassifyKind();
    level = 0;
    if (owner != nullptr && waterKind != kWaterObjectNone) {
        // An enemy's level is its type id and a fish's is its type id minus 10. Example: type id
        // 13 is a fish of level 3.
        const std::int32_t id = owner->typeId - (waterKind == kWaterObjectFish ? 10 : 0);
        level = static_cast<std::uint32_t>(id);
    }
    // A fish of level 2 or more gets (level − 1) × 10 hit points, so level 3 gets 20. Every other
    // case gets 10.
    hitPoints = (waterKind == kWaterObjectFish && level >= 2)
                    ? static_cast<float>(level - 1) * 10.0f
                    : 10.0f;
    // Each layer is pointed back at this orientation, so a copied orientation's layers do not
    // refer to the one it was copied from.
    for (ReactionLayer& layer : layers) layer.owner = this;
    storedShockDamage = 0;
    carriedPrey = 0;
    chaseCount = 0.0f;
    chained = 0;
    rampElapsed = rampDuration = rampStepMark = 0.0f;
    // A copy of a fish still slowed by a shock would otherwise stay slow: the ramp is gone.
    maxSpeed = baseMaxSpeed;
    // Enemies that attack start with their first attack ready.
    if (waterKind == kWaterObjectEnemy && level == 2) age = 5.0f;
    if (waterKind == kWaterObjectEnemy && level == 3) age = 4.0f;
}
