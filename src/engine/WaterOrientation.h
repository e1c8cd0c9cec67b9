// The orientation of fish and enemies (kind 3). The fields and the set-up from the definition
// are here; the creatures' behaviour (wander, chase, bite, escape) is the fish code's subclass,
// which the factory makes through the game services and copies through Clone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Orientation.h"
#include "engine/ReactionLayer.h"

enum WaterObjectKind : std::uint32_t {
    kWaterObjectNone = 0,
    kWaterObjectEnemy = 1,
    kWaterObjectFish = 2,
};

// The current target of a water object.
struct ReactionList_WO {
    float distance = 0.0f;
    ReactionLayer* layer = nullptr;
    BasicGameObject* object = nullptr;  // not owned
    Vector2 vector{0.0f, 0.0f};
    Vector2 bitePosition{0.0f, 0.0f};

    // No target any more; the bite position stays, where the chase goes back to.
    void Clear() {
        const Vector2 bite = bitePosition;
        *this = ReactionList_WO{};
        bitePosition = bite;
    }
};

class WaterOrientation : public DynamicOrientation {
  public:
    WaterOrientation();
    WaterOrientation(const WaterOrientation& other);

    // A copy of the same class; every field copied, the layers deep-copied.
    virtual WaterOrientation* Clone() const = 0;

    void InitFromKontena(const KONTENA_BasicOrientation* container) override;
    void Attach(BasicGameObject* newOwner) override;

    std::uint32_t ClassifyKind() const;

    // Behaviour, given by the fish code.
    virtual std::int32_t SpotTarget() = 0;
    virtual void StartEscape(const Vector2* spawnPosition) = 0;
    virtual void BiteToMoveBack() = 0;
    virtual void RecalcMovePoint() = 0;
    virtual void StartSpeedRamp(float duration) = 0;
    virtual float GetReactRadius() const = 0;
    virtual float GetShockScore(float damage) const = 0;

    std::uint32_t waterKind = kWaterObjectNone;
    Vector2 wanderRadius{0.0f, 0.0f};
    float stayChance = 0.0f;
    float waitMin = 0.0f;
    float waitMax = 0.0f;
    Vector2 mouthOffset{0.0f, 0.0f};
    Vector2 scaledMouthOffset{0.0f, 0.0f};
    Vector2 mouthPoint{0.0f, 0.0f};
    std::int32_t spareValue = 0;
    std::vector<ReactionLayer> layers;
    ReactionList_WO target;
    std::uint32_t level = 0;
    char hookMeterFile[32] = {};
    std::uint8_t storedShockDamage = 0;
    std::uint32_t carriedPrey = 0;
    float hitPoints = 0.0f;
    float chaseCount = 0.0f;
    std::uint32_t chained = 0;
    float rampElapsed = 0.0f;
    float rampDuration = 0.0f;
    float rampStepMark = 0.0f;
};
