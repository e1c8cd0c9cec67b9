// The program entry.
#include "app/WinMain.h"

#include <optional>

#include "app/DeviceSetup.h"
#include "app/FrameDriver.h"
#include "app/GameFolders.h"
#include "app/InputDevices.h"
#include "app/InputState.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "app/ShellServices.h"
#include "app/ShellState.h"
#include "app/WindowSettings.h"
#include "base/GameSystem.h"
#include "base/ReadError.h"
#include "base/ShellGlobals.h"
#include "engine/Sound/AudioManager.h"
#include "game/scene/SceneState.h"
#include "platform/fs/Folders.h"
#include "platform/fs/Paths.h"
#include "platform/fs/System.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Clock.h"
#include "platform/window/Window.h"
#include "resources/Resources.h"

namespace {

bool g_loopEntered = false;
WindowSettings g_windowSettingsRead;

// The size the player left the window at, kept for the next start when anything changed.
void RememberWindow() {
    WindowSettings settings = TheWindowSettings;
    int width = 0;
    int height = 0;
    if (qv::window::WindowedClientSize(MainWindowHandle, &width, &height)) {
        settings.width = width;
        settings.height = height;
    }
    if (settings != g_windowSettingsRead) WriteWindowSettings(WindowSettingsPath(), settings);
}

void Teardown(HINSTANCE instance) {
    TheSceneState.Reset();
    ShutdownDevices();
    if (MainWindowHandle != nullptr) {
        RememberWindow();
        DestroyWindow(MainWindowHandle);
        MainWindowHandle = nullptr;
    }
    UnregisterClass(WindowClassName, instance);
    AcceleratorTable = nullptr;
    // Nothing of this run is left for a later start in the same process: the scenes' objects
    // and lists, the sounds, and the input held or flagged.
    ReleaseScenes();
    TheAudioManager.Release();
    TheInputState = InputState{};
    AxisXDirection = AxisYDirection = PovXDirection = PovYDirection = 0;
}

}  // namespace

void RunMessageLoopStep() {
    MSG msg;
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        RunFrame();
    } else if (AcceleratorTable == nullptr ||
               !TranslateAccelerator(msg.hwnd, AcceleratorTable, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

void ApplyDisplayMode(HINSTANCE instance) {
    if (FullScreen) {
        AcceleratorTable = nullptr;
        ShowFps = 0;
    } else {
        AcceleratorTable = LoadAccelerators(instance, MAKEINTRESOURCE(IDC_ZEMBORA));
    }
}

bool MessageLoopEntered() {
    return g_loopEntered;
}

int WinMain(HINSTANCE instance, HINSTANCE, char*, int showCommand) {
    g_loopEntered = false;
    if (!qv::fs::IsCpuidSupported()) {
        MessageBox(nullptr, "ｹﾞｰﾑ実行中にｴﾗｰが発生しました。", "CPUIDFalse", MB_ICONEXCLAMATION);
        return 0;
    }
    CpuHasSse = qv::fs::CpuidHasSse() ? 1 : 0;
    // The game folder, and the player's folder when installed (app/GameFolders.h). The run's
    // private temporary folder lives until the entry returns.
    const bool foldersSet = SetUpGameFolders();
    std::optional<qv::fs::PrivateTempFolder> tempFolder = qv::fs::PrivateTempFolder::Create();
    if (!foldersSet || !tempFolder || !SetShellFolder(TempDirectory, tempFolder->Path().c_str())) {
        MessageBox(nullptr, "ﾌｫﾙﾀﾞの取得に失敗しました。", "ﾌｫﾙﾀﾞ取得", MB_ICONHAND);
        return 0;
    }

    SetFatalReadErrorShutdown(ShutdownDevices);
    try {
        TheGameSystem.LoadSettings();
    } catch (EXEP_BasicErrAtFileRead& error) {
        ReportFatalFileReadError(error);
        return 0;
    }

    // The window's own settings, beside "Setting.txt"; their defaults when there are none.
    g_windowSettingsRead = ReadWindowSettings(WindowSettingsPath());
    TheWindowSettings = g_windowSettingsRead;

    ApplyProcessPriority();
    if (DebugReport) {
        char log[kMaxPath];
        if (qv::fs::JoinDataPath(log, sizeof log, PlayerDirectory, "", "Debug.txt"))
            TheDebugLog.Open(log, "wt");
        TheDebugLog.SetAdvance(3);
    }
    LoadString(instance, IDS_APP_TITLE, WindowTitle, sizeof WindowTitle);
    LoadString(instance, IDC_ZEMBORA, WindowClassName, sizeof WindowClassName);
    RegisterMainWindowClass(instance);

    // Every call up a layer goes through the table: a start without one of them ends here.
    if (!StartGameServices(BuildGameServices())) {
        Teardown(instance);
        return 1;
    }
    if (!CreateMainWindow(instance, showCommand) || FAILED(InitDevices()) ||
        FAILED(InitGameData())) {
        Teardown(instance);
        return 1;
    }
    try {
        ChangeScene(1, nullptr);  // the menu's highlight reads its effect file
    } catch (EXEP_BasicErrAtFileRead& error) {
        ReportFatalFileReadError(error);
        Teardown(instance);
        return 1;
    }
    ApplyDisplayMode(instance);
    if (FAILED(ReacquireDevices())) {
        Teardown(instance);
        return 1;
    }
    g_loopEntered = true;
    TheFramePacer.SetRate(
        TheWindowSettings.pacedFrames ? qv::window::DisplayRefreshRate(MainWindowHandle) : 0);
    timeBeginPeriod(1);
    LastFrameTime = timeGetTime();
    while (IsRunning) RunMessageLoopStep();
    timeEndPeriod(1);
    Teardown(instance);
    return 1;
}
