// The frame driver and the renderer.
#include "app/FrameDriver.h"

#include <algorithm>
#include <cstdio>

#include "app/DeviceSetup.h"
#include "app/InputDevices.h"
#include "app/InputState.h"
#include "app/Settings.h"
#include "app/ShellState.h"
#include "app/WorkerDialogs.h"
#include "base/ReadError.h"
#include "base/ShellGlobals.h"
#include "engine/Buffer/PowerMeter.h"
#include "engine/Effect.h"
#include "engine/GameObject.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/PlayerGameObject.h"
#include "engine/TextureDevice.h"
#include "game/fish/Population.h"
#include "game/paralysis/BubbleBurst.h"
#include "game/paralysis/Shibire.h"
#include "game/scene/SceneState.h"
#include "platform/window/Clock.h"
#include "platform/window/Window.h"
#include "resources/Resources.h"

FrameRateCounter TheFpsCounter;

namespace {

void PollDevice(IDirectInputDevice8A* device, std::uint32_t* acquired,
                HRESULT (*process)(IDirectInputDevice8A*) = ProcessInputDevice) {
    if (device != nullptr && *acquired == 0 && FAILED(AcquireDevice(device, acquired))) return;
    process(device);
}

void DrawStageLayers() {
    TheStageObjectManager.Draw();
    TheGeneralObjectManager.Draw();
    DrawUnderwaterOnly();
    TheUIObjectManager.Draw();
}

}  // namespace

void PostUpdateInStage(GeneralObjectManager& manager, double dt) {
    if (CurrentPlayer != nullptr) CurrentPlayer->UpdateMovement(dt);
    for (PtrListNode* n = manager.objects.Head(); n != nullptr; n = n->next) {
        auto* object = reinterpret_cast<BasicGameObject*>(n->value);
        if (object != CurrentPlayer) object->PostUpdate();
    }
}

void RunFrame() {
    if (IsNetworkBusy) return;
    const std::uint32_t now = timeGetTime();
    if (now == LastFrameTime) return;
    if (FullScreen && !IsWindowActive) return;
    if (IsDeviceLost) {
        if (FAILED(RestoreLostDevice())) {
            PostMessage(MainWindowHandle, WM_COMMAND, IDM_EXIT, 0);
        }
        return;
    }
    // Unsigned difference: right across the wrap of the 32-bit clock. A frame after a long stand
    // (the about box, a switch away, a slow machine) counts a quarter second at most: the game
    // slows down instead of jumping, and a stage does not lose the time it stood still.
    const double dt =
        std::min(static_cast<std::uint32_t>(now - LastFrameTime) * 0.001, kMaxFrameSeconds);
    LastFrameTime = now;
    // Templates, effects and meters opened during the frame raise their read errors here.
    try {
        UpdateAndRender(now, dt);
    } catch (EXEP_BasicErrAtFileRead& error) {
        EndOnFatalReadError(error);
    }
}

void UpdateAndRender(std::uint32_t now, double dt) {
    if (IsWindowActive && IsInputActive) {
        PollDevice(MouseDevice, &IsMouseAcquired, ProcessMouseInput);
        PollDevice(KeyboardDevice, &IsKeyboardAcquired);
        PollDevice(GamepadDevice, &IsGamepadAcquired);
        PollDevice(JoystickDevice, &IsJoystickAcquired);
        ProcessFrameInput();
    }

    switch (TheSceneState.scene) {
        case kSceneMainMenu:
            TheMainMenuObjectManager.Update(dt);
            break;
        case kSceneStageSelect:
            TheSSObjectManager.Update(dt);
            break;
        case kSceneIntro:
        case kSceneOutro:
            if (TheSceneState.running) TheSceneState.UpdateIntroOutro(dt);
            break;
        case kScenePlay:
            TheGeneralObjectManager.Update(dt);
            TheStageObjectManager.Update(dt);
            break;
        default:
            break;
    }
    TheUIObjectManager.Update(dt);
    TheEffectManager.Update(dt);
    ThePowerMeterPair.Update(dt);
    TheBubbleBurstList.Update(static_cast<float>(dt));
    if (TheSceneState.scene == kScenePlay) TheShibireList.Update(static_cast<float>(dt));

    switch (TheSceneState.scene) {
        case kSceneStageSelect:
            TheSSObjectManager.PostUpdate();
            break;
        case kScenePlay:
            PostUpdateInStage(TheGeneralObjectManager, dt);
            TheStageObjectManager.PostUpdate();
            break;
        default:
            break;
    }
    TheUIObjectManager.PostUpdate();
    TheEffectManager.ApplyAll();
    if (TheSceneState.scene == kScenePlay) {
        TheGeneralObjectManager.ApplyEffectValues();
        TheStageObjectManager.ApplyEffectValues();
        LureSearchPass();
    }
    TheUIObjectManager.ApplyEffectValues();
    RenderFrame();
    if (ShowFps) TheFpsCounter.Count(now);
}

void RenderFrame() {
    IDirect3DDevice8* device = D3DDevice;
    if (device == nullptr) return;
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    // What the sprites are drawn under: a modal window's dimming, the intro and outro fade.
    TheSpriteFrameState.isModal = IsModal;
    TheSpriteFrameState.scene = TheSceneState.scene;
    TheSpriteFrameState.fadeFactor = TheSceneState.fade;
    if (D3DSprite) D3DSprite->Begin();

    switch (TheSceneState.scene) {
        case kSceneMainMenu:
            TheMainMenuObjectManager.Draw();
            break;
        case kSceneStageSelect:
            TheSSObjectManager.Draw();
            break;
        case kSceneIntro:
            if (TheSceneState.running) IsBackgroundFading = 1;
            DrawStageLayers();
            IsBackgroundFading = 0;
            TheStageIntroObjectManager.Draw();
            break;
        case kScenePlay:
            DrawStageLayers();
            break;
        case kSceneOutro:
            IsBackgroundFading = 1;
            DrawStageLayers();
            IsBackgroundFading = 0;
            TheOutroObjectManager.Draw();
            break;
        default:
            break;
    }

    if (D3DSprite) D3DSprite->End();
    if (TheSceneState.scene == kSceneMainMenu || TheSceneState.scene == kScenePlay) {
        ThePowerMeterPair.Draw();
    }
    device->EndScene();
    if (FAILED(device->Present(nullptr, nullptr, nullptr, nullptr))) {
        if (SUCCEEDED(device->Reset(&PresentParameters))) SetRenderStates();
    }
    if (ShowFps) TheFpsCounter.ShowInCaption();
}

void DrawUnderwaterOnly() {
    if (UnderwaterDrawList.Count() == 0) return;
    IDirect3DSurface8* target = nullptr;
    IDirect3DSurface8* saved = nullptr;
    const RECT above{0, 0, WaterRect.right, WaterRect.top};
    if (D3DDevice != nullptr && SUCCEEDED(D3DDevice->GetRenderTarget(&target)) && target) {
        D3DSURFACE_DESC desc{};
        target->GetDesc(&desc);
        if (above.right > 0 && above.bottom > 0 &&
            SUCCEEDED(D3DDevice->CreateImageSurface(static_cast<UINT>(above.right),
                                                    static_cast<UINT>(above.bottom), desc.Format,
                                                    &saved)) &&
            saved != nullptr) {
            if (FAILED(D3DDevice->CopyRects(target, &above, 1, saved, nullptr))) {
                saved->Release();
                saved = nullptr;
            }
        }
    }
    for (PtrListNode* n = UnderwaterDrawList.Head(); n != nullptr; n = n->next) {
        reinterpret_cast<BasicGameObject*>(n->value)->Draw();
    }
    if (saved != nullptr) {
        const POINT origin{0, 0};
        D3DDevice->CopyRects(saved, nullptr, 0, target, &origin);
    }
    UnderwaterDrawList.Clear();
    if (target) target->Release();
    if (saved) saved->Release();
}

void FrameRateCounter::Count(std::uint32_t now) {
    frames += 1.0f;
    const std::uint32_t elapsed = now - start;
    if (elapsed > 1000) {
        // Whole seconds, as the counter has always divided.
        framesPerSecond = static_cast<std::int32_t>(frames / static_cast<float>(elapsed / 1000));
        start = now;
        frames = 0.0f;
    }
}

void FrameRateCounter::ShowInCaption() const {
    char caption[160];
    std::snprintf(caption, sizeof caption, "%s -- FramePerSec : %d", WindowTitle, framesPerSecond);
    SetWindowText(MainWindowHandle, caption);
}
