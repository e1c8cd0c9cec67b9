// How a headless run paces its frames, from QV_TEST_FRAMES: "paced" plays on a 60 Hz display
// with the clock in 1 ms steps, so the frames come at the display's refresh; "unpaced" a frame
// every 2 ms, as fast as a machine runs them; unset, the run's own step, unpaced.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

namespace qv::test {

struct FramePacing {
    std::uint32_t stepMs = 16;   // the clock's step at each pass of the message loop
    int refreshHz = 0;           // the display's refresh; 0: frames unpaced
    std::uint32_t frameMs = 16;  // the time between two frames, near enough
};

inline FramePacing FramePacingOfRun(std::uint32_t defaultStepMs) {
    const char* env = std::getenv("QV_TEST_FRAMES");
    const std::string mode = env != nullptr ? env : "";
    if (mode == "paced") return {1, 60, 16};
    if (mode == "unpaced") return {2, 0, 2};
    return {defaultStepMs, 0, defaultStepMs};
}

}  // namespace qv::test
