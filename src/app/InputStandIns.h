// What the input code calls of the scene flow and the angler, which are not in the tree yet.
// Each keeps the real name, records that it ran in the stand-ins' trace and does nothing
// more; the scene and angler code replace them.
#pragma once

#include <cstdint>

class PlayerGameObject;

void OnDecideOrSkip(std::uint8_t pressed);
void MoveMenuCursorBy(std::int8_t n);
void MoveStageCursorBy(std::int8_t n);
// The stage select's focus (0 the stage pictures, 1 the menu), a field of the scene state.
extern std::uint8_t StageSelectFocus;

// Members of the angler still to come.
void PlayerOnActionButton(PlayerGameObject* player, std::uint8_t action);
void PlayerOnItemKeyPressed(PlayerGameObject* player, std::int32_t n);
void PlayerOnItemKeyReleased(PlayerGameObject* player, std::int32_t n);
void PlayerReleaseHeldItem(PlayerGameObject* player);
