// What the input code calls of the angler, which is not in the tree yet. Each keeps the real
// name, records that it ran in the stand-ins' trace and does nothing more; the angler code
// replaces them.
#pragma once

#include <cstdint>

class PlayerGameObject;

// Members of the angler still to come.
void PlayerOnActionButton(PlayerGameObject* player, std::uint8_t action);
void PlayerOnItemKeyPressed(PlayerGameObject* player, std::int32_t n);
void PlayerOnItemKeyReleased(PlayerGameObject* player, std::int32_t n);
void PlayerReleaseHeldItem(PlayerGameObject* player);
