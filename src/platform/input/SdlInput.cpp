// SDL events to the input service's device events.
#include "platform/input/SdlInput.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <bitset>
#include <map>

#include "platform/fs/Folders.h"
#include "platform/input/InputService.h"

namespace qv::input {

struct SdlInput::Impl {
    bool subsystemUp = false;
    std::uint32_t keyboard = 0;
    std::uint32_t mouse = 0;
    // The open controller and joystick: SDL instance id and our device id (0: none).
    SDL_GameController* controller = nullptr;
    SDL_JoystickID controllerId = -1;
    std::uint32_t gamepad = 0;
    SDL_Joystick* joystickHandle = nullptr;
    SDL_JoystickID joystickId = -1;
    std::uint32_t joystick = 0;
    std::uint8_t dpad = 0;  // SDL_HAT_* bits of the controller's d-pad
    std::map<std::uint16_t, std::int32_t> lastAxis;
    // X keys (keycodes) that were down as the window got the keyboard, until X lets them go:
    // X repeats a held key to the window that has the keyboard now, and SDL makes a press of
    // its first repeat there.
    std::bitset<256> heldAtFocus;
    // The last X event was a key held at focus: drop the key event SDL makes of it.
    bool dropNextKey = false;

    void Send(std::uint32_t device, ControlKind kind, std::uint16_t index, std::int32_t value,
              std::uint32_t time) {
        if (device != 0) DeliverEvent(device, kind, index, value, time);
    }
    void OpenController(int deviceIndex) {
        if (gamepad != 0) return;
        SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
        if (c == nullptr) return;
        controller = c;
        controllerId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        const char* name = SDL_GameControllerName(c);
        AdoptGamepad(controllerId, name ? name : "Game controller");
    }
    void AdoptGamepad(SDL_JoystickID id, const char* name) {
        controllerId = id;
        dpad = 0;
        lastAxis.clear();
        gamepad = AttachDevice(DeviceClass::kGamepad, name);
    }
    void OpenJoystick(int deviceIndex) {
        if (joystick != 0 || SDL_IsGameController(deviceIndex)) return;
        SDL_Joystick* j = SDL_JoystickOpen(deviceIndex);
        if (j == nullptr) return;
        joystickHandle = j;
        const char* name = SDL_JoystickName(j);
        joystickId = SDL_JoystickInstanceID(j);
        joystick = AttachDevice(DeviceClass::kJoystick, name ? name : "Joystick");
    }
    // After a removal, the next device already plugged in takes the free place.
    void OpenAnyPresent() {
        if (!subsystemUp) return;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_IsGameController(i)) {
                OpenController(i);
            } else {
                OpenJoystick(i);
            }
        }
    }
    void Removed(SDL_JoystickID id) {
        if (gamepad != 0 && id == controllerId) {
            DetachDevice(gamepad);
            gamepad = 0;
            controllerId = -1;
            if (controller) SDL_GameControllerClose(controller);
            controller = nullptr;
            OpenAnyPresent();
        } else if (joystick != 0 && id == joystickId) {
            DetachDevice(joystick);
            joystick = 0;
            joystickId = -1;
            if (joystickHandle) SDL_JoystickClose(joystickHandle);
            joystickHandle = nullptr;
            OpenAnyPresent();
        }
    }
    // The keyboard, the mouse, the controller and the joystick in turn; plugging in and out.
    void Handle(const SDL_Event& e) {
        if (e.type == SDL_SYSWMEVENT) {
            OnX11Event(e.syswm.msg);
            return;
        }
        switch (e.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // SDL may put its focus change between the X event and its key event.
                if (!dropNextKey) OnKey(e.key);
                dropNextKey = false;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                OnMouseButton(e.button);
                break;
            case SDL_MOUSEWHEEL:
                OnWheel(e.wheel);
                break;
            case SDL_CONTROLLERDEVICEADDED:
                OpenController(e.cdevice.which);
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
            case SDL_JOYDEVICEREMOVED:
                Removed(e.type == SDL_JOYDEVICEREMOVED ? e.jdevice.which : e.cdevice.which);
                break;
            case SDL_JOYDEVICEADDED:
                OpenJoystick(e.jdevice.which);
                break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
                OnControllerButton(e.cbutton);
                break;
            case SDL_CONTROLLERAXISMOTION:
                OnControllerAxis(e.caxis);
                break;
            case SDL_JOYAXISMOTION:
            case SDL_JOYBUTTONDOWN:
            case SDL_JOYBUTTONUP:
            case SDL_JOYHATMOTION:
                OnJoystick(e);
                break;
            default:
                break;
        }
    }
    // SDL hands the X event to us before the key event it makes of it.
    void OnX11Event(const SDL_SysWMmsg* msg) {
        dropNextKey = false;
#if defined(SDL_VIDEO_DRIVER_X11)
        if (msg == nullptr || msg->subsystem != SDL_SYSWM_X11) return;
        const XEvent& x = msg->msg.x11.event;
        switch (x.type) {
            case KeymapNotify:  // follows FocusIn: the keys down as the keyboard came
                heldAtFocus.reset();
                for (unsigned code = 8; code < heldAtFocus.size(); ++code) {
                    if (x.xkeymap.key_vector[code / 8] & (1 << (code % 8))) heldAtFocus.set(code);
                }
                break;
            case FocusOut:
                heldAtFocus.reset();
                break;
            case KeyPress:
            case KeyRelease:
                // Events that were made up here carry no server time.
                if (x.xkey.time == 0 || x.xkey.keycode >= heldAtFocus.size()) break;
                dropNextKey = heldAtFocus.test(x.xkey.keycode);
                if (x.type == KeyRelease) heldAtFocus.reset(x.xkey.keycode);
                break;
            default:
                break;
        }
#else
        (void)msg;
#endif
    }
    void OnKey(const SDL_KeyboardEvent& k) {
        if (k.repeat != 0) return;
        if (k.keysym.scancode <= 0 || k.keysym.scancode >= kMaxKey) return;
        Send(keyboard, ControlKind::kKey, static_cast<std::uint16_t>(k.keysym.scancode),
             k.type == SDL_KEYDOWN ? kButtonDown : 0, k.timestamp);
    }
    // Left, right, middle, then the side buttons; -1 for any other.
    static int MouseButtonIndex(std::uint8_t button) {
        switch (button) {
            case SDL_BUTTON_LEFT:
                return 0;
            case SDL_BUTTON_RIGHT:
                return 1;
            case SDL_BUTTON_MIDDLE:
                return 2;
            case SDL_BUTTON_X1:
                return 3;
            case SDL_BUTTON_X2:
                return 4;
            default:
                return -1;
        }
    }
    void OnMouseButton(const SDL_MouseButtonEvent& b) {
        if (b.which == SDL_TOUCH_MOUSEID) return;
        const int index = MouseButtonIndex(b.button);
        if (index < 0) return;
        Send(mouse, ControlKind::kButton, static_cast<std::uint16_t>(index),
             b.type == SDL_MOUSEBUTTONDOWN ? kButtonDown : 0, b.timestamp);
    }
    void OnWheel(const SDL_MouseWheelEvent& w) {
        if (w.which == SDL_TOUCH_MOUSEID) return;
        std::int32_t y = w.y;
        if (w.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        if (y == 0) return;
        // Positive: turned away from the user.
        Send(mouse, ControlKind::kWheel, 0, y * kWheelNotch, w.timestamp);
    }
    // The SDL_HAT_* bit of a d-pad button; 0 for any other button.
    static std::uint8_t DpadBit(std::uint8_t button) {
        switch (button) {
            case SDL_CONTROLLER_BUTTON_DPAD_UP:
                return SDL_HAT_UP;
            case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
                return SDL_HAT_RIGHT;
            case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
                return SDL_HAT_DOWN;
            case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                return SDL_HAT_LEFT;
            default:
                return 0;
        }
    }
    // The d-pad reports as the pad's hat; the other buttons as buttons.
    void OnControllerButton(const SDL_ControllerButtonEvent& b) {
        if (gamepad == 0 || b.which != controllerId) return;
        const bool down = b.type == SDL_CONTROLLERBUTTONDOWN;
        if (const std::uint8_t bit = DpadBit(b.button); bit != 0) {
            const std::uint8_t before = dpad;
            dpad = down ? static_cast<std::uint8_t>(dpad | bit)
                        : static_cast<std::uint8_t>(dpad & ~bit);
            if (dpad != before) SendHat(gamepad, 0, dpad, b.timestamp);
            return;
        }
        if (b.button >= kPadButtonCount) return;
        Send(gamepad, ControlKind::kButton, b.button, down ? kButtonDown : 0, b.timestamp);
    }
    // An axis reports only when its scaled value changes.
    void OnControllerAxis(const SDL_ControllerAxisEvent& a) {
        if (gamepad == 0 || a.which != controllerId) return;
        if (a.axis >= kPadAxisCount) return;
        const std::int32_t v = ScaleAxis(a.value);
        auto [it, fresh] = lastAxis.try_emplace(a.axis, v);
        if (!fresh && it->second == v) return;
        it->second = v;
        Send(gamepad, ControlKind::kAxis, a.axis, v, a.timestamp);
    }
    void OnJoystick(const SDL_Event& e) {
        switch (e.type) {
            case SDL_JOYAXISMOTION:
                if (joystick == 0 || e.jaxis.which != joystickId) break;
                if (e.jaxis.axis >= kMaxJoystickControl) break;
                Send(joystick, ControlKind::kAxis, e.jaxis.axis, ScaleAxis(e.jaxis.value),
                     e.jaxis.timestamp);
                break;
            case SDL_JOYBUTTONDOWN:
            case SDL_JOYBUTTONUP:
                if (joystick == 0 || e.jbutton.which != joystickId) break;
                if (e.jbutton.button >= kMaxJoystickControl) break;
                Send(joystick, ControlKind::kButton, e.jbutton.button,
                     e.type == SDL_JOYBUTTONDOWN ? kButtonDown : 0, e.jbutton.timestamp);
                break;
            default:  // SDL_JOYHATMOTION
                if (joystick == 0 || e.jhat.which != joystickId) break;
                if (e.jhat.hat >= kMaxJoystickControl) break;
                SendHat(joystick, e.jhat.hat, e.jhat.value, e.jhat.timestamp);
                break;
        }
    }
    void SendHat(std::uint32_t device, std::uint16_t index, std::uint8_t bits, std::uint32_t time) {
        const std::uint32_t angle = HatAngle(bits & SDL_HAT_UP, bits & SDL_HAT_RIGHT,
                                             bits & SDL_HAT_DOWN, bits & SDL_HAT_LEFT);
        Send(device, ControlKind::kHat, index, static_cast<std::int32_t>(angle), time);
    }
};

SdlInput::SdlInput() : impl_(std::make_unique<Impl>()) {
    impl_->keyboard = AttachDevice(DeviceClass::kKeyboard, "Keyboard");
    impl_->mouse = AttachDevice(DeviceClass::kMouse, "Mouse");
    // The configuration screen's window has the focus while it waits for a pad's button;
    // the game reads pads only while its devices are acquired anyway.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Controllers come as device-added events, the ones present at start included.
    impl_->subsystemUp = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    // The X events behind the key events, for the keys held as the window gets the keyboard;
    // after the start of SDL's events, which turns them off.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    const std::string folder = fs::UserConfigFolder();
    SetUserMapFile(folder.empty() ? std::string() : folder + "/input-map.txt");
}

SdlInput::~SdlInput() {
    for (std::uint32_t id : {impl_->keyboard, impl_->mouse, impl_->gamepad, impl_->joystick}) {
        if (id != 0) DetachDevice(id);
    }
    if (impl_->controller) SDL_GameControllerClose(impl_->controller);
    if (impl_->joystickHandle) SDL_JoystickClose(impl_->joystickHandle);
    if (impl_->subsystemUp) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlInput::HandleEvent(const void* sdlEvent) {
    if (sdlEvent != nullptr) impl_->Handle(*static_cast<const SDL_Event*>(sdlEvent));
}

void SdlInput::Hook(const void* sdlEvent, void* context) {
    if (context != nullptr) static_cast<SdlInput*>(context)->HandleEvent(sdlEvent);
}

void SdlInput::AdoptGamepad(std::int32_t instanceId) {
    if (impl_->gamepad == 0) impl_->AdoptGamepad(instanceId, "Game controller");
}

void SdlInput::AdoptJoystick(std::int32_t instanceId) {
    if (impl_->joystick != 0) return;
    impl_->joystickId = instanceId;
    impl_->joystick = AttachDevice(DeviceClass::kJoystick, "Joystick");
}

}  // namespace qv::input
