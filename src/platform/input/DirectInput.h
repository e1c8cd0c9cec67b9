// The input service in the shape the game code calls it: a DirectInput-8-like object that
// enumerates the attached devices by the semantics of an action format, and device objects with
// buffered data (24 entries, filled only while acquired), action maps built from the default
// controls and the user's map, and a configuration screen. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/common/Win32Types.h"
#include "platform/input/Controls.h"
#include "platform/input/HeldControls.h"

struct GUID {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
inline bool operator==(const GUID& a, const GUID& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.data4[i] != b.data4[i]) return false;
    }
    return true;
}

using BYTE = std::uint8_t;

// Results.
inline constexpr HRESULT DI_OK = 0;
inline constexpr HRESULT DI_NOEFFECT = 1;
inline constexpr HRESULT DI_BUFFEROVERFLOW = 1;
inline constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
inline constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);
inline constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
inline constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
inline constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
inline constexpr HRESULT DIERR_MAPFILEFAIL = static_cast<HRESULT>(0x8004020Bu);
inline constexpr HRESULT DIERR_UNPLUGGED = static_cast<HRESULT>(0x80040209u);

inline constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

// Device types (low byte of the type word).
inline constexpr BYTE DI8DEVTYPE_MOUSE = 0x12;
inline constexpr BYTE DI8DEVTYPE_KEYBOARD = 0x13;
inline constexpr BYTE DI8DEVTYPE_JOYSTICK = 0x14;
inline constexpr BYTE DI8DEVTYPE_GAMEPAD = 0x15;

inline constexpr DWORD DISCL_EXCLUSIVE = 0x01;
inline constexpr DWORD DISCL_NONEXCLUSIVE = 0x02;
inline constexpr DWORD DISCL_FOREGROUND = 0x04;

inline constexpr DWORD DIA_APPFIXED = 0x02;
inline constexpr DWORD DIEDBSFL_ATTACHEDONLY = 0x0;
inline constexpr DWORD DICD_EDIT = 0x01;
inline constexpr BOOL DIENUM_STOP = 0;
inline constexpr BOOL DIENUM_CONTINUE = 1;
inline constexpr DWORD DIVIRTUAL_ARCADE_SIDE2SIDE = 0x21000000u;

// Semantics: what an action means, from which the default control follows. Our own encoding:
// the class in the top byte, the control below (keys by scancode).
inline constexpr DWORD kSemanticKeyboard = 0x81000000u;
inline constexpr DWORD kSemanticMouseButton = 0x82000000u;
inline constexpr DWORD kSemanticMouseWheel = 0x83000000u;
inline constexpr DWORD kSemanticArcade = 0x84000000u;
inline constexpr DWORD DIKEYBOARD_I = kSemanticKeyboard | qv::input::kKeyI;
inline constexpr DWORD DIKEYBOARD_K = kSemanticKeyboard | qv::input::kKeyK;
inline constexpr DWORD DIKEYBOARD_L = kSemanticKeyboard | qv::input::kKeyL;
inline constexpr DWORD DIKEYBOARD_J = kSemanticKeyboard | qv::input::kKeyJ;
inline constexpr DWORD DIKEYBOARD_H = kSemanticKeyboard | qv::input::kKeyH;
inline constexpr DWORD DIKEYBOARD_SEMICOLON = kSemanticKeyboard | qv::input::kKeySemicolon;
// The key right of ";" (":" on the JIS layout, the apostrophe on a US one).
inline constexpr DWORD DIKEYBOARD_COLON = kSemanticKeyboard | qv::input::kKeyApostrophe;
inline constexpr DWORD DIKEYBOARD_SPACE = kSemanticKeyboard | qv::input::kKeySpace;
inline constexpr DWORD DIKEYBOARD_ESCAPE = kSemanticKeyboard | qv::input::kKeyEscape;
inline constexpr DWORD DIKEYBOARD_PERIOD = kSemanticKeyboard | qv::input::kKeyPeriod;
inline constexpr DWORD DIKEYBOARD_SLASH = kSemanticKeyboard | qv::input::kKeySlash;
inline constexpr DWORD DIKEYBOARD_RETURN = kSemanticKeyboard | qv::input::kKeyReturn;
inline constexpr DWORD DIMOUSE_BUTTON0 = kSemanticMouseButton | 0;
inline constexpr DWORD DIMOUSE_BUTTON1 = kSemanticMouseButton | 1;
inline constexpr DWORD DIMOUSE_BUTTON2 = kSemanticMouseButton | 2;
inline constexpr DWORD DIMOUSE_WHEEL = kSemanticMouseWheel;
inline constexpr DWORD DIBUTTON_ARCADES_MENU = kSemanticArcade | 1;
inline constexpr DWORD DIBUTTON_ARCADES_PAUSE = kSemanticArcade | 2;
inline constexpr DWORD DIAXIS_ARCADES_LATERAL = kSemanticArcade | 3;
inline constexpr DWORD DIAXIS_ARCADES_MOVE = kSemanticArcade | 4;
inline constexpr DWORD DIPOV_ANY_1 = kSemanticArcade | 5;

struct DIACTIONA {
    std::uintptr_t uAppData;
    DWORD dwSemantic;
    DWORD dwFlags;
    const char* lptszActionName;
    GUID guidInstance;
    DWORD dwObjID;
    DWORD dwHow;
};

struct DIACTIONFORMATA {
    DWORD dwSize;
    DWORD dwActionSize;
    DWORD dwDataSize;
    DWORD dwNumActions;
    DIACTIONA* rgoAction;
    GUID guidActionMap;
    DWORD dwGenre;
    DWORD dwBufferSize;
    std::int32_t lAxisMin;
    std::int32_t lAxisMax;
    HINSTANCE hInstString;
    std::uint64_t ftTimeStamp;
    DWORD dwCRC;
    char tszActionMap[260];
};

// One buffered entry: the control's offset (its number on the device), its data (0x80 / 0 for
// buttons and keys, -1000..1000 for axes, the wheel's delta, the hat in hundredths of a degree or
// 0xFFFFFFFF), the time, a sequence number and the action's application data.
struct DIDEVICEOBJECTDATA {
    DWORD dwOfs;
    DWORD dwData;
    DWORD dwTimeStamp;
    DWORD dwSequence;
    std::uintptr_t uAppData;
};
// The object-data size the game passes: the entry as it was laid out for 32-bit pointers.
inline constexpr DWORD kObjectDataSize = 20;

struct DICOLORSET {
    DWORD dwSize;
    DWORD cTextFore;
    DWORD cTextHighlight;
    DWORD cCalloutLine;
    DWORD cCalloutHighlight;
    DWORD cBorder;
    DWORD cControlFill;
    DWORD cHighlightFill;
    DWORD cAreaFill;
};

class IDirectInputDevice8A;
using LPDICONFIGUREDEVICESCALLBACK = BOOL (*)(void* target, void* context);

struct DICONFIGUREDEVICESPARAMSA {
    DWORD dwSize;
    DWORD dwcUsers;
    const char* lptszUserNames;
    DWORD dwcFormats;
    DIACTIONFORMATA* lprgFormats;
    HWND hwnd;
    DICOLORSET dics;
    void* lpUnkDDSTarget;  // IDirect3DSurface8* in full screen, else null
};

struct DIDEVICEINSTANCEA {
    GUID guidInstance;
    DWORD dwDevType;
    char tszInstanceName[260];
};

using LPDIENUMDEVICESBYSEMANTICSCBA = BOOL (*)(const DIDEVICEINSTANCEA* instance,
                                               IDirectInputDevice8A* device, DWORD flags,
                                               DWORD remaining, void* context);

class IDirectInputDevice8A {
  public:
    explicit IDirectInputDevice8A(std::uint32_t physicalId);
    IDirectInputDevice8A(const IDirectInputDevice8A&) = delete;
    IDirectInputDevice8A& operator=(const IDirectInputDevice8A&) = delete;

    std::uint32_t AddRef();
    std::uint32_t Release();

    HRESULT SetCooperativeLevel(HWND window, DWORD flags);
    // Works out which control of this device serves each action (defaults by semantic, or the
    // user's map); DIERR_INVALIDPARAM for a malformed format.
    HRESULT BuildActionMap(DIACTIONFORMATA* format, const char* user, DWORD flags);
    // Takes the map built last; DIERR_ACQUIRED while acquired.
    HRESULT SetActionMap(DIACTIONFORMATA* format, const char* user, DWORD flags);
    // DIERR_UNPLUGGED once the device is gone; S_FALSE when already acquired. A control held
    // as the device is acquired reports nothing until it has been back at rest, and a release
    // is reported only of a press reported since: a key held from before is no new press, and
    // the release of a press made elsewhere moves nothing.
    HRESULT Acquire();
    // Empties the buffer; S_FALSE when not acquired.
    HRESULT Unacquire();
    // DI_NOEFFECT when acquired (events arrive on their own), DIERR_NOTACQUIRED otherwise,
    // DIERR_INPUTLOST once unplugged.
    HRESULT Poll();
    // Moves up to *count entries out of the buffer; DI_BUFFEROVERFLOW when entries were lost
    // since the last read. objectSize must be kObjectDataSize.
    HRESULT GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags);

    qv::input::DeviceClass Class() const;
    BYTE DeviceType() const;
    bool IsAcquired() const { return acquired_; }
    bool IsAttached() const;
    std::uint32_t PhysicalId() const { return physicalId_; }

    // The service hands an event of this device's physical device here.
    void OnEvent(const qv::input::RawEvent& event);

  private:
    ~IDirectInputDevice8A();

    // The action map: a control and the application data (the action code) of the action it
    // serves.
    struct Binding {
        qv::input::Control control;
        std::uintptr_t appData;
    };

    std::uint32_t refs_ = 1;
    std::uint32_t physicalId_;
    bool acquired_ = false;
    bool overflow_ = false;
    DWORD sequence_ = 0;
    DWORD bufferSize_ = 0;
    std::vector<Binding> built_;
    std::vector<Binding> map_;
    std::deque<DIDEVICEOBJECTDATA> buffer_;
    // Keys and buttons whose press was reported since the device was acquired.
    qv::input::HeldControls pressed_;
    bool pressedFull_ = false;  // a press went untracked: every release is reported
    // Controls held as it was acquired.
    qv::input::HeldControls fromBefore_;
};

class IDirectInput8A {
  public:
    IDirectInput8A() = default;
    IDirectInput8A(const IDirectInput8A&) = delete;
    IDirectInput8A& operator=(const IDirectInput8A&) = delete;

    std::uint32_t AddRef();
    std::uint32_t Release();

    // Offers a new device object for each attached device, in the order they arrived; the
    // object is released after the callback (which keeps it by AddRef).
    HRESULT EnumDevicesBySemantics(const char* user, DIACTIONFORMATA* format,
                                   LPDIENUMDEVICESBYSEMANTICSCBA callback, void* context,
                                   DWORD flags);
    // Runs the installed configuration screen on the format's actions; the user's map it
    // returns is kept and stored. S_OK also when the player cancels.
    HRESULT ConfigureDevices(LPDICONFIGUREDEVICESCALLBACK callback,
                             DICONFIGUREDEVICESPARAMSA* params, DWORD flags, void* context);

  private:
    ~IDirectInput8A() = default;
    std::uint32_t refs_ = 1;
};

// DIERR_INVALIDPARAM unless the version is 0x0800 and out is given.
HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, IDirectInput8A** out);

namespace qv::input {

// The configuration screen: edits the map of the format's actions in place (controls per
// action index); false when the player cancels. While it runs, callback(target, context) is
// called so that a full-screen target can be shown.
struct ConfigureRequest {
    const DIACTIONFORMATA* format;
    const DICONFIGUREDEVICESPARAMSA* params;
    LPDICONFIGUREDEVICESCALLBACK callback;
    void* context;
};
using ConfigureScreen = bool (*)(const ConfigureRequest& request, UserMap& map);
void SetConfigureScreen(ConfigureScreen screen);

// The default controls of a semantic (several device classes may serve it).
std::vector<Control> DefaultControls(DWORD semantic);
// The controls that serve action i of the format: fixed actions and actions without a user
// entry get their defaults.
std::vector<Control> ControlsOfAction(const DIACTIONFORMATA& format, DWORD index,
                                      const UserMap& map);

}  // namespace qv::input
