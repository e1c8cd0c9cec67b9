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

struct BubbleBurst;
struct Vector2;

class BubbleBurstList {
  public:
    void Update(float dt);
    // The stored burst, or null when nothing was added.
    BubbleBurst* Add(const Vector2* position, std::uint32_t kind, std::uint32_t sizeClass);
};
extern BubbleBurstList TheBubbleBurstList;

void LureSearchPass();

// Written by the upload dialog's thread.
extern std::atomic<std::int32_t> IsNetworkBusy;

// Members the engine's classes do not declare yet: ShibireList::Update(float) and
// PlayerGameObject::UpdateMovement(double).
void ShibireListUpdateStandIn(float dt);
void PlayerUpdateMovementStandIn(PlayerGameObject* player, double dt);

namespace qv::standin {

// What the stand-ins did, in order ("Scene.UpdateIntroOutro", "Meters.Update", ...).
void Record(std::string what);
std::vector<std::string> TakeTrace();

}  // namespace qv::standin
