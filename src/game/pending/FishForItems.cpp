// Stand-ins for the fish and population steps of a shock: the speed ramp, the reach of the
// ring, the enemy's score and the replacement fish. The fish code replaces them.
#include "engine/ObjectManager.h"
#include "engine/WaterOrientation.h"
#include "game/pending/PendingCalls.h"

void WaterOrientation::StartSpeedRamp(float duration) {
    rampElapsed = 0.0f;
    rampStepMark = 0.0f;
    rampDuration = duration;
}

float WaterOrientation::GetReactRadius() {
    return (size.x + size.y) * 0.25f * 0.8f;
}

float WaterOrientation::GetShockScore(float damage) {
    if (level == 2) return 8.0f * damage;
    if (level == 3) return 4.0f * damage + 3.0f;
    return 4.0f * damage + 1.0f;
}

void StageObjectManager::RespawnFish(WaterOrientation* fish) {
    ObservePendingCall("RespawnFish", fish != nullptr ? fish->owner : nullptr, 0.0f);
}
