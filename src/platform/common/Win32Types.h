// The handful of Windows names the game code is written against: result codes, rectangles,
// window handles and the message-box and window-message constants. Declared here from what the
// game uses of them; the platform layer gives them their Linux meaning.
#pragma once

#include <cstdint>

using HRESULT = std::int32_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
using BOOL = std::int32_t;
using ATOM = std::uint16_t;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

inline constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

struct RECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

struct POINT {
    std::int32_t x;
    std::int32_t y;
};

// A window of the platform layer; null means "no window" (a box without owner).
struct PlatformWindow;
using HWND = PlatformWindow*;

// Message-box styles and answers.
inline constexpr UINT MB_OK = 0x00000000u;
inline constexpr UINT MB_OKCANCEL = 0x00000001u;
inline constexpr UINT MB_YESNO = 0x00000004u;
inline constexpr UINT MB_ICONHAND = 0x00000010u;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020u;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030u;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x00000040u;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_TYPEMASK = 0x0000000Fu;
inline constexpr UINT MB_ICONMASK = 0x000000F0u;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Window messages.
inline constexpr UINT WM_CREATE = 0x0001u;
inline constexpr UINT WM_DESTROY = 0x0002u;
inline constexpr UINT WM_SETTEXT = 0x000Cu;
inline constexpr UINT WM_KEYDOWN = 0x0100u;
inline constexpr UINT WM_CHAR = 0x0102u;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104u;
inline constexpr UINT WM_SYSCHAR = 0x0106u;
inline constexpr UINT WM_ACTIVATE = 0x0006u;
inline constexpr UINT WM_PAINT = 0x000Fu;
inline constexpr UINT WM_CLOSE = 0x0010u;
inline constexpr UINT WM_NOTIFY = 0x004Eu;
inline constexpr UINT WM_QUIT = 0x0012u;
inline constexpr UINT WM_INITDIALOG = 0x0110u;
inline constexpr UINT WM_COMMAND = 0x0111u;
inline constexpr UINT WM_TIMER = 0x0113u;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201u;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204u;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207u;
inline constexpr UINT WM_MOUSEWHEEL = 0x020Au;
inline constexpr UINT WM_XBUTTONDOWN = 0x020Bu;
inline constexpr UINT WM_USER = 0x0400u;
inline constexpr std::uint16_t XBUTTON1 = 1;
inline constexpr std::uint16_t XBUTTON2 = 2;
inline constexpr short WHEEL_DELTA = 120;

inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT EN_CHANGE = 0x0300u;
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT LVN_COLUMNCLICK = static_cast<UINT>(-108);
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;

inline constexpr WPARAM WA_INACTIVE = 0;
inline constexpr WPARAM WA_ACTIVE = 1;
inline constexpr WPARAM WA_CLICKACTIVE = 2;

inline constexpr std::uint16_t LOWORD(std::uintptr_t v) {
    return static_cast<std::uint16_t>(v & 0xFFFFu);
}
inline constexpr WPARAM MAKEWPARAM(std::uint16_t low, std::uint16_t high) {
    return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16);
}
inline constexpr std::uint16_t HIWORD(std::uintptr_t v) {
    return static_cast<std::uint16_t>((v >> 16) & 0xFFFFu);
}

// The "Alt held" bit of a key message's lParam.
inline constexpr LPARAM kKeyAltDown = LPARAM{1} << 29;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

// PeekMessage.
inline constexpr UINT PM_NOREMOVE = 0x0000u;
inline constexpr UINT PM_REMOVE = 0x0001u;

// Window and class styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000u;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u;
inline constexpr DWORD WS_SYSMENU = 0x00080000u;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
inline constexpr DWORD WS_THICKFRAME = 0x00040000u;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr UINT CS_VREDRAW = 0x0001u;
inline constexpr UINT CS_HREDRAW = 0x0002u;
inline constexpr std::int32_t CW_USEDEFAULT = static_cast<std::int32_t>(0x80000000u);
inline constexpr int COLOR_WINDOW = 5;

// GetSystemMetrics.
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXFIXEDFRAME = 7;
inline constexpr int SM_CYFIXEDFRAME = 8;

// Accelerator flags.
inline constexpr std::uint8_t FVIRTKEY = 0x01u;
inline constexpr std::uint8_t FSHIFT = 0x04u;
inline constexpr std::uint8_t FCONTROL = 0x08u;
inline constexpr std::uint8_t FALT = 0x10u;

// A resource id packed as a name pointer, as the resource calls take it.
inline const char* MAKEINTRESOURCE(std::uint16_t id) {
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(id));
}
inline bool IS_INTRESOURCE(const char* p) {
    return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0;
}
inline std::uint16_t RESOURCE_ID(const char* p) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

// The program's resources (string table, accelerators, dialog templates, icons); see
// platform/common/Resources.h. A module handle names the table its resources come from.
struct ModuleResources;
using HINSTANCE = const ModuleResources*;
