// Stand-ins for the angler's free functions that the items reach: the splash, the carried prey
// and the fish score. The angler code replaces them.
#pragma once

#include <cstdint>

#include "base/Vector2.h"

class BasicGameObject;

void SpawnWaterSplash(const Vector2* position);
// n of the fish's carried prey (0: all) fall as dead fish; the number made.
std::int32_t DeadFishFromCarried(BasicGameObject* fish, std::int32_t n);
float ScoreByLevel(std::int32_t level, std::uint32_t kind);
