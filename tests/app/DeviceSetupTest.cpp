/*
 * Checks device start-up and shutdown against a faked graphics environment, with every message box
 * caught by a recording backend instead of shown. SetUp resets the environment and the shared
 * display globals and writes the shaders into a test folder. Each test then drives InitDevices,
 * RestoreLostDevice, ShutdownDevices and the loaders, and checks the device globals,
 * PresentParameters and the boxes recorded. TearDown shuts the devices down before it removes the
 * backend, so boxes shown during shutdown are still caught.
 */
#include "app/DeviceSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/Settings.h"
#include "app/WorkerDialogs.h"
#include "base/Random.h"
#include "base/ShellGlobals.h"
#include "engine/TextureResource.h"
#include "platform/gfx/GfxEnvironment.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Clock.h"
#include "support/GameDataFiles.h"
#include "support/TestFolder.h"
#include "support/Waits.h"

namespace {

using qv::gfx::DeviceTypeBit;
using qv::gfx::Environment;

class DeviceSetupTest : public testing::Test {
  protected:
    // The backend is installed before anything can show a box. The window title is set because
    // failure boxes must carry it as their caption. FullScreen and DebugReport are cleared because
    // tests in this fixture set them.
    void SetUp() override {
        qv::gfx::ResetEnvironment();
        qv::ui::SetMessageBoxBackend(&boxes_);
        std::strcpy(WindowTitle, "Quorvanta");
        FullScreen = 0;
        DebugReport = 0;
        SoundLevel = 0;
        qv::test::WriteShaderFiles(data_.Path());
    }
    // Devices are shut down first, while the recording backend is still installed and the
    // environment still holds the fake adapter.
    void TearDown() override {
        ShutdownDevices();
        IsModalThreadOpen = 0;  // the main window would clear it on the worker's message
        IsModal = 0;
        qv::ui::SetMessageBoxBackend(nullptr);
        qv::gfx::ResetEnvironment();
        FullScreen = 0;
        DebugReport = 0;
    }

    qv::ui::RecordingMessageBoxes boxes_;
    qv::test::TestFolder data_;  // the base folder with the game's shaders
};

// Each case breaks one start-up step. InitDevices must then fail, leave the object, the device and
// the sprite all null, and show exactly one box: its text, the window title as caption, a hand
// icon and no owner. The sprite case must show no box.
TEST_F(DeviceSetupTest, StartUpFailuresShowTheirBoxOnceAndRelease) {
    struct Case {
        const char* what;
        void (*arrange)();
        const char* box;  // null: the step has no box of its own
    };
    const Case cases[] = {
        {"no Direct3D", [] { Environment().faults.direct3DCreate = true; },
         "Direct3Dの作成に失敗しました。"},
        {"no presentation interval (full screen)",
         [] {
             FullScreen = 1;
             Environment().adapter.presentationIntervals = 0;
         },
         "GetDeviceCapsに失敗しました。"},
        {"caps fail for every type (full screen)",
         [] {
             FullScreen = 1;
             Environment().adapter.capsFailTypes = ~0u;
         },
         "GetDeviceCapsに失敗しました。"},
        {"no device type at all", [] { Environment().adapter.deviceTypes = 0; },
         "Direct3DDeviceの作成に失敗しました。"},
        {"no sprite", [] { Environment().faults.createSprite = true; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The environment and FullScreen are reset for each case, because every arrange changes
        // them and two cases turn full screen on.
        qv::gfx::ResetEnvironment();
        FullScreen = 0;
        boxes_.Clear();
        c.arrange();
        EXPECT_LT(InitDevices(), 0);
        EXPECT_EQ(D3DObject, nullptr);
        EXPECT_EQ(D3DDevice, nullptr);
        EXPECT_EQ(D3DSprite, nullptr);
        const auto shown = boxes_.Shown();
        if (c.box == nullptr) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.box);
        EXPECT_EQ(shown[0].caption, "Quorvanta");
        EXPECT_EQ(shown[0].style, MB_ICONHAND);
        EXPECT_EQ(shown[0].owner, nullptr);
    }
}

// attemptsMade is the number of device creations the environment recorded, up to and including the
// one that worked. With HAL and REF present, the count grows by one as each richer option is taken
// away (1, 2, 3). With REF alone it takes 4, so three attempts are refused before the REF device
// is made.
TEST_F(DeviceSetupTest, DeviceCreationFallsBackInOrder) {
    struct Case {
        const char* what;
        std::uint32_t types;
        bool hardwareVp;
        bool pure;
        std::size_t attemptsMade;
        D3DDEVTYPE madeOn;
    };
    const Case cases[] = {
        {"pure hardware device", DeviceTypeBit(D3DDEVTYPE_HAL) | DeviceTypeBit(D3DDEVTYPE_REF),
         true, true, 1, D3DDEVTYPE_HAL},
        {"hardware, not pure", DeviceTypeBit(D3DDEVTYPE_HAL) | DeviceTypeBit(D3DDEVTYPE_REF), true,
         false, 2, D3DDEVTYPE_HAL},
        {"no hardware vertex processing",
         DeviceTypeBit(D3DDEVTYPE_HAL) | DeviceTypeBit(D3DDEVTYPE_REF), false, false, 3,
         D3DDEVTYPE_HAL},
        {"no HAL at all", DeviceTypeBit(D3DDEVTYPE_REF), true, true, 4, D3DDEVTYPE_REF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qv::gfx::ResetEnvironment();
        Environment().adapter.deviceTypes = c.types;
        Environment().adapter.hardwareVertexProcessing = c.hardwareVp;
        Environment().adapter.pureDevice = c.pure;
        ASSERT_GE(InitDevices(), 0);
        EXPECT_EQ(Environment().createAttempts.size(), c.attemptsMade);
        EXPECT_EQ(D3DDevice->DeviceType(), c.madeOn);
        ShutdownDevices();
        // The loop shuts down without TearDown, so it clears the modal-thread flag itself before
        // the next case.
        IsModalThreadOpen = 0;
    }
    // A fallback that ends in a device is no failure, so no box may carry the window title as its
    // caption.
    for (const auto& box : boxes_.Shown()) EXPECT_NE(box.caption, "Quorvanta") << box.text;
}

TEST_F(DeviceSetupTest, WithoutSoundTheNoticeRunsOnAWorkerAndStartUpGoesOn) {
    qv::test::TestFolder dir;  // no "Audio" folder: the sound manager cannot start
    qv::test::WriteShaderFiles(dir.Path());
    ASSERT_GE(InitDevices(), 0);
    EXPECT_NE(D3DDevice, nullptr);
    // After this, a notice is pending on a worker thread, and IsModal is already 1 before the box
    // appears.
    FinishSoundStart();  // the sound manager starts beside the general data
    EXPECT_EQ(IsModal, 1);
    // Shown on the worker; a shutdown before that would answer it unseen.
    EXPECT_TRUE(qv::test::WaitUntil([this] { return !boxes_.Shown().empty(); }))
        << "no notice shown";
    ShutdownDevices();  // joins the worker
    const auto shown = boxes_.Shown();
    int notices = 0;
    // Other boxes may be recorded, so only those with the audio caption are counted; there must be
    // exactly one.
    for (const auto& box : shown) {
        if (box.caption != "オーディオデバイス未検出") continue;
        ++notices;
        EXPECT_EQ(box.text,
                  "音楽再生に適したデバイスが見つかりませんでした。\nゲーム中は、音声出力が行われま"
                  "せん。");
        EXPECT_EQ(box.style, MB_ICONINFORMATION);
    }
    EXPECT_EQ(notices, 1);
}

// Windowed, the back buffer takes the display mode's format (R5G6B5 here) with no presentation
// interval and is lockable. Full screen, it is A8R8G8B8 at 640x480, and ONE is chosen when both
// ONE and TWO are offered.
TEST_F(DeviceSetupTest, BackBufferFormatAndPresentParameters) {
    Environment().adapter.displayMode.Format = D3DFMT_R5G6B5;
    ASSERT_GE(InitDevices(), 0);
    EXPECT_EQ(PresentParameters.BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(PresentParameters.Windowed, 1);
    EXPECT_EQ(PresentParameters.FullScreen_PresentationInterval, 0u);
    EXPECT_EQ(PresentParameters.Flags, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
    ShutdownDevices();

    FullScreen = 1;
    Environment().adapter.presentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO;
    ASSERT_GE(InitDevices(), 0);
    EXPECT_EQ(PresentParameters.BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(PresentParameters.Windowed, 0);
    EXPECT_EQ(PresentParameters.FullScreen_PresentationInterval, D3DPRESENT_INTERVAL_ONE);
    EXPECT_EQ(PresentParameters.BackBufferWidth, 640u);
    EXPECT_EQ(PresentParameters.BackBufferHeight, 480u);
}

TEST_F(DeviceSetupTest, RestoreCountsAttemptsAndBringsEverythingBack) {
    FullScreen = 1;
    ASSERT_GE(InitDevices(), 0);
    SetRenderStates();
    qv::gfx::NotifyWindowActivation(false);
    IsDeviceLost = 1;
    DeviceResetRetryCount = 0;
    // While the window stays inactive the device cannot be restored. Attempts 1 to 500 still
    // return S_OK, and the count they build ends the program on the 501st.
    for (int i = 1; i <= 500; ++i) ASSERT_EQ(RestoreLostDevice(), S_OK) << "attempt " << i;
    EXPECT_EQ(RestoreLostDevice(), E_FAIL) << "the 501st attempt ends the program";

    // Activation makes the device ask for a reset. A successful restore then clears the lost flag
    // and the count (37 here), makes the sprite again and reapplies the states from
    // SetRenderStates.
    DeviceResetRetryCount = 37;
    qv::gfx::NotifyWindowActivation(true);
    ASSERT_EQ(D3DDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(RestoreLostDevice(), S_OK);
    EXPECT_EQ(IsDeviceLost, 0);
    EXPECT_EQ(DeviceResetRetryCount, 0);
    EXPECT_NE(D3DSprite, nullptr);
    EXPECT_EQ(D3DDevice->TestCooperativeLevel(), D3D_OK);
    DWORD value = 0;
    D3DDevice->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DBLEND_SRCALPHA));
    D3DDevice->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DCULL_NONE));
    D3DDevice->GetTextureStageState(0, D3DTSS_COLORARG2, &value);
    EXPECT_EQ(value, D3DTA_CURRENT);

    // Still marked lost while the device is fine: that counts as well.
    IsDeviceLost = 1;
    EXPECT_EQ(RestoreLostDevice(), S_OK);
    EXPECT_EQ(DeviceResetRetryCount, 1);

    // Deactivating and then activating puts the device back in need of a reset, and the faked
    // Reset fails.
    Environment().faults.reset = true;
    qv::gfx::NotifyWindowActivation(false);
    qv::gfx::NotifyWindowActivation(true);
    EXPECT_EQ(RestoreLostDevice(), E_FAIL) << "a failed Reset ends the program";
}

// The second shutdown must find everything already null. RestoreLostDevice with no device gives
// S_OK.
TEST_F(DeviceSetupTest, ShutdownTwiceReleasesNothingTwice) {
    ASSERT_GE(InitDevices(), 0);
    ShutdownDevices();
    ShutdownDevices();
    EXPECT_EQ(D3DDevice, nullptr);
    EXPECT_EQ(RestoreLostDevice(), S_OK) << "without a device there is nothing to restore";
}

TEST_F(DeviceSetupTest, DebugLogHoldsTheCapabilitiesReportOnlyWhenAsked) {
    qv::test::TestFolder dir;
    qv::test::WriteShaderFiles(dir.Path());
    const std::string log = dir / "Debug.txt";
    ASSERT_GE(InitDevices(), 0);
    ShutdownDevices();
    // Without DebugReport, start-up writes no Debug.txt.
    EXPECT_FALSE(dir.Exists("Debug.txt"));

    DebugReport = 1;
    ASSERT_TRUE(TheDebugLog.Open(log.c_str(), "wt"));
    TheDebugLog.SetAdvance(3);
    ASSERT_GE(InitDevices(), 0);
    ShutdownDevices();
    // ShutdownDevices closes the log, so the file can be read whole afterwards.
    EXPECT_FALSE(TheDebugLog.IsOpen());
    EXPECT_EQ(*dir.Read("Debug.txt"),
              "[ DeviceCapsReport ]\n\nVXShaderVersion Major = 1,Minor = 1\n"
              "PXShaderVersion Major = 1,Minor = 1\n\n");
}

// Empty game data loads. A texture list that names a missing file makes LoadGeneralLists fail and
// show the texture-creation error box.
TEST_F(DeviceSetupTest, GeneralListsLoadOrEndTheStartUpWithTheReadErrorBox) {
    qv::test::WriteEmptyGameData(data_.Path());
    ASSERT_GE(InitDevices(), 0);
    EXPECT_EQ(LoadGeneralLists(), S_OK);
    data_.Write("GeneralTextureFile.txt",
                "[NumListObject]\n,1\n[TextureFileType]\n,1\n[TextureFileName]\n,Gone.png\n"
                "[DisplaySize]\n,8,8\n[TransColor]\n,0\n");
    boxes_.Clear();
    EXPECT_EQ(LoadGeneralLists(), E_FAIL);
    bool shown = false;
    for (const auto& box : boxes_.Shown()) {
        if (box.text.find("ﾃｸｽﾁｬｵﾌﾞｼﾞｪｸﾄの作成中にｴﾗｰが発生しました。") != std::string::npos) {
            shown = true;
        }
    }
    EXPECT_TRUE(shown) << "the box of code 101";
    // Textures loaded here are cleared before TearDown shuts the devices down.
    TheTextureResourceMap.Clear();
}

// InitGameData seeds the random draws from the clock, fixed at 123456. Reseeding with 123456 must
// then repeat the same three draws.
TEST_F(DeviceSetupTest, RandomDrawsAreSeededFromTheFrameClock) {
    qv::test::WriteEmptyGameData(data_.Path());
    ASSERT_GE(InitDevices(), 0);
    qv::window::ManualClock clock(123456);
    qv::window::SetClock(&clock);
    ASSERT_EQ(InitGameData(), S_OK);
    // The manual clock is detached at once, so nothing after the seeding reads it.
    qv::window::SetClock(nullptr);
    const std::int32_t drawn[] = {DrawRandom(), DrawRandom(), DrawRandom()};
    SeedRandom(123456);
    for (std::int32_t d : drawn) EXPECT_EQ(d, DrawRandom());
    TheTextureResourceMap.Clear();
}

}  // namespace
