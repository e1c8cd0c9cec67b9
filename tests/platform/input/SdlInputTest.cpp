// SDL events (synthetic SDL_Event values) come out of the device objects as the right entries.
#include "platform/input/SdlInput.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/fs/Folders.h"
#include "platform/input/DirectInput.h"
#include "platform/input/InputService.h"

namespace qv::input {
namespace {

// Eleven actions, counted at SetUp from the array's size. Each uAppData here is the code the tests
// expect back in an Entry.
DIACTIONA kActions[] = {
    {1, DIKEYBOARD_I, 0, "up", {}, 0, 0},
    {7, DIKEYBOARD_COLON, 0, "discharge", {}, 0, 0},
    {4, DIMOUSE_BUTTON0, 0, "left", {}, 0, 0},
    {3, DIMOUSE_BUTTON1, 0, "right", {}, 0, 0},
    {5, DIMOUSE_BUTTON2, 0, "turn", {}, 0, 0},
    {103, DIMOUSE_WHEEL, 0, "wheel", {}, 0, 0},
    {201, DIAXIS_ARCADES_LATERAL, 0, "lateral", {}, 0, 0},
    {202, DIAXIS_ARCADES_MOVE, 0, "move", {}, 0, 0},
    {301, DIPOV_ANY_1, 0, "hat", {}, 0, 0},
    {1001, DIBUTTON_ARCADES_PAUSE, 0, "pause", {}, 0, 0},
    {11, DIBUTTON_ARCADES_MENU, 0, "menu", {}, 0, 0},
};

// Pairs an entry's uAppData with its dwData read as signed. The operator<< gives GoogleTest a
// readable failure message.
struct Entry {
    std::uintptr_t code;
    std::int64_t data;
    friend bool operator==(const Entry&, const Entry&) = default;
    friend std::ostream& operator<<(std::ostream& o, const Entry& e) {
        return o << "{" << e.code << ", " << e.data << "}";
    }
};

class SdlInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetInputService();
        // The user's map is read from a folder of this test, not the real one.
        home = fs::PrivateTempFolder::Create();
        ASSERT_TRUE(home);
        // Set before the SdlInput is created, so the user map resolves under the test's private
        // folder.
        setenv("XDG_CONFIG_HOME", home->Path().c_str(), 1);
        sdl.emplace();
        format.dwSize = 328;
        format.dwActionSize = sizeof(DIACTIONA);
        format.dwNumActions = sizeof kActions / sizeof kActions[0];
        format.rgoAction = kActions;
        format.dwBufferSize = 24;
    }
    void TearDown() override {
        // Objects are released before the SdlInput is destroyed, and the variable is cleared so
        // later tests resolve their own folder.
        for (IDirectInputDevice8A* d : objects) d->Release();
        sdl.reset();
        unsetenv("XDG_CONFIG_HOME");
        ResetInputService();
    }
    // Creates a device object directly for the first attached physical device of class c, with no
    // enumeration, then maps and acquires it. Returns nullptr when no device of that class is
    // attached, which each test asserts against.
    IDirectInputDevice8A* Open(DeviceClass c) {
        for (const PhysicalDevice& p : AttachedDevices()) {
            if (p.deviceClass != c) continue;
            auto* d = new IDirectInputDevice8A(p.id);
            d->BuildActionMap(&format, nullptr, 0);
            d->SetActionMap(&format, nullptr, 0);
            d->Acquire();
            objects.push_back(d);
            return d;
        }
        return nullptr;
    }
    std::vector<Entry> Read(IDirectInputDevice8A* d) {
        DIDEVICEOBJECTDATA data[24];
        DWORD n = 24;
        // Every read through this helper must succeed, so the input-lost case reads GetDeviceData
        // directly.
        EXPECT_EQ(d->GetDeviceData(kObjectDataSize, data, &n, 0), DI_OK);
        std::vector<Entry> out;
        for (DWORD i = 0; i < n; ++i) {
            // The value goes through int32_t before widening, so a stored -1000 reads back as
            // -1000 rather than 4294966296.
            out.push_back({data[i].uAppData, static_cast<std::int32_t>(data[i].dwData)});
        }
        return out;
    }
    void Send(const SDL_Event& e) { sdl->HandleEvent(&e); }
    void Key(SDL_Scancode code, bool down, int repeat = 0) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = code;
        // A nonzero repeat marks a key event as an auto-repeat, which yields no entry.
        e.key.repeat = static_cast<Uint8>(repeat);
        Send(e);
    }
    void PadButton(SDL_JoystickID which, SDL_GameControllerButton b, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.which = which;
        e.cbutton.button = static_cast<Uint8>(b);
        Send(e);
    }

    std::optional<fs::PrivateTempFolder> home;
    std::optional<SdlInput> sdl;
    DIACTIONFORMATA format{};
    std::vector<IDirectInputDevice8A*> objects;
};

TEST_F(SdlInputTest, KeysByScancodeWithoutRepeats) {
    IDirectInputDevice8A* keyboard = Open(DeviceClass::kKeyboard);
    ASSERT_NE(keyboard, nullptr);
    Key(SDL_SCANCODE_I, true);
    Key(SDL_SCANCODE_I, true, 1);        // auto-repeat
    // Is delivered as action 7, the DIKEYBOARD_COLON semantic.
    Key(SDL_SCANCODE_APOSTROPHE, true);  // the key right of ";"
    Key(SDL_SCANCODE_I, false);
    EXPECT_EQ(Read(keyboard), (std::vector<Entry>{{1, 0x80}, {7, 0x80}, {1, 0}}));
}

TEST_F(SdlInputTest, MouseButtonsAndWheel) {
    IDirectInputDevice8A* mouse = Open(DeviceClass::kMouse);
    ASSERT_NE(mouse, nullptr);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    // Left, right and middle map to actions 4, 3 and 5 with data 0x80. Releasing left then gives
    // {4, 0}.
    for (Uint8 b : {Uint8{SDL_BUTTON_LEFT}, Uint8{SDL_BUTTON_RIGHT}, Uint8{SDL_BUTTON_MIDDLE}}) {
        e.button.button = b;
        Send(e);
    }
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    Send(e);
    e.button.which = SDL_TOUCH_MOUSEID;  // touches are not the mouse
    // The same release, now from the touch id, adds no entry.
    Send(e);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = 1;
    Send(w);
    w.wheel.y = 2;
    // Two notches up give 240, and the flipped direction reverses the sign to -240. The first
    // event, one notch, gives 120.
    w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    Send(w);
    EXPECT_EQ(Read(mouse), (std::vector<Entry>{
                               {4, 0x80}, {3, 0x80}, {5, 0x80}, {4, 0}, {103, 120}, {103, -240}}));
}

TEST_F(SdlInputTest, ControllerStickDpadStartAndBack) {
    // Registers SDL id 7 as a gamepad before Open, so AttachedDevices lists it.
    sdl->AdoptGamepad(7);
    IDirectInputDevice8A* pad = Open(DeviceClass::kGamepad);
    ASSERT_NE(pad, nullptr);
    SDL_Event a{};
    a.type = SDL_CONTROLLERAXISMOTION;
    a.caxis.which = 7;
    a.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    a.caxis.value = -32768;
    Send(a);
    // The same axis value sent twice yields one entry.
    Send(a);  // unchanged: no entry
    a.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    a.caxis.value = 16384;
    Send(a);
    a.caxis.which = 8;  // another controller
    // Events from id 8, which was never adopted, are ignored.
    Send(a);
    PadButton(7, SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    PadButton(7, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    PadButton(7, SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    PadButton(7, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    PadButton(7, SDL_CONTROLLER_BUTTON_START, true);
    PadButton(7, SDL_CONTROLLER_BUTTON_BACK, true);
    PadButton(7, SDL_CONTROLLER_BUTTON_A, true);  // no default action
    // Full left X -32768 reads -1000 on lateral, and LEFTY 16384 reads 500 on move. The d-pad
    // steps through up (0), up-right (4500), right (9000) and none (centred). Start gives pause
    // and Back gives menu.
    EXPECT_EQ(Read(pad), (std::vector<Entry>{{201, -1000},
                                             {202, 500},
                                             {301, 0},
                                             {301, 4500},
                                             {301, 9000},
                                             {301, static_cast<std::int32_t>(kHatCentred)},
                                             {1001, 0x80},
                                             {11, 0x80}}));
}

TEST_F(SdlInputTest, JoystickAxesHatAndButtonsAndRemoval) {
    sdl->AdoptJoystick(3);
    IDirectInputDevice8A* stick = Open(DeviceClass::kJoystick);
    ASSERT_NE(stick, nullptr);
    SDL_Event e{};
    e.type = SDL_JOYAXISMOTION;
    e.jaxis.which = 3;
    // Axis 1 of the joystick feeds move (202) at -1000, SDL_HAT_LEFTDOWN reads 22500 on the hat,
    // and button 0 gives pause.
    e.jaxis.axis = 1;
    e.jaxis.value = -32768;
    Send(e);
    e = SDL_Event{};
    e.type = SDL_JOYHATMOTION;
    e.jhat.which = 3;
    e.jhat.value = SDL_HAT_LEFTDOWN;
    Send(e);
    e = SDL_Event{};
    e.type = SDL_JOYBUTTONDOWN;
    e.jbutton.which = 3;
    e.jbutton.button = 0;
    Send(e);
    EXPECT_EQ(Read(stick), (std::vector<Entry>{{202, -1000}, {301, 22500}, {1001, 0x80}}));

    e = SDL_Event{};
    e.type = SDL_JOYDEVICEREMOVED;
    e.jdevice.which = 3;
    Send(e);
    EXPECT_FALSE(stick->IsAttached());
    EXPECT_EQ(stick->Acquire(), DIERR_UNPLUGGED);
}

// A controller or joystick pulled out: its device object answers as the game's retry expects,
// input lost on Poll and on the read, unplugged on Acquire; a device still plugged in is not.
TEST_F(SdlInputTest, PulledOutDeviceReportsItsInputLost) {
    const struct {
        const char* name;
        Uint32 removed;
        DeviceClass deviceClass;
    } cases[] = {{"controller", SDL_CONTROLLERDEVICEREMOVED, DeviceClass::kGamepad},
                 {"joystick", SDL_JOYDEVICEREMOVED, DeviceClass::kJoystick}};
    // Both devices are adopted before the loop, so each case opens one of its own class.
    sdl->AdoptGamepad(7);
    sdl->AdoptJoystick(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IDirectInputDevice8A* d = Open(c.deviceClass);
        ASSERT_NE(d, nullptr);
        SDL_Event e{};
        e.type = c.removed;
        // which sits at the same place in the union's controller and joystick device events, so
        // setting it this way serves both removal types.
        e.cdevice.which = 5;  // no device of ours
        Send(e);
        // A removal for an unknown id leaves the device alone, so Poll still returns DI_NOEFFECT.
        EXPECT_EQ(d->Poll(), DI_NOEFFECT);
        e.cdevice.which = c.deviceClass == DeviceClass::kGamepad ? 7 : 3;
        Send(e);
        EXPECT_EQ(d->Poll(), DIERR_INPUTLOST);
        DIDEVICEOBJECTDATA data[24];
        DWORD n = 24;
        EXPECT_EQ(d->GetDeviceData(kObjectDataSize, data, &n, 0), DIERR_INPUTLOST);
        EXPECT_EQ(d->Acquire(), DIERR_UNPLUGGED);
    }
}

TEST_F(SdlInputTest, UserMapComesFromTheConfigFolder) {
    // The config folder that SetUp exported, followed by quorvanta/input-map.txt.
    EXPECT_EQ(UserMapFile(), home->Path() + "quorvanta/input-map.txt");
}

}  // namespace
}  // namespace qv::input

namespace qv::input {
namespace {

// A virtual controller plugged in and out through SDL itself.
TEST_F(SdlInputTest, VirtualControllerPluggedInIsReadAndPulledOutIsGone) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // Describes a game controller with every SDL controller axis and button. A negative index
    // means SDL could not attach it, and the test is skipped.
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
    // Hands every queued SDL event to the SdlInput, device arrivals and removals included. It runs
    // after each attach, update and detach.
    auto pump = [&] {
        SDL_Event e;
        while (SDL_PollEvent(&e)) Send(e);
    };
    // The arrival event must be handled before Open can find the controller.
    pump();
    IDirectInputDevice8A* pad = Open(DeviceClass::kGamepad);
    ASSERT_NE(pad, nullptr);
    SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    ASSERT_NE(j, nullptr);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_START, 1);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    // The virtual state becomes events only after the update, and the pump then delivers them.
    SDL_JoystickUpdate();
    pump();
    const auto entries = Read(pad);
    // The entries are searched rather than compared whole, so only these two are required.
    EXPECT_NE(std::find(entries.begin(), entries.end(), Entry{1001, 0x80}), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), Entry{201, 1000}), entries.end());

    SDL_JoystickDetachVirtual(index);
    pump();
    EXPECT_FALSE(pad->IsAttached());
    EXPECT_EQ(pad->Poll(), DIERR_INPUTLOST);
    EXPECT_EQ(pad->Acquire(), DIERR_UNPLUGGED);

    // Plugged in again: a device of its own, read as the first was.
    const int again = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(again, 0) << SDL_GetError();
    pump();
    IDirectInputDevice8A* back = Open(DeviceClass::kGamepad);
    ASSERT_NE(back, nullptr);
    // The controller plugged in again becomes a new physical device, not the old one revived.
    EXPECT_NE(back->PhysicalId(), pad->PhysicalId());
    SDL_Joystick* k = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(again));
    ASSERT_NE(k, nullptr);
    SDL_JoystickSetVirtualButton(k, SDL_CONTROLLER_BUTTON_START, 1);
    SDL_JoystickUpdate();
    pump();
    const auto read = Read(back);
    EXPECT_NE(std::find(read.begin(), read.end(), Entry{1001, 0x80}), read.end());
    // The controller is detached at the end so it does not remain attached to SDL after the test.
    SDL_JoystickDetachVirtual(again);
    pump();
}

}  // namespace
}  // namespace qv::input
