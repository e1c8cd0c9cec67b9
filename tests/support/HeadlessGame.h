// The built game folder played headless through the real entry: a copy of the folder as the
// working folder, a private config folder, the manual clock, recorded boxes and sounds, scripted
// devices, and the test's window backend and presenter. Needs QV_GAME_DIR.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "base/ShellGlobals.h"
#include "engine/Sound/AudioManager.h"
#include "platform/audio/AudioService.h"
#include "platform/audio/RecordingAudio.h"
#include "platform/gfx/GfxEnvironment.h"
#include "platform/gfx/Presenter.h"
#include "platform/input/ScriptedInput.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Clock.h"
#include "platform/window/Window.h"
#include "support/HeadlessServices.h"
#include "support/TestFolder.h"

namespace qv::test {

class HeadlessGameTest : public ::testing::Test {
  protected:
    // Called by the test's SetUp with its own window backend and presenter.
    void StartHeadless(window::WindowBackend& windows, gfx::Presenter& presenter) {
        // A copy of the game folder: the program may write into its working folder.
        std::filesystem::copy(QV_GAME_DIR, game_.Path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        services_.emplace(game_.Path(), config_.Path(), windows, presenter, clock_, boxes_, audio_);
        ASSERT_TRUE(services_->Entered());
    }
    void TearDown() override { services_.reset(); }

    TestFolder game_{TestFolder::Role::kPlain};
    TestFolder config_{TestFolder::Role::kPlain};
    window::ManualClock clock_{1000};
    ui::RecordingMessageBoxes boxes_;
    input::ScriptedInput devices_;
    audio::RecordingAudio audio_;
    std::optional<headless::HeadlessServices> services_;
};

}  // namespace qv::test
