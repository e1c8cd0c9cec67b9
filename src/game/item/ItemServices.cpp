// The game services of the paralysis, the bubbles and the event effects.
#include "game/item/ItemServices.h"

#include "engine/Effect.h"
#include "engine/GameServices.h"
#include "game/paralysis/BubbleBurst.h"
#include "game/paralysis/Shibire.h"

namespace {

void StartDeadFishSurfacing(BasicGameObject* owner) {
    TheEffectManager.StartDFGUPPosition(owner);
}

void StartSpawnScaling(BasicGameObject* object) {
    TheEffectManager.StartSpawnScaling(object);
}

void ReleaseAllParalysis() {
    TheShibireList.ReleaseAll();
    // Bursts still rising belong to the list being replaced.
    TheBubbleBurstList.Clear();
}

void ReleaseParalysisOf(BasicGameObject* object) {
    TheShibireList.ReleaseFor(object);
}

}  // namespace

void FillItemServices(GameServices& s) {
    s.startDeadFishSurfacing = StartDeadFishSurfacing;
    s.startSpawnScaling = StartSpawnScaling;
    s.releaseAllParalysis = ReleaseAllParalysis;
    s.releaseParalysisOf = ReleaseParalysisOf;
}
