// The device objects: enumeration, action maps from defaults and the user's map, the 24-entry
// buffer with its overflow, acquisition and unplugging.
#include <gtest/gtest.h>

#include <vector>

#include "platform/input/DirectInput.h"
#include "platform/input/InputService.h"
#include "platform/input/ScriptedInput.h"

namespace qv::input {
namespace {

DIACTIONA kActions[] = {
    {1, DIKEYBOARD_I, 0, "up", {}, 0, 0},
    {10, DIKEYBOARD_ESCAPE, DIA_APPFIXED, "exit", {}, 0, 0},
    {201, DIAXIS_ARCADES_LATERAL, 0, "lateral", {}, 0, 0},
    {103, DIMOUSE_WHEEL, 0, "wheel", {}, 0, 0},
};

class DeviceObjectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetInputService();
        // Resets the input service before anything else, so no device or map from an earlier test
        // carries into this one.
        format.dwSize = 328;
        format.dwActionSize = sizeof(DIACTIONA);
        // Matches the four entries of kActions; a test that swaps rgoAction for another table of
        // four actions keeps this count valid.
        format.dwNumActions = 4;
        format.rgoAction = kActions;
        // Each device object buffers at most 24 entries;
        // FullBufferKeepsTheFirst24AndReportsTheLossOnce depends on this size.
        format.dwBufferSize = 24;
        devices = std::make_unique<ScriptedInput>();
    }
    void TearDown() override {
        // Each release balances the AddRef taken in Enumerate's callback, and runs while the
        // ScriptedInput behind the devices still exists.
        for (IDirectInputDevice8A* d : offered) d->Release();
        devices.reset();
        ResetInputService();
    }
    // Every attached device, mapped and acquired.
    void Enumerate() {
        IDirectInput8A* di = nullptr;
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &di), DI_OK);
        // The callback is a captureless lambda so it can be passed as a plain function; the
        // fixture reaches it through the context pointer given as this.
        di->EnumDevicesBySemantics(
            nullptr, &format,
            [](const DIDEVICEINSTANCEA*, IDirectInputDevice8A* d, DWORD, DWORD, void* self) {
                auto* t = static_cast<DeviceObjectTest*>(self);
                // The reference keeps the object alive after enumeration and after di is released;
                // TearDown drops it.
                d->AddRef();
                // The map is built and set before Acquire, because SetActionMap on an acquired
                // device returns DIERR_ACQUIRED.
                d->BuildActionMap(&t->format, nullptr, 0);
                d->SetActionMap(&t->format, nullptr, 0);
                d->Acquire();
                t->offered.push_back(d);
                return DIENUM_CONTINUE;
            },
            this, DIEDBSFL_ATTACHEDONLY);
        di->Release();
    }
    std::vector<DIDEVICEOBJECTDATA> Read(IDirectInputDevice8A* d, HRESULT* hr = nullptr) {
        // The count is in-out: 24 slots go in, and GetDeviceData sets n to the number filled, so
        // only data[0..n) are returned.
        DIDEVICEOBJECTDATA data[24];
        DWORD n = 24;
        const HRESULT r = d->GetDeviceData(kObjectDataSize, data, &n, 0);
        // The result is optional so a test can check for DI_BUFFEROVERFLOW on the same read.
        if (hr) *hr = r;
        return {data, data + n};
    }

    DIACTIONFORMATA format{};
    std::unique_ptr<ScriptedInput> devices;
    std::vector<IDirectInputDevice8A*> offered;
};

TEST_F(DeviceObjectTest, EnumerationOffersAttachedDevicesInArrivalOrderWithTheirTypes) {
    devices->PlugGamepad();
    devices->PlugJoystick();
    Enumerate();
    // One plugged gamepad and one joystick give four objects, because the keyboard and mouse are
    // there without being plugged.
    ASSERT_EQ(offered.size(), 4u);
    EXPECT_EQ(offered[0]->DeviceType(), DI8DEVTYPE_KEYBOARD);
    EXPECT_EQ(offered[1]->DeviceType(), DI8DEVTYPE_MOUSE);
    EXPECT_EQ(offered[2]->DeviceType(), DI8DEVTYPE_GAMEPAD);
    EXPECT_EQ(offered[3]->DeviceType(), DI8DEVTYPE_JOYSTICK);
}

TEST_F(DeviceObjectTest, EntriesCarryTheActionsDataAsDirectInputGivesIt) {
    const std::uint32_t pad = devices->PlugGamepad();
    Enumerate();
    devices->Key(kKeyI, true);
    devices->Key(kKeyEscape, true);
    devices->Key(kKeyEscape, false);
    devices->Key(kKeySpace, true);  // not in this format
    devices->Wheel(-1);
    devices->PadAxis(pad, kPadLeftX, -1000);
    const auto keys = Read(offered[0]);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].uAppData, 1u);
    EXPECT_EQ(keys[0].dwOfs, kKeyI);  // the control, not a number of the action's
    EXPECT_EQ(keys[0].dwData, 0x80u);
    EXPECT_EQ(keys[2].uAppData, 10u);
    EXPECT_EQ(keys[2].dwData, 0u);
    EXPECT_LT(keys[0].dwSequence, keys[1].dwSequence);
    const auto wheel = Read(offered[1]);
    ASSERT_EQ(wheel.size(), 1u);
    // One wheel notch down reads back as -120.
    EXPECT_EQ(static_cast<std::int32_t>(wheel[0].dwData), -120);
    const auto axis = Read(offered[2]);
    ASSERT_EQ(axis.size(), 1u);
    EXPECT_EQ(axis[0].uAppData, 201u);
    EXPECT_EQ(axis[0].dwOfs, kPadLeftX);
    // The pad axis value comes through unchanged: -1000 in, -1000 out.
    EXPECT_EQ(static_cast<std::int32_t>(axis[0].dwData), -1000);
}

// A pad reports while the game is in the background. What it holds as its device is acquired
// again reports nothing until it has been at rest (a stick reported again, the hat, a button);
// a key's release reports only of a press reported since the acquire.
TEST_F(DeviceObjectTest, WhatIsHeldAsTheDeviceIsAcquiredReportsOnlyOncePressedAgain) {
    // Keeps four actions, so the dwNumActions set in SetUp still fits this table.
    DIACTIONA padActions[] = {
        {201, DIAXIS_ARCADES_LATERAL, 0, "lateral", {}, 0, 0},
        {301, DIPOV_ANY_1, 0, "hat", {}, 0, 0},
        {1001, DIBUTTON_ARCADES_PAUSE, 0, "pause", {}, 0, 0},
        {10, DIKEYBOARD_ESCAPE, DIA_APPFIXED, "exit", {}, 0, 0},
    };
    format.rgoAction = padActions;
    const std::uint32_t pad = devices->PlugGamepad();
    Enumerate();
    // Keyboard, mouse and the one gamepad.
    ASSERT_EQ(offered.size(), 3u);
    IDirectInputDevice8A* keyboard = offered[0];
    IDirectInputDevice8A* gamepad = offered[2];
    ASSERT_EQ(gamepad->Unacquire(), DI_OK);
    ASSERT_EQ(keyboard->Unacquire(), DI_OK);
    // These changes happen while both devices are unacquired, so none of them is buffered.
    devices->PadAxis(pad, kPadLeftX, 900);
    devices->Hat(pad, 9000);
    devices->PadButton(pad, kPadStart, true);
    devices->Key(kKeyEscape, true);  // on another window
    ASSERT_EQ(gamepad->Acquire(), DI_OK);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    // After the acquire, neither moving a held input nor letting it come to rest produces an
    // entry.
    devices->PadAxis(pad, kPadLeftX, 950);  // still held
    devices->Hat(pad, 4500);
    devices->PadButton(pad, kPadStart, false);
    devices->Key(kKeyEscape, false);
    devices->PadAxis(pad, kPadLeftX, 100);  // at rest
    devices->Hat(pad, kHatCentred);
    EXPECT_TRUE(Read(gamepad).empty());
    EXPECT_TRUE(Read(keyboard).empty());
    // Pressed again: reported.
    devices->PadAxis(pad, kPadLeftX, 900);
    devices->Hat(pad, 9000);
    devices->PadButton(pad, kPadStart, true);
    devices->Key(kKeyEscape, true);
    devices->Key(kKeyEscape, false);
    // The axis, the hat and the button each give one entry, and the keyboard gives Escape's press
    // and its release.
    EXPECT_EQ(Read(gamepad).size(), 3u);
    EXPECT_EQ(Read(keyboard).size(), 2u);
}

// The four directions' keys come with the arrow beside them; other keys stand alone.
TEST_F(DeviceObjectTest, DirectionKeysDefaultWithTheirArrowKey) {
    const auto key = [](std::uint16_t k) {
        return Control{DeviceClass::kKeyboard, ControlKind::kKey, k};
    };
    const struct {
        DWORD semantic;
        std::vector<Control> controls;
    } cases[] = {
        {DIKEYBOARD_I, {key(kKeyI), key(kKeyUp)}},   {DIKEYBOARD_K, {key(kKeyK), key(kKeyDown)}},
        {DIKEYBOARD_J, {key(kKeyJ), key(kKeyLeft)}}, {DIKEYBOARD_L, {key(kKeyL), key(kKeyRight)}},
        {DIKEYBOARD_SPACE, {key(kKeySpace)}},        {DIKEYBOARD_RETURN, {key(kKeyReturn)}},
    };
    // The letter comes before its arrow, and the vectors are compared in order.
    for (const auto& c : cases) EXPECT_EQ(DefaultControls(c.semantic), c.controls) << c.semantic;

    // The arrow delivers the action as its letter does; a user entry replaces both.
    Enumerate();
    devices->Key(kKeyUp, true);
    const auto keys = Read(offered[0]);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].uAppData, 1u);
    // actions[0] is the user entry for the first action of the format, "up" with uAppData 1.
    CurrentUserMap().actions[0] = {key(kKeyH)};
    // Maps are built only in Enumerate, so the devices are released and enumerated again for the
    // user entry to apply.
    for (IDirectInputDevice8A* d : offered) d->Release();
    offered.clear();
    Enumerate();
    devices->Key(kKeyUp, true);
    // The Up arrow no longer reports, because the user entry replaced both the letter and the
    // arrow.
    EXPECT_TRUE(Read(offered[0]).empty());
}

TEST_F(DeviceObjectTest, FullBufferKeepsTheFirst24AndReportsTheLossOnce) {
    Enumerate();
    // Thirty alternating presses and releases of I. Only the first 24 fit in the buffer.
    for (int i = 0; i < 30; ++i) devices->Key(kKeyI, i % 2 == 0);
    HRESULT hr = DI_OK;
    EXPECT_EQ(Read(offered[0], &hr).size(), 24u);
    EXPECT_EQ(hr, DI_BUFFEROVERFLOW);
    // The six later entries were dropped, not kept. The next read is empty and the loss is not
    // reported a second time.
    EXPECT_TRUE(Read(offered[0], &hr).empty());
    EXPECT_EQ(hr, DI_OK);
}

TEST_F(DeviceObjectTest, NothingIsBufferedWhileUnacquiredAndTheMapCannotChangeWhileAcquired) {
    Enumerate();
    IDirectInputDevice8A* keyboard = offered[0];
    EXPECT_EQ(keyboard->SetActionMap(&format, nullptr, 0), DIERR_ACQUIRED);
    EXPECT_EQ(keyboard->Unacquire(), DI_OK);
    // A press while unacquired is not buffered, so the read below is empty.
    devices->Key(kKeyI, true);
    EXPECT_EQ(keyboard->Poll(), DIERR_NOTACQUIRED);
    EXPECT_EQ(keyboard->Acquire(), DI_OK);
    // Acquiring an object that is already acquired returns S_FALSE instead of an error.
    EXPECT_EQ(keyboard->Acquire(), S_FALSE);
    EXPECT_EQ(keyboard->Poll(), DI_NOEFFECT);
    EXPECT_TRUE(Read(keyboard).empty());
    DWORD n = 1;
    DIDEVICEOBJECTDATA d{};
    // A data size of 24, which differs from kObjectDataSize, is refused.
    EXPECT_EQ(keyboard->GetDeviceData(24, &d, &n, 0), DIERR_INVALIDPARAM);
}

TEST_F(DeviceObjectTest, UnpluggedDeviceFailsAtOnceAndStaysAnObject) {
    const std::uint32_t pad = devices->PlugGamepad();
    Enumerate();
    devices->Unplug(pad);
    // The unplugged object stays usable as an object: its calls return errors and its device type
    // reads 0.
    EXPECT_FALSE(offered[2]->IsAttached());
    EXPECT_EQ(offered[2]->Acquire(), DIERR_UNPLUGGED);
    EXPECT_EQ(offered[2]->Poll(), DIERR_INPUTLOST);
    EXPECT_EQ(offered[2]->DeviceType(), 0);
}

TEST_F(DeviceObjectTest, UserMapReplacesDefaultsExceptForFixedActions) {
    CurrentUserMap().actions[0] = {{DeviceClass::kGamepad, ControlKind::kButton, kPadA}};
    CurrentUserMap().actions[1] = {{DeviceClass::kKeyboard, ControlKind::kKey, kKeyI}};
    const std::uint32_t pad = devices->PlugGamepad();
    Enumerate();
    devices->Key(kKeyI, true);  // neither up (remapped) nor exit (fixed on Escape)
    devices->Key(kKeyEscape, true);
    devices->PadButton(pad, kPadA, true);
    const auto keys = Read(offered[0]);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].uAppData, 10u);
    const auto pads = Read(offered[2]);
    ASSERT_EQ(pads.size(), 1u);
    EXPECT_EQ(pads[0].uAppData, 1u);
}

TEST_F(DeviceObjectTest, MalformedFormatsAreRefused) {
    Enumerate();
    DIACTIONFORMATA bad = format;
    // The format is refused when it has a null action table or an action count far past the table.
    bad.rgoAction = nullptr;
    EXPECT_EQ(offered[0]->BuildActionMap(&bad, nullptr, 0), DIERR_INVALIDPARAM);
    bad = format;
    bad.dwNumActions = 100000;
    EXPECT_EQ(offered[0]->BuildActionMap(&bad, nullptr, 0), DIERR_INVALIDPARAM);
    IDirectInput8A* di = nullptr;
    // Version 0x0700 is refused at creation.
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, &di), DIERR_INVALIDPARAM);
}

}  // namespace
}  // namespace qv::input
