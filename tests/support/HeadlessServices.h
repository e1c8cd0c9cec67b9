// The services a game played headless runs on, installed for the object's lifetime: the game's
// folder as the working folder, a private config folder, the clock, the window backend, the
// presenter, the message boxes and the sound service. The tests and the benchmarks share it.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/ShellGlobals.h"
#include "engine/Sound/AudioManager.h"
#include "platform/audio/AudioService.h"
#include "platform/gfx/GfxEnvironment.h"
#include "platform/gfx/Presenter.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Clock.h"
#include "platform/window/Window.h"

namespace qv::headless {

// The boxes a run showed, caption and text, for the message of a failed expectation.
inline std::string Boxes(const ui::RecordingMessageBoxes& boxes) {
    std::string out;
    for (const ui::MessageBoxRequest& b : boxes.Shown()) out += "\n[" + b.caption + "] " + b.text;
    return out.empty() ? "no box" : "boxes shown:" + out;
}

class HeadlessServices {
  public:
    HeadlessServices(const std::string& gameFolder, const std::string& configFolder,
                     window::WindowBackend& windows, gfx::Presenter& presenter,
                     const window::ClockSource& clock, ui::MessageBoxBackend& boxes,
                     audio::AudioService& audio)
        : entered_(::chdir(gameFolder.c_str()) == 0) {
        ::setenv("XDG_CONFIG_HOME", configFolder.c_str(), 1);
        IsRunning = 1;
        gfx::ResetEnvironment();
        gfx::Environment().presenter = &presenter;
        window::SetClock(&clock);
        window::SetWindowBackend(&windows);
        ui::SetMessageBoxBackend(&boxes);
        audio::SetAudioService(&audio);
    }
    ~HeadlessServices() {
        TheAudioManager.Release();
        audio::SetAudioService(nullptr);
        ui::SetMessageBoxBackend(nullptr);
        window::SetWindowBackend(nullptr);
        window::SetClock(nullptr);
        gfx::Environment().presenter = nullptr;
        if (::chdir("/") != 0) std::perror("chdir");
    }
    HeadlessServices(const HeadlessServices&) = delete;
    HeadlessServices& operator=(const HeadlessServices&) = delete;

    // False when the game's folder could not be made the working folder.
    bool Entered() const { return entered_; }

  private:
    bool entered_;
};

}  // namespace qv::headless
