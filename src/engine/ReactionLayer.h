// Collision shapes of a water object, grouped in layers. The shapes' tests come with the
// collision code; the layer keeps what its definition gave.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Kontena.h"

class WaterOrientation;

class BasicReactionMap {
  public:
    virtual ~BasicReactionMap() = default;
    virtual std::unique_ptr<BasicReactionMap> Clone() const {
        return std::make_unique<BasicReactionMap>(*this);
    }

    std::int32_t shapeKind = 0;
    std::int32_t absolute = 0;
};

class ReactionLayer {
  public:
    ReactionLayer() = default;
    explicit ReactionLayer(const KONTENA_ReactionLayer& source);
    ReactionLayer(const ReactionLayer& other);  // maps copied through Clone
    ReactionLayer& operator=(const ReactionLayer&) = delete;
    ReactionLayer(ReactionLayer&&) noexcept = default;
    virtual ~ReactionLayer() = default;

    std::int32_t layerValue = 0;
    std::int32_t transform = 0;
    float aimSpreadX = 0.0f;
    float aimSpreadY = 0.0f;
    float chaseTime = 0.0f;
    std::vector<std::unique_ptr<BasicReactionMap>> maps;
    WaterOrientation* owner = nullptr;  // not owned
};
