// The frame: input, updates, post-updates, effect values and drawing, once per call of the
// message loop when no message is waiting; the under-water pass and the frame-rate caption.
#pragma once

#include <cstdint>

class GeneralObjectManager;

// The longest time step a frame hands on, in seconds.
inline constexpr double kMaxFrameSeconds = 0.25;

void RunFrame();
// The frame's work once its time step is known (RunFrame catches its read errors).
void UpdateAndRender(std::uint32_t now, double dt);
void RenderFrame();
// Draws the queued objects so that nothing of them shows above the water line; empties the list.
void DrawUnderwaterOnly();

// The play scene's post-update of the general manager: the angler's movement step, then every
// other object's post-update. (To become GeneralObjectManager::PostUpdateInStage.)
void PostUpdateInStage(GeneralObjectManager& manager, double dt);

// Paced frames: at most one per refresh of the display, on deadlines a period apart (exact to
// the fraction of a millisecond, so that 60 Hz gives 16 and 17 ms frames in turn). A frame late by
// a whole period or more starts the deadlines afresh instead of catching up. Unpaced (rate 0),
// every call is due, as the loop has always run.
class FramePacer {
  public:
    void SetRate(int hz);
    bool Paced() const { return hz_ > 0; }
    // Whether a frame is due at now; if not, *waitMs says how long until it is.
    bool Due(std::uint32_t now, std::uint32_t* waitMs);

  private:
    std::int64_t hz_ = 0;
    std::int64_t untilNext_ = 0;  // from lastNow_ to the next deadline, in ms times hz_
    std::uint32_t lastNow_ = 0;
    bool started_ = false;
};

extern FramePacer TheFramePacer;

class FrameRateCounter {
  public:
    void Count(std::uint32_t now);
    void ShowInCaption() const;

    std::uint32_t start = 0;
    std::int32_t framesPerSecond = 0;
    float frames = 0.0f;
};

extern FrameRateCounter TheFpsCounter;
