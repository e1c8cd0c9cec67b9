// The headless presenters and the process-wide graphics environment.
#include "platform/gfx/Presenter.h"

#include <cstdio>
#include <iostream>

#include "platform/gfx/GfxEnvironment.h"
#include "platform/gfx/ImageCodec.h"

namespace qv::gfx {

std::string PngDumpPresenter::PathOf(std::uint64_t frame) const {
    char name[48];
    std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(frame));
    return folder_ + name;
}

void PngDumpPresenter::Show(const FrameView& frame) {
    ++frames_;
    const std::string path = PathOf(frames_);
    if (!WritePngFile(path, frame.argb, frame.width, frame.height, frame.pitch)) {
        // A lost dump must not pass unnoticed, but it must not stop the game either.
        ++failures_;
        std::cerr << "frame dump failed: " << path << '\n';
    }
}

GfxEnvironment& Environment() {
    static GfxEnvironment env;
    return env;
}

void ResetEnvironment() {
    Environment() = GfxEnvironment{};
}

void NotifyWindowActivation(bool active) {
    GfxEnvironment& env = Environment();
    if (env.windowActive && !active) ++env.focusLosses;
    env.windowActive = active;
}

}  // namespace qv::gfx
