// Effects: key-point animations of one value of one game object, owned by the effect manager.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/PtrList.h"
#include "base/Vector2.h"
#include "engine/Commands.h"
#include "engine/EngineTypes.h"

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

// Bytes of a value of the type code; 0 for long and unknown codes (no storage).
std::size_t EffectValueSize(std::int32_t type);

template <typename T>
struct EffectTypeCodeOf {
    static constexpr std::int32_t value = 0;
};
template <>
struct EffectTypeCodeOf<std::int32_t> {
    static constexpr std::int32_t value = kEffectInt;
};
template <>
struct EffectTypeCodeOf<float> {
    static constexpr std::int32_t value = kEffectFloat;
};
template <>
struct EffectTypeCodeOf<double> {
    static constexpr std::int32_t value = kEffectDouble;
};
template <>
struct EffectTypeCodeOf<std::int16_t> {
    static constexpr std::int32_t value = kEffectShort;
};
template <>
struct EffectTypeCodeOf<Vector2> {
    static constexpr std::int32_t value = kEffectVector2;
};
template <>
struct EffectTypeCodeOf<Colour4> {
    static constexpr std::int32_t value = kEffectColour;
};
template <typename T>
inline constexpr std::int32_t EffectTypeCode = EffectTypeCodeOf<T>::value;

// Replaces storage with a fresh zeroed buffer of the type's size (none for long or unknown).
void AllocEffectValue(std::int32_t type, std::unique_ptr<std::uint8_t[]>* storage);
// out = a + b and out = a / b for values of the type code; a zero divisor leaves a's
// component. out may be a.
void EffectValueAdd(std::int32_t type, void* out, const void* a, const void* b);
void EffectValueDivide(std::int32_t type, void* out, const void* a, const void* b);

enum EffectPointKind : std::int32_t {
    kEffectPointAbsolute = 1,
    kEffectPointRelative = 2,
};

enum RelEffectOperation : std::int32_t {
    kEffectOpAdd = 1,
    kEffectOpDivide = 4,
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

    // Whole values of the point's type in and out; nothing without storage.
    void SetValue(const void* from);
    void GetValue(void* to) const;
    // value = the target's value.
    void TakeTargetValue();
    // A random point wanders by a fresh step in each masked component.
    void RandomizeValue();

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

    // value = value op (operand x scale).
    void ApplyOperation(double scale);
    // The same operation on another value of the point's type.
    void ApplyOperationTo(void* value, double scale);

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

    // 1 when the current point's time is used up; dt keeps what is left of it.
    std::int32_t StepTime(double* dt);
    // Repeats the segment for about the given seconds.
    void SetRepeatForTime(float time);
    BasicEffectPoint* CurrentPoint() const;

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
    // 1 while not finished.
    std::int32_t SelectPoints();
    // Gives the point at that index of the current segment its start value.
    void ResolvePointValue(std::uint32_t index);
    std::int32_t MovePoint(std::int32_t n);
    std::int32_t MoveSegment(std::int32_t n);
    // The key point offset places after the current one, crossing into the next segments at
    // their first point; never past the last point nor before the first.
    BasicEffectPoint* GetPointAtOffset(std::int32_t offset) const;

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
    std::int32_t valueType = 0;  // of the output slot; points of another type are not written
    std::unique_ptr<std::uint8_t[]> startValue;  // the kept start value, for LoadEffectFrom
    std::uint64_t serial = 0;                    // set when the manager takes it; never reused

  private:
    void Interpolate(const BasicEffectPoint& from, const BasicEffectPoint& to, double t);
};

// An effect as a caller keeps it: the manager can tell whether it is still the same effect
// (an ended effect's memory may hold a new one).
struct EffectHandle {
    Effect* effect = nullptr;
    std::uint64_t serial = 0;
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
    // Removes the effect only while the handle still names it: 1, else 0.
    std::int32_t RemoveEffect(const EffectHandle& handle);
    bool IsLive(const EffectHandle& handle) const;
    static EffectHandle HandleOf(Effect* effect);
    std::int32_t DeleteEffect(Effect* effect);
    void Clear();
    std::uint32_t Count() const { return effects_.Count(); }

    // Reads "<base>/Effect/<fileName>" into a new effect on the slot, appended to the list.
    // T is Colour4, Vector2 or std::int16_t. Raises EXEP_BasicErrAtFileRead; nothing is added
    // then. The object's effect bits are the caller's.
    template <typename T>
    Effect* LoadEffect(const char* fileName, T* live, T* slot, BasicGameObject* object,
                       std::uint32_t effectBit);
    const PtrList& Effects() const { return effects_; }

    // As LoadEffect, from a start value that the effect keeps a copy of (the caller's value
    // may be gone before the effect reads it).
    template <typename T>
    Effect* LoadEffectFrom(const char* fileName, const T& start, T* slot, BasicGameObject* object,
                           std::uint32_t effectBit);

    // "ElectricFlash01.txt" from white into the object's effect colour; a time other than 0
    // makes its first segment last about that long.
    Effect* StartElectricFlashLoop(BasicGameObject* object, float time);

    // The starters of the game events (defined by the game). Each loads its files onto the
    // object's slots and sets their bits; read errors pass on.
    std::int32_t StartDeath01(BasicGameObject* object);
    std::int32_t StartDeathFishGetUp(BasicGameObject* object);
    std::int32_t StartDeath02(BasicGameObject* object);
    std::int32_t StartDFGUPPosition(BasicGameObject* object);
    std::int32_t StartGetScore(BasicGameObject* object);
    std::int32_t StartHSDColor(BasicGameObject* object);
    std::int32_t StartBubbleMove(BasicGameObject* object, float size);
    std::int32_t StartIkaSumi(BasicGameObject* object);
    std::int32_t StartSkullAttack(BasicGameObject* object);
    Effect* StartElectricFlash(BasicGameObject* object);
    std::int32_t StartFishHit(BasicGameObject* object);
    std::int32_t StartElectricHit(BasicGameObject* object, float time, std::int32_t killed);
    std::int32_t StartElectricBallReverseFlash(BasicGameObject* object, float time);
    std::int32_t StartSpawnScaling(BasicGameObject* object);
    std::int32_t StartDeathRolling(BasicGameObject* object);
    std::int32_t StartSplashFade(BasicGameObject* object);

    double frameTime = 0.0;

  private:
    PtrList effects_;  // Effect*, in creation order; a slot may hold null until filled
    std::uint64_t lastSerial_ = 0;
};

extern EffectManager TheEffectManager;
