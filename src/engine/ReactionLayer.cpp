#include "engine/ReactionLayer.h"

ReactionLayer::ReactionLayer(const KONTENA_ReactionLayer& s)
    : layerValue(s.layerValue),
      transform(s.transform),
      aimSpreadX(s.aimSpreadX),
      aimSpreadY(s.aimSpreadY),
      chaseTime(s.chaseTime) {
    for (const auto& map : s.maps) {
        if (!map) continue;
        auto shape = std::make_unique<BasicReactionMap>();
        shape->shapeKind = map->shapeKind;
        shape->absolute = map->absolute;
        maps.push_back(std::move(shape));
    }
}

ReactionLayer::ReactionLayer(const ReactionLayer& o)
    : layerValue(o.layerValue),
      transform(o.transform),
      aimSpreadX(o.aimSpreadX),
      aimSpreadY(o.aimSpreadY),
      chaseTime(o.chaseTime),
      owner(o.owner) {
    for (const auto& map : o.maps) {
        if (map) maps.push_back(map->Clone());
    }
}
