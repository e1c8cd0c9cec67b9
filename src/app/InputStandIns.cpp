// Stand-ins for the angler calls of the input code.
#include "app/InputStandIns.h"

#include <string>

#include "app/FrameStandIns.h"
#include "engine/PlayerGameObject.h"

void PlayerOnActionButton(PlayerGameObject*, std::uint8_t action) {
    qv::standin::Record("Player.OnActionButton " + std::to_string(action));
}
void PlayerOnItemKeyPressed(PlayerGameObject*, std::int32_t n) {
    qv::standin::Record("Player.OnItemKeyPressed " + std::to_string(n));
}
void PlayerOnItemKeyReleased(PlayerGameObject*, std::int32_t n) {
    qv::standin::Record("Player.OnItemKeyReleased " + std::to_string(n));
}
void PlayerReleaseHeldItem(PlayerGameObject* player) {
    qv::standin::Record("Player.ReleaseHeldItem");
    if (player != nullptr) player->heldItem = nullptr;
}
