// The desktop input backend on SDL2: the keyboard and the mouse (buttons and wheel) of the
// game window, the first game controller and the first other joystick, with hot-plugging.
// The window backend hands it every SDL event; the user's map lives in the user's config
// folder. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace qv::input {

class SdlInput {
  public:
    SdlInput();
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    // One SDL_Event.
    void HandleEvent(const void* sdlEvent);
    // The window backend's event hook; context is the SdlInput.
    static void Hook(const void* sdlEvent, void* context);

    // Tests: take an instance id as the open controller or joystick without opening a device.
    void AdoptGamepad(std::int32_t instanceId);
    void AdoptJoystick(std::int32_t instanceId);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv::input
