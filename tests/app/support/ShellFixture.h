// A headless shell for the tests: the built-in headless window backend, a manual clock,
// recorded message boxes, the program's resources and a main window made like the entry does.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/DeviceSetup.h"
#include "app/InputDevices.h"
#include "app/InputState.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "app/ShellServices.h"
#include "app/ShellState.h"
#include "app/WorkerDialogs.h"
#include "app/support/TestDevice.h"
#include "base/ShellGlobals.h"
#include "game/scene/SceneState.h"
#include "platform/gfx/GfxEnvironment.h"
#include "platform/input/InputService.h"
#include "platform/input/ScriptedInput.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Clock.h"
#include "platform/window/HeadlessWindow.h"
#include "platform/window/Window.h"
#include "resources/Resources.h"
#include "support/RecordingServices.h"

namespace qv::test {

// The shell's own entries over the recording table.
inline GameServices ShellServices() {
    GameServices s = RecordingServices();
    FillShellServices(s);
    return s;
}

class ShellFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        gfx::ResetEnvironment();
        window::SetClock(&clock);
        window::SetWindowBackend(&windows);
        ui::SetMessageBoxBackend(&boxes);
        DeviceResetRetryCount = 0;
        TheInputState = InputState{};
        IsRunning = 1;
        IsWindowActive = IsInputActive = IsDeviceLost = InputConfigInFullScreen = 0;
        FullScreen = 0;
        ShowFps = 0;
        LastFrameTime = 0;
        IsModal = 0;
        IsModalThreadOpen = 0;
        IsNetworkBusy = 0;
        TheSceneState.Reset();
        TheSceneState.scene = 0;
        TheSceneState.running = 0;
        TheSceneState.focus = 0;
        std::strcpy(WindowTitle, "Quorvanta");
        std::strcpy(WindowClassName, "ZEMBORA");
    }
    void TearDown() override {
        CloseModalThread();
        if (MainWindowHandle) DestroyWindow(MainWindowHandle);
        MainWindowHandle = nullptr;
        UnregisterClass(WindowClassName, &ProgramResources());
        ReleaseDirectInput();
        input::Faults() = input::InputFaults{};
        TheInputState = InputState{};
        ReleaseDevice();
        ui::SetMessageBoxBackend(nullptr);
        window::SetWindowBackend(nullptr);
        window::SetClock(nullptr);
        TheSceneState.Reset();
        TakeServiceCalls();
    }
    // A menu of entries without objects (nothing to highlight) and the given commands.
    void ShowMenu(std::uint8_t scene, std::vector<std::uint8_t> commands) {
        TheSceneState.Reset();
        TheSceneState.scene = scene;
        TheSceneState.menuEntryCount = static_cast<std::uint8_t>(commands.size());
        TheSceneState.menuEntries = new MenuEntry[commands.size()]{};
        TheSceneState.commands = std::move(commands);
    }
    void OpenMainWindow() {
        RegisterMainWindowClass(&ProgramResources());
        ASSERT_EQ(CreateMainWindow(&ProgramResources(), SW_SHOWDEFAULT), 1);
        TakeServiceCalls();
    }
    // The input object and the first device of each kind in its slot, acquired.
    void StartInput() {
        ASSERT_EQ(DirectInput8Create(&ProgramResources(), DIRECTINPUT_VERSION, &DirectInput),
                  DI_OK);
        ASSERT_EQ(InitInputActionFormat(), DI_OK);
    }
    // Dispatches every waiting message to the main window.
    void PumpMessages() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    }

    window::ManualClock clock{1000};
    window::HeadlessWindows windows;
    ui::RecordingMessageBoxes boxes;
    input::ScriptedInput devices;  // a keyboard and a mouse
    ServicesScope services{ShellServices()};
};

}  // namespace qv::test
