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

// Counts frames for the caption when ShowFps is set.
FrameRateCounter TheFpsCounter;
FramePacer TheFramePacer;

namespace {

// An unacquired device is acquired first; if that fails, this frame skips it. A null device skips
// the acquire and is still handed to process. An unplugged result gives up the acquired flag.
void PollDevice(IDirectInputDevice8A* device, std::uint32_t* acquired,
                HRESULT (*process)(IDirectInputDevice8A*) = ProcessInputDevice) {
    if (device != nullptr && *acquired == 0 && FAILED(AcquireDevice(device, acquired))) return;
    if (process(device) == DIERR_UNPLUGGED) LetGoOfUnpluggedDevice(acquired);
}

// Back to front: stage objects, general objects, the queued under-water pass, then the UI on top.
void DrawStageLayers() {
    TheStageObjectManager.Draw();
    TheGeneralObjectManager.Draw();
    DrawUnderwaterOnly();
    TheUIObjectManager.Draw();
}

}  // namespace

// The player moves first, and then every other object is post-updated. The list holds untyped
// values, each cast to BasicGameObject.
void PostUpdateInStage(GeneralObjectManager& manager, double dt) {
    if (CurrentPlayer != nullptr) CurrentPlayer->UpdateMovement(dt);
    for (PtrListNode* n = manager.objects.Head(); n != nullptr; n = n->next) {
        auto* object = reinterpret_cast<BasicGameObject*>(n->value);
        if (object != CurrentPlayer) object->PostUpdate();
    }
}

void RunFrame() {
    // Early returns leave LastFrameTime alone, so the next frame's time step includes the skipped
    // time, up to the cap.
    if (IsNetworkBusy) return;
    const std::uint32_t now = timeGetTime();
    if (now == LastFrameTime) return;
    // Paced: nothing before the display's next refresh; a message ends the wait sooner.
    std::uint32_t waitMs = 0;
    if (!TheFramePacer.Due(now, &waitMs)) {
        qv::window::WaitForMessages(waitMs);
        return;
    }
    // An inactive full-screen window gets no frame.
    if (FullScreen && !IsWindowActive) return;
    // While the device is lost, a frame only tries to restore it. A failed restore ends the
    // program through an IDM_EXIT command.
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
    // Input is read only while both the window and input are active.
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
    // The UI, effects, meters and bubble bursts update in every scene; the paralysis list updates
    // only in play.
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
    // Effects are applied after every post-update, so the managers' ApplyEffectValues see this
    // frame's results. The lure search runs only in play, after them.
    TheEffectManager.ApplyAll();
    if (TheSceneState.scene == kScenePlay) {
        TheGeneralObjectManager.ApplyEffectValues();
        TheStageObjectManager.ApplyEffectValues();
        LureSearchPass();
    }
    TheUIObjectManager.ApplyEffectValues();
    RenderFrame();
    // Counted after rendering, so only frames that reached RenderFrame count.
    if (ShowFps) TheFpsCounter.Count(now);
}

void RenderFrame() {
    IDirect3DDevice8* device = D3DDevice;
    if (device == nullptr) return;
    // Clears to opaque black.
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
            // The stage layers fade only while the intro runs. The flag is cleared before the
            // intro's own objects are drawn.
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

    // The power meters draw after the sprite batch ends, and only on the main menu and in play.
    if (D3DSprite) D3DSprite->End();
    if (TheSceneState.scene == kSceneMainMenu || TheSceneState.scene == kScenePlay) {
        ThePowerMeterPair.Draw();
    }
    device->EndScene();
    // When Present fails, the device is reset with the stored parameters, and the render states
    // are set again only if that reset succeeds.
    if (FAILED(device->Present(nullptr, nullptr, nullptr, nullptr))) {
        if (SUCCEEDED(device->Reset(&PresentParameters))) SetRenderStates();
    }
    if (ShowFps) TheFpsCounter.ShowInCaption();
}

void DrawUnderwaterOnly() {
    // Saves the strip of the render target above the water line, draws the queued objects, then
    // copies the strip back over them. For example, WaterRect.top 120 and right 640 give a 640 by
    // 120 copy. With a zero-sized strip, the objects draw unclipped.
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
    // The list is emptied on every call that had objects, whether or not the strip was saved.
    UnderwaterDrawList.Clear();
    if (target) target->Release();
    if (saved) saved->Release();
}

void FramePacer::SetRate(int hz) {
    // A rate of 0 or less leaves the pacer unpaced. Either way the next Due starts fresh
    // deadlines.
    hz_ = hz > 0 ? hz : 0;
    started_ = false;
}

bool FramePacer::Due(std::uint32_t now, std::uint32_t* waitMs) {
    *waitMs = 0;
    if (!Paced()) return true;
    // Time in milliseconds times the rate: a period is exactly 1000 of them.
    constexpr std::int64_t kPeriod = 1000;
    if (!started_) {
        started_ = true;
        lastNow_ = now;
        untilNext_ = kPeriod;
        return true;
    }
    // Unsigned steps: right across the wrap of the 32-bit clock.
    untilNext_ -= std::int64_t{static_cast<std::uint32_t>(now - lastNow_)} * hz_;
    lastNow_ = now;
    if (untilNext_ > 0) {
        *waitMs = static_cast<std::uint32_t>((untilNext_ + hz_ - 1) / hz_);
        return false;
    }
    untilNext_ += kPeriod;
    // A 40 ms stall at 60 Hz from 1000 gives -1400, then -400 after adding a period, so the
    // deadlines restart at 1000.
    if (untilNext_ <= 0) untilNext_ = kPeriod;
    return true;
}

void FrameRateCounter::Count(std::uint32_t now) {
    frames += 1.0f;
    // The first call counts from a start of 0, so the first reading spans all the time the clock
    // has run.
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
    // snprintf cuts off a caption longer than the buffer.
    std::snprintf(caption, sizeof caption, "%s -- FramePerSec : %d", WindowTitle, framesPerSecond);
    SetWindowText(MainWindowHandle, caption);
}
