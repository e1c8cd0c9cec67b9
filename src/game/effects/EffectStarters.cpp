// The named effect starters of the game events: each loads its files onto the object's effect
// slots, sets the bits of what started and, for a position effect, the position write-back.
#include <cmath>

#include "base/Random.h"
#include "engine/Effect.h"
#include "engine/GameObject.h"
#include "engine/Orientation.h"
#include "engine/Texture.h"

namespace {

// The start colour when an object has no texture, and the start colour of the electric flash.
constexpr Colour4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// The start colour of the reverse flash.
constexpr Colour4 kOpaqueBlack{0.0f, 0.0f, 0.0f, 1.0f};

// Sets the bit on the object only when the effect loaded, and passes the effect through so the
// starters can return or adjust it. A non-null effect needs a non-null object.
Effect* Mark(BasicGameObject* object, Effect* effect, std::uint32_t bit) {
    if (effect != nullptr) object->effectBits |= bit;
    return effect;
}

// From the current texture's colour into the effect colour.
Effect* StartColour(BasicGameObject* object, const char* file) {
    // A null object gives null. Otherwise the result is whatever the effect manager's load
    // returns.
    if (object == nullptr) return nullptr;
    Effect* effect = nullptr;
    if (object->currentTexture != nullptr) {
        effect = TheEffectManager.LoadEffect<Colour4>(
            file, &object->currentTexture->colour, &object->effectColour, object, kEffectBitColour);
    } else {
        // Without a texture there is no colour to start from: plain white.
        effect = TheEffectManager.LoadEffectFrom<Colour4>(file, kWhite, &object->effectColour,
                                                          object, kEffectBitColour);
    }
    return Mark(object, effect, kEffectBitColour);
}

// From the orientation's centre into the effect position.
Effect* StartPosition(BasicGameObject* object, const char* file) {
    if (object == nullptr || object->orientation == nullptr) return nullptr;
    Effect* effect = TheEffectManager.LoadEffect<Vector2>(
        file, &object->orientation->centre, &object->effectPosition, object, kEffectBitPosition);
    if (effect != nullptr) {
        // The loaded effect's UpdateAtDeleteEM is copied onto the object as positionWriteBack,
        // truncated to 8 bits. Each later position effect on the same object overwrites it.
        object->positionWriteBack = static_cast<std::uint8_t>(effect->UpdateAtDeleteEM);
    }
    return Mark(object, effect, kEffectBitPosition);
}

// From the orientation's scale into the effect scale.
Effect* StartScale(BasicGameObject* object, const char* file) {
    if (object == nullptr || object->orientation == nullptr) return nullptr;
    Effect* effect = TheEffectManager.LoadEffect<Vector2>(
        file, &object->orientation->scale, &object->effectScale, object, kEffectBitScale);
    return Mark(object, effect, kEffectBitScale);
}

// From a colour that exists only now into the effect colour, on the flash slot.
Effect* StartFlashFrom(BasicGameObject* object, const char* file, const Colour4& start) {
    // Writes the same effectColour as StartColour but under the flash bit, starting from a value
    // given now instead of the texture colour.
    if (object == nullptr) return nullptr;
    Effect* effect = TheEffectManager.LoadEffectFrom<Colour4>(file, start, &object->effectColour,
                                                              object, kEffectBitFlash);
    return Mark(object, effect, kEffectBitFlash);
}

// Only the first segment repeats, for the given time. A null effect or an effect without segments
// is left alone.
void RepeatFirstSegmentFor(Effect* effect, float time) {
    if (effect != nullptr && effect->segments != nullptr && effect->segmentCount > 0) {
        effect->segments[0].SetRepeatForTime(time);
    }
}

std::int32_t Started(const Effect* effect) {
    return effect != nullptr ? 1 : 0;
}

// RandomFloat receives pointers to local copies of lo and hi, under kKeepRandomSeed.
float RandomBetween(float lo, float hi) {
    return RandomFloat(kKeepRandomSeed, &lo, &hi);
}

// The relative key point at an index of the effect's first segment, or null.
RelEffectPoint* FirstSegmentPoint(Effect* effect, std::uint32_t index) {
    // Gives null for an out-of-range index, an effect without segments, or a point that is not a
    // RelEffectPoint.
    if (effect == nullptr || effect->segments == nullptr || effect->segmentCount == 0) {
        return nullptr;
    }
    const EffectSegment& segment = effect->segments[0];
    if (segment.points == nullptr || index >= segment.pointCount) return nullptr;
    return dynamic_cast<RelEffectPoint*>(segment.points[index]);
}

std::uint32_t FirstSegmentPointCount(const Effect* effect) {
    if (effect == nullptr || effect->segments == nullptr || effect->segmentCount == 0) return 0;
    return effect->segments[0].pointCount;
}

// The value of a bubble size's band: up to 0.75, 1.0, 1.5, 2.0 (each inclusive), above.
float SizeBand(float s, const float (&values)[5]) {
    // For example, 1.2 is above 0.75 and 1.0 but at most 1.5, so values[2] is used; 2.5 is above
    // every bound and gives values[4].
    static constexpr float kBounds[4] = {0.75f, 1.0f, 1.5f, 2.0f};
    for (int i = 0; i < 4; ++i) {
        if (s <= kBounds[i]) return values[i];
    }
    return values[4];
}

// The sideways wobble of a bubble: smaller bubbles swing wider.
void RescaleBubbleXMove(Effect* effect, float s) {
    const float k = SizeBand(s, {0.325f, 0.2f, 0.3f, 0.4f, 1.0f});
    // With s = 0.5, k is 0.325 and c = 0.175 × 1.5 = 0.2625. With s = 1.0, k is 0.2 and c is 0.3.
    // With s = 1.8, k is 0.4 and c is 0.02.
    const double c = (0.5 - k) * (2.0 - s);
    bool haveR = false;
    double r = 0.0;
    // Point 3 draws one random factor r between lo and 1.5·lo, where lo is its factor × c × 0.625.
    // Points 4 to 11 are then set as multiples of r, so the whole wobble follows that one draw.
    // Without point 3, every point's factor just scales by c × 0.5.
    if (RelEffectPoint* p3 = FirstSegmentPoint(effect, 3)) {
        const auto lo = static_cast<float>(p3->factor * c * 0.625);
        r = RandomBetween(lo, 1.5f * lo);
        p3->factor = r;
        haveR = true;
    }
    const std::uint32_t n = FirstSegmentPointCount(effect);
    for (std::uint32_t i = 0; i < n; ++i) {
        RelEffectPoint* p = FirstSegmentPoint(effect, i);
        if (p == nullptr) continue;
        if (i != 3) {
            if (haveR && (i == 4 || i == 6 || i == 8)) {
                p->factor = r * 0.5;
            } else if (haveR && (i == 5 || i == 7)) {
                p->factor = r;
            } else if (haveR && (i == 9 || i == 11)) {
                p->factor = r * 1.75;
            } else if (haveR && i == 10) {
                p->factor = r * 1.5;
            } else {
                p->factor = p->factor * c * 0.5;
            }
        }
        // Every point's random range scales by c × 0.5, point 3 included.
        p->randomMin = static_cast<float>(p->randomMin * c * 0.5);
        p->randomMax = static_cast<float>(p->randomMax * c * 0.5);
    }
}

// The rise of a bubble: bigger bubbles rise faster.
void RescaleBubbleYMove(Effect* effect, float s) {
    const float k2 = SizeBand(s, {0.4f, 0.5f, 0.6f, 0.8f, 1.0f});
    // With s = 1.0, k2 is 0.5 and q is 0.625. Point 0 scales by exactly q, and each later point by
    // its own draw between q and 1.5·q.
    const float q = k2 * 1.25f * s;
    const std::uint32_t n = FirstSegmentPointCount(effect);
    for (std::uint32_t i = 0; i < n; ++i) {
        RelEffectPoint* p = FirstSegmentPoint(effect, i);
        if (p == nullptr) continue;
        const float m = i == 0 ? q : RandomBetween(q, 1.5f * q);
        p->factor *= m;
        p->randomMin *= m;
        p->randomMax *= m;
    }
}

}  // namespace

// This and the other single-effect starters return 1 only when their effect loaded.
std::int32_t EffectManager::StartDeath01(BasicGameObject* object) {
    return Started(StartColour(object, "Death01.txt"));
}

std::int32_t EffectManager::StartDeathFishGetUp(BasicGameObject* object) {
    return Started(StartColour(object, "DeathFishGetUP01.txt"));
}

std::int32_t EffectManager::StartDeath02(BasicGameObject* object) {
    return Started(StartColour(object, "Death02.txt"));
}

std::int32_t EffectManager::StartDFGUPPosition(BasicGameObject* object) {
    // The position effect may fail silently, because the result reflects only the scale effect.
    StartPosition(object, "DFGUP_Position_01.txt");
    return Started(StartScale(object, "SpawnScaling01.txt"));
}

std::int32_t EffectManager::StartGetScore(BasicGameObject* object) {
    // Returns 1 even when neither effect loaded.
    StartColour(object, "GetScore_DColor01.txt");
    StartPosition(object, "GetScore_Position01.txt");
    return 1;
}

std::int32_t EffectManager::StartHSDColor(BasicGameObject* object) {
    return Started(StartColour(object, "HSDColor01.txt"));
}

std::int32_t EffectManager::StartBubbleMove(BasicGameObject* object, float size) {
    // Both moves are position effects on the same object, so the Y-move, started second, sets
    // positionWriteBack last. The result reflects only the Y-move.
    RescaleBubbleXMove(StartPosition(object, "Bubble_XMove01.txt"), size);
    Effect* rise = StartPosition(object, "Bubble_YMove01.txt");
    RescaleBubbleYMove(rise, size);
    return Started(rise);
}

std::int32_t EffectManager::StartIkaSumi(BasicGameObject* object) {
    // As with the skull attack, the result reflects only the scale effect.
    StartColour(object, "IkaSumi_DColor01.txt");
    return Started(StartScale(object, "IkaSumi_Scaling01.txt"));
}

std::int32_t EffectManager::StartSkullAttack(BasicGameObject* object) {
    StartColour(object, "SkullAttack_DColor01.txt");
    return Started(StartScale(object, "SkullAttack_Scaling01.txt"));
}

// Returns the flash effect itself, or null, instead of a 0 or 1 result.
Effect* EffectManager::StartElectricFlash(BasicGameObject* object) {
    return StartFlashFrom(object, "ElectricFlash01.txt", kWhite);
}

std::int32_t EffectManager::StartFishHit(BasicGameObject* object) {
    StartColour(object, "FishHit_DColor01.txt");
    StartPosition(object, "FishHit_Position01.txt");
    return Started(StartScale(object, "SpawnScaling01.txt"));
}

std::int32_t EffectManager::StartElectricHit(BasicGameObject* object, float time,
                                             std::int32_t killed) {
    // A nonzero killed picks the death variant. Both this effect and the flash repeat their first
    // segment for the given time.
    const char* file = killed != 0 ? "ElectricHit_WithDeath.txt" : "ElectricHit01.txt";
    RepeatFirstSegmentFor(StartPosition(object, file), time);
    Effect* flash = StartFlashFrom(object, "ElectricFlash01.txt", kWhite);
    RepeatFirstSegmentFor(flash, time);
    return Started(flash);
}

std::int32_t EffectManager::StartElectricBallReverseFlash(BasicGameObject* object, float time) {
    // The flash runs from opaque black, and its first point's duration is set to time when that
    // point exists.
    Effect* flash = StartFlashFrom(object, "ElectricBallReverseFlash01.txt", kOpaqueBlack);
    if (flash != nullptr && FirstSegmentPointCount(flash) > 0 &&
        flash->segments[0].points[0] != nullptr) {
        flash->segments[0].points[0]->element.duration = time;
    }
    return Started(flash);
}

std::int32_t EffectManager::StartSpawnScaling(BasicGameObject* object) {
    return Started(StartScale(object, "SpawnScaling01.txt"));
}

std::int32_t EffectManager::StartDeathRolling(BasicGameObject* object) {
    if (object == nullptr || object->orientation == nullptr) return 0;
    // The angle is truncated toward zero into 16 bits, so 45.9 becomes 45 and -45.9 becomes -45.
    const auto angle = static_cast<std::int16_t>(std::trunc(object->orientation->angle));
    Effect* effect = LoadEffectFrom<std::int16_t>(
        "DeathRolling01.txt", angle, &object->effectRolling, object, kEffectBitRolling);
    return Started(Mark(object, effect, kEffectBitRolling));
}

std::int32_t EffectManager::StartSplashFade(BasicGameObject* object) {
    if (object == nullptr) return 0;
    // The start colour is copied at this moment, and falls back to white without a texture.
    const Colour4 start =
        object->currentTexture != nullptr ? object->currentTexture->colour : kWhite;
    Effect* effect = LoadEffectFrom<Colour4>("SplashFade01.txt", start, &object->effectColour,
                                             object, kEffectBitColour);
    return Started(Mark(object, effect, kEffectBitColour));
}
