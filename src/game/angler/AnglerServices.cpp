// The calls of the engine that the angler answers.
#include "engine/GameServices.h"
#include "engine/Sound/AudioManager.h"
#include "game/angler/Angler.h"

namespace {

// Hands the meter's result to the player; with a null player the result is dropped.
void OnMeterResult(PlayerGameObject* player, std::uint8_t meterId) {
    if (player != nullptr) player->OnPowerMeterResult(meterId);
}

void SplashAt(BasicGameObject*, const Vector2& at, std::int32_t level) {
    SpawnWaterSplash(&at);
    TheAudioManager.PlaySplashSound(level);
}

// The electric hazard touched the hook.
void ShockAngler(BasicGameObject*) {
    // Only one shock runs at a time: with no current player, or one already being shocked, the
    // touch does nothing, not even the sound.
    if (CurrentPlayer == nullptr || CurrentPlayer->shockActive != 0) return;
    CurrentPlayer->StartShock(0.5f, 10.0f);
    TheAudioManager.PlaySound(kSoundShibireHit);
}

PlayerGameObject* NewAngler() {
    return new AnglerGameObject;
}

}  // namespace

// Points each hook of the engine's service table at the angler's handler; hooks not named here
// keep whatever value the table already held.
void FillAnglerServices(GameServices& s) {
    s.powerMeterResult = &OnMeterResult;
    s.splash = &SplashAt;
    s.hookShock = &ShockAngler;
    s.halfFishScore = &HalfFishScore;
    s.newPlayer = &NewAngler;
    s.addScore = &AddScore;
}
