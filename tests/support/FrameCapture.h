// A presenter that keeps a copy of the last presented frame: what the player sees.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/Presenter.h"

namespace qv::test {

class FrameCapture : public gfx::Presenter {
  public:
    void Show(const gfx::FrameView& frame) override {
        width = frame.width;
        height = frame.height;
        pixels.resize(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            std::copy_n(frame.argb + static_cast<std::ptrdiff_t>(y) * frame.pitch, width,
                        pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
        }
        ++frames;
    }
    // The RGB of a pixel inside the frame.
    std::uint32_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFFu;
    }
    // The red, 0 to 255, of a pixel; -1 off the frame.
    int RedAt(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return -1;
        return static_cast<int>((At(x, y) >> 16) & 0xFF);
    }

    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    std::uint64_t frames = 0;
};

}  // namespace qv::test
