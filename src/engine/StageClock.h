// The stage countdown as the engine drives it: whole seconds off the stage state's remaining
// time, with the time-keyed commands run on the way.
#pragma once

#include <cstdint>

// Adds delta seconds to the current stage's remaining time and runs the time commands that
// are due; returns the new remaining seconds (0 without a stage state). At 0 the game's
// stageTimeUp service ends the stage.
std::int32_t AddStageTime(std::int32_t delta);
