// The orientation of fish and enemies (kind 3). The fields and the set-up from the definition
// are here; the creatures' behaviour (wander, chase, bite, escape) belongs to the fish code and
// its operations below are placeholders until then.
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
};

class WaterOrientation : public DynamicOrientation {
  public:
    WaterOrientation();
    WaterOrientation(const WaterOrientation& other);

    void InitFromKontena(const KONTENA_BasicOrientation* container) override;
    void Attach(BasicGameObject* newOwner) override;

    std::uint32_t ClassifyKind() const;

    // Behaviour of the fish code (placeholders).
    std::int32_t SpotTarget();
    void StartEscape(const Vector2* spawnPosition);
    void BiteToMoveBack();
    void RecalcMovePoint();
    // The electric shock (fish code).
    void StartSpeedRamp(float duration);
    float GetReactRadius();
    float GetShockScore(float damage);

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
