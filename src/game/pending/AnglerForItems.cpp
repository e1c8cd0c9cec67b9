// Stand-ins for the angler's strike and loss steps that the items call. Each does only the
// bookkeeping an item relies on (what hangs on the hook) and tells the tests' observer.
#include "game/pending/AnglerForItems.h"

#include "engine/Buffer/PowerMeter.h"
#include "engine/GameObject.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"
#include "engine/PlayerGameObject.h"
#include "engine/WaterOrientation.h"
#include "game/pending/PendingCalls.h"

// Null in the game, so ObservePendingCall then does nothing.
void (*PendingCallObserver)(const char*, const BasicGameObject*, float) = nullptr;

void ObservePendingCall(const char* call, const BasicGameObject* object, float value) {
    if (PendingCallObserver != nullptr) PendingCallObserver(call, object, value);
}

void PlayerGameObject::FinishReeling(std::int32_t result) {
    ObservePendingCall("FinishReeling", hookedObject, static_cast<float>(result));
    // The hooked object is unpaused only when an item hung on the hook. Either way the hook is
    // emptied and bit 0x2 of meterFlags is cleared.
    if (itemOnHook != 0 && hookedObject != nullptr) hookedObject->paused = 0;
    hooked = 0;
    itemOnHook = 0;
    hookedObject = nullptr;
    meterFlags = static_cast<std::uint8_t>(meterFlags & ~0x2);
}

void PlayerGameObject::ReleaseHeldItem() {
    ObservePendingCall("ReleaseHeldItem", reinterpret_cast<BasicGameObject*>(heldItem), 0.0f);
    // heldItem is read as a BasicGameObject to unpause it before the hold is dropped.
    if (heldItem != nullptr) reinterpret_cast<BasicGameObject*>(heldItem)->paused = 0;
    heldItem = nullptr;
}

std::uint32_t PlayerGameObject::HookFishWithItem(BasicGameObject* fish) {
    ObservePendingCall("HookFishWithItem", fish, 0.0f);
    hooked = 1;
    hookedObject = fish;
    // Always reports a successful hook.
    return 1;
}

void PlayerGameObject::LoseFishFromItem(BasicGameObject* fish) {
    // Only tells the observer; the hook state is left as it is.
    ObservePendingCall("LoseFishFromItem", fish, 0.0f);
}

std::uint32_t PlayerGameObject::LoseIfHooked(BasicGameObject* object) {
    // Returns 0 unless the given object is the one on the hook. Null never matches.
    if (object == nullptr || object != hookedObject) return 0;
    ObservePendingCall("LoseIfHooked", object, 0.0f);
    hooked = 0;
    hookedObject = nullptr;
    return 1;
}

std::uint32_t PlayerGameObject::CanAct() {
    // The angler cannot act while bit 0x10 or a flip-turn bit is set on it, or while bit 0x10 is
    // set on its bait.
    if ((stateBits & 0x10) != 0 || (stateBits & kStateFlipTurnMask) != 0) return 0;
    if (bait != nullptr && (bait->stateBits & 0x10) != 0) return 0;
    return 1;
}

// The point sits 20 px out from the angler's edge on the meter's side, level with its top. For
// centre (300, 200), size (60, 80) and side +1, it is (350, 160). If 350 + 16 + PowerMeterWidth
// passes 640, x moves back by 2 × (60 + 20) = 160 to 190, and the side becomes -1.
void PlayerGameObject::GetAimPoint(Vector2* position, std::int32_t* side, PowerMeterObject* meter) {
    if (position == nullptr || side == nullptr || meter == nullptr || orientation == nullptr)
        return;
    const Vector2 size = orientation->size;
    const Vector2 anchor = orientation->centre;
    const auto s = static_cast<float>(meter->side);
    *position = Vector2{anchor.x + s * size.x * 0.5f + s * 20.0f, anchor.y - size.y * 0.5f};
    // The width is truncated to an integer before the 20 px gap is added.
    const auto span = static_cast<float>(static_cast<std::int32_t>(size.x) + 20);
    *side = meter->side;
    if (s > 0.0f && position->x + 16.0f + PowerMeterWidth > 640.0f) {
        position->x -= 2.0f * span;
        *side = -1;
    } else if (s < 0.0f && position->x - PowerMeterWidth - 16.0f < 0.0f) {
        position->x += 2.0f * span;
        *side = 1;
    }
}

void SpawnWaterSplash(const Vector2* position) {
    if (position == nullptr) return;
    auto* splash = new BasicGameObject;
    splash->orientation = new BasicOrientation;
    splash->orientation->centre = Vector2{position->x, WaterLineY};
    // The splash is appended to the stage manager before Init is given that manager. It stands at
    // the given x on the water line.
    TheStageObjectManager.Append(splash);
    splash->Init(&TheStageObjectManager);
    ObservePendingCall("SpawnWaterSplash", splash, position->x);
}

std::int32_t DeadFishFromCarried(BasicGameObject* fish, std::int32_t n) {
    // Only an object whose orientation is a WaterOrientation carries prey. Anything else yields 0.
    auto* water = fish != nullptr ? dynamic_cast<WaterOrientation*>(fish->orientation) : nullptr;
    if (water == nullptr || water->carriedPrey == 0) return 0;
    const auto carried = static_cast<std::int32_t>(water->carriedPrey);
    // n of 0, or n at least the carried count, takes everything. With 5 carried, n = 3 makes 3 and
    // leaves 2, while n = 7 makes 5.
    const std::int32_t made = n != 0 && n < carried ? n : carried;
    water->carriedPrey -= static_cast<std::uint32_t>(made);
    ObservePendingCall("DeadFishFromCarried", fish, static_cast<float>(made));
    return made;
}

float ScoreByLevel(std::int32_t level, std::uint32_t kind) {
    static constexpr float kScores[4] = {20.0f, 40.0f, 120.0f, 240.0f};
    // Only fish of levels 1 to 4 score. Level 3 gives 120; anything else gives 0.
    if (kind != kWaterObjectFish || level < 1 || level > 4) return 0.0f;
    return kScores[level - 1];
}
