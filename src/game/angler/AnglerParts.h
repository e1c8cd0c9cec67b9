// Small pieces shared by the angler's files.
#pragma once

#include <cstdint>

#include "engine/GameObject.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"
#include "engine/WaterOrientation.h"

class AnimationTexture;
class PlayerGameObject;

namespace angler {

inline constexpr std::uint32_t kStateStrike = 0x100;
inline constexpr std::uint32_t kStateLost = 0x800;
inline constexpr std::uint32_t kStateReeling = 0x1000;
inline constexpr std::uint32_t kStateGrowth = 0x2000;
inline constexpr std::uint32_t kStateLandingMask = 0xF0000;
inline constexpr std::uint32_t kStateStraightMove = 0x10;

inline bool IsHardStage() {
    return CurrentStage == 3;
}

inline bool IsTurning(const BasicGameObject& object) {
    return (object.stateBits & kStateFlipTurnMask) != 0;
}

inline DynamicOrientation* DynamicOf(const BasicGameObject* object) {
    return object != nullptr ? dynamic_cast<DynamicOrientation*>(object->orientation) : nullptr;
}

inline WaterOrientation* WaterOf(const BasicGameObject* object) {
    return object != nullptr ? dynamic_cast<WaterOrientation*>(object->orientation) : nullptr;
}

// The mouth point stays relative to the centre: where a water object bites.
inline Vector2 MouthOf(const WaterOrientation& w) {
    return Vector2{w.centre.x + w.mouthPoint.x, w.centre.y + w.mouthPoint.y};
}

// The level's bit of a nibble table: 0x100 << (level - 1) for base 0x100; 0 outside 1 to 4.
inline std::uint32_t LevelBit(std::uint32_t base, std::uint32_t level) {
    return level >= 1 && level <= 4 ? base << (level - 1) : 0;
}

// Replaces the texture's end-of-loop commands (unrun) with the angler's unpause and state 1,
// and the bait's state 1 when it is given.
void SetUnpauseCommands(AnimationTexture* texture, BasicGameObject* angler, BasicGameObject* bait);
// Replaces the biter's end-of-loop commands with its move back.
void SetBiteBackCommand(AnimationTexture* texture, WaterOrientation* biter);

// The bait's bite look of the current catch level.
void ShowBiteLook(PlayerGameObject& player);
// A strike begins: the directions held now are left out of it until they are let go.
void NoteKeysHeldAtStrike(PlayerGameObject& player);
// The landing of a chain or dead fish of the level: the angler's landing animation swings the
// bait through its poses while the angler is paused and busy.
void StartLandingAnimation(PlayerGameObject& player, std::uint32_t level, bool scaled);

}  // namespace angler
