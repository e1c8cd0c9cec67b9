// Stand-ins for what the frame calls of parts not in the tree yet: the scene state, the power
// meters, the bubble bursts, the lure search, the upload flag, the members the engine has not
// declared yet, and the input devices. Each keeps the real name and does nothing but record
// that it ran; the scene, meter, input and network code replace them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/common/Win32Types.h"

class PlayerGameObject;
class GeneralObjectManager;

class SceneState {
  public:
    void UpdateIntroOutro(double dt);
    void Reset();

    std::uint8_t scene = 0;  // SceneId
    std::uint8_t running = 0;
};
extern SceneState TheSceneState;
void ChangeScene(std::uint8_t scene, const std::uint8_t* param);

class PowerMeterPair {
  public:
    void Update(double dt);
    void Draw();
};
extern PowerMeterPair ThePowerMeterPair;

class BubbleBurstList {
  public:
    void Update(float dt);
};
extern BubbleBurstList TheBubbleBurstList;

void LureSearchPass();

// Written by the upload dialog's thread.
extern std::atomic<std::int32_t> IsNetworkBusy;

// Members the engine's classes do not declare yet: ShibireList::Update(float) and
// PlayerGameObject::UpdateMovement(double).
void ShibireListUpdateStandIn(float dt);
void PlayerUpdateMovementStandIn(PlayerGameObject* player, double dt);

// The input devices.
struct IDirectInputDevice8A {
    const char* name;
};
extern IDirectInputDevice8A* KeyboardDevice;
extern IDirectInputDevice8A* MouseDevice;
extern IDirectInputDevice8A* GamepadDevice;
extern IDirectInputDevice8A* JoystickDevice;
extern std::uint32_t IsKeyboardAcquired;
extern std::uint32_t IsMouseAcquired;
extern std::uint32_t IsGamepadAcquired;
extern std::uint32_t IsJoystickAcquired;
HRESULT AcquireDevice(IDirectInputDevice8A* device, std::uint32_t* acquired);
HRESULT ProcessInputDevice(IDirectInputDevice8A* device);
void ProcessFrameInput();
HRESULT ReacquireDevices();
HRESULT UnacquireDevices();

class InputState {
  public:
    void ClearFlags();
};
extern InputState TheInputState;

namespace qv::standin {

// What the stand-ins did, in order ("Scene.UpdateIntroOutro", "Input.Process mouse", ...).
void Record(std::string what);
std::vector<std::string> TakeTrace();

// Results the input stand-ins give (tests set them).
struct InputResults {
    HRESULT acquire = S_OK;
    HRESULT reacquire = S_OK;
    HRESULT unacquire = S_OK;
};
InputResults& Input();

}  // namespace qv::standin
