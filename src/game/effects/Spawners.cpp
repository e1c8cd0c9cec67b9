// The game-event spawners: small objects made from templates (labels at the hook, score
// pop-ups, record notices, bubbles, attack clouds) with their effects started.
#include <cstdio>

#include "base/GameSystem.h"
#include "base/MathUtil.h"
#include "base/ReadError.h"
#include "engine/Effect.h"
#include "engine/GameObject.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"
#include "engine/PlayerGameObject.h"
#include "engine/Sound/AudioManager.h"
#include "engine/Texture.h"

namespace {

// The bounds given to score numbers and plates.
constexpr RECT kScreenRect{0, 0, 640, 480};
// How far right of the hook the labels appear.
constexpr float kLabelOffsetX = 20.0f;

// Creates the object from the named template and places it only when it has an orientation. A
// failed creation returns null, and callers check for that.
BasicGameObject* FromTemplate(GameObjectManager* manager, const char* name, float x, float y) {
    ParseFileInfo info;
    info.fileName = name;
    BasicGameObject* object = TheGameSystem.CreateObjectFromTemplate(manager, name, &info);
    if (object != nullptr && object->orientation != nullptr) {
        object->orientation->SetPosition(nullptr, x, y);
    }
    return object;
}

void SetBounds(BasicGameObject* object, const RECT& bounds) {
    if (object == nullptr) return;
    // Only a DynamicOrientation takes bounds; any other orientation is left as it is.
    if (auto* d = dynamic_cast<DynamicOrientation*>(object->orientation)) d->bounds = bounds;
}

// A label beside the hook with the hit effect.
BasicGameObject* SpawnHookLabel(const char* name) {
    // The label is placed 20 units right of HookPosition, at the hook's height.
    BasicGameObject* label =
        FromTemplate(&TheUIObjectManager, name, HookPosition.x + kLabelOffsetX, HookPosition.y);
    if (label != nullptr) TheEffectManager.StartFishHit(label);
    return label;
}

// An enemy's attack cloud on the stage with its effects.
BasicGameObject* SpawnCloud(const Vector2* point, const char* name,
                            std::int32_t (EffectManager::*start)(BasicGameObject*)) {
    // The clouds belong to the stage manager, not the UI manager, and the starter passed in runs
    // on them.
    if (point == nullptr) return nullptr;
    BasicGameObject* cloud = FromTemplate(&TheStageObjectManager, name, point->x, point->y);
    if (cloud != nullptr) (TheEffectManager.*start)(cloud);
    return cloud;
}

Vector2 AnglerCentre() {
    // Falls back to the origin when there is no player or the player has no orientation.
    if (CurrentPlayer == nullptr || CurrentPlayer->orientation == nullptr) return {0.0f, 0.0f};
    return CurrentPlayer->orientation->centre;
}

}  // namespace

BasicGameObject* GameSystem::SpawnHitEffect() {
    return SpawnHookLabel("HitEffect_01.txt");
}

BasicGameObject* GameSystem::SpawnGetEffect() {
    return SpawnHookLabel("GetEffect_01.txt");
}

BasicGameObject* GameSystem::SpawnLostEffect() {
    return SpawnHookLabel("LostEffect_01.txt");
}

BasicGameObject* GameSystem::SpawnScorePopup(std::int32_t score) {
    // Nothing to show: the plate would stand empty.
    if (score < 1) return nullptr;
    // A score of 57 has 2 digits and uses plate _02, moved 8 left. A score of 1234 uses plate _04,
    // moved 24 left. Five or more digits still use plate _04, but without the shift.
    const std::int32_t digits = CountDecimalDigits(score);
    const Vector2 at = AnglerCentre();
    char plateName[32];
    std::snprintf(plateName, sizeof plateName, "GetScoreBack_%02d.txt", digits < 4 ? digits : 4);
    float plateX = at.x;
    if (digits == 2) plateX -= 8.0f;
    if (digits == 4) plateX -= 24.0f;
    BasicGameObject* plate = FromTemplate(&TheUIObjectManager, plateName, plateX, at.y - 2.0f);
    BasicGameObject* number = FromTemplate(&TheUIObjectManager, "Score_01.txt", at.x, at.y - 24.0f);

    UIObjectManager& ui = TheUIObjectManager;
    // The number texture points into a ring of 128 slots, so the value lives beyond this call. A
    // slot is overwritten after 128 more pop-ups.
    std::uint32_t* slot = &ui.scoreSlots[ui.ringIndex];
    *slot = static_cast<std::uint32_t>(score);
    ui.ringIndex = (ui.ringIndex + 1) % 128;
    if (number != nullptr) {
        if (auto* texture = dynamic_cast<NumberTexture*>(number->currentTexture)) {
            texture->value = slot;
            texture->SetMaxDigits(static_cast<std::uint32_t>(digits));
        }
    }
    SetBounds(number, kScreenRect);
    SetBounds(plate, kScreenRect);
    if (number != nullptr) TheEffectManager.StartGetScore(number);
    if (plate != nullptr) TheEffectManager.StartGetScore(plate);
    return number;
}

// Only kinds 1, 2 and 4 show a notice. For those, the sound plays even when the notice cannot be
// created.
BasicGameObject* GameSystem::SpawnRecordNotice(std::int32_t kind) {
    const char* name = nullptr;
    Vector2 at{0.0f, 0.0f};
    switch (kind) {
        case 1:
            name = "HSE_GUp_01.txt";
            at = Vector2{534.0f, 64.0f};
            break;
        case 2:
            name = "HSE_Combo_01.txt";
            at = Vector2{534.0f, 32.0f};
            break;
        case 4:
            name = "HSE_Shibire_01.txt";
            at = Vector2{320.0f, 74.0f};
            break;
        default:
            return nullptr;  // no notice of that kind exists
    }
    BasicGameObject* notice = FromTemplate(&TheUIObjectManager, name, at.x, at.y);
    if (notice != nullptr) TheEffectManager.StartHSDColor(notice);
    TheAudioManager.PlaySound(kSoundHighScore);
    return notice;
}

BasicGameObject* GameSystem::SpawnChainedFishEffect() {
    BasicGameObject* label =
        FromTemplate(&TheUIObjectManager, "ChainedFishEffect_01.txt", 320.0f, 74.0f);
    if (label != nullptr) TheEffectManager.StartHSDColor(label);
    // The sound plays whether or not the label was created.
    TheAudioManager.PlaySound(kSoundQuorvanta);
    return label;
}

BasicGameObject* GameSystem::SpawnBubble(const Vector2* point, float size) {
    // From size 4 on the bubble's animation would have no positive speed.
    if (point == nullptr || !(size < 4.0f)) return nullptr;
    BasicGameObject* bubble =
        FromTemplate(&TheUIObjectManager, "BubbleEffect_01.txt", point->x, point->y);
    if (bubble == nullptr) return nullptr;
    // The bubble is kept inside WaterRect.
    SetBounds(bubble, WaterRect);
    if (bubble->orientation != nullptr) {
        bubble->orientation->SetPosition(nullptr, point->x, point->y);
        Vector2 scale{size, size};
        Vector2 out{};
        bubble->orientation->SetScale(&out, &scale);
    }
    TheEffectManager.StartBubbleMove(bubble, size);
    if (auto* animation = dynamic_cast<AnimationTexture*>(bubble->currentTexture)) {
        // The speed factor is 2 - size/2: size 1 gives 1.5, size 3 gives 0.5, and size 4 would
        // give 0.
        animation->SetSpeedFactor(2.0f - size * 0.5f);
    }
    return bubble;
}

BasicGameObject* GameSystem::SpawnIkaSumiEffect(const Vector2* point) {
    return SpawnCloud(point, "IkaSumiEffect_01.txt", &EffectManager::StartIkaSumi);
}

BasicGameObject* GameSystem::SpawnSkullAttackEffect(const Vector2* point) {
    return SpawnCloud(point, "SkullAttackEffect_01.txt", &EffectManager::StartSkullAttack);
}
