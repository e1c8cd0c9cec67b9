// The main window and its procedure: window messages become the shell's flags.
#include "app/MainWindow.h"

#include <cstdio>

#include "app/DeviceSetup.h"
#include "app/HighScoreSortState.h"
#include "app/InputDevices.h"
#include "app/InputState.h"
#include "app/Settings.h"
#include "app/ShellState.h"
#include "app/WindowSettings.h"
#include "app/WorkerDialogs.h"
#include "base/ShellGlobals.h"
#include "platform/fs/System.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Window.h"
#include "resources/Resources.h"

ATOM RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof(WNDCLASSEX);
    // The window is redrawn whenever its width or height changes.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(instance, MAKEINTRESOURCE(IDI_ZEMBORA));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A system colour index plus one is the value that Windows takes as a class background brush.
    wc.hbrBackground = COLOR_WINDOW + 1;
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = WindowClassName;
    wc.hIconSm = LoadIcon(instance, MAKEINTRESOURCE(IDI_SMALL));
    return RegisterClassEx(&wc);
}

std::int32_t CreateMainWindow(HINSTANCE instance, int showCommand) {
    InstanceHandle = instance;
    HWND window = nullptr;
    if (FullScreen) {
        // Full screen opens a maximised window, passing the frame's 640 by 480 size as its width
        // and height.
        window = CreateWindowEx(0, WindowClassName, WindowTitle, WS_MAXIMIZE, CW_USEDEFAULT,
                                CW_USEDEFAULT, kClientWidth, kClientHeight, nullptr, nullptr,
                                instance, nullptr);
    } else {
        // A window the player may resize and maximise, opening at the size left last time or
        // at the largest whole multiple of the frame the desktop has room for.
        int workWidth = 0;
        int workHeight = 0;
        const bool haveWorkArea = qv::window::DesktopWorkArea(&workWidth, &workHeight);
        const ClientSize size =
            ChooseWindowSize(TheWindowSettings, haveWorkArea, workWidth, workHeight);
        // The client size becomes the outer size by adding the frame on both sides and the caption
        // once; for example, a 640 by 480 client with a frame of 3 and a caption of 19 gives 646
        // by 502.
        const int width = size.width + 2 * GetSystemMetrics(SM_CXFIXEDFRAME);
        const int height =
            size.height + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFIXEDFRAME);
        window = CreateWindowEx(0, WindowClassName, WindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, width, height, nullptr, nullptr, instance, nullptr);
    }
    // On failure nothing is shown and MainWindowHandle is left unchanged.
    if (window == nullptr) return 0;
    MainWindowHandle = window;
    qv::window::SetFrameScaling(window, TheWindowSettings.scaling);
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    // The sort direction arrays are allocated only once the window has been created and shown.
    AllocateSortDirectionArrays();
    return 1;
}

bool ApplyProcessPriority() {
    if (qv::fs::SetProcessPriorityClass(PriorityClass)) return true;
    char text[64];
    // The box shows the last error code in hex.
    std::snprintf(text, sizeof text, "SPriority FAILED !! GLastErr = %x",
                  static_cast<unsigned>(qv::fs::LastErrorCode()));
    MessageBox(nullptr, text, "Error", MB_OK);
    return false;
}

namespace {

void OnActivate(HWND window, WPARAM wParam) {
    switch (LOWORD(wParam)) {
        case WA_INACTIVE:
            // Flags are cleared before unacquiring, so nothing held while inactive carries over.
            // If unacquiring fails, the main loop is stopped and IsWindowActive stays set.
            TheInputState.ClearFlags();
            if (FAILED(UnacquireDevices())) {
                MessageBox(window, "WA_INACTIVE中に、UnaquireDeviceに失敗", "Error", MB_ICONHAND);
                IsRunning = 0;
            } else {
                IsWindowActive = 0;
                IsInputActive = 0;
            }
            break;
        case WA_ACTIVE:
        case WA_CLICKACTIVE:
            // The result of reacquiring is ignored; ClearFlags runs after it, so a button still
            // held acts only once it is pressed again.
            ReacquireDevices();
            TheInputState.ClearFlags();
            IsInputActive = 1;
            // On regaining focus in full screen with a device, a window that was inactive marks
            // the device lost, unless the input configuration in full screen was flagged, in which
            // case only that flag is reset.
            if (!IsWindowActive && FullScreen && D3DDevice != nullptr) {
                if (InputConfigInFullScreen == 0) {
                    IsDeviceLost = 1;
                } else {
                    InputConfigInFullScreen = 0;
                }
            } else {
                InputConfigInFullScreen = 0;
            }
            IsWindowActive = 1;
            break;
        default:
            break;
    }
}

}  // namespace

LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ACTIVATE:
            OnActivate(window, wParam);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // BeginPaint and EndPaint validate the update region, so WM_PAINT is not sent again
            // for it.
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_CLOSE:
        // Neither message reaches DefWindowProc: each only stops the main loop, so WM_CLOSE does
        // not destroy the window here.
        case WM_DESTROY:
            IsRunning = 0;
            return 0;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDM_ABOUT:
                    // The about box runs modally; its result is ignored.
                    DialogBoxParam(InstanceHandle, MAKEINTRESOURCE(IDD_ABOUTBOX), window,
                                   AboutDlgProc, 0);
                    return 0;
                case IDM_EXIT:
                    IsRunning = 0;
                    return 0;
                default:
                    return DefWindowProc(window, message, wParam, lParam);
            }
        case WM_WORKER_CLOSED:
            // When the worker dialog closes, the main window is shown again, any modal thread is
            // closed, and both modal flags are reset.
            ShowWindow(window, SW_SHOWDEFAULT);
            UpdateWindow(window);
            if (HasModalThread()) CloseModalThread();
            IsModalThreadOpen = 0;
            SetModalFlag(0);
            return 0;
        default:
            return DefWindowProc(window, message, wParam, lParam);
    }
}

INT_PTR AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                // OK or Cancel ends the box, returning the button's id.
                EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            break;
        default:
            break;
    }
    // FALSE leaves every other message to the default dialog processing.
    return FALSE;
}
