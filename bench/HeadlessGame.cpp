// The headless game of the benchmarks.
#include "HeadlessGame.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "app/WinMain.h"
#include "base/ShellGlobals.h"
#include "engine/Sound/AudioManager.h"
#include "platform/gfx/GfxEnvironment.h"
#include "platform/window/Window.h"
#include "resources/Resources.h"

namespace qv::bench {

namespace {

// A segment with nothing in it, so a readable file still yields a non-null result from Load.
class SilentSegment : public audio::Segment {};

// Unwraps the created folder or throws when none can be made. It serves both the game copy and
// each game's config folder.
fs::PrivateTempFolder MakeFolder() {
    std::optional<fs::PrivateTempFolder> folder = fs::PrivateTempFolder::Create();
    if (!folder) throw std::runtime_error("no temporary folder");
    return std::move(*folder);
}

}  // namespace

// Opens the file only to test that it can be read, then closes it at once; its contents are never
// loaded.
std::unique_ptr<audio::Segment> SilentAudio::Load(const char* path) {
    // A missing wave still fails, as it would with the mixer.
    if (std::FILE* file = std::fopen(path, "rb")) {
        std::fclose(file);
        return std::make_unique<SilentSegment>();
    }
    return nullptr;
}

// Keeps a packed copy of the last frame: a single copy when rows have no padding, otherwise row by
// row. With width 640 and pitch 704, 640 pixels are taken from each 704-pixel row.
void MemoryPresenter::Show(const gfx::FrameView& frame) {
    const auto row = static_cast<std::size_t>(frame.width);
    pixels_.resize(row * static_cast<std::size_t>(frame.height));
    if (frame.pitch == frame.width) {
        std::memcpy(pixels_.data(), frame.argb, pixels_.size() * sizeof(std::uint32_t));
    } else {
        for (int y = 0; y < frame.height; ++y) {
            std::memcpy(pixels_.data() + row * static_cast<std::size_t>(y),
                        frame.argb + static_cast<std::ptrdiff_t>(y) * frame.pitch,
                        row * sizeof(std::uint32_t));
        }
    }
    ++frames_;
}

GameFolder::GameFolder(const std::string& builtDir) : folder_(MakeFolder()) {
    std::filesystem::copy(builtDir, folder_->Path(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}

// config_ is made before services_, which also receives clock, boxes_ and audio_; these are
// declared earlier and so are already built.
HeadlessGame::HeadlessGame(const GameFolder& folder, window::WindowBackend& windows,
                           gfx::Presenter& presenter)
    : config_(MakeFolder()),
      services_(folder.Path(), config_->Path(), windows, presenter, clock, boxes_, audio_) {
    if (!services_.Entered()) throw std::runtime_error("cannot enter the game");
}

HeadlessGame::~HeadlessGame() = default;

int HeadlessGame::Run() {
    IsRunning = 1;
    return WinMain(&ProgramResources(), nullptr, nullptr, SW_SHOWDEFAULT);
}

void Tap(input::ScriptedInput& devices, std::uint16_t key) {
    devices.Key(key, true);
    devices.Key(key, false);
}

// Both fields stay -1 when the file cannot be opened or the line is absent.
ResidentMemory ReadResidentMemory() {
    ResidentMemory m;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return m;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        long kb = 0;
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) m.residentKb = kb;
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) m.peakKb = kb;
    }
    std::fclose(status);
    return m;
}

}  // namespace qv::bench
