// SDL events to the input service's device events.
#include "platform/input/SdlInput.h"

#include <SDL.h>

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

    void Send(std::uint32_t device, DeviceClass dc, ControlKind kind, std::uint16_t index,
              std::int32_t value, std::uint32_t time) {
        if (device == 0) return;
        DeliverEvent(RawEvent{device, Control{dc, kind, index}, value, time});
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
    void Handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (e.key.repeat != 0) break;
                if (e.key.keysym.scancode <= 0 || e.key.keysym.scancode >= kMaxKey) break;
                Send(keyboard, DeviceClass::kKeyboard, ControlKind::kKey,
                     static_cast<std::uint16_t>(e.key.keysym.scancode),
                     e.type == SDL_KEYDOWN ? kButtonDown : 0, e.key.timestamp);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID) break;
                // Left, right, middle, then the side buttons.
                int index = -1;
                switch (e.button.button) {
                    case SDL_BUTTON_LEFT:
                        index = 0;
                        break;
                    case SDL_BUTTON_RIGHT:
                        index = 1;
                        break;
                    case SDL_BUTTON_MIDDLE:
                        index = 2;
                        break;
                    case SDL_BUTTON_X1:
                        index = 3;
                        break;
                    case SDL_BUTTON_X2:
                        index = 4;
                        break;
                    default:
                        break;
                }
                if (index < 0) break;
                Send(mouse, DeviceClass::kMouse, ControlKind::kButton,
                     static_cast<std::uint16_t>(index),
                     e.type == SDL_MOUSEBUTTONDOWN ? kButtonDown : 0, e.button.timestamp);
                break;
            }
            case SDL_MOUSEWHEEL: {
                if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
                std::int32_t y = e.wheel.y;
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
                if (y == 0) break;
                // Positive: turned away from the user.
                Send(mouse, DeviceClass::kMouse, ControlKind::kWheel, 0, y * kWheelNotch,
                     e.wheel.timestamp);
                break;
            }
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
            case SDL_CONTROLLERBUTTONUP: {
                if (gamepad == 0 || e.cbutton.which != controllerId) break;
                const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
                std::uint8_t bit = 0;
                switch (e.cbutton.button) {
                    case SDL_CONTROLLER_BUTTON_DPAD_UP:
                        bit = SDL_HAT_UP;
                        break;
                    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
                        bit = SDL_HAT_RIGHT;
                        break;
                    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
                        bit = SDL_HAT_DOWN;
                        break;
                    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                        bit = SDL_HAT_LEFT;
                        break;
                    default:
                        break;
                }
                if (bit != 0) {
                    const std::uint8_t before = dpad;
                    dpad = down ? static_cast<std::uint8_t>(dpad | bit)
                                : static_cast<std::uint8_t>(dpad & ~bit);
                    if (dpad != before)
                        SendHat(gamepad, DeviceClass::kGamepad, 0, dpad, e.cbutton.timestamp);
                    break;
                }
                if (e.cbutton.button >= kPadButtonCount) break;
                Send(gamepad, DeviceClass::kGamepad, ControlKind::kButton, e.cbutton.button,
                     down ? kButtonDown : 0, e.cbutton.timestamp);
                break;
            }
            case SDL_CONTROLLERAXISMOTION: {
                if (gamepad == 0 || e.caxis.which != controllerId) break;
                if (e.caxis.axis >= kPadAxisCount) break;
                const std::int32_t v = ScaleAxis(e.caxis.value);
                auto [it, fresh] = lastAxis.try_emplace(e.caxis.axis, v);
                if (!fresh && it->second == v) break;
                it->second = v;
                Send(gamepad, DeviceClass::kGamepad, ControlKind::kAxis, e.caxis.axis, v,
                     e.caxis.timestamp);
                break;
            }
            case SDL_JOYAXISMOTION:
                if (joystick == 0 || e.jaxis.which != joystickId) break;
                if (e.jaxis.axis >= kMaxJoystickControl) break;
                Send(joystick, DeviceClass::kJoystick, ControlKind::kAxis, e.jaxis.axis,
                     ScaleAxis(e.jaxis.value), e.jaxis.timestamp);
                break;
            case SDL_JOYBUTTONDOWN:
            case SDL_JOYBUTTONUP:
                if (joystick == 0 || e.jbutton.which != joystickId) break;
                if (e.jbutton.button >= kMaxJoystickControl) break;
                Send(joystick, DeviceClass::kJoystick, ControlKind::kButton, e.jbutton.button,
                     e.type == SDL_JOYBUTTONDOWN ? kButtonDown : 0, e.jbutton.timestamp);
                break;
            case SDL_JOYHATMOTION:
                if (joystick == 0 || e.jhat.which != joystickId) break;
                if (e.jhat.hat >= kMaxJoystickControl) break;
                SendHat(joystick, DeviceClass::kJoystick, e.jhat.hat, e.jhat.value,
                        e.jhat.timestamp);
                break;
            default:
                break;
        }
    }
    void SendHat(std::uint32_t device, DeviceClass dc, std::uint16_t index, std::uint8_t bits,
                 std::uint32_t time) {
        const std::uint32_t angle = HatAngle(bits & SDL_HAT_UP, bits & SDL_HAT_RIGHT,
                                             bits & SDL_HAT_DOWN, bits & SDL_HAT_LEFT);
        Send(device, dc, ControlKind::kHat, index, static_cast<std::int32_t>(angle), time);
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
