// Effects: key-point animations of one value of one game object, owned by the effect manager.
// The model's records are here with the manager's bookkeeping; the key-point playback comes
// with the effect code.
#pragma once

#include <cstdint>
#include <memory>

#include "base/PtrList.h"
#include "engine/Commands.h"

class BasicGameObject;

enum EffectValueType : std::int32_t {
    kEffectInt = 1,
    kEffectLong = 2,
    kEffectFloat = 3,
    kEffectDouble = 4,
    kEffectShort = 5,
    kEffectVector2 = 6,
    kEffectColour = 7,
};

struct BasicEffectElement {
    double duration = 0.0;
    float updateInterval = 0.0f;
    std::int32_t repeat = 0;
    std::int32_t jump = 0;
    std::int32_t times = 0;
};

class BasicEffectPoint {
  public:
    BasicEffectPoint() = default;
    BasicEffectPoint(const BasicEffectPoint&) = delete;
    BasicEffectPoint& operator=(const BasicEffectPoint&) = delete;
    virtual ~BasicEffectPoint() = default;
    virtual void ApplyRandom(double* value);

    BasicEffectElement element;
    std::int32_t kind = 1;
    std::int32_t valueSource = 0;
    std::int32_t interpolation = 0;
    std::int16_t random = 0;
    float randomMin = 0.0f;
    float randomMax = 0.0f;
    std::uint32_t mask = 0;
    std::int32_t valueType = 0;
    std::unique_ptr<std::uint8_t[]> value;  // storage of the type's size
    void* target = nullptr;                 // the value the point reads from
};

class RelEffectPoint : public BasicEffectPoint {
  public:
    RelEffectPoint() { kind = 2; }
    void ApplyRandom(double* out) override;

    std::int32_t operation = 0;
    double factor = 0.0;
    std::int32_t pointOffset = 0;
    std::int32_t applied = 0;
};

class Effect;

class EffectSegment {
  public:
    EffectSegment() = default;
    EffectSegment(const EffectSegment&) = delete;
    EffectSegment& operator=(const EffectSegment&) = delete;
    ~EffectSegment();

    BasicEffectElement timing;
    double elapsed = 0.0;
    float intervalAccumulator = 0.0f;
    std::uint32_t pointCount = 0;
    std::uint32_t currentIndex = 0;
    std::int16_t positionFlag = -1;
    BasicEffectPoint** points = nullptr;  // pointCount owned points, new[] array
    Effect* owner = nullptr;
};

class Effect {
  public:
    Effect() = default;
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;
    ~Effect();

    // 0 only when the effect cannot start.
    std::int32_t Advance(double* dt);
    void ComputeValue(double dt);
    void WriteBackFinalValue();

    std::uint32_t segmentCount = 0;
    std::uint32_t currentSegment = 0;
    std::int16_t positionFlag = 0;
    char name[32] = {};
    void* output = nullptr;             // the object's effect slot; null once stopped
    EffectSegment* segments = nullptr;  // new[] array of segmentCount
    std::uint32_t commandCount = 0;
    CommandEntry* commands = nullptr;  // new[] array, run once when deleted
    std::int32_t useCount = 1;
    std::int32_t finished = 0;
    std::int16_t UpdateAtDeleteEM = 0;
    BasicGameObject* object = nullptr;  // null once stopped
    std::uint32_t effectBit = 0;
    BasicEffectPoint* currentPoint = nullptr;
    BasicEffectPoint* nextPoint = nullptr;
    BasicEffectElement* currentTiming = nullptr;
};

class EffectManager {
  public:
    EffectManager() = default;
    EffectManager(const EffectManager&) = delete;
    EffectManager& operator=(const EffectManager&) = delete;
    ~EffectManager() { Clear(); }

    void Update(double dt);
    void ApplyAll();
    // A new slot at the end of the list for a loader to fill.
    PtrListNode* AddSlot();
    // Marks every effect of the object finished and detaches it from the object.
    void StopEffectsOf(BasicGameObject* object);
    std::int32_t RemoveEffect(Effect* effect);
    std::int32_t DeleteEffect(Effect* effect);
    void Clear();
    std::uint32_t Count() const { return effects_.Count(); }
    const PtrList& Effects() const { return effects_; }

    // Effect starters of the game events (placeholders until those effects exist).
    Effect* StartSpawnScaling(BasicGameObject* object);

    double frameTime = 0.0;

  private:
    PtrList effects_;  // Effect*, in creation order; a slot may hold null until filled
};

extern EffectManager TheEffectManager;
