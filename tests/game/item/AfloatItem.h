// A fresh item of a kind and level already in the water at (x, y), on the stage list: for the
// tests of items and of the water creatures that go for them.
#pragma once

#include <cstdint>

#include "engine/ObjectManager.h"
#include "engine/Orientation.h"
#include "game/item/Item.h"

namespace qv::test {

inline BasicItem* AfloatItem(std::uint8_t kind, std::uint8_t level, float x, float y) {
    BasicItem* item = CreateItemObject(nullptr, kind, &level);
    item->orientation->SetPosition(nullptr, x, y);
    item->itemState = kItemInWater;
    TheStageObjectManager.Append(item);
    item->Init(&TheStageObjectManager);
    return item;
}

}  // namespace qv::test
