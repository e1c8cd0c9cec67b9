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

class FrameRateCounter {
  public:
    void Count(std::uint32_t now);
    void ShowInCaption() const;

    std::uint32_t start = 0;
    std::int32_t framesPerSecond = 0;
    float frames = 0.0f;
};

extern FrameRateCounter TheFpsCounter;
