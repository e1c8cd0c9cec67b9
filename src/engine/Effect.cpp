// Effect playback: key points, segments, value computation and the effect manager.
#include "engine/Effect.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "base/Random.h"
#include "engine/GameObject.h"
#include "engine/Orientation.h"
#include "engine/Texture.h"
#include "engine/WaterOrientation.h"

namespace {

// One frame may pass over many short points; this many moves without time is a loop of
// points without duration, and the frame stops there.
constexpr std::int32_t kMaxMovesPerAdvance = 4096;

// Colour components by mask bit: 0x1 a, 0x2 r, 0x4 g, 0x8 b.
float* ColourComponent(Colour4& c, int bit) {
    // Bits 0 to 2 select a, r and g; any other bit selects b.
    switch (bit) {
        case 0:
            return &c.a;
        case 1:
            return &c.r;
        case 2:
            return &c.g;
        default:
            return &c.b;
    }
}

template <typename T>
T Load(const void* p) {
    // Values live in untyped byte buffers, and memcpy reads them without any alignment or aliasing
    // assumption.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void Store(void* p, const T& v) {
    std::memcpy(p, &v, sizeof v);
}

std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    // The sum is taken in unsigned arithmetic, so an overflow wraps around: INT32_MAX + 1 gives
    // INT32_MIN.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t SafeDivide(std::int32_t a, std::int32_t b) {
    // Dividing by zero keeps the numerator, so 7 / 0 gives 7, and INT32_MIN / -1, which would
    // overflow, gives INT32_MIN.
    if (b == 0) return a;
    if (a == INT32_MIN && b == -1) return a;
    return a / b;
}

// The next move of an element at its end: its jump while repeats remain, else +1.
std::int32_t TakeMove(BasicEffectElement& e) {
    // A negative repeat means without end, and times counts the jumps taken so far; with repeat 2
    // and jump -3, the first two arrivals at the end jump back 3 and the third moves on by +1.
    if (e.repeat < 0 || e.times < e.repeat) {
        if (e.times < INT32_MAX) e.times += 1;
        return e.jump;
    }
    return 1;
}

// Whether a command would act on the object or on one of its children.
bool Concerns(const BasicGameObject* object, const CommandEntry& entry) {
    // The command matches when it names the object, the object's orientation, or any of its
    // descendants, searched recursively.
    if (object == nullptr || entry.command == nullptr) return false;
    const BasicGameObject* target = nullptr;
    const BasicOrientation* orientationTarget = nullptr;
    if (auto* c = dynamic_cast<CS_DeleteObject*>(entry.command)) target = c->target;
    if (auto* c = dynamic_cast<CS_ChangeGOState*>(entry.command)) target = c->target;
    if (auto* c = dynamic_cast<CS_ChangeGOStateMask*>(entry.command)) target = c->target;
    if (auto* c = dynamic_cast<CS_ChangeGOPause*>(entry.command)) target = c->target;
    if (auto* c = dynamic_cast<CS_WO_BiteToMoveBack*>(entry.command)) orientationTarget = c->target;
    if (auto* c = dynamic_cast<CS_WO_RecalcMovePoint*>(entry.command)) {
        orientationTarget = c->target;
    }
    if (target == object) return true;
    // Orientation commands are matched through the object's orientation, not through the object
    // itself.
    if (orientationTarget != nullptr && orientationTarget == object->orientation) return true;
    for (PtrListNode* n = object->children.Head(); n != nullptr; n = n->next) {
        if (Concerns(reinterpret_cast<const BasicGameObject*>(n->value), entry)) return true;
    }
    return false;
}

}  // namespace

// --- values

std::size_t EffectValueSize(std::int32_t type) {
    // Sizes are in bytes; the 0 returned for an unknown type makes allocation and copying skip
    // that value.
    switch (type) {
        case kEffectInt:
            return 4;
        case kEffectFloat:
            return 4;
        case kEffectDouble:
            return 8;
        case kEffectShort:
            return 2;
        case kEffectVector2:
            return 8;
        case kEffectColour:
            return 16;
        default:
            return 0;
    }
}

void AllocEffectValue(std::int32_t type, std::unique_ptr<std::uint8_t[]>* storage) {
    if (storage == nullptr) return;
    storage->reset();
    const std::size_t size = EffectValueSize(type);
    // An unknown type leaves the storage empty, and SetValue and GetValue then do nothing.
    if (size > 0) *storage = std::make_unique<std::uint8_t[]>(size);
}

void EffectValueAdd(std::int32_t type, void* out, const void* a, const void* b) {
    if (out == nullptr || a == nullptr || b == nullptr) return;
    switch (type) {
        case kEffectInt:
            Store(out, WrapAdd(Load<std::int32_t>(a), Load<std::int32_t>(b)));
            break;
        case kEffectFloat:
            Store(out, Load<float>(a) + Load<float>(b));
            break;
        case kEffectDouble:
            Store(out, Load<double>(a) + Load<double>(b));
            break;
        case kEffectShort:
            Store(out,
                  static_cast<std::int16_t>(WrapAdd(Load<std::int16_t>(a), Load<std::int16_t>(b))));
            break;
        case kEffectVector2: {
            const auto x = Load<Vector2>(a);
            const auto y = Load<Vector2>(b);
            Store(out, Vector2{x.x + y.x, x.y + y.y});
            break;
        }
        case kEffectColour: {
            const auto x = Load<Colour4>(a);
            const auto y = Load<Colour4>(b);
            Colour4 r;
            r.r = x.r + y.r;
            r.g = x.g + y.g;
            r.b = x.b + y.b;
            r.a = x.a + y.a;
            Store(out, r);
            break;
        }
        default:
            break;
    }
}

void EffectValueDivide(std::int32_t type, void* out, const void* a, const void* b) {
    if (out == nullptr || a == nullptr || b == nullptr) return;
    // A zero divisor keeps the numerator, component by component.
    auto divide = [](float x, float y) { return y == 0.0f ? x : x / y; };
    switch (type) {
        case kEffectInt:
            Store(out, SafeDivide(Load<std::int32_t>(a), Load<std::int32_t>(b)));
            break;
        case kEffectFloat:
            Store(out, divide(Load<float>(a), Load<float>(b)));
            break;
        case kEffectDouble: {
            const double x = Load<double>(a);
            const double y = Load<double>(b);
            Store(out, y == 0.0 ? x : x / y);
            break;
        }
        case kEffectShort:
            Store(out, static_cast<std::int16_t>(
                           SafeDivide(Load<std::int16_t>(a), Load<std::int16_t>(b))));
            break;
        case kEffectVector2: {
            const auto x = Load<Vector2>(a);
            const auto y = Load<Vector2>(b);
            Store(out, Vector2{divide(x.x, y.x), divide(x.y, y.y)});
            break;
        }
        case kEffectColour: {
            const auto x = Load<Colour4>(a);
            const auto y = Load<Colour4>(b);
            Colour4 r;
            r.r = divide(x.r, y.r);
            r.g = divide(x.g, y.g);
            r.b = divide(x.b, y.b);
            r.a = divide(x.a, y.a);
            Store(out, r);
            break;
        }
        default:
            break;
    }
}

// --- key points

void BasicEffectPoint::ApplyRandom(double* v) {
    if (v == nullptr) return;
    // The random range is centred on the current value: with a value of 10, a randomMin of -1 and
    // a randomMax of 2, the result falls between 9 and 12.
    const float lo = static_cast<float>(*v + randomMin);
    const float hi = static_cast<float>(*v + randomMax);
    *v = RandomFloat(kKeepRandomSeed, &lo, &hi);
}

void BasicEffectPoint::SetValue(const void* from) {
    const std::size_t size = EffectValueSize(valueType);
    // Nothing is copied when the point has no storage or its type has no size.
    if (value && from != nullptr && size > 0) std::memcpy(value.get(), from, size);
}

void BasicEffectPoint::GetValue(void* to) const {
    const std::size_t size = EffectValueSize(valueType);
    if (value && to != nullptr && size > 0) std::memcpy(to, value.get(), size);
}

void BasicEffectPoint::TakeTargetValue() {
    if (target != nullptr) SetValue(target);
}

void BasicEffectPoint::RandomizeValue() {
    // Only vector and colour values are randomised; a random of 0 turns this off.
    if (random == 0 || !value) return;
    if (valueType == kEffectVector2) {
        auto v = Load<Vector2>(value.get());
        float* parts[2] = {&v.x, &v.y};
        for (int i = 0; i < 2; ++i) {
            // Only the components whose mask bit is set get a random value.
            if ((mask & (1u << i)) == 0) continue;
            double d = *parts[i];
            ApplyRandom(&d);
            *parts[i] = static_cast<float>(d);
        }
        Store(value.get(), v);
    } else if (valueType == kEffectColour) {
        auto c = Load<Colour4>(value.get());
        for (int i = 0; i < 4; ++i) {
            if ((mask & (1u << i)) == 0) continue;
            float* part = ColourComponent(c, i);
            double d = *part;
            ApplyRandom(&d);
            *part = static_cast<float>(d);
        }
        Store(value.get(), c);
    }
}

void RelEffectPoint::ApplyRandom(double* out) {
    if (out == nullptr) return;
    // Without randomness, the operand is just the factor.
    if (random == 0) {
        *out = factor;
        return;
    }
    const float lo = static_cast<float>(factor + randomMin);
    const float hi = static_cast<float>(factor + randomMax);
    *out = RandomFloat(kKeepRandomSeed, &lo, &hi);
}

void RelEffectPoint::ApplyOperation(double scale) {
    if (target == nullptr || !value) return;
    ApplyOperationTo(value.get(), scale);
}

void RelEffectPoint::ApplyOperationTo(void* v, double scale) {
    // Only addition and division are applied; any other operation leaves the value as it is.
    if (v == nullptr || (operation != kEffectOpAdd && operation != kEffectOpDivide)) return;
    auto operand = [&] {
        double d = 0.0;
        ApplyRandom(&d);
        // Each call draws a new operand, so every masked component gets its own random draw; scale
        // is the frame time from ComputeValue, turning the factor into a rate (a factor of 2 with
        // dt 0.5 adds 1).
        return d * scale;
    };
    // Sixteen bytes aligned to 8 hold even a colour or a double.
    alignas(8) std::uint8_t buffer[16] = {};
    switch (valueType) {
        case kEffectInt:
            Store(buffer, static_cast<std::int32_t>(operand()));
            break;
        case kEffectFloat:
            Store(buffer, static_cast<float>(operand()));
            break;
        case kEffectDouble:
            Store(buffer, operand());
            break;
        case kEffectShort: {
            // The operand is cut to an integer; the operation works in 16 bits.
            const double d = operand();
            // A NaN or out-of-range operand becomes 0, which leaves the value unchanged under both
            // addition and SafeDivide.
            const std::int32_t whole =
                std::isfinite(d) && std::fabs(d) < 2147483647.0 ? static_cast<std::int32_t>(d) : 0;
            const auto current = Load<std::int16_t>(v);
            std::int32_t result = current;
            if (operation == kEffectOpAdd) result = WrapAdd(current, whole);
            if (operation == kEffectOpDivide) result = SafeDivide(current, whole);
            Store(v, static_cast<std::int16_t>(result));
            return;
        }
        case kEffectVector2: {
            // Unmasked components stay 0 in the operand, which leaves them unchanged whether they
            // are added or divided.
            Vector2 o{0.0f, 0.0f};
            if ((mask & 0x1) != 0) o.x = static_cast<float>(operand());
            if ((mask & 0x2) != 0) o.y = static_cast<float>(operand());
            Store(buffer, o);
            break;
        }
        case kEffectColour: {
            Colour4 o;
            for (int i = 0; i < 4; ++i) {
                if ((mask & (1u << i)) != 0) *ColourComponent(o, i) = static_cast<float>(operand());
            }
            Store(buffer, o);
            break;
        }
        default:
            return;
    }
    if (operation == kEffectOpAdd) EffectValueAdd(valueType, v, v, buffer);
    if (operation == kEffectOpDivide) EffectValueDivide(valueType, v, v, buffer);
}

// --- segments

EffectSegment::~EffectSegment() {
    // The segment owns both its points and the array that holds them.
    if (points != nullptr) {
        for (std::uint32_t i = 0; i < pointCount; ++i) delete points[i];
    }
    delete[] points;
}

BasicEffectPoint* EffectSegment::CurrentPoint() const {
    if (points == nullptr || currentIndex >= pointCount) return nullptr;
    return points[currentIndex];
}

std::int32_t EffectSegment::StepTime(double* dt) {
    const BasicEffectPoint* point = CurrentPoint();
    if (dt == nullptr || point == nullptr) return 0;
    // The interval accumulator grows only for points that have an update interval; ComputeValue
    // uses it to limit how often a value is written.
    if (point->element.updateInterval > 0.0f) intervalAccumulator += static_cast<float>(*dt);
    const double duration = point->element.duration;
    // For example, with a duration of 1.0, an elapsed time of 0.7 and a dt of 0.5, the point ends,
    // dt becomes the leftover 0.2, and 1 is returned.
    if (elapsed + *dt < duration) {
        elapsed += *dt;
        return 0;
    }
    *dt -= duration - elapsed;
    elapsed = 0.0;
    intervalAccumulator = 0.0f;
    return 1;
}

void EffectSegment::SetRepeatForTime(float time) {
    if (points == nullptr || pointCount == 0) return;
    double sum = 0.0;
    // The last point's duration is not counted, and each earlier point's own repeat is cleared so
    // that only the segment repeats.
    for (std::uint32_t i = 0; i + 1 < pointCount; ++i) {
        if (points[i] == nullptr) continue;
        points[i]->element.repeat = 0;
        sum += points[i]->element.duration;
    }
    // A pass without time cannot be counted out: it plays once.
    if (sum <= 0.0) {
        timing.repeat = 0;
        return;
    }
    const double repeats = std::trunc(time / sum - sum);
    // The truncated count is clamped to the int32 range before the cast.
    if (repeats >= static_cast<double>(INT32_MAX)) {
        timing.repeat = INT32_MAX;
    } else if (repeats <= static_cast<double>(INT32_MIN)) {
        timing.repeat = INT32_MIN;
    } else {
        timing.repeat = static_cast<std::int32_t>(repeats);
    }
}

// --- effect

Effect::~Effect() {
    delete[] segments;
    delete[] commands;
}

std::int32_t Effect::Advance(double* dt) {
    // A null dt counts as still running.
    if (dt == nullptr) return 1;
    if (currentPoint == nullptr && nextPoint == nullptr) {
        // The first call resolves the starting points; with none, the effect ends.
        if (SelectPoints() == 0) return 0;
    }
    for (std::int32_t moves = 0; moves < kMaxMovesPerAdvance; ++moves) {
        if (segments == nullptr || currentSegment >= segmentCount) return 1;
        EffectSegment& segment = segments[currentSegment];
        BasicEffectPoint* point = segment.CurrentPoint();
        if (point == nullptr) return 1;
        // StepTime uses up the time of the current point, and the time left over carries on to the
        // next point in this same loop.
        if (segment.StepTime(dt) == 0) return 1;
        MovePoint(TakeMove(point->element));
        // When the current segment's last point is reached, the segment itself moves on, by its
        // own timing's jump or by one.
        if (segments[currentSegment].positionFlag == 1) {
            MoveSegment(TakeMove(segments[currentSegment].timing));
            // Having reached the last segment, the effect finishes, and elapsed is pinned to the
            // full duration so that the final value is the end value.
            if (positionFlag == 1) {
                finished = 1;
                segments[currentSegment].elapsed =
                    currentPoint != nullptr ? currentPoint->element.duration : 0.0;
                return 1;
            }
        }
        // The loop goes on with the leftover dt until a point still has time remaining, which
        // makes StepTime return 0.
        if (SelectPoints() == 0) return 1;
    }
    return 1;
}

std::int32_t Effect::MovePoint(std::int32_t n) {
    if (n == 0 || segments == nullptr || currentSegment >= segmentCount) return 0;
    EffectSegment& segment = segments[currentSegment];
    if (segment.pointCount == 0) return 0;
    const std::int64_t last = segment.pointCount - 1;
    std::int64_t index = static_cast<std::int64_t>(segment.currentIndex) + n;
    // Moves that would leave the segment stop at its ends.
    if (index < 0) index = 0;
    if (index > last) index = last;
    const auto moved = static_cast<std::int32_t>(index - segment.currentIndex);
    segment.currentIndex = static_cast<std::uint32_t>(index);
    // The flag is -1 at the first point, 1 at the last and 0 between them; for a single point the
    // first test wins.
    segment.positionFlag = index == 0 ? -1 : (index == last ? 1 : 0);
    return moved;
}

std::int32_t Effect::MoveSegment(std::int32_t n) {
    if (n == 0 || segments == nullptr || segmentCount == 0) return 0;
    const std::int64_t last = segmentCount - 1;
    std::int64_t index = static_cast<std::int64_t>(currentSegment) + n;
    if (index < 0) index = 0;
    if (index > last) index = last;
    const auto moved = static_cast<std::int32_t>(index - currentSegment);
    currentSegment = static_cast<std::uint32_t>(index);
    // A forward move that lands on the last segment marks the end.
    if (n > 0 && index == last) {
        positionFlag = 1;
    } else if (index == 0) {
        positionFlag = -1;
    } else {
        positionFlag = index == last ? 1 : 0;
    }
    // The segment entered always starts again at its first point.
    segments[currentSegment].currentIndex = 0;
    return moved;
}

BasicEffectPoint* Effect::GetPointAtOffset(std::int32_t offset) const {
    if (segments == nullptr || currentSegment >= segmentCount) return nullptr;
    std::uint32_t s = currentSegment;
    std::int64_t index = static_cast<std::int64_t>(segments[s].currentIndex) + offset;
    // An offset crosses segment boundaries: an offset of 1 from the last point of segment 0 gives
    // the first point of segment 1, and offsets past the final segment clamp to its last point.
    while (index >= static_cast<std::int64_t>(segments[s].pointCount) && s + 1 < segmentCount) {
        index -= segments[s].pointCount;
        s += 1;
    }
    while (index < 0 && s > 0) {
        s -= 1;
        index += segments[s].pointCount;
    }
    const EffectSegment& segment = segments[s];
    if (segment.points == nullptr || segment.pointCount == 0) return nullptr;
    if (index < 0) index = 0;
    if (index >= static_cast<std::int64_t>(segment.pointCount)) index = segment.pointCount - 1;
    return segment.points[index];
}

std::int32_t Effect::SelectPoints() {
    BasicEffectPoint* current = nullptr;
    if (segments != nullptr && currentSegment < segmentCount) {
        current = segments[currentSegment].CurrentPoint();
    }
    if (current == nullptr) {
        finished = 1;
        return 0;
    }
    EffectSegment& segment = segments[currentSegment];
    const std::uint32_t index = segment.currentIndex;
    // Points are resolved only when they change, except for value source 6, which is resolved
    // again on every selection.
    if (current != currentPoint || current->valueSource == 6) {
        currentPoint = current;
        ResolvePointValue(index);
    }
    BasicEffectPoint* next = GetPointAtOffset(1);
    if (next != nextPoint || (next != nullptr && next->valueSource == 6)) {
        nextPoint = next;
        ResolvePointValue(index + 1);
    }
    currentTiming = &currentPoint->element;
    // With no next point, or the next being the current one, there is nothing to blend toward; the
    // effect finishes, holding the full duration.
    if (currentPoint == nextPoint || nextPoint == nullptr) {
        finished = 1;
        segment.elapsed = currentPoint->element.duration;
        return 0;
    }
    return 1;
}

void Effect::ResolvePointValue(std::uint32_t index) {
    if (segments == nullptr || currentSegment >= segmentCount) return;
    // Found as the next point is: one past the segment's last point is the next segment's first.
    const std::int64_t offset =
        static_cast<std::int64_t>(index) - segments[currentSegment].currentIndex;
    BasicEffectPoint* point = GetPointAtOffset(static_cast<std::int32_t>(offset));
    if (point == nullptr) return;
    // For other kinds of point, sources 2 and 3 take the target's value, and the rest keep the
    // stored value.
    if (point->kind != kEffectPointRelative) {
        if (point->valueSource == 2 || point->valueSource == 3) point->TakeTargetValue();
        return;
    }
    auto* rel = static_cast<RelEffectPoint*>(point);
    switch (rel->valueSource) {
        // Source 3 takes the target's value, source 4 takes its value from another point, source 5
        // applies the operation once, and source 6 takes the target and then applies the
        // operation.
        case 3:
            rel->TakeTargetValue();
            break;
        case 4: {
            const EffectSegment& segment = segments[currentSegment];
            // The point offset is counted from index and must stay within the current segment,
            // without crossing into the next one.
            const std::int64_t at = static_cast<std::int64_t>(index) + rel->pointOffset;
            if (segment.points == nullptr || at < 0 ||
                at >= static_cast<std::int64_t>(segment.pointCount)) {
                break;
            }
            BasicEffectPoint* q = segment.points[at];
            // The types must match, so that SetValue copies a value of the right size.
            if (q == nullptr || q == rel || q->valueType != rel->valueType) break;
            if (q->kind != kEffectPointRelative) {
                if (q->valueSource == 1) {
                    rel->SetValue(q->value.get());
                } else if (q->valueSource == 2) {
                    if (q->target != nullptr) rel->SetValue(q->target);
                } else if (q->valueSource == 3) {
                    rel->target = q->target;
                    rel->TakeTargetValue();
                }
                break;
            }
            auto* rq = static_cast<RelEffectPoint*>(q);
            if (rq->valueSource == 3) {
                rel->target = rq->target;
                rel->TakeTargetValue();
            } else if (rq->valueSource == 4) {
                // A chain of source-4 points is turned into source 3 with the same target, so
                // later resolution reads the target directly.
                rel->valueSource = 3;
                rel->target = rq->target;
                rel->TakeTargetValue();
            } else if (rq->valueSource == 5) {
                // The operation runs on a copy, which leaves the other point's stored value
                // unchanged.
                alignas(8) std::uint8_t copy[16] = {};
                rq->GetValue(copy);
                if (rq->target != nullptr) rq->ApplyOperationTo(copy, 1.0);
                rel->SetValue(copy);
            } else if (rq->valueSource == 6) {
                // Here the other point's own value is refreshed from its target and operated on
                // before it is copied.
                rq->TakeTargetValue();
                rq->ApplyOperation(1.0);
                rel->SetValue(rq->value.get());
            }
            break;
        }
        case 5:
            // The applied flag keeps the source-5 operation from running more than once.
            if (rel->applied == 0) {
                rel->ApplyOperation(1.0);
                rel->applied = 1;
            }
            break;
        case 6:
            rel->TakeTargetValue();
            rel->ApplyOperation(1.0);
            break;
        default:
            break;
    }
}

void Effect::ComputeValue(double dt) {
    if (currentTiming == nullptr || output == nullptr || currentPoint == nullptr) return;
    if (currentPoint->mask == 0) return;
    if (segments == nullptr || currentSegment >= segmentCount) return;
    // Only a value of the slot's own type may be written into it.
    if (valueType != 0 && currentPoint->valueType != valueType) return;
    EffectSegment& segment = segments[currentSegment];
    const float interval = currentPoint->element.updateInterval;
    if (interval > 0.0f) {
        // With an interval set, a value is written only once the accumulator reaches it, and the
        // accumulator then restarts from 0.
        if (segment.intervalAccumulator < interval) return;
        segment.intervalAccumulator = 0.0f;
    }
    if (currentPoint->valueSource == 3) currentPoint->TakeTargetValue();
    if (nextPoint != nullptr && nextPoint->valueSource == 3) nextPoint->TakeTargetValue();

    auto step = [dt](BasicEffectPoint* p) {
        if (p->kind == kEffectPointRelative) {
            // Sources 5 and 6 were already operated on during resolution; the others apply the
            // operation every frame, scaled by dt.
            if (p->valueSource < 5) static_cast<RelEffectPoint*>(p)->ApplyOperation(dt);
        } else {
            p->RandomizeValue();
        }
    };
    step(currentPoint);
    // Interpolation mode 2 writes the current point's value as it is, without blending toward the
    // next point.
    if (currentPoint->interpolation == 2) {
        currentPoint->GetValue(output);
        return;
    }
    if (nextPoint == nullptr || nextPoint->valueType != currentPoint->valueType) return;
    step(nextPoint);
    const double duration = currentPoint->element.duration;
    // A point without duration is over as soon as it starts.
    const double t = duration == 0.0 ? 1.0 : segment.elapsed / duration;
    Interpolate(*currentPoint, *nextPoint, t);
}

void Effect::Interpolate(const BasicEffectPoint& from, const BasicEffectPoint& to, double t) {
    if (!from.value || !to.value) return;
    const std::uint32_t mask = from.mask;
    switch (from.valueType) {
        case kEffectInt: {
            const auto a = Load<std::int32_t>(from.value.get());
            const auto b = Load<std::int32_t>(to.value.get());
            // Integers blend in double precision and truncate toward zero: from 0 to 10 with t =
            // 0.25, the step 2.5 becomes 2.
            const double step = (static_cast<double>(b) - a) * t;
            Store(output, static_cast<std::int32_t>(a + static_cast<std::int64_t>(step)));
            break;
        }
        case kEffectFloat: {
            const auto a = Load<float>(from.value.get());
            const auto b = Load<float>(to.value.get());
            Store(output, a + (b - a) * static_cast<float>(t));
            break;
        }
        case kEffectDouble: {
            const auto a = Load<double>(from.value.get());
            const auto b = Load<double>(to.value.get());
            Store(output, a + (b - a) * t);
            break;
        }
        case kEffectShort: {
            const std::int32_t a = Load<std::int16_t>(from.value.get());
            const std::int32_t b = Load<std::int16_t>(to.value.get());
            const auto step = static_cast<std::int32_t>(static_cast<double>(b - a) * t);
            Store(output, static_cast<std::int16_t>(a + step));
            break;
        }
        case kEffectVector2: {
            const auto a = Load<Vector2>(from.value.get());
            const auto b = Load<Vector2>(to.value.get());
            // The output is read first, so that its unmasked components keep their earlier values.
            auto out = Load<Vector2>(output);
            const auto f = static_cast<float>(t);
            if ((mask & 0x1) != 0) out.x = a.x + (b.x - a.x) * f;
            if ((mask & 0x2) != 0) out.y = a.y + (b.y - a.y) * f;
            Store(output, out);
            break;
        }
        case kEffectColour: {
            auto a = Load<Colour4>(from.value.get());
            auto b = Load<Colour4>(to.value.get());
            auto out = Load<Colour4>(output);
            const auto f = static_cast<float>(t);
            for (int i = 0; i < 4; ++i) {
                if ((mask & (1u << i)) == 0) continue;
                const float x = *ColourComponent(a, i);
                const float y = *ColourComponent(b, i);
                *ColourComponent(out, i) = x + (y - x) * f;
            }
            Store(output, out);
            break;
        }
        default:
            break;
    }
}

void Effect::WriteBackFinalValue() {
    if (object == nullptr) return;
    BasicOrientation* o = object->orientation;
    // The effect's bit selects which of the object's effect slots is copied back into its
    // orientation or texture.
    switch (effectBit) {
        case kEffectBitPosition:
            if (o != nullptr) {
                Vector2 p = object->effectPosition;
                o->SetPosition(nullptr, p.x, p.y);
                o->MoveTo(&p);
            }
            break;
        case kEffectBitScale:
            if (o != nullptr) {
                Vector2 s = object->effectScale;
                Vector2 out{};
                o->SetScale(&out, &s);
            }
            break;
        case kEffectBitRolling:
            if (o != nullptr) o->SetAngle(static_cast<float>(object->effectRolling));
            break;
        case kEffectBitColour:
            if (object->currentTexture != nullptr)
                object->currentTexture->colour = object->effectColour;
            break;
        default:
            break;
    }
}

// --- manager

void EffectManager::Update(double dt) {
    frameTime = dt;
    PtrListNode* node = effects_.Head();
    while (node != nullptr) {
        // The next node is saved first, because DeleteEffect removes this node from the list.
        PtrListNode* next = node->next;
        auto* effect = reinterpret_cast<Effect*>(node->value);
        if (effect != nullptr) {
            bool done = effect->finished != 0;
            if (!done) {
                double step = dt;
                done = effect->Advance(&step) == 0;
            }
            if (done) {
                // A finished effect loses one use per update and is deleted only when the count
                // falls below 1; with a useCount of 2 it survives one more update.
                effect->useCount -= 1;
                if (effect->useCount < 1) {
                    // The object's bit is cleared before deletion, so the object no longer counts
                    // this effect as running.
                    if (effect->object != nullptr) effect->object->effectBits &= ~effect->effectBit;
                    DeleteEffect(effect);
                }
            }
        }
        node = next;
    }
}

void EffectManager::ApplyAll() {
    for (PtrListNode* n = effects_.Head(); n != nullptr; n = n->next) {
        // This uses the frame time stored by Update, so Update must run first in each frame.
        if (auto* effect = reinterpret_cast<Effect*>(n->value)) effect->ComputeValue(frameTime);
    }
}

PtrListNode* EffectManager::AddSlot() {
    // A new slot holds a null effect, which Update and ApplyAll both pass over.
    return effects_.PushBack(0);
}

void EffectManager::StopEffectsOf(BasicGameObject* object) {
    if (object == nullptr) return;
    // The object's children go with it.
    for (PtrListNode* c = object->children.Head(); c != nullptr; c = c->next) {
        // Children are handled before the object itself.
        StopEffectsOf(reinterpret_cast<BasicGameObject*>(c->value));
    }
    for (PtrListNode* n = effects_.Head(); n != nullptr; n = n->next) {
        auto* effect = reinterpret_cast<Effect*>(n->value);
        if (effect == nullptr || effect->object != object) continue;
        // The effect is only marked finished, and the next Update deletes it; clearing output and
        // object stops any further writes.
        effect->finished = 1;
        if (effect->currentPoint != nullptr && effect->segments != nullptr &&
            effect->currentSegment < effect->segmentCount) {
            effect->segments[effect->currentSegment].elapsed =
                effect->currentPoint->element.duration;
        }
        effect->output = nullptr;
        effect->object = nullptr;
        // Commands that would act on the object deleted next are dropped; the others stay.
        std::uint32_t kept = 0;
        for (std::uint32_t i = 0; effect->commands != nullptr && i < effect->commandCount; ++i) {
            CommandEntry& entry = effect->commands[i];
            if (entry.command != nullptr && Concerns(object, entry)) {
                delete entry.command;
                entry.command = nullptr;
            }
            if (entry.command != nullptr) ++kept;
        }
        // The array is freed only when every command has been dropped; otherwise the dropped
        // entries stay in place as nulls.
        if (kept == 0) {
            delete[] effect->commands;
            effect->commands = nullptr;
            effect->commandCount = 0;
        }
    }
}

std::int32_t EffectManager::RemoveEffect(Effect* effect) {
    bool held = false;
    // Only an effect still in the list is deleted, so a pointer that has already been removed is
    // not freed a second time.
    for (PtrListNode* n = effects_.Head(); n != nullptr && !held; n = n->next) {
        held = reinterpret_cast<Effect*>(n->value) == effect;
    }
    if (effect == nullptr || !held) return 0;  // already gone
    if (effect->object != nullptr) effect->object->effectBits &= ~effect->effectBit;
    return DeleteEffect(effect);
}

std::int32_t EffectManager::RemoveEffect(const EffectHandle& handle) {
    return IsLive(handle) ? RemoveEffect(handle.effect) : 0;
}

bool EffectManager::IsLive(const EffectHandle& handle) const {
    if (handle.effect == nullptr) return false;
    for (PtrListNode* n = effects_.Head(); n != nullptr; n = n->next) {
        if (reinterpret_cast<Effect*>(n->value) == handle.effect) {
            // The serial tells a live effect from a new one created at the same address.
            return handle.effect->serial == handle.serial;
        }
    }
    return false;
}

EffectHandle EffectManager::HandleOf(Effect* effect) {
    return EffectHandle{effect, effect != nullptr ? effect->serial : 0};
}

std::int32_t EffectManager::DeleteEffect(Effect* effect) {
    if (effect == nullptr) return 0;
    // The effect's commands run before its final value is written back and before it leaves the
    // list.
    if (effect->commands != nullptr) ExecuteCommands(&effect->commandCount, &effect->commands);
    if (effect->UpdateAtDeleteEM != 0) {
        effect->WriteBackFinalValue();
    } else if (effect->effectBit == kEffectBitScale && effect->object != nullptr &&
               effect->object->orientation != nullptr) {
        BasicOrientation* o = effect->object->orientation;
        Vector2 s = o->scale;
        Vector2 out{};
        o->SetScale(&out, &s);
    }
    effects_.Remove(reinterpret_cast<std::uintptr_t>(effect));
    delete effect;
    return 1;
}

void EffectManager::Clear() {
    // Clear frees the effects without running their commands or clearing the objects' effect bits.
    for (PtrListNode* n = effects_.Head(); n != nullptr; n = n->next) {
        delete reinterpret_cast<Effect*>(n->value);
    }
    effects_.Clear();
}

Effect* EffectManager::StartElectricFlashLoop(BasicGameObject* object, float time) {
    if (object == nullptr) return nullptr;
    const Colour4 white{1.0f, 1.0f, 1.0f, 1.0f};
    Effect* effect = LoadEffectFrom("ElectricFlash01.txt", white, &object->effectColour, object,
                                    kEffectBitFlash);
    if (effect == nullptr) return nullptr;
    object->effectBits |= kEffectBitFlash;
    // A time of 0 leaves the repeat count that the effect file gave the first segment.
    if (time != 0.0f && effect->segments != nullptr && effect->segmentCount > 0) {
        effect->segments[0].SetRepeatForTime(time);
    }
    return effect;
}
