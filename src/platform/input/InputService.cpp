// The device registry, the device objects and the DirectInput-shaped object.
#include "platform/input/InputService.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/input/DirectInput.h"

namespace qv::input {
namespace {

// Caps the action count a format may have, and is the limit passed to LoadUserMap.
constexpr std::uint32_t kMaxMappedActions = 256;
// Upper bound on a device object's buffered entries, whatever dwBufferSize a format asks for.
constexpr DWORD kMaxBufferSize = 1024;

// Pairs a pad's id with what it holds now, kept from every delivered event whether or not any
// object is acquired.
struct Live {
    std::uint32_t device;
    HeldControls held;
};

// All service state sits in one function-local static, built on first use by Reg.
struct Registry {
    std::vector<PhysicalDevice> attached;
    std::vector<Live> live;  // of the attached pads
    // Each IDirectInputDevice8A adds itself here when constructed and removes itself when
    // destroyed. DeliverEvent walks this list.
    std::vector<IDirectInputDevice8A*> objects;
    // Ids start at 1 and only grow, so 0 can mean no device and a detached id is never handed out
    // again.
    std::uint32_t nextId = 1;
    std::uint32_t arrivals = 0;
    // Also read by a test driving the configuration screen from its own thread.
    std::mutex pressedMutex;
    // hasPressed and lastPressed are touched only under pressedMutex.
    bool hasPressed = false;
    Control lastPressed{};
    std::string mapFile;
    UserMap map;
    ConfigureScreen screen = nullptr;
    InputFaults faults;
    KeyReader keyReader = nullptr;
    void* keyReaderContext = nullptr;
    KeyNamer keyNamer = nullptr;
    void* keyNamerContext = nullptr;
};

Registry& Reg() {
    static Registry registry;
    return registry;
}

// Linear search. The pointer stays valid only until an attach or detach changes the vector.
const PhysicalDevice* Find(std::uint32_t id) {
    for (const PhysicalDevice& d : Reg().attached) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

// Stricter than HeldControls::AtRest for axes: only 500 or more either way is a press. A stick at
// 300 is therefore held but not pressed for the configuration screen. Any nonzero wheel turn
// counts as a press.
bool IsPress(const RawEvent& e) {
    switch (e.control.kind) {
        case ControlKind::kKey:
        case ControlKind::kButton:
            return e.value == kButtonDown;
        case ControlKind::kAxis:
            return e.value >= 500 || e.value <= -500;
        case ControlKind::kWheel:
            return e.value != 0;
        case ControlKind::kHat:
            return static_cast<std::uint32_t>(e.value) != kHatCentred;
    }
    return false;
}

BYTE TypeOf(DeviceClass c) {
    switch (c) {
        case DeviceClass::kKeyboard:
            return DI8DEVTYPE_KEYBOARD;
        case DeviceClass::kMouse:
            return DI8DEVTYPE_MOUSE;
        case DeviceClass::kGamepad:
            return DI8DEVTYPE_GAMEPAD;
        case DeviceClass::kJoystick:
            return DI8DEVTYPE_JOYSTICK;
    }
    return 0;
}

// The class of the physical device even after it is gone (the object remembers it).
DeviceClass ClassOfId(std::uint32_t id, DeviceClass fallback) {
    const PhysicalDevice* d = Find(id);
    return d ? d->deviceClass : fallback;
}

// A format passes only with at most kMaxMappedActions actions, an action array whenever there is
// at least one action, and entries of exactly sizeof(DIACTIONA).
bool ValidFormat(const DIACTIONFORMATA* f) {
    return f != nullptr && f->dwNumActions <= kMaxMappedActions &&
           (f->dwNumActions == 0 || f->rgoAction != nullptr) &&
           f->dwActionSize == sizeof(DIACTIONA);
}

// Only gamepads and joysticks get an entry, so keyboard and mouse ids give null.
Live* LiveOf(std::uint32_t id) {
    for (Live& l : Reg().live) {
        if (l.device == id) return &l;
    }
    return nullptr;
}

}  // namespace

const HeldControls* HeldOnDevice(std::uint32_t id) {
    const Live* l = LiveOf(id);
    return l ? &l->held : nullptr;
}

// arrivals counts every attach, keyboards and mice included, and no detach lowers it. Only pad
// classes get a Live entry, and it starts with nothing held.
std::uint32_t AttachDevice(DeviceClass deviceClass, std::string name) {
    Registry& r = Reg();
    const std::uint32_t id = r.nextId++;
    r.attached.push_back(PhysicalDevice{id, deviceClass, std::move(name)});
    if (deviceClass == DeviceClass::kGamepad || deviceClass == DeviceClass::kJoystick) {
        r.live.push_back(Live{id, {}});
    }
    r.arrivals += 1;
    return id;
}

// An unknown id changes nothing. Objects made for the id live on and see IsAttached as false
// afterwards.
void DetachDevice(std::uint32_t id) {
    auto& a = Reg().attached;
    a.erase(std::remove_if(a.begin(), a.end(), [id](const auto& d) { return d.id == id; }),
            a.end());
    auto& l = Reg().live;
    l.erase(std::remove_if(l.begin(), l.end(), [id](const Live& d) { return d.device == id; }),
            l.end());
}

bool IsDeviceAttached(std::uint32_t id) {
    return Find(id) != nullptr;
}

std::vector<PhysicalDevice> AttachedDevices() {
    return Reg().attached;
}

std::uint32_t DeviceArrivals() {
    return Reg().arrivals;
}

// Work goes in this order: the held set, then the configuration screen's press, then each device
// object. Every control is stamped with its device's class.
void DeliverEvent(std::uint32_t device, ControlKind kind, std::uint16_t index, std::int32_t value,
                  std::uint32_t time) {
    Registry& r = Reg();
    const PhysicalDevice* from = Find(device);
    // An unknown or detached device is dropped before any state changes.
    if (from == nullptr) return;
    const RawEvent event{device, Control{from->deviceClass, kind, index}, value, time};
    // The held set follows every pad event even with nothing acquired, so Acquire can copy what is
    // already held.
    if (Live* l = LiveOf(event.device)) l->held.Follow(event.control, event.value);
    // The keyboard and the mouse reach the configuration screen as its own events: a click that
    // only brings the game window to the front is no control for it.
    const bool pad = event.control.device == DeviceClass::kGamepad ||
                     event.control.device == DeviceClass::kJoystick;
    // Only a bindable pad press is kept. A newer press overwrites one not yet taken.
    if (pad && IsPress(event) && IsBindable(event.control)) {
        std::lock_guard lock(r.pressedMutex);
        r.hasPressed = true;
        r.lastPressed = event.control;
    }
    // A copy: a device object may be released by nobody here, but keep the loop simple.
    const std::vector<IDirectInputDevice8A*> objects = r.objects;
    // Objects are matched by physical id, so every object made for one device gets the event.
    for (IDirectInputDevice8A* o : objects) {
        if (o->PhysicalId() == event.device) o->OnEvent(event);
    }
}

// Each recorded press is handed out once, because the flag clears under the lock. A null control
// consumes the press without reading it.
bool TakeLastPressed(Control* control) {
    Registry& r = Reg();
    std::lock_guard lock(r.pressedMutex);
    if (!r.hasPressed) return false;
    r.hasPressed = false;
    if (control) *control = r.lastPressed;
    return true;
}

void SetKeyReader(KeyReader reader, void* context) {
    Registry& r = Reg();
    r.keyReader = reader;
    r.keyReaderContext = context;
}

// If the reader answers 30 and kMaxKey is above 30, the result is 30. Any negative answer, or no
// reader, falls back to KeyOfLinuxCode. An answer of kMaxKey or more gives 0.
std::uint16_t KeyPlayReads(std::uint32_t linuxCode) {
    const Registry& r = Reg();
    const int key = r.keyReader != nullptr ? r.keyReader(linuxCode, r.keyReaderContext) : -1;
    if (key < 0) return KeyOfLinuxCode(linuxCode);
    return key < kMaxKey ? static_cast<std::uint16_t>(key) : 0;
}

void SetKeyNamer(KeyNamer namer, void* context) {
    Registry& r = Reg();
    r.keyNamer = namer;
    r.keyNamerContext = context;
}

// Asks the namer about every key from 0 to kMaxKey-1. One failure discards all the names, so the
// labels come back either complete or empty.
KeyLabels LayoutKeyLabels() {
    const Registry& r = Reg();
    if (r.keyNamer == nullptr) return {};
    std::vector<std::string> names(kMaxKey);
    for (std::uint16_t key = 0; key < kMaxKey; ++key) {
        if (!r.keyNamer(key, &names[key], r.keyNamerContext)) return {};
    }
    return KeyLabels(names);
}

// The map is reset before reading, so a file LoadUserMap cannot load leaves an empty map, not the
// previous one.
void SetUserMapFile(std::string path) {
    Registry& r = Reg();
    r.mapFile = std::move(path);
    r.map = UserMap{};
    if (r.mapFile.empty()) return;
    if (auto loaded = LoadUserMap(r.mapFile, kMaxMappedActions)) r.map = std::move(*loaded);
}

const std::string& UserMapFile() {
    return Reg().mapFile;
}

UserMap& CurrentUserMap() {
    return Reg().map;
}

// With no file set, nothing is written and the call succeeds.
bool StoreUserMap() {
    Registry& r = Reg();
    return r.mapFile.empty() || SaveUserMap(r.mapFile, r.map);
}

InputFaults& Faults() {
    return Reg().faults;
}

void SetConfigureScreen(ConfigureScreen screen) {
    Reg().screen = screen;
}

// The device object list, nextId, the key reader and the configuration screen survive. Ids
// therefore keep growing across resets. lastPressed keeps its value, but hasPressed being false
// hides it.
void ResetInputService() {
    Registry& r = Reg();
    r.attached.clear();
    r.live.clear();
    r.arrivals = 0;
    {
        std::lock_guard lock(r.pressedMutex);
        r.hasPressed = false;
    }
    r.mapFile.clear();
    r.map = UserMap{};
    r.faults = InputFaults{};
    r.keyNamer = nullptr;
    r.keyNamerContext = nullptr;
}

namespace {

// The side-to-side genre's four directions sit on I, K, J and L; the arrow keys serve them too,
// as the menus' hints draw them.
std::uint16_t ArrowBeside(std::uint16_t key) {
    switch (key) {
        case kKeyI:
            return kKeyUp;
        case kKeyK:
            return kKeyDown;
        case kKeyJ:
            return kKeyLeft;
        case kKeyL:
            return kKeyRight;
        default:
            return 0;
    }
}

}  // namespace

// The top byte picks a family and the low 24 bits the control. The keyboard family takes a key
// from 1 to kMaxKey-1, and I, K, J and L also get their arrows. The mouse family takes a button
// from 0 to 4, or the wheel. Any other semantic must match one of the arcade genre's actions
// whole. Each gives a gamepad control and, all but the menu, a joystick one.
std::vector<Control> DefaultControls(DWORD semantic) {
    const DWORD low = semantic & 0x00FFFFFFu;
    switch (semantic & 0xFF000000u) {
        case kSemanticKeyboard: {
            if (low == 0 || low >= kMaxKey) return {};
            std::vector<Control> keys{
                {DeviceClass::kKeyboard, ControlKind::kKey, static_cast<std::uint16_t>(low)}};
            if (const std::uint16_t arrow = ArrowBeside(static_cast<std::uint16_t>(low)))
                keys.push_back({DeviceClass::kKeyboard, ControlKind::kKey, arrow});
            return keys;
        }
        case kSemanticMouseButton:
            // Indices 0 to 4 are the ones SdlInput sends for left, right, middle and the two side
            // buttons.
            if (low > 4) return {};
            return {{DeviceClass::kMouse, ControlKind::kButton, static_cast<std::uint16_t>(low)}};
        case kSemanticMouseWheel:
            return {{DeviceClass::kMouse, ControlKind::kWheel, 0}};
        default:
            break;
    }
    switch (semantic) {
        case DIBUTTON_ARCADES_MENU:
            return {{DeviceClass::kGamepad, ControlKind::kButton, kPadBack}};
        case DIBUTTON_ARCADES_PAUSE:
            return {{DeviceClass::kGamepad, ControlKind::kButton, kPadStart},
                    {DeviceClass::kJoystick, ControlKind::kButton, 0}};
        case DIAXIS_ARCADES_LATERAL:
            return {{DeviceClass::kGamepad, ControlKind::kAxis, kPadLeftX},
                    {DeviceClass::kJoystick, ControlKind::kAxis, 0}};
        case DIAXIS_ARCADES_MOVE:
            return {{DeviceClass::kGamepad, ControlKind::kAxis, kPadLeftY},
                    {DeviceClass::kJoystick, ControlKind::kAxis, 1}};
        case DIPOV_ANY_1:
            return {{DeviceClass::kGamepad, ControlKind::kHat, 0},
                    {DeviceClass::kJoystick, ControlKind::kHat, 0}};
        default:
            return {};
    }
}

// A user entry replaces the defaults only for actions without DIA_APPFIXED, and it is returned
// even if its list is empty. Entries are keyed by action index, so they apply by position to
// whatever format is passed.
std::vector<Control> ControlsOfAction(const DIACTIONFORMATA& format, DWORD index,
                                      const UserMap& map) {
    // An index out of range, or no action array, gives no controls.
    if (index >= format.dwNumActions || format.rgoAction == nullptr) return {};
    const DIACTIONA& a = format.rgoAction[index];
    if ((a.dwFlags & DIA_APPFIXED) == 0) {
        if (auto it = map.actions.find(index); it != map.actions.end()) return it->second;
    }
    return DefaultControls(a.dwSemantic);
}

}  // namespace qv::input

using qv::input::Reg;

IDirectInputDevice8A::IDirectInputDevice8A(std::uint32_t physicalId) : physicalId_(physicalId) {
    Reg().objects.push_back(this);
}

IDirectInputDevice8A::~IDirectInputDevice8A() {
    auto& o = Reg().objects;
    o.erase(std::remove(o.begin(), o.end(), this), o.end());
}

std::uint32_t IDirectInputDevice8A::AddRef() {
    return ++refs_;
}

std::uint32_t IDirectInputDevice8A::Release() {
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Exactly one of exclusive and nonexclusive must be set: both or neither is DIERR_INVALIDPARAM.
// The window and the other flags go unchecked.
HRESULT IDirectInputDevice8A::SetCooperativeLevel(HWND, DWORD flags) {
    // Only the foreground modes exist here: events come only to the focused window.
    const bool exclusive = (flags & DISCL_EXCLUSIVE) != 0;
    const bool shared = (flags & DISCL_NONEXCLUSIVE) != 0;
    return exclusive == shared ? DIERR_INVALIDPARAM : DI_OK;
}

qv::input::DeviceClass IDirectInputDevice8A::Class() const {
    return qv::input::ClassOfId(physicalId_, qv::input::DeviceClass::kJoystick);
}

BYTE IDirectInputDevice8A::DeviceType() const {
    // Gives 0 once the device is detached, checked before asking for the class.
    return qv::input::Find(physicalId_) ? qv::input::TypeOf(Class()) : 0;
}

bool IDirectInputDevice8A::IsAttached() const {
    return qv::input::IsDeviceAttached(physicalId_);
}

HRESULT IDirectInputDevice8A::BuildActionMap(DIACTIONFORMATA* format, const char*, DWORD) {
    if (!qv::input::ValidFormat(format)) return DIERR_INVALIDPARAM;
    const qv::input::PhysicalDevice* self = qv::input::Find(physicalId_);
    if (self == nullptr) return DIERR_UNPLUGGED;
    built_.clear();
    for (DWORD i = 0; i < format->dwNumActions; ++i) {
        for (const qv::input::Control& c :
             qv::input::ControlsOfAction(*format, i, qv::input::CurrentUserMap())) {
            if (c.device == self->deviceClass) {
                built_.push_back(Binding{c, format->rgoAction[i].uAppData});
            }
        }
    }
    // Applies at once and is capped at kMaxBufferSize. A size of 0 makes every mapped event
    // overflow.
    bufferSize_ = std::min(format->dwBufferSize, qv::input::kMaxBufferSize);
    return DI_OK;
}

// The passed format is only validated. The map comes from the last BuildActionMap, and buffered
// data and any overflow are dropped.
HRESULT IDirectInputDevice8A::SetActionMap(DIACTIONFORMATA* format, const char*, DWORD) {
    if (!qv::input::ValidFormat(format)) return DIERR_INVALIDPARAM;
    if (acquired_) return DIERR_ACQUIRED;
    map_ = built_;
    buffer_.clear();
    overflow_ = false;
    return DI_OK;
}

// A second Acquire gives S_FALSE and keeps the earlier snapshot. A pad's held controls are copied
// into fromBefore_, so they make no events until they come to rest. Keyboards and mice have no
// held set, so their snapshot stays empty.
HRESULT IDirectInputDevice8A::Acquire() {
    if (!IsAttached()) {
        acquired_ = false;
        return DIERR_UNPLUGGED;
    }
    if (acquired_) return S_FALSE;
    acquired_ = true;
    pressed_.Clear();
    pressedFull_ = false;
    fromBefore_.Clear();
    if (const qv::input::HeldControls* held = qv::input::HeldOnDevice(physicalId_)) {
        fromBefore_ = *held;
    }
    return DI_OK;
}

HRESULT IDirectInputDevice8A::Unacquire() {
    // A test fault wins over every other outcome, even when the device is not acquired.
    if (const HRESULT fault = qv::input::Faults().unacquire; fault != DI_OK) return fault;
    if (!acquired_) return S_FALSE;
    acquired_ = false;
    buffer_.clear();
    overflow_ = false;
    return DI_OK;
}

// Events arrive through DeliverEvent, so polling only reports attachment and acquisition.
HRESULT IDirectInputDevice8A::Poll() {
    if (!IsAttached()) return DIERR_INPUTLOST;
    return acquired_ ? DI_NOEFFECT : DIERR_NOTACQUIRED;
}

// *count is the caller's capacity on entry and the number taken on return. Entries leave oldest
// first. An overflow is reported once and then cleared, even if nothing was taken.
HRESULT IDirectInputDevice8A::GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data,
                                            DWORD* count, DWORD) {
    if (count == nullptr || objectSize != kObjectDataSize) return DIERR_INVALIDPARAM;
    if (!IsAttached()) return DIERR_INPUTLOST;
    if (!acquired_) return DIERR_NOTACQUIRED;
    // A null data takes nothing and sets *count to 0.
    const DWORD wanted = data == nullptr ? 0 : *count;
    DWORD n = 0;
    while (n < wanted && !buffer_.empty()) {
        data[n++] = buffer_.front();
        buffer_.pop_front();
    }
    *count = n;
    const bool lost = overflow_;
    overflow_ = false;
    return lost ? DI_BUFFEROVERFLOW : DI_OK;
}

// Controls in fromBefore_ make no events at all, their release included; they are forgotten once
// they reach rest. pressed_ tracks keys and buttons pressed since Acquire. A release of one not in
// pressed_, such as a key held while acquiring, is dropped. The exception is after pressed_ once
// filled, because then the set is incomplete.
void IDirectInputDevice8A::OnEvent(const qv::input::RawEvent& event) {
    using qv::input::HeldControls;
    if (!acquired_) return;
    const qv::input::Control& c = event.control;
    if (fromBefore_.Has(c)) {
        if (HeldControls::AtRest(c, event.value)) fromBefore_.Remove(c);
        return;
    }
    if (c.kind == qv::input::ControlKind::kKey || c.kind == qv::input::ControlKind::kButton) {
        if (!HeldControls::AtRest(c, event.value)) {
            if (!pressed_.Add(c)) pressedFull_ = true;
        } else if (pressed_.Has(c)) {
            pressed_.Remove(c);
        } else if (!pressedFull_) {
            return;  // pressed before the device was acquired
        }
    }
    // Each matching binding makes its own entry, so a control bound to two actions gives two
    // entries, each with its own sequence number and app data.
    for (const Binding& b : map_) {
        if (!(b.control == event.control)) continue;
        if (buffer_.size() >= bufferSize_) {
            // A full buffer keeps the oldest entries and reports the loss at the next read.
            overflow_ = true;
            continue;
        }
        DIDEVICEOBJECTDATA d{};
        d.dwOfs = c.index;
        // A negative axis value converts to a large DWORD by modular conversion, so -1 becomes
        // 0xFFFFFFFF.
        d.dwData = static_cast<DWORD>(event.value);
        d.dwTimeStamp = event.time;
        d.dwSequence = ++sequence_;
        d.uAppData = b.appData;
        buffer_.push_back(d);
    }
}

std::uint32_t IDirectInput8A::AddRef() {
    return ++refs_;
}

std::uint32_t IDirectInput8A::Release() {
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Works on a copy of the attached list. Each device gets a new object, released once after its
// callback. guidInstance carries only the id, in data1. remaining counts the devices still to come
// after this one, and the name is cut to fit the buffer.
HRESULT IDirectInput8A::EnumDevicesBySemantics(const char*, DIACTIONFORMATA* format,
                                               LPDIENUMDEVICESBYSEMANTICSCBA callback,
                                               void* context, DWORD) {
    if (!qv::input::ValidFormat(format) || callback == nullptr) return DIERR_INVALIDPARAM;
    const std::vector<qv::input::PhysicalDevice> devices = qv::input::AttachedDevices();
    DWORD remaining = static_cast<DWORD>(devices.size());
    for (const qv::input::PhysicalDevice& d : devices) {
        remaining -= 1;
        DIDEVICEINSTANCEA instance{};
        instance.guidInstance.data1 = d.id;
        instance.dwDevType = qv::input::TypeOf(d.deviceClass);
        std::snprintf(instance.tszInstanceName, sizeof instance.tszInstanceName, "%s",
                      d.name.c_str());
        auto* device = new IDirectInputDevice8A(d.id);
        const BOOL go = callback(&instance, device, 0, remaining, context);
        device->Release();
        if (go == DIENUM_STOP) break;
    }
    return DI_OK;
}

// Only the first format is validated. The screen edits a copy, so the live map changes and is
// saved only when the screen returns true. With no screen installed, the call does nothing and
// succeeds.
HRESULT IDirectInput8A::ConfigureDevices(LPDICONFIGUREDEVICESCALLBACK callback,
                                         DICONFIGUREDEVICESPARAMSA* params, DWORD, void* context) {
    if (params == nullptr || params->dwcFormats < 1 ||
        !qv::input::ValidFormat(params->lprgFormats)) {
        return DIERR_INVALIDPARAM;
    }
    qv::input::Registry& r = Reg();
    if (r.screen == nullptr) return DI_OK;
    qv::input::UserMap edited = r.map;
    const qv::input::ConfigureRequest request{params->lprgFormats, params, callback, context};
    if (!r.screen(request, edited)) return DI_OK;
    r.map = std::move(edited);
    return qv::input::StoreUserMap() ? DI_OK : DIERR_MAPFILEFAIL;
}

HRESULT DirectInput8Create(HINSTANCE, DWORD version, IDirectInput8A** out) {
    // Only the exact DIRECTINPUT_VERSION is accepted.
    if (out == nullptr || version != DIRECTINPUT_VERSION) return DIERR_INVALIDPARAM;
    *out = new IDirectInput8A();
    return DI_OK;
}
