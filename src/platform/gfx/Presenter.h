// Where presented frames go: the desktop window service shows them (an SDL texture), a headless
// run counts them or writes each one to a PNG file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/common/Win32Types.h"

namespace qv::gfx {

struct FrameView {
    const std::uint32_t* argb;  // A8R8G8B8 rows, pitch pixels apart
    int width;
    int height;
    int pitch;
    bool windowed;
    HWND window;
};

class Presenter {
  public:
    virtual ~Presenter() = default;
    // Called by Present with the back buffer; the pixels are valid during the call only.
    virtual void Show(const FrameView& frame) = 0;
};

// Counts frames and shows nothing.
class CountingPresenter : public Presenter {
  public:
    void Show(const FrameView&) override { ++frames_; }
    std::uint64_t Frames() const { return frames_; }

  private:
    std::uint64_t frames_ = 0;
};

// Writes frame N as "<folder>/frame-NNNNNN.png" (N from 1).
class PngDumpPresenter : public Presenter {
  public:
    explicit PngDumpPresenter(std::string folder) : folder_(std::move(folder)) {}
    void Show(const FrameView& frame) override;
    std::uint64_t Frames() const { return frames_; }
    std::uint64_t Failures() const { return failures_; }
    std::string PathOf(std::uint64_t frame) const;

  private:
    std::string folder_;
    std::uint64_t frames_ = 0;
    std::uint64_t failures_ = 0;
};

}  // namespace qv::gfx
