// The window service: window classes, the main window, its posted-message queue, the
// non-blocking peek, activation, the caption, accelerators and the resource look-ups. The
// calls have the shapes the game code uses; a backend (SDL on the desktop, scripted headless)
// gives the window its native side.
#pragma once

#include <cstdint>
#include <string>

#include "platform/common/PlatformWindow.h"
#include "platform/common/Resources.h"
#include "platform/common/Win32Types.h"
#include "platform/window/FrameFit.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using HICON = const IconResource*;
using HCURSOR = const void*;
using HBRUSH = std::intptr_t;
using HACCEL = const AcceleratorTable*;
using HDC = void*;

struct WNDCLASSEX {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
    HICON hIconSm;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

// The standard arrow cursor.
inline const char* const IDC_ARROW = MAKEINTRESOURCE(32512);

ATOM RegisterClassEx(const WNDCLASSEX* windowClass);
BOOL UnregisterClass(const char* className, HINSTANCE instance);

// WS_MAXIMIZE makes a desktop full-screen window; any other style a window whose client area is
// the given size less the frame metrics (which are 0 here: the window manager draws the frame
// outside the client area), fixed unless the style has WS_THICKFRAME. Null when the class is
// unknown or the backend fails.
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x,
                    int y, int width, int height, HWND parent, void* menu, HINSTANCE instance,
                    void* param);
BOOL DestroyWindow(HWND window);
// The first show of a window activates it: WM_ACTIVATE reaches the procedure inside the call.
BOOL ShowWindow(HWND window, int command);
// Sends WM_PAINT to the procedure at once.
BOOL UpdateWindow(HWND window);
BOOL SetWindowText(HWND window, const char* text);
int GetWindowText(HWND window, char* out, int capacity);

// Any thread; never blocks.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Never blocks. On the window's own thread it first turns the backend's pending native events
// into messages. window null: any window of the calling thread. filterMin/Max 0: any message.
BOOL PeekMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_CLOSE destroys the window, WM_SETTEXT sets the caption; the rest answer 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
int GetSystemMetrics(int index);

// Resources of a module.
int LoadString(HINSTANCE instance, UINT id, char* out, int capacity);
HACCEL LoadAccelerators(HINSTANCE instance, const char* name);
// When msg is a key message matching an entry, sends WM_COMMAND (command, 1) to window and
// returns 1; else 0.
int TranslateAccelerator(HWND window, HACCEL table, const MSG* msg);
HICON LoadIcon(HINSTANCE instance, const char* name);
HCURSOR LoadCursor(HINSTANCE instance, const char* name);

namespace qv::window {

// What a native window reports; the service turns it into window messages.
struct NativeEvent {
    enum class Kind { kFocusGained, kFocusLost, kClose, kExpose, kChar };
    Kind kind;
    char32_t character = 0;  // kChar: the character typed
    bool alt = false;        // kChar: with Alt held
};

// How the window was asked for.
struct WindowSetup {
    std::string caption;
    int width = 0;  // client area
    int height = 0;
    bool fullScreen = false;
    bool resizable = false;  // the player may resize and maximise it
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
};

class WindowBackend {
  public:
    virtual ~WindowBackend() = default;
    // Makes the native window for handle; false when it cannot.
    virtual bool Open(HWND handle, const WindowSetup& setup) = 0;
    virtual void Close(HWND handle) = 0;
    virtual void SetCaption(HWND handle, const std::string& caption) = 0;
    virtual void Show(HWND handle, int command) = 0;
    // On the thread that opened the windows: hands pending native events to Deliver.
    virtual void Pump() = 0;
    // On that thread: drops the keys, buttons and wheel turns not yet pumped (pressed on a
    // window while a modal dialog or box disabled it).
    virtual void DropPendingInput() {}
    // The X window that shows handle; 0 when there is none.
    virtual std::uint64_t NativeWindowId(HWND /*handle*/) const { return 0; }
    // On that thread: shows the last frame presented to handle again.
    virtual void PresentLastFrame(HWND /*handle*/) {}
    // On that thread, once shown: the handle another Wayland client ties its windows to
    // (xdg-foreign); "" when there is none.
    virtual std::string ExportedHandle(HWND /*handle*/) { return {}; }
    // How frames are scaled into the window when it is larger or smaller than they are.
    virtual void SetScaling(HWND /*handle*/, FrameScaling /*scaling*/) {}
    // The client size the window last had while neither full screen nor minimised; false for
    // a window that opened full screen, and when the backend has no real window.
    virtual bool WindowedSize(HWND /*handle*/, int* /*width*/, int* /*height*/) const {
        return false;
    }
    // The primary display less the desktop's panels; false when there is no display.
    virtual bool WorkArea(int* /*width*/, int* /*height*/) { return false; }
    // The refresh of the window's display in Hz; 0 when it has none, and frames are not paced
    // (a headless run is driven by its clock).
    virtual int RefreshRate(HWND /*handle*/) const { return 0; }
    // On the windows' thread: returns when the time has passed, or sooner when a native event
    // is pending. By default a plain sleep: the frame that follows reads what came meanwhile,
    // and a wait is never longer than a frame. (SDL's own timed wait is woken by an event that
    // another connection sends to the window; sent as the window closed, it ended the game.)
    virtual void WaitForEvents(std::uint32_t timeoutMs);
};

// Installs the backend for windows made from now on (null: the built-in headless one).
void SetWindowBackend(WindowBackend* backend);

// Turns a native event into the window's messages (activation changes only on a change; a
// window that a modal dialog or box disables is not activated, the dialog is raised instead).
void Deliver(HWND window, const NativeEvent& event);

// While a modal dialog or box holds the calling thread: pumps the native events of the
// thread's windows, so that they answer the desktop (its pings), show their last frame again
// when exposed, and bring the modal up when clicked or closed (they are disabled: their input
// goes nowhere). Nothing when the thread has no windows.
void KeepWindowsAlive();
// Whether the calling thread has windows of this service.
bool ThreadHasWindows();

// Closes every window as its close box would, at the next look at the messages of the thread
// that has them (the first window made, when none exists yet). Any thread; only sets a flag,
// so it is safe from a signal's thread whatever the program is doing.
void AskQuit();

// The state the service keeps of a window, for backends and tests.
bool IsWindowActiveNow(HWND window);
bool IsWindowVisible(HWND window);
bool IsWindowMinimized(HWND window);
std::string WindowCaption(HWND window);
WindowSetup SetupOf(HWND window);
// Windows made and not yet destroyed.
int LiveWindowCount();

// The backend's answers for a window (see WindowBackend).
void SetFrameScaling(HWND window, FrameScaling scaling);
bool WindowedClientSize(HWND window, int* width, int* height);
int DisplayRefreshRate(HWND window);
// The installed backend's work area (the built-in one has none).
bool DesktopWorkArea(int* width, int* height);
// On a thread with windows: returns at once when a message is queued for one of its windows
// (or on a manual clock), else waits for the backend (WaitForEvents) up to the time.
void WaitForMessages(std::uint32_t timeoutMs);

}  // namespace qv::window
