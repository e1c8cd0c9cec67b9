// The basic and dynamic orientations and their move points.
#include "engine/Orientation.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "base/MathUtil.h"
#include "base/Random.h"
#include "engine/GameObject.h"
#include "engine/GameServices.h"
#include "engine/GameState.h"
#include "engine/Physics.h"
#include "engine/PlayerGameObject.h"
#include "engine/Texture.h"
#include "engine/TextureResource.h"
#include "engine/VectorArith.h"
#include "engine/WaterOrientation.h"

namespace {

// Caps each scale axis; ClampScale only bounds from above, so a zero or negative scale passes
// unchanged.
constexpr float kMaxScale = 200.0f;

void ClampScale(Vector2* s) {
    if (s->x > kMaxScale) s->x = kMaxScale;
    if (s->y > kMaxScale) s->y = kMaxScale;
}

float Length(const Vector2& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

bool SameVector(const Vector2& a, const Vector2& b) {
    return a.x == b.x && a.y == b.y;
}

// The fish level from an object name "Fish<level>_..."; -1 when it does not match.
std::int32_t FishLevelOf(const BasicGameObject* object) {
    // A null object counts as no fish, the same as a name that does not match.
    if (object == nullptr) return -1;
    int level = 0;
    // The buffer is one byte longer than objectName and zero-filled, so the copy is terminated
    // even when the name fills its whole array.
    char name[sizeof object->objectName + 1] = {};
    std::memcpy(name, object->objectName, sizeof object->objectName);
    // sscanf counts only the %d conversion, so "Fish3_Red" and a bare "Fish3" both give 3; "Boot"
    // gives -1.
    if (std::sscanf(name, "Fish%d_", &level) != 1) return -1;
    return level;
}

// The bounds a dead fish gets once it starts surfacing, in place of its usual move bounds.
constexpr RECT kScreenRect{0, 0, 640, 480};

}  // namespace

// Read by CheckHookShock to test electric hazards against the hook; this file only initialises it.
Vector2 HookPosition{0.0f, 0.0f};

// Counts axis clamps, not points: a point outside on both axes adds 2. Edges are inclusive. Zero
// points or a null pointer or rect changes nothing and gives 0. Example: rect 0,0,640,480 and
// point (700,-5) becomes (640,0) and returns 2.
std::uint32_t ClampPointsToRect(std::uint32_t n, Vector2* points, const RECT* r) {
    if (n == 0 || points == nullptr || r == nullptr) return 0;
    const float left = static_cast<float>(r->left);
    const float top = static_cast<float>(r->top);
    const float right = static_cast<float>(r->right);
    const float bottom = static_cast<float>(r->bottom);
    std::uint32_t changed = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        Vector2& p = points[i];
        if (p.x > right) {
            p.x = right;
            ++changed;
        } else if (p.x < left) {
            p.x = left;
            ++changed;
        }
        if (p.y > bottom) {
            p.y = bottom;
            ++changed;
        } else if (p.y < top) {
            p.y = top;
            ++changed;
        }
    }
    return changed;
}

// Shrinks the rect by the margin on every side, truncating each edge toward zero, so a centre
// clamped into it keeps a half-sized sprite inside the original bounds. Example: left 0, right
// 640, margin x 32.5 gives left 32 and right 607.
std::uint32_t ClampToRectWithMargin(std::uint32_t n, Vector2* points, const RECT* r,
                                    const Vector2* margin) {
    if (r == nullptr || margin == nullptr) return 0;
    const RECT inner{static_cast<std::int32_t>(std::trunc(r->left + margin->x)),
                     static_cast<std::int32_t>(std::trunc(r->top + margin->y)),
                     static_cast<std::int32_t>(std::trunc(r->right - margin->x)),
                     static_cast<std::int32_t>(std::trunc(r->bottom - margin->y))};
    return ClampPointsToRect(n, points, &inner);
}

// The caller owns the new orientation. Any unknown kind gives nullptr.
BasicOrientation* NewOrientationOfKind(std::int32_t kind) {
    switch (kind) {
        case kOrientationBasic:
            return new BasicOrientation;
        case kOrientationDynamic:
            return new DynamicOrientation;
        case kOrientationWater:
            // The behaviour lives in the game; without its table no water object can be made.
            return TheGameServices.newWaterOrientation != nullptr
                       ? TheGameServices.newWaterOrientation()
                       : nullptr;
        default:
            return nullptr;
    }
}

// 99999 on an axis asks for a random place; each axis is drawn on its own within WaterRect, so one
// coordinate can be fixed and the other random.
void ResolveRandomPosition(Vector2* position) {
    constexpr float kRandomPlace = 99999.0f;
    if (position->x == kRandomPlace) {
        const float lo = static_cast<float>(WaterRect.left);
        const float hi = static_cast<float>(WaterRect.right);
        position->x = RandomFloat(kKeepRandomSeed, &lo, &hi);
    }
    if (position->y == kRandomPlace) {
        const float lo = static_cast<float>(WaterRect.top);
        const float hi = static_cast<float>(WaterRect.bottom);
        position->y = RandomFloat(kKeepRandomSeed, &lo, &hi);
    }
}

// --- BasicOrientation

BasicOrientation::BasicOrientation(const BasicOrientation& o)
    : kind(o.kind),
      initialCentre(o.initialCentre),
      centre(o.centre),
      baseSize(o.baseSize),
      size(o.size),
      scale(o.scale),
      spriteScaling(o.spriteScaling),
      angle(o.angle),
      angleLimit(o.angleLimit),
      drawnAngle(o.drawnAngle),
      heading(o.heading),
      halfSize(o.halfSize),
      topLeftOffset(o.topLeftOffset),
      owner(o.owner),
      texture(o.texture),
      stateBits(o.stateBits) {}

// The physics elements in the list belong to the orientation and are deleted with it.
BasicOrientation::~BasicOrientation() {
    ClearPhysics();
}

// Puts the orientation back to its first state: the initial centre, the unscaled size, the current
// scale applied again to rebuild the derived sizes, and angle 0.
void BasicOrientation::Reset() {
    centre = initialCentre;
    size = baseSize;
    Vector2 out{};
    // SetScale clamps its argument in place, so a copy is passed rather than the member itself.
    Vector2 s = scale;
    SetScale(&out, &s);
    SetAngle(0.0f);
}

// The container holds a top-left position, which is turned into a centre. Example: position
// (100,50) with halfSize (16,8) gives centre (116,58) and topLeftOffset (-16,-8).
void BasicOrientation::InitFromKontena(const KONTENA_BasicOrientation* c) {
    if (c == nullptr) return;
    kind = c->kind;
    baseSize = c->baseSize;
    size = c->baseSize;
    halfSize = c->halfSize;
    scale = c->scale;
    angle = c->angle;
    angleLimit = c->angleLimit;
    Vector2 position = c->position;
    // Random axes are resolved before the half size is added, so a random place is also a top-left
    // corner.
    ResolveRandomPosition(&position);
    centre = Vector2{position.x + halfSize.x, position.y + halfSize.y};
    initialCentre = centre;
    topLeftOffset = Vector2{-halfSize.x, -halfSize.y};
}

// Only advances each element's clock; nothing is moved until PostUpdate applies the elements.
void BasicOrientation::Update(double dt) {
    for (PtrListNode* n = physics.Head(); n != nullptr; n = n->next) {
        reinterpret_cast<Physics_Base*>(n->value)->Update(static_cast<float>(dt));
    }
}

// The elements are applied to the centre in list order, so a later element works on the earlier
// ones' result. Returns 1 when any element exists, even if none moved the centre.
std::int32_t BasicOrientation::PostUpdate() {
    for (PtrListNode* n = physics.Head(); n != nullptr; n = n->next) {
        reinterpret_cast<Physics_Base*>(n->value)->Apply(&centre);
    }
    return physics.Count() != 0 ? 1 : 0;
}

// The physics elements act on the caller's point, which is changed in place and then becomes the
// centre.
void BasicOrientation::MoveTo(Vector2* point) {
    for (PtrListNode* n = physics.Head(); n != nullptr; n = n->next) {
        reinterpret_cast<Physics_Base*>(n->value)->Apply(point);
    }
    centre = *point;
}

void BasicOrientation::SetPosition(Vector2* out, float x, float y) {
    centre = Vector2{x, y};
    if (out != nullptr) *out = centre;
}

// Gives the sprite's top-left corner: the centre plus topLeftOffset times the scale. The owner's
// effect scale and effect position each replace the orientation's own value when their effect bit
// is set. Example: centre (100,100), offset (-16,-8) and scale (2,2) give (68,84).
void BasicOrientation::GetDrawPosition(Vector2* out) {
    Vector2 s = scale;
    Vector2 at = centre;
    if (owner != nullptr && (owner->effectBits & kEffectBitScale) != 0) s = owner->effectScale;
    if (owner != nullptr && (owner->effectBits & kEffectBitPosition) != 0) {
        at = owner->effectPosition;
    }
    *out = Vector2{at.x + topLeftOffset.x * s.x, at.y + topLeftOffset.y * s.y};
}

// Returns 1 only when the heading changed. An angleLimit of 180 or more never turns; 0 always
// turns. Any other limit ignores requests within that many degrees of the current heading.
// Example: limit 30 with heading at 0 degrees: 20 is ignored, 45 turns.
std::int32_t BasicOrientation::TurnHeading(float degrees) {
    if (angleLimit >= 180) return 0;
    Vector2 t{};
    RotateVector2(t, Vector2{1.0f, 0.0f}, degrees * kDegToRad);
    const double d = SignedAngleBetweenVectors2(t, heading) * kRadToDeg;
    const double limit = angleLimit;
    if (angleLimit != 0 && !(d < -limit || d > limit)) return 0;
    NormalizeVector2(heading, t);
    drawnAngle = static_cast<std::int16_t>(std::trunc(degrees));
    return 1;
}

// The angle is truncated and reduced with %, which keeps its sign: 725.9 gives 5 and -450 gives
// -90. The angle is stored even when TurnHeading declines to turn, so angle and heading can
// differ.
float BasicOrientation::SetAngle(float degrees) {
    if (degrees != 0.0f) {
        degrees = static_cast<float>(static_cast<std::int32_t>(std::trunc(degrees)) % 360);
    }
    TurnHeading(degrees);
    angle = degrees;
    return angle;
}

// Normalises the angle like SetAngle but leaves the angle member unchanged.
std::int32_t BasicOrientation::TurnToAngle(float degrees) {
    if (degrees != 0.0f) {
        degrees = static_cast<float>(static_cast<std::int32_t>(std::trunc(degrees)) % 360);
    }
    return TurnHeading(degrees);
}

// Without a texture and its resource nothing is recomputed, not even size. halfSize is derived
// from the scaled size here, which replaces any half size read from a container.
void BasicOrientation::UpdateScaledSizes(const Vector2& s) {
    if (texture == nullptr || texture->resource == nullptr) return;
    size = Vector2{baseSize.x * s.x, baseSize.y * s.y};
    halfSize = Vector2{size.x * 0.5f, size.y * 0.5f};
    const Vector2& rs = texture->resource->scale;
    spriteScaling = Vector2{rs.x * s.x, rs.y * s.y};
    texture->scaledPivot = Vector2{texture->pivot.x * s.x, texture->pivot.y * s.y};
}

// The caller's vector is clamped in place, and out receives the stored, clamped scale.
void BasicOrientation::SetScale(Vector2* out, Vector2* newScale) {
    ClampScale(newScale);
    scale = *newScale;
    UpdateScaledSizes(scale);
    if (out != nullptr) *out = scale;
}

// Rescales the derived sizes without storing the scale, so a later Reset or SetScale goes back to
// the stored value.
void BasicOrientation::ApplyScale(Vector2* newScale) {
    ClampScale(newScale);
    UpdateScaledSizes(*newScale);
}

// Position and scale are written back to themselves only to rebuild the derived sizes. SetScale is
// virtual, so a derived class applies its own flip handling here. The owner's state bits are
// pointed at, not copied.
void BasicOrientation::Attach(BasicGameObject* newOwner) {
    Vector2 out{};
    SetPosition(&out, centre.x, centre.y);
    Vector2 s = scale;
    SetScale(&out, &s);
    owner = newOwner;
    stateBits = newOwner != nullptr ? &newOwner->stateBits : nullptr;
    drawnAngle = 0;
    // The heading is reset to +x without changing angle, so the two agree again only after the
    // next SetAngle.
    heading = Vector2{1.0f, 0.0f};
}

// The argument is ignored; the orientation's own texture is used. Example: pivot (4,2) with
// baseSize (32,16) and a centred origin gives (-20,-10). The unscaled base size is used.
void BasicOrientation::ComputeOriginOffset(const BasicTexture*) {
    if (texture == nullptr) return;
    topLeftOffset = Vector2{-texture->pivot.x, -texture->pivot.y};
    if (texture->originAtCentre != 0) {
        topLeftOffset.x -= baseSize.x * 0.5f;
        topLeftOffset.y -= baseSize.y * 0.5f;
    }
}

// Only the first element is checked. Returns 1 when the list is empty or that element is not a
// free fall; otherwise it waits until that element's clock reaches 0.25.
std::int32_t BasicOrientation::IsPhysicsSettled() const {
    if (physics.Count() == 0) return 1;
    const auto* first = dynamic_cast<const Physics_FreeFall*>(
        reinterpret_cast<Physics_Base*>(physics.Head()->value));
    // An element without a clock of its own has nothing to wait for.
    if (first == nullptr) return 1;
    return first->t >= 0.25f ? 1 : 0;
}

// Returns the first element on that axis, or nullptr, so a second element on the same axis is
// never found here.
Physics_Base* BasicOrientation::FindPhysicsByAxis(std::uint8_t axis) const {
    for (PtrListNode* n = physics.Head(); n != nullptr; n = n->next) {
        auto* e = reinterpret_cast<Physics_Base*>(n->value);
        if (e->GetAxis() == axis) return e;
    }
    return nullptr;
}

// Deletes every element before emptying the list; the list owns them.
void BasicOrientation::ClearPhysics() {
    for (PtrListNode* n = physics.Head(); n != nullptr; n = n->next) {
        delete reinterpret_cast<Physics_Base*>(n->value);
    }
    physics.Clear();
}

// Takes ownership and appends, so the new element runs after those already present. A null element
// is ignored and returned as is.
Physics_Base* BasicOrientation::AddPhysics(Physics_Base* element) {
    if (element != nullptr) physics.PushBack(reinterpret_cast<std::uintptr_t>(element));
    return element;
}

Physics_Base* BasicOrientation::AddFreeFall(std::uint8_t axis, float base, float g, float c) {
    return AddPhysics(new Physics_FreeFall(axis, base, g, c));
}

Physics_Base* BasicOrientation::AddBounceAndFreeFall(std::uint8_t axis, float base, float g,
                                                     float c, float k1, float k2) {
    return AddPhysics(new Physics_BounceAndFreeFall(axis, base, g, c, k1, k2));
}

Physics_Base* BasicOrientation::AddWaterMove(std::uint8_t axis, float base, float g, float c,
                                             float k1, float k2, float duration,
                                             std::uint32_t drift) {
    return AddPhysics(new Physics_WaterMove(axis, base, g, c, k1, k2, duration, drift));
}

// --- BasicMovePoint

namespace {

// Point capacity per move-point type: 2 or 16. Any other type gives 0, and SetPoints then rejects
// every path.
std::uint32_t CapacityOf(std::int32_t type) {
    if (type == 1) return 2;
    if (type == 2) return 16;
    return 0;
}

}  // namespace

BasicMovePoint::BasicMovePoint(std::int32_t t) : type(t), capacity(CapacityOf(t)) {}

BasicMovePoint::BasicMovePoint(const BasicMovePoint& o) {
    *this = o;
}

// The point and duration arrays are deep-copied at the source's capacity. The orientation pointer
// is copied unchanged, so a copy points at the same orientation until DynamicOrientation::Attach
// sets it. Assigning a fresh move point drops any path arrays.
BasicMovePoint& BasicMovePoint::operator=(const BasicMovePoint& o) {
    if (this == &o) return *this;
    type = o.type;
    start = o.start;
    end = o.end;
    settle = o.settle;
    segmentDuration = o.segmentDuration;
    elapsed = o.elapsed;
    capacity = o.capacity;
    count = o.count;
    index = o.index;
    points.reset();
    durations.reset();
    if (o.points && capacity > 0) {
        points = std::make_unique<Vector2[]>(capacity);
        std::memcpy(points.get(), o.points.get(), capacity * sizeof(Vector2));
    }
    if (o.durations && capacity > 0) {
        durations = std::make_unique<double[]>(capacity);
        std::memcpy(durations.get(), o.durations.get(), capacity * sizeof(double));
    }
    ease = o.ease;
    previousDisplacement = o.previousDisplacement;
    orientation = o.orientation;
    return *this;
}

std::int32_t BasicMovePoint::Advance(double* dt, MovePathRecord* out) {
    if (dt == nullptr) return 1;
    while (*dt + elapsed >= segmentDuration) {
        *dt -= segmentDuration - elapsed;
        elapsed = 0.0;
        if (NextSegment(out) == -1) return -1;
    }
    elapsed += *dt;
    return 1;
}

// Segment i runs from points[i] to points[i+1], so another segment exists while index+2 < count.
// Example: with count 3, index 0 moves on to points[1] to points[2]; the next call finishes and
// reports durations[2]. Finishing leaves index unchanged, so the caller must mark the path as
// ended.
std::int32_t BasicMovePoint::NextSegment(MovePathRecord* out) {
    // Without an orientation, bounds is null and ClampPointsToRect leaves the points unclamped.
    const RECT* bounds = orientation != nullptr ? &orientation->bounds : nullptr;
    auto finish = [&](double lastDuration) {
        if (out != nullptr) {
            Vector2 last = end;
            ClampPointsToRect(1, &last, bounds);
            *out = MovePathRecord{last.x, last.y, lastDuration};
        }
        return -1;
    };
    if (index < 0) return finish(0.0);
    const auto next = static_cast<std::uint32_t>(index) + 2;
    if (next < count && next < capacity && points && durations) {
        index += 1;
        start = points[index];
        // Only the start is clamped here; the end is fitted by PrepareSegment, which may move it
        // again.
        ClampPointsToRect(1, &start, bounds);
        end = points[index + 1];
        segmentDuration = durations[index];
        PrepareSegment();
        return 1;
    }
    const auto lastIndex = static_cast<std::uint32_t>(index) + 1;
    return finish(durations && lastIndex < capacity ? durations[lastIndex] : 0.0);
}

void BasicMovePoint::PrepareSegment() {
    // Decided before any change, so store writes back to points only when points[index+1] exists.
    const bool stored = points && index >= 0 && static_cast<std::uint32_t>(index) + 1 < capacity;
    auto store = [&] {
        if (stored) points[index + 1] = end;
    };
    settle = false;
    // An end of (-1,-1) means stand at the start. It is written back into the path and marked to
    // settle.
    if (end.x == -1.0f && end.y == -1.0f) {
        end = start;
        store();
        settle = true;
        return;
    }
    Vector2 d = Vec2Sub(end, start);
    if (d.x == 0.0f && d.y == 0.0f) {
        settle = true;
        return;
    }
    // Without a duration there is no speed to fit, and neither the ease nor the facing is updated.
    if (segmentDuration == 0.0) return;  // no speed to fit
    const Vector2 v = Vec2Scale(d, static_cast<float>(1.0 / segmentDuration));
    if (v.x == 0.0f && v.y == 0.0f) return;
    const float speed = Length(v);
    const float minSpeed = orientation != nullptr ? orientation->minSpeed : 0.0f;
    const float maxSpeed = orientation != nullptr ? orientation->maxSpeed : speed;
    // A segment that is too slow is stretched along its direction so it covers minSpeed over the
    // same duration. Example: start (0,0), end (10,0) and duration 2 give speed 5; with minSpeed
    // 20, f = 8 and the end becomes (40,0).
    if (speed < minSpeed) {
        const float f = static_cast<float>(minSpeed / speed * segmentDuration);
        const Vector2 full = Vec2Scale(v, f);
        end = Vec2Add(start, full);
        if (auto* water = dynamic_cast<WaterOrientation*>(orientation)) {
            const Vector2& c = water->initialCentre;
            const Vector2& w = water->wanderRadius;
            const RECT area{static_cast<std::int32_t>(std::trunc(c.x - w.x)),
                            static_cast<std::int32_t>(std::trunc(c.y - w.y)),
                            static_cast<std::int32_t>(std::trunc(w.x + c.x)),
                            static_cast<std::int32_t>(std::trunc(w.y + c.y))};
            // A water object stays within wanderRadius of its initial centre. When the stretched
            // end is clamped, the duration shrinks in proportion so the speed stays at the
            // minimum. Example: an end clamped to (30,0) gives 2*30/40 = 1.5 seconds.
            if (ClampPointsToRect(1, &end, &area) != 0) {
                const float fullLength = Length(full);
                if (fullLength != 0.0f) {
                    segmentDuration = segmentDuration * Length(Vec2Sub(end, start)) / fullLength;
                }
                if (durations && index >= 0 && static_cast<std::uint32_t>(index) < capacity) {
                    durations[index] = segmentDuration;
                }
            }
        }
        store();
    } else if (speed > maxSpeed) {
        const float f = static_cast<float>(maxSpeed / speed * segmentDuration);
        end = Vec2Add(start, Vec2Scale(v, f));
        store();
    }
    d = Vec2Sub(end, start);
    if (orientation != nullptr) {
        // The ease exponent comes from the turn between the previous and the new displacement,
        // measured in sectors of the orientation's direction count.
        ease.exponent = AngleSectorIndex(previousDisplacement, d, orientation->directionCount);
    }
    previousDisplacement = d;
    // The displacement, not a velocity, is passed to FaceDirection, so its length is what sets the
    // animation speed there.
    if (orientation != nullptr) orientation->FaceDirection(&d, false);
}

// Returns 0 and gives no position when the segment has no duration. A standing segment reports its
// place only once, while settle is set. Otherwise it interpolates, with easing when an exponent is
// set. Example: (0,0) to (40,0) with elapsed 0.5 of 2 gives (10,0).
std::int32_t BasicMovePoint::GetPosition(Vector2* out) {
    if (segmentDuration == 0.0 || out == nullptr) return 0;
    if (SameVector(start, end)) {
        // A path that goes on into a stand puts the object at the stand's place once: where the
        // segment before it ended within the frame, not where the last frame left it.
        if (!settle) return 0;
        settle = false;
        *out = start;
        return 1;
    }
    settle = false;
    double t = elapsed / segmentDuration;
    if (ease.exponent != 0) t = EaseCurve(ease.exponent, t, ease.offset);
    *out = Vec2Add(start, Vec2Scale(Vec2Sub(end, start), static_cast<float>(t)));
    return 1;
}

// A path that is empty, longer than capacity or null is ignored without changes. The arrays are
// allocated lazily at full capacity. With a single record the end equals the start, so the path is
// a stand.
void BasicMovePoint::SetPoints(std::uint32_t n, const MovePathRecord* records) {
    if (n == 0 || n > capacity || records == nullptr) return;
    if (!points) points = std::make_unique<Vector2[]>(capacity);
    if (!durations) durations = std::make_unique<double[]>(capacity);
    for (std::uint32_t i = 0; i < n; ++i) {
        points[i] = Vector2{records[i].x, records[i].y};
        durations[i] = records[i].duration;
    }
    start = points[0];
    end = n > 1 ? points[1] : points[0];
    segmentDuration = durations[0];
    elapsed = 0.0;
    count = n;
    index = 0;
    if (orientation != nullptr && orientation->owner != nullptr) {
        // Switches the owner's state with the same arguments StartLinearMove uses;
        // DynamicOrientation::Update passes 0 in their place when a path ends.
        orientation->owner->ChangeState(0xF0, 0x10, nullptr, 1);
    }
    PrepareSegment();
    settle = false;  // a new path starts where the object is; a caller may say otherwise
}

// An index of -1 marks no path, so Update and PostUpdate skip the move point. The allocated arrays
// are kept for reuse.
void BasicMovePoint::Clear() {
    start = end = Vector2{0.0f, 0.0f};
    segmentDuration = elapsed = 0.0;
    count = 0;
    index = -1;
    ease.Reset();
    previousDisplacement = Vector2{0.0f, 0.0f};
    settle = false;
}

// --- DynamicOrientation

DynamicOrientation::DynamicOrientation() {
    kind = kOrientationDynamic;
}

DynamicOrientation::DynamicOrientation(const DynamicOrientation& o) = default;

// Returns maxSpeed to the value read from the container, undoing any SetSpeedFactor.
void DynamicOrientation::Reset() {
    BasicOrientation::Reset();
    age = 0.0f;
    waitElapsed = waitDuration = 0.0f;
    SetAngle(0.0f);
    movePoint.Clear();
    moveVector = Vector2{0.0f, 0.0f};
    lifeMeterOn = 0;
    lifeMeter = 0.0f;
    maxSpeed = baseMaxSpeed;
}

// The dynamic fields are read only from a dynamic container; otherwise they keep their current
// values. The move point is rebuilt for the container's type, which sets its capacity and drops
// any old path.
void DynamicOrientation::InitFromKontena(const KONTENA_BasicOrientation* c) {
    BasicOrientation::InitFromKontena(c);
    const auto* d = dynamic_cast<const KONTENA_DynamicOrientation*>(c);
    if (d == nullptr) return;
    movePoint = BasicMovePoint(d->movePointType);
    minSpeed = d->minSpeed;
    baseMaxSpeed = d->maxSpeed;
    maxSpeed = d->maxSpeed;
    wanderDurationMin = d->wanderDurationMin;
    wanderDurationMax = d->wanderDurationMax;
    reach = d->reach;
    directionCount = d->directionCount;
}

// The move point starts and ends at the initial centre, so nothing moves until a path is given.
// The back-pointer is needed for the move point's bounds, speed limits and facing.
void DynamicOrientation::Attach(BasicGameObject* newOwner) {
    BasicOrientation::Attach(newOwner);
    movePoint.start = initialCentre;
    movePoint.end = initialCentre;
    movePoint.orientation = this;
}

void DynamicOrientation::SetSpeedFactor(float factor) {
    maxSpeed = factor * baseMaxSpeed;
}

// The length of the direction scales the distance. Example: wanderDurationMax 3, maxSpeed 20 and
// direction (0,1) give a move of (0,60) over 3 seconds. With count 2 the move is a single segment.
// PrepareSegment is not run, so no speed fitting or new ease applies, and the points array is not
// filled.
void DynamicOrientation::StartLinearMove(const Vector2* moveDirection) {
    if (moveDirection == nullptr) return;
    if (owner != nullptr) owner->ChangeState(0xF0, 0x10, nullptr, 1);
    const float length = static_cast<float>(wanderDurationMax) * maxSpeed;
    moveVector = Vector2{moveDirection->x * length, moveDirection->y * length};
    FaceDirection(&moveVector, false);
    if (movePoint.capacity >= 2 && !movePoint.durations) {
        movePoint.durations = std::make_unique<double[]>(movePoint.capacity);
    }
    movePoint.index = 0;
    movePoint.elapsed = 0.0;
    movePoint.count = 2;
    if (movePoint.durations) {
        movePoint.durations[0] = wanderDurationMax;
        movePoint.durations[1] = wanderDurationMax;
    }
    movePoint.segmentDuration = wanderDurationMax;
    movePoint.start = centre;
    movePoint.end = Vector2{centre.x + moveVector.x, centre.y + moveVector.y};
}

// force sets the limit to 0 for this turn only, so the turn always happens, then the saved limit
// is restored. The vector's length sets the animation speed: with limits 10 and 50 the band is 10,
// and a length of 30 gives v = 1.5 and a factor of 1/1.5. The player and the bait are never
// retimed here.
float DynamicOrientation::FaceDirection(const Vector2* faceDirection, bool force) {
    if (faceDirection == nullptr) return 0.0f;
    const std::int16_t savedLimit = angleLimit;
    if (force) angleLimit = 0;
    SetAngle(static_cast<float>(FullAngleBetweenVectors2(Vector2{1.0f, 0.0f}, *faceDirection) *
                                kRadToDeg));
    angleLimit = savedLimit;
    auto* animation =
        owner != nullptr ? dynamic_cast<AnimationTexture*>(owner->currentTexture) : nullptr;
    const bool isAngler =
        CurrentPlayer != nullptr && (owner == CurrentPlayer || owner == CurrentPlayer->bait);
    if (animation != nullptr && !isAngler) {
        const float band = (maxSpeed - minSpeed) * 0.25f;
        float s = Length(*faceDirection) - minSpeed;
        if (s < 0.0f) s = 0.0f;
        // Equal speed limits leave no band to measure in: the normal speed.
        float v = band == 0.0f ? 1.0f : 1.0f + 0.5f * (s - band) / band;
        if (v <= 0.0f) v = 0.1f;
        if (v > 2.5f) v = 2.5f;
        animation->SetSpeedFactor(1.0f / v);
    }
    return angle;
}

// Only the signs decide. x < 0 gives 2 when y > 0 and 0 otherwise; x > 0 gives 3 or 1 the same
// way; x = 0 uses y alone. A zero vector keeps the old quadrant.
void DynamicOrientation::SetQuadrant(const Vector2* v) {
    if (v == nullptr) return;
    if (v->x < 0.0f) {
        quadrant = v->y > 0.0f ? 2 : 0;
    } else if (v->x > 0.0f) {
        quadrant = v->y > 0.0f ? 3 : 1;
    } else if (v->y < 0.0f) {
        quadrant = 0;
    } else if (v->y > 0.0f) {
        quadrant = 2;
    }
}

// The scaling and pivot signs are flipped only when a flag changes, so their signs always follow
// flipX and flipY. Quadrants 2 and 3 flip x; 0 and 2 flip y. With notify set, the owner starts a
// flip turn unless the texture is a FlipTexture.
void DynamicOrientation::ApplyFlip(bool notify) {
    if (texture == nullptr) return;
    const bool isFlipTexture = dynamic_cast<FlipTexture*>(texture) != nullptr;
    if (texture->xFlipAllowed != 0) {
        const std::int16_t wanted = (quadrant == 2 || quadrant == 3) ? 1 : 0;
        if (wanted != flipX) {
            spriteScaling.x = -spriteScaling.x;
            texture->scaledPivot.x = -texture->scaledPivot.x;
            flipX = wanted;
            if (notify && !isFlipTexture && owner != nullptr) {
                owner->StartFlipTurn(1, flipX != 0 ? 1 : -1);
            }
        }
    }
    if (texture->yFlipAllowed != 0) {
        const std::int16_t wanted = (quadrant == 0 || quadrant == 2) ? 1 : 0;
        if (wanted != flipY) {
            spriteScaling.y = -spriteScaling.y;
            texture->scaledPivot.y = -texture->scaledPivot.y;
            flipY = wanted;
            if (notify && !isFlipTexture && owner != nullptr) {
                owner->StartFlipTurn(2, flipY != 0 ? -1 : 1);
            }
        }
    }
}

// direction follows the requested angle, but the quadrant is taken from heading, so a turn refused
// by angleLimit leaves the flips unchanged.
void DynamicOrientation::FollowTurn(float degrees) {
    Vector2 turned{};
    RotateVector2(turned, Vector2{1.0f, 0.0f}, degrees * kDegToRad);
    NormalizeVector2(direction, turned);
    SetQuadrant(&heading);
    ApplyFlip(true);
}

float DynamicOrientation::SetAngle(float degrees) {
    BasicOrientation::SetAngle(degrees);
    FollowTurn(angle);
    return angle;
}

// The result says whether the heading turned, while direction follows the request either way.
std::int32_t DynamicOrientation::TurnToAngle(float degrees) {
    const std::int32_t turned = BasicOrientation::TurnToAngle(degrees);
    if (degrees != 0.0f) {
        degrees = static_cast<float>(static_cast<std::int32_t>(std::trunc(degrees)) % 360);
    }
    FollowTurn(degrees);
    return turned;
}

void DynamicOrientation::RenegateFlippedAxes() {
    // Only sizes just recomputed from a texture carry the unflipped sign.
    if (texture == nullptr || texture->resource == nullptr) return;
    // Recomputed sizes always come back positive, so each flipped axis is negated once more to
    // keep the sign matching its flag.
    if (flipX != 0) {
        spriteScaling.x = -spriteScaling.x;
        texture->scaledPivot.x = -texture->scaledPivot.x;
    }
    if (flipY != 0) {
        spriteScaling.y = -spriteScaling.y;
        texture->scaledPivot.y = -texture->scaledPivot.y;
    }
}

// Unlike the base class, out receives the signed sprite scaling, not the scale.
void DynamicOrientation::SetScale(Vector2* out, Vector2* newScale) {
    BasicOrientation::SetScale(nullptr, newScale);
    RenegateFlippedAxes();
    if (out != nullptr) *out = spriteScaling;
}

void DynamicOrientation::ApplyScale(Vector2* newScale) {
    BasicOrientation::ApplyScale(newScale);
    RenegateFlippedAxes();
}

// A flipped sprite is drawn mirrored, so its top-left corner moves by the scaled size. With a
// centred origin a y-flip moves x by one size and y by two; with both flips set, x moves by two
// sizes.
void DynamicOrientation::GetDrawPosition(Vector2* out) {
    BasicOrientation::GetDrawPosition(out);
    if (out == nullptr) return;
    if (flipX != 0) out->x += size.x;
    if (flipY != 0) {
        if (texture != nullptr && texture->originAtCentre != 0) {
            out->x += size.x;
            out->y += 2.0f * size.y;
        } else {
            out->y += size.y;
        }
    }
}

// The drain per second depends on the fish level: 0.25, 0.5, 1 or 2 for levels 1 to 4, and 1 for
// anything else, quartered when centre.y is greater than WaterLineY. Example: level 3 past the
// line with dt 0.5 drains 0.125.
void DynamicOrientation::RunLifeMeter(double dt) {
    static constexpr float kDrain[4] = {0.25f, 0.5f, 1.0f, 2.0f};
    const std::int32_t level = FishLevelOf(owner);
    float factor = (level >= 1 && level <= 4) ? kDrain[level - 1] : 1.0f;
    if (centre.y > WaterLineY) factor *= 0.25f;
    lifeMeter -= static_cast<float>(dt) * factor;
    auto* animation =
        owner != nullptr ? dynamic_cast<AnimationTexture*>(owner->currentTexture) : nullptr;
    if (animation == nullptr) return;
    // The frame is chosen by quarters of halfFishScore. Example: halfFishScore 40 gives q = 10,
    // and meter values 35, 25, 15 and 5 show frames 0, 1, 2 and 3.
    const float q = TheGameServices.halfFishScore(level) * 0.25f;
    if (lifeMeter > 3.0f * q) {
        animation->frame = 0;
    } else if (lifeMeter > 2.0f * q) {
        animation->frame = 1;
    } else if (lifeMeter > q) {
        animation->frame = 2;
    } else {
        animation->frame = 3;
    }
}

// While waiting, the whole frame is consumed. On the frame the wait ends, dt is cut by what was
// left of it. Example: wait 1.0 with 0.8 elapsed and dt 0.5 returns false with dt 0.3.
bool DynamicOrientation::RunWait(double* dt) {
    if (waitDuration <= 0.0f) return false;
    const float left = waitDuration - waitElapsed;
    waitElapsed += static_cast<float>(*dt);
    if (waitElapsed < waitDuration) return true;
    waitElapsed = waitDuration = 0.0f;
    *dt -= left;
    return false;
}

void DynamicOrientation::Update(double dt) {
    if (RunWait(&dt)) return;
    // A flip turn in progress freezes everything below: physics clocks, age, the life meter and
    // the path.
    if (stateBits != nullptr && (*stateBits & kStateFlipTurnMask) != 0) return;
    BasicOrientation::Update(dt);
    age += static_cast<float>(dt);
    if (lifeMeterOn != 0) RunLifeMeter(dt);
    if (movePoint.index == -1) return;
    // The move point reports nothing at the end of a path, so the final end is clamped here and
    // the centre is snapped to it before the path is marked ended.
    if (movePoint.Advance(&dt, nullptr) != -1) return;
    if (owner != nullptr) owner->ChangeState(0xF0, 0, nullptr, 1);
    Vector2 last = movePoint.end;
    ClampToRectWithMargin(1, &last, &bounds, &halfSize);
    movePoint.start = last;
    centre = last;
    movePoint.index = -1;
    movePoint.elapsed = 0.0;
    movePoint.count = 0;
}

std::int32_t DynamicOrientation::PostUpdate() {
    // While waiting or paused, no physics is applied and the path gives no position.
    if (waitDuration > 0.0f || (owner != nullptr && owner->paused != 0)) return 0;
    std::int32_t result = BasicOrientation::PostUpdate();
    const bool dying = stateBits != nullptr && *stateBits == kStateDying;
    if (owner != nullptr && owner->typeId == kTypeDeadFish) {
        if (centre.x < 0.0f) centre.x = 0.0f;
        if (centre.x > 640.0f) centre.x = 640.0f;
        // A dead fish at or above the top of the water either starts surfacing, once its meter is
        // empty, or has its physics cleared and its life meter started. age is reset only the
        // first time the meter starts.
        if (centre.y <= static_cast<float>(WaterRect.top) && !dying) {
            if (lifeMeter <= 0.0f) {
                owner->paused = 1;
                bounds = kScreenRect;
                TheGameServices.startDeadFishSurfacing(owner);
                // The early return skips the hook check and path positioning for the frame
                // surfacing starts.
                return result;
            }
            if (FindPhysicsByAxis(2) != nullptr) {
                ClearPhysics();
                if (lifeMeterOn == 0) age = 0.0f;
                lifeMeterOn = 1;
            }
        }
    }
    // A dying object is pinned at the water line. Clearing its physics on the splash means the
    // splash happens only once.
    if (dying && centre.y >= WaterLineY) {
        centre.y = WaterLineY;
        if (FindPhysicsByAxis(2) != nullptr) {
            ClearPhysics();
            TheGameServices.splash(owner, centre, FishLevelOf(owner));
        }
    }
    CheckHookShock();
    Vector2 p{};
    // A path position overrides what physics did this frame and makes the result 1.
    if (movePoint.index != -1 && movePoint.GetPosition(&p) != 0) {
        ClampToRectWithMargin(1, &p, &bounds, &halfSize);
        SetPosition(nullptr, p.x, p.y);
        result = 1;
    }
    return result;
}

// The physics elements act on the point before it is clamped to the bounds.
void DynamicOrientation::MoveTo(Vector2* point) {
    if (point == nullptr) return;
    BasicOrientation::MoveTo(point);
    ClampToRectWithMargin(1, point, &bounds, &halfSize);
    // An object that rises and goes is finished once its centre is within half its height past the
    // water line: it is pinned there, paused and marked for removal, which replaces the owner's
    // whole state value.
    if (owner != nullptr && owner->typeId == kTypeRisesAndGoes &&
        WaterLineY + size.y * 0.5f >= centre.y) {
        centre.y = WaterLineY;
        owner->paused = 1;
        owner->stateBits = kStateRemove;
    }
    CheckHookShock();
}

// Only electric hazards shock, and only while the current player is not already shocked. The hook
// must lie within 40% of the hazard's width of its centre: a width of 50 gives a radius of 20.
void DynamicOrientation::CheckHookShock() {
    if (owner == nullptr || owner->typeId != kTypeElectricHazard) return;
    if (CurrentPlayer == nullptr || CurrentPlayer->shockActive != 0) return;
    if (Length(Vec2Sub(HookPosition, centre)) > size.x * 0.5f * 0.8f) return;
    TheGameServices.hookShock(owner);
}
