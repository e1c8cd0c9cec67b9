// The main window: creation, the activation table, closing, the exit command, the end of a
// worker and the about box.
#include <atomic>
#include <thread>

#include "app/WinMain.h"
#include "app/support/ShellFixture.h"
#include "platform/ui/DialogDriver.h"
#include "support/Waits.h"

namespace qv::test {
namespace {

using MainWindowTest = ShellFixture;

// OpenMainWindow records each window the backend opens. With FullScreen left as the fixture sets
// it, exactly one window is expected. It is windowed, has a 640 by 480 client area and the
// caption, and carries icon resource 107 as the large icon and 108 as the small one.
TEST_F(MainWindowTest, WindowedWindowHasA640By480ClientAreaAndTheTitle) {
    OpenMainWindow();
    const auto opened = windows.Opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].width, 640);
    EXPECT_EQ(opened[0].height, 480);
    EXPECT_FALSE(opened[0].fullScreen);
    EXPECT_EQ(opened[0].caption, "Quorvanta");
    ASSERT_NE(opened[0].icon, nullptr);
    EXPECT_EQ(opened[0].icon->id, 107);
    EXPECT_EQ(opened[0].smallIcon->id, 108);
}

// FullScreen is set before creation, so the window opens full screen. The activation that arrives
// while the window is created sets both active flags but leaves IsDeviceLost at 0.
TEST_F(MainWindowTest, FirstActivationDuringCreationNeverMarksTheDeviceLost) {
    FullScreen = 1;
    OpenMainWindow();
    EXPECT_TRUE(windows.Opened()[0].fullScreen);
    EXPECT_EQ(IsWindowActive, 1);
    EXPECT_EQ(IsInputActive, 1);
    EXPECT_EQ(IsDeviceLost, 0);  // no device existed yet
}

// One row of the activation table: the state put in place before WM_ACTIVATE arrives, and the
// lost-device and input-config values expected after it.
struct ActivationCase {
    const char* name;
    int fullScreen;
    bool device;
    int wasActive;
    // Preset for InputConfigInFullScreen; every row expects 0 afterwards, so the activation clears
    // it whatever it held.
    int inputConfig;
    int expectLost;
    int expectInputConfigAfter;
};

class ActivationTable : public ShellFixture,
                        public ::testing::WithParamInterface<ActivationCase> {};

// The window is opened before the row's FullScreen is applied, so the creation-time activation has
// already run. The row's state then starts from a clean window, and only the WM_ACTIVATE below is
// measured.
TEST_P(ActivationTable, ActiveMessageSetsTheFlags) {
    const ActivationCase& c = GetParam();
    OpenMainWindow();
    FullScreen = c.fullScreen;
    if (c.device) {
        // MakeDevice gets the negation of the row's full-screen value.
        ASSERT_TRUE(MakeDevice(!c.fullScreen));
    }
    StartInput();
    // Unacquiring both devices and setting a button flag gives the activation something to undo.
    // The checks below expect both devices acquired again and the flag back at 0.
    ASSERT_EQ(UnacquireDevices(), DI_OK);  // as after a deactivation
    TheInputState.flag[kButtonRight] = 1;
    IsWindowActive = c.wasActive;
    IsInputActive = 0;
    InputConfigInFullScreen = c.inputConfig;
    // The window procedure is called directly, so all of the handling happens before the
    // expectations are checked.
    MainWndProc(MainWindowHandle, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(IsDeviceLost, c.expectLost);
    EXPECT_EQ(InputConfigInFullScreen, c.expectInputConfigAfter);
    EXPECT_EQ(IsWindowActive, 1);
    EXPECT_EQ(IsInputActive, 1);
    EXPECT_TRUE(KeyboardDevice->IsAcquired() && MouseDevice->IsAcquired());  // reacquired
    EXPECT_EQ(TheInputState.flag[kButtonRight], 0u);                         // flags cleared
}

// Only FullScreenReactivated expects a lost device: full screen, a device, the window inactive
// before, and InputConfigInFullScreen 0. Each other row changes one of these: AfterInputConfig has
// inputConfig 1, FullScreenAlreadyActive has wasActive 1, FullScreenNoDevice has no device, and
// Windowed is not full screen. Every one of them expects no loss. The lambda names each instance
// after its row.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivationTable,
    ::testing::Values(ActivationCase{"FullScreenReactivated", 1, true, 0, 0, 1, 0},
                      ActivationCase{"AfterInputConfig", 1, true, 0, 1, 0, 0},
                      ActivationCase{"FullScreenAlreadyActive", 1, true, 1, 1, 0, 0},
                      ActivationCase{"FullScreenNoDevice", 1, false, 0, 1, 0, 0},
                      ActivationCase{"Windowed", 0, true, 0, 1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain deactivation drops both flags to 0, keeps the loop running and shows no box. Then
// unacquire is made to fail with E_FAIL. The handler ends the loop, leaves the active flags as
// they were, and shows one error box owned by the main window.
TEST_F(MainWindowTest, DeactivationClearsTheFlagsOrEndsTheLoopWhenUnacquireFails) {
    OpenMainWindow();
    MainWndProc(MainWindowHandle, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(IsWindowActive, 0);
    EXPECT_EQ(IsInputActive, 0);
    EXPECT_TRUE(IsRunning);
    EXPECT_TRUE(boxes.Shown().empty());

    // The flags are set back to 1 so the later check can tell that the failing path left them
    // alone.
    IsWindowActive = IsInputActive = 1;
    StartInput();
    input::Faults().unacquire = E_FAIL;
    MainWndProc(MainWindowHandle, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(IsRunning);
    EXPECT_EQ(IsWindowActive, 1);  // left as they were
    const auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "WA_INACTIVE中に、UnaquireDeviceに失敗");
    EXPECT_EQ(shown[0].caption, "Error");
    EXPECT_EQ(shown[0].style, MB_ICONHAND);
    EXPECT_EQ(shown[0].owner, MainWindowHandle);
}

// Backend focus events reach the window procedure through PumpMessages. Both the shell's
// IsWindowActive and the graphics environment's windowActive follow them.
TEST_F(MainWindowTest, FocusEventsOfTheBackendBecomeActivationMessages) {
    OpenMainWindow();
    windows.Script({window::NativeEvent::Kind::kFocusLost});
    PumpMessages();
    EXPECT_EQ(IsWindowActive, 0);
    EXPECT_FALSE(gfx::Environment().windowActive);
    windows.Script({window::NativeEvent::Kind::kFocusGained});
    PumpMessages();
    EXPECT_EQ(IsWindowActive, 1);
    EXPECT_TRUE(gfx::Environment().windowActive);
}

// The backend's close event and a posted IDM_EXIT each only clear IsRunning. LiveWindowCount
// staying at 1 shows that neither one destroys the window.
TEST_F(MainWindowTest, CloseAndExitCommandEndTheLoopWithoutDestroyingTheWindow) {
    OpenMainWindow();
    windows.Script({window::NativeEvent::Kind::kClose});
    PumpMessages();
    EXPECT_FALSE(IsRunning);
    EXPECT_EQ(window::LiveWindowCount(), 1);

    // IsRunning is raised again, so the second check sees the effect of IDM_EXIT alone.
    IsRunning = 1;
    PostMessage(MainWindowHandle, WM_COMMAND, IDM_EXIT, 0);
    PumpMessages();
    EXPECT_FALSE(IsRunning);
    EXPECT_EQ(window::LiveWindowCount(), 1);
}

// Command 104 does not return until the box from template 103 is closed. A second thread therefore
// plays the user: it waits for the box, checks its title and clicks OK.
TEST_F(MainWindowTest, AboutBoxOpensOnCommand104AndClosesOnOk) {
    OpenMainWindow();
    // Told by the command's return, not by the box's handle, which a later box may reuse.
    std::atomic<bool> returned{false};
    std::thread user([&returned] {
        HWND about = ui::DialogDriver::WaitForDialog(103, kWaitBound);
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(ui::DialogDriver::Title(about), "バージョン情報");
        ui::DialogDriver::Click(about, IDOK);
        // If the command has not returned within WaitUntil's bound after OK, the box is closed
        // directly. MainWndProc can then return and join does not hang.
        if (!WaitUntil([&returned] { return returned.load(); })) {
            ADD_FAILURE() << "OK did not close the about box";
            ui::DialogDriver::Close(about);  // the command below waits on it
        }
    });
    MainWndProc(MainWindowHandle, WM_COMMAND, 104, 0);  // returns once the box is closed
    // This is set only after MainWndProc returns, which is the sign the user thread waits for.
    returned = true;
    user.join();
    EXPECT_TRUE(ui::OpenDialogs().empty());
}

// Dialog 103 is looked up in the program's resources and its controls are scanned in any order.
// The test looks for an icon control showing icon 107, a static line with the version text, and an
// IDOK control labelled OK.
TEST_F(MainWindowTest, AboutTemplateHoldsIconLineAndOkButton) {
    const DialogTemplate* t = ModuleResources::Find(ProgramResources().dialogs, 103);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->title, "バージョン情報");
    bool icon = false, line = false, ok = false;
    for (const ControlTemplate& c : t->controls) {
        icon |= c.kind == ControlKind::kIcon && c.iconId == 107;
        line |= c.kind == ControlKind::kStatic && c.text == "Quorvanta Version 1.0";
        ok |= c.id == IDOK && c.text == "OK";
    }
    EXPECT_TRUE(icon && line && ok);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// The parameter is the FullScreen value, 0 or 1.
class AcceleratorCase : public ShellFixture, public ::testing::WithParamInterface<int> {};

// Alt+"?" opens the about box windowed; in full screen no table is loaded and nothing opens.
TEST_P(AcceleratorCase, AltQuestionMarkOpensTheAboutBoxOnlyWhileWindowed) {
    FullScreen = GetParam();
    ShowFps = 1;
    OpenMainWindow();
    // Per the expectation below, full screen turns ShowFps off while windowed mode keeps it on.
    ApplyDisplayMode(&ProgramResources());
    EXPECT_EQ(ShowFps, FullScreen ? 0 : 1);
    std::atomic<int> opened{0};
    std::atomic<int> keysHandled{0};
    // Answers every box until both keys are handled: a box left open would hold the key's
    // handling for good. A box is closed once its key's handling returns (the next box may
    // take its handle).
    std::thread user([&] {
        // The thread polls for dialog 103 in 10 ms slices until both keys are handled. In full
        // screen no box ever opens, so the thread only loops until the main thread counts both
        // keys.
        while (keysHandled < 2) {
            HWND about = ui::DialogDriver::WaitForDialog(103, std::chrono::milliseconds(10));
            if (about == nullptr) continue;
            // The box's key is not counted yet, so the count rising past this snapshot means the
            // handling of that key returned.
            const int before = keysHandled;  // the box's key is still being handled
            ++opened;
            ui::DialogDriver::Click(about, IDOK);
            if (!WaitUntil([&] { return keysHandled > before; })) {
                ADD_FAILURE() << "OK did not close the about box";
                ui::DialogDriver::Close(about);
            }
        }
    });
    // Both '?' and '/' are sent as character events with the flag true. Windowed mode expects two
    // boxes, so each of the two keys reaches the about command.
    for (char32_t key : {U'?', U'/'}) {
        windows.Script({window::NativeEvent::Kind::kChar, key, true});
        RunMessageLoopStep();
        // This is counted only after RunMessageLoopStep returns, which happens only once any box
        // the key opened is closed.
        ++keysHandled;
    }
    user.join();
    EXPECT_EQ(opened.load(), FullScreen ? 0 : 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, AcceleratorCase, ::testing::Values(0, 1));

}  // namespace
}  // namespace qv::test
