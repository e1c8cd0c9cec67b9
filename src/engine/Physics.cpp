// The one-axis motion elements an orientation runs each frame.
#include "engine/Physics.h"

#include <algorithm>
#include <cmath>

#include "engine/GameState.h"

namespace {

// Three one-axis motion elements: each frame Update advances the clock t and Apply writes base
// plus a time-based offset into x (axis 1) or y (axis 2) of a point. A free fall adds g t² + c. A
// bounce rises by sqrt(t) k2 k1 + c until the cap or the switch time, then moves its base to the
// top and falls from there with t restarted. A water move keeps the rise, limits it to ±cap, may
// add drift on y, clamps the result to WaterRect and stops its clock at its duration.
constexpr float kDefaultG = 800.0f;
constexpr float kDefaultK1 = 1200.0f;
constexpr float kDefaultK2 = 0.4f;
constexpr float kDriftPerSecond = 12.0f;

// A zero argument takes the fallback, so a zero g, k1 or k2 cannot be chosen: OrDefault(0, 800)
// gives 800.
float OrDefault(float value, float fallback) {
    return value == 0.0f ? fallback : value;
}

}  // namespace

Physics_FreeFall::Physics_FreeFall(std::uint8_t newAxis, float newBase, float newG, float newC)
    : g(OrDefault(newG, kDefaultG)), c(newC), base(newBase), axis(newAxis) {}

void Physics_FreeFall::Clear() {
    g = c = base = offset = 0.0f;
    axis = 0;
}

void Physics_FreeFall::Update(float dt) {
    if (IsActive() != 0) t += dt;
}

std::uint8_t Physics_FreeFall::IsActive() const {
    // With duration below 0, active keeps its last value. With duration 2 and t at 2, active
    // becomes 0 and Update stops advancing t.
    if (duration >= 0.0f) active = t < duration ? 1 : 0;
    return active;
}

void Physics_FreeFall::Write(Vector2* point, float value) const {
    if (point == nullptr) return;
    if (axis == 1) point->x = value;
    if (axis == 2) point->y = value;
}

void Physics_FreeFall::Apply(Vector2* point) {
    offset = g * t * t + c;
    Write(point, base + offset);
}

Physics_BounceAndFreeFall::Physics_BounceAndFreeFall(std::uint8_t newAxis, float newBase,
                                                     float newG, float newC, float newK1,
                                                     float newK2)
    : Physics_FreeFall(newAxis, newBase, newG, newC),
      k1(OrDefault(newK1, kDefaultK1)),
      k2(OrDefault(newK2, kDefaultK2)) {
    kind = kPhysicsBounceAndFreeFall;
    // The default k2 of 0.4 gives a cap of 240 and a switch time of 1.6 s.
    cap = 600.0f * k2;
    switchTime = 4.0f * k2;
}

void Physics_BounceAndFreeFall::Clear() {
    Physics_FreeFall::Clear();
    rising = 1;
    k1 = k2 = cap = switchTime = 0.0f;
}

float Physics_BounceAndFreeFall::RiseAt() const {
    return std::sqrt(t) * k2 * k1 + c;
}

void Physics_BounceAndFreeFall::Update(float dt) {
    Physics_FreeFall::Update(dt);
    // Taking the rest of t past switchTime keeps the fall continuous.
    if (active != 0 && rising != 0 && t >= switchTime) {
        rising = 0;
        const float r = RiseAt();
        offset = r;
        base -= std::min(r, cap);
        t -= switchTime;
    }
}

void Physics_BounceAndFreeFall::Apply(Vector2* point) {
    if (rising == 0) {
        Physics_FreeFall::Apply(point);
        return;
    }
    const float r = RiseAt();
    offset = r;
    if (r < cap) {
        Write(point, base - r);
        return;
    }
    // The top is reached: the fall starts from there on the next call.
    rising = 0;
    // This call writes nothing to the point.
    t = 0.0f;
    base -= cap;
}

Physics_WaterMove::Physics_WaterMove(std::uint8_t newAxis, float newBase, float newG, float newC,
                                     float newK1, float newK2, float newDuration,
                                     std::uint32_t newDrift)
    : Physics_BounceAndFreeFall(newAxis, newBase, newG, newC, newK1, newK2), drift(newDrift) {
    kind = kPhysicsWaterMove;
    // The default k2 of 0.4 gives a cap of 24.
    cap = 600.0f * k2 * 0.1f;
    duration = newDuration;
}

void Physics_WaterMove::Update(float dt) {
    // The bounce's switch is skipped, so the rise formula stays in use until the clock stops.
    Physics_FreeFall::Update(dt);
}

void Physics_WaterMove::Apply(Vector2* point) {
    // Nothing is written before the clock has run.
    if (t == 0.0f) return;
    float r = RiseAt();
    offset = r;
    if (std::fabs(r) >= cap) r = r < 0.0f ? -cap : cap;
    if (drift != 0 && axis == 2) r += kDriftPerSecond * t;
    const bool onX = axis == 1;
    const float lo = static_cast<float>(onX ? WaterRect.left : WaterRect.top);
    const float hi = static_cast<float>(onX ? WaterRect.right : WaterRect.bottom);
    float v = base - r;
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    Write(point, v);
}
