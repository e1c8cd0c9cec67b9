// Stand-in for the fish behaviour: the speed ramp after a shock is not run yet.
#include "engine/WaterOrientation.h"

void WaterOrientation::StartSpeedRamp(float duration) {
    rampElapsed = 0.0f;
    rampStepMark = 0.0f;
    rampDuration = duration;
}
