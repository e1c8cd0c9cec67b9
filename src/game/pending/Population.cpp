// Stand-ins for the population code (see Population.h).
#include "game/pending/Population.h"

#include "engine/ObjectManager.h"

BasicGameObject* CloneFishAtSpawn(BasicGameObject*) {
    return nullptr;
}

void StageObjectManager::RespawnFish(WaterOrientation*) {}
