#include "engine/Orientation.h"

#include <cmath>
#include <cstring>
#include <typeinfo>

#include "base/Random.h"
#include "engine/GameObject.h"
#include "engine/GameState.h"
#include "engine/Physics.h"
#include "engine/Texture.h"
#include "engine/TextureResource.h"
#include "engine/WaterOrientation.h"

namespace {

constexpr float kMaxScale = 200.0f;
constexpr float kDegToRad = 0.0174533f;
constexpr double kRadToDeg = 57.29577791868205;

void ClampScale(Vector2* s) {
    if (s->x > kMaxScale) s->x = kMaxScale;
    if (s->y > kMaxScale) s->y = kMaxScale;
}

}  // namespace

BasicOrientation* NewOrientationOfKind(std::int32_t kind) {
    switch (kind) {
        case kOrientationBasic:
            return new BasicOrientation;
        case kOrientationDynamic:
            return new DynamicOrientation;
        case kOrientationWater:
            return new WaterOrientation;
        default:
            return nullptr;
    }
}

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

BasicOrientation::~BasicOrientation() {
    ClearPhysics();
}

void BasicOrientation::Reset() {
    centre = initialCentre;
    size = baseSize;
    Vector2 out{};
    Vector2 s = scale;
    SetScale(&out, &s);
    SetAngle(0.0f);
}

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
    ResolveRandomPosition(&position);
    centre = Vector2{position.x + halfSize.x, position.y + halfSize.y};
    initialCentre = centre;
    topLeftOffset = Vector2{-halfSize.x, -halfSize.y};
}

void BasicOrientation::Update(double dt) {
    for (PtrListNode* n = physics.Head(); n != nullptr; n = n->next) {
        reinterpret_cast<Physics_Base*>(n->value)->Update(static_cast<float>(dt));
    }
}

std::int32_t BasicOrientation::PostUpdate() {
    for (PtrListNode* n = physics.Head(); n != nullptr; n = n->next) {
        reinterpret_cast<Physics_Base*>(n->value)->Apply(&centre);
    }
    return physics.Count() != 0 ? 1 : 0;
}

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

void BasicOrientation::GetDrawPosition(Vector2* out) {
    Vector2 s = scale;
    Vector2 at = centre;
    if (owner != nullptr && (owner->effectBits & kEffectBitScale) != 0) s = owner->effectScale;
    if (owner != nullptr && (owner->effectBits & kEffectBitPosition) != 0) {
        at = owner->effectPosition;
    }
    *out = Vector2{at.x + topLeftOffset.x * s.x, at.y + topLeftOffset.y * s.y};
}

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

float BasicOrientation::SetAngle(float degrees) {
    if (degrees != 0.0f) {
        degrees = static_cast<float>(static_cast<std::int32_t>(std::trunc(degrees)) % 360);
    }
    TurnHeading(degrees);
    angle = degrees;
    return angle;
}

std::int32_t BasicOrientation::TurnToAngle(float degrees) {
    if (degrees != 0.0f) {
        degrees = static_cast<float>(static_cast<std::int32_t>(std::trunc(degrees)) % 360);
    }
    return TurnHeading(degrees);
}

void BasicOrientation::UpdateScaledSizes(const Vector2& s) {
    if (texture == nullptr || texture->resource == nullptr) return;
    size = Vector2{baseSize.x * s.x, baseSize.y * s.y};
    halfSize = Vector2{size.x * 0.5f, size.y * 0.5f};
    const Vector2& rs = texture->resource->scale;
    spriteScaling = Vector2{rs.x * s.x, rs.y * s.y};
    texture->scaledPivot = Vector2{texture->pivot.x * s.x, texture->pivot.y * s.y};
}

void BasicOrientation::SetScale(Vector2* out, Vector2* newScale) {
    ClampScale(newScale);
    scale = *newScale;
    UpdateScaledSizes(scale);
    if (out != nullptr) *out = scale;
}

void BasicOrientation::ApplyScale(Vector2* newScale) {
    ClampScale(newScale);
    UpdateScaledSizes(*newScale);
}

void BasicOrientation::Attach(BasicGameObject* newOwner) {
    Vector2 out{};
    SetPosition(&out, centre.x, centre.y);
    Vector2 s = scale;
    SetScale(&out, &s);
    owner = newOwner;
    stateBits = newOwner != nullptr ? &newOwner->stateBits : nullptr;
    drawnAngle = 0;
    heading = Vector2{1.0f, 0.0f};
}

void BasicOrientation::ComputeOriginOffset(const BasicTexture*) {
    if (texture == nullptr) return;
    topLeftOffset = Vector2{-texture->pivot.x, -texture->pivot.y};
    if (texture->originAtCentre != 0) {
        topLeftOffset.x -= baseSize.x * 0.5f;
        topLeftOffset.y -= baseSize.y * 0.5f;
    }
}

std::int32_t BasicOrientation::IsPhysicsSettled() const {
    // The elements' clocks are read through the physics code.
    return physics.Count() == 0 ? 1 : 0;
}

Physics_Base* BasicOrientation::FindPhysicsByAxis(std::uint8_t axis) const {
    for (PtrListNode* n = physics.Head(); n != nullptr; n = n->next) {
        auto* e = reinterpret_cast<Physics_Base*>(n->value);
        if (e->GetAxis() == axis) return e;
    }
    return nullptr;
}

void BasicOrientation::ClearPhysics() {
    for (PtrListNode* n = physics.Head(); n != nullptr; n = n->next) {
        delete reinterpret_cast<Physics_Base*>(n->value);
    }
    physics.Clear();
}

Physics_Base* BasicOrientation::AddPhysics(Physics_Base* element) {
    if (element != nullptr) physics.PushBack(reinterpret_cast<std::uintptr_t>(element));
    return element;
}

// The fall element comes with the physics code; until then nothing is added.
Physics_Base* BasicOrientation::AddFreeFall(std::uint8_t, float, float, float) {
    return nullptr;
}

// --- BasicMovePoint

namespace {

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

BasicMovePoint& BasicMovePoint::operator=(const BasicMovePoint& o) {
    if (this == &o) return *this;
    type = o.type;
    start = o.start;
    end = o.end;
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

// Segment stepping comes with the movement code.
std::int32_t BasicMovePoint::Advance(double* dt, MovePathRecord*) {
    if (dt != nullptr) elapsed += *dt;
    return 1;
}

std::int32_t BasicMovePoint::GetPosition(Vector2* out) {
    if (segmentDuration == 0.0 || out == nullptr || (start.x == end.x && start.y == end.y)) {
        return 0;
    }
    double t = elapsed / segmentDuration;
    if (ease.exponent != 0) t = EaseCurve(ease.exponent, t, ease.offset);
    out->x = static_cast<float>(start.x + (end.x - start.x) * t);
    out->y = static_cast<float>(start.y + (end.y - start.y) * t);
    return 1;
}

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
        orientation->owner->ChangeState(0xF0, 0x10, nullptr, 1);
    }
}

void BasicMovePoint::Clear() {
    start = end = Vector2{0.0f, 0.0f};
    segmentDuration = elapsed = 0.0;
    count = 0;
    index = -1;
    ease.Reset();
    previousDisplacement = Vector2{0.0f, 0.0f};
}

// --- DynamicOrientation

DynamicOrientation::DynamicOrientation() {
    kind = kOrientationDynamic;
}

DynamicOrientation::DynamicOrientation(const DynamicOrientation& o) = default;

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

void DynamicOrientation::Attach(BasicGameObject* newOwner) {
    BasicOrientation::Attach(newOwner);
    movePoint.start = initialCentre;
    movePoint.end = initialCentre;
    movePoint.orientation = this;
}

void DynamicOrientation::SetSpeedFactor(float factor) {
    maxSpeed = factor * baseMaxSpeed;
}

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

// Turning to face a direction comes with the movement code.
float DynamicOrientation::FaceDirection(const Vector2* faceDirection, bool) {
    if (faceDirection == nullptr) return 0.0f;
    return angle;
}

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

// Mirroring comes with the movement code.
void DynamicOrientation::ApplyFlip(bool) {}
