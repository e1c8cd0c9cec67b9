// Parameter containers: plain records a definition reader fills and hands to one component,
// which copies what it keeps. The texture containers live with the textures.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/MathUtil.h"
#include "base/Vector2.h"

// Orientation values ("BasicOrientationInfo").
class KONTENA_BasicOrientation {
  public:
    KONTENA_BasicOrientation() = default;
    KONTENA_BasicOrientation(const KONTENA_BasicOrientation&) = default;
    KONTENA_BasicOrientation& operator=(const KONTENA_BasicOrientation&) = default;
    virtual ~KONTENA_BasicOrientation() = default;

    std::uint32_t kind = 0;
    Vector2 position{0.0f, 0.0f};  // top-left corner; 99999.0 = random within the water
    Vector2 baseSize{0.0f, 0.0f};
    Vector2 halfSize{0.0f, 0.0f};
    Vector2 scale{0.0f, 0.0f};
    float angle = 0.0f;
    std::int16_t angleLimit = 0;
};

// Adds "DynamicOrientationAddInfo".
class KONTENA_DynamicOrientation : public KONTENA_BasicOrientation {
  public:
    KONTENA_DynamicOrientation() = default;
    KONTENA_DynamicOrientation(const KONTENA_DynamicOrientation&) = default;
    KONTENA_DynamicOrientation& operator=(const KONTENA_DynamicOrientation&) = default;

    std::int32_t movePointType = 0;
    float minSpeed = 0.0f;
    float maxSpeed = 0.0f;
    double wanderDurationMin = 0.0;
    double wanderDurationMax = 0.0;
    float reach = 0.0f;
    std::int32_t directionCount = 0;
};

// Shape of one collision map ("ReactionMapInfo"); the subclasses add "ReactionMapAddInfo".
class KONTENA_BasicReactionMap {
  public:
    virtual ~KONTENA_BasicReactionMap() = default;

    std::int32_t shapeKind = 0;  // 1 circle, 2 rectangle, 3 triangle
    std::int32_t absolute = 0;   // 0: relative to the owner's centre
};

class KONTENA_CircleReactionMap : public KONTENA_BasicReactionMap {
  public:
    float centreX = 0.0f;
    float centreY = 0.0f;
    float radius = 0.0f;
};

class KONTENA_RectReactionMap : public KONTENA_BasicReactionMap {
  public:
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

class KONTENA_TriangleReactionMap : public KONTENA_BasicReactionMap {
  public:
    Triangle triangle;
};

// One collision layer ("ReactionLayerInfo"); owns its maps.
struct KONTENA_ReactionLayer {
    std::int32_t layerValue = 0;
    std::int32_t transform = 0;
    float aimSpreadX = 0.0f;
    float aimSpreadY = 0.0f;
    float chaseTime = 0.0f;
    std::uint32_t mapCount = 0;
    std::vector<std::unique_ptr<KONTENA_BasicReactionMap>> maps;  // mapCount entries
};

// Adds "WaterOrientationAddInfo", the reaction layers and the hook-meter file name.
class KONTENA_WaterOrientation : public KONTENA_DynamicOrientation {
  public:
    Vector2 wanderRadius{0.0f, 0.0f};
    float stayChance = 0.0f;
    float waitMin = 0.0f;
    float waitMax = 0.0f;
    Vector2 mouthOffset{0.0f, 0.0f};
    std::int32_t spareValue = 0;
    std::uint32_t layerCount = 0;
    std::vector<KONTENA_ReactionLayer> layers;  // layerCount entries
    char hookMeterFileName[32] = {};
};

// Game-state values ("StateInfo").
class KONTENA_BasicGameState {
  public:
    virtual ~KONTENA_BasicGameState() = default;

    std::uint32_t kind = 0;
};

// One item slot of a stage: the item kind and the level of each item.
struct KONTENA_ItemSlot {
    std::uint32_t slotId = 0;
    std::vector<std::uint8_t> itemLevels;
};

inline constexpr std::uint32_t kItemSlotCount = 4;

class KONTENA_StageState : public KONTENA_BasicGameState {
  public:
    std::int32_t chances = 0;
    std::int32_t time = 0;
    std::int32_t waterLine = 0;
    KONTENA_ItemSlot itemSlots[kItemSlotCount];
};
