// The life of one stage: loading it, the chances and the countdown that end it.
#pragma once

#include <cstdint>

#include "platform/common/Win32Types.h"

struct GameServices;

// Loads the stage's list and sets up what plays on it: 0, or E_FAIL after a read error (the
// program is then ending).
HRESULT LoadStage(std::uint8_t stage);
// Whether the stage is over and its outro has begun.
bool StageHasEnded();
// The new number of chances; below 1 the outro starts (once).
std::int32_t AddChances(std::int32_t delta);
// The scene flow's game services: the stage clock's time-up starts the outro.
void FillSceneServices(GameServices& s);
