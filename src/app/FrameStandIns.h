// Stand-ins for what the frame calls of parts not in the tree yet: the bubble bursts, the lure
// search, the upload flag, the members the engine has not declared yet. Each keeps the real name and does nothing but record
// that it ran; the scene and network code replace them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/common/Win32Types.h"

class PlayerGameObject;
class GeneralObjectManager;

// The bubble bursts' update; runs the game's entry once the services carry it.
void BubbleBurstsUpdateStandIn(float dt);

void LureSearchPass();

// Written by the upload dialog's thread.
extern std::atomic<std::int32_t> IsNetworkBusy;

// The paralysis update (the game's entry once the services carry it) and the member the
// engine's class does not declare yet: PlayerGameObject::UpdateMovement(double).
void ShibireListUpdateStandIn(float dt);
void PlayerUpdateMovementStandIn(PlayerGameObject* player, double dt);

namespace qv::standin {

// What the stand-ins did, in order ("Scene.UpdateIntroOutro", "Meters.Update", ...).
void Record(std::string what);
std::vector<std::string> TakeTrace();

}  // namespace qv::standin
