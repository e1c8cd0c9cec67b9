// The built game folder played headless through the real entry, for the benchmarks: a private
// copy of the folder as the working folder, a private config folder, the manual clock, recorded
// boxes, scripted devices, a silent sound service, and the caller's window backend and presenter.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/AudioService.h"
#include "platform/fs/Folders.h"
#include "platform/gfx/Presenter.h"
#include "platform/input/ScriptedInput.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Clock.h"
#include "platform/window/HeadlessWindow.h"
#include "support/HeadlessServices.h"

namespace qv::bench {

// Plays nothing and keeps no record: a run of any length holds only the segments.
class SilentAudio : public audio::AudioService {
  public:
    bool Open() override { return true; }
    void Close() override {}
    std::unique_ptr<audio::Segment> Load(const char* path) override;
    bool PlaySecondary(audio::Segment&, bool) override { return true; }
    bool PlayPrimary(audio::Segment&) override { return true; }
    bool Stop(audio::Segment&) override { return true; }
    void StopAllSecondary() override {}
    void StopAll() override {}
    bool SetMasterVolume(std::int32_t) override { return true; }
};

// Copies each presented frame into memory, as a window would take it.
class MemoryPresenter : public gfx::Presenter {
  public:
    void Show(const gfx::FrameView& frame) override;
    std::uint64_t Frames() const { return frames_; }
    const std::vector<std::uint32_t>& Pixels() const { return pixels_; }

  private:
    std::vector<std::uint32_t> pixels_;
    std::uint64_t frames_ = 0;
};

// A private copy of the built game folder: the program may write into its working folder.
class GameFolder {
  public:
    explicit GameFolder(const std::string& builtDir);
    const std::string& Path() const { return folder_->Path(); }

  private:
    std::optional<fs::PrivateTempFolder> folder_;
};

// The services of one headless game; installed for its lifetime. Main thread only.
class HeadlessGame {
  public:
    // Makes the folder the working folder.
    HeadlessGame(const GameFolder& folder, window::WindowBackend& windows,
                 gfx::Presenter& presenter);
    ~HeadlessGame();
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    // Runs the real entry until the loop ends; the entry's result.
    int Run();
    // Message boxes shown so far (a read error, a failed start).
    std::size_t BoxesShown() const { return boxes_.Shown().size(); }

    window::ManualClock clock{1000};
    input::ScriptedInput devices;

  private:
    std::optional<fs::PrivateTempFolder> config_;
    ui::RecordingMessageBoxes boxes_;
    SilentAudio audio_;
    headless::HeadlessServices services_;  // last: installs the members above
};

// Taps a key: down and up in the same pass.
void Tap(input::ScriptedInput& devices, std::uint16_t key);

// The resident and peak resident memory of this process in kB (VmRSS, VmHWM).
struct ResidentMemory {
    long residentKb = -1;
    long peakKb = -1;
};
ResidentMemory ReadResidentMemory();

}  // namespace qv::bench
