// The stage countdown: whole seconds off the stage state, time commands on the way.
#include "engine/StageClock.h"

#include "engine/Commands.h"
#include "engine/GameServices.h"
#include "engine/GameState.h"

std::int32_t AddStageTime(std::int32_t delta) {
    StageState* s = CurrentStageState;
    if (s == nullptr) return 0;
    const std::int32_t n = s->remainingSeconds + delta;
    TheTimeCommandQueue.Update(static_cast<float>(n));
    // The queue may have replaced the stage; only a live record is written.
    if (CurrentStageState != s) return n > 0 ? n : 0;
    if (n > 0) {
        s->remainingSeconds = n;
        return n;
    }
    s->remainingSeconds = 0;
    TheGameServices.stageTimeUp();
    return 0;
}
