// Collision shapes in reaction layers and the target searches over them.
#include "engine/ReactionLayer.h"

#include <cmath>

#include "base/MathUtil.h"
#include "engine/Orientation.h"
#include "engine/Texture.h"
#include "engine/WaterOrientation.h"

namespace {

// Where the owner stands, how it is turned and whether its sprite is mirrored.
struct Placement {
    Vector2 centre{0.0f, 0.0f};
    float radians = 0.0f;
    float flipSign = 1.0f;
};

// A null owner gives the origin, no turn and no mirroring. The quadrant is -1 for an owner that is
// not a DynamicOrientation. The flip sign is changed only when the owner has a texture; it then
// comes from that texture's flip permissions and the quadrant.
Placement PlacementOf(BasicOrientation* owner) {
    Placement p;
    if (owner == nullptr) return p;
    p.centre = owner->centre;
    p.radians = owner->angle * kDegToRad;
    const auto* dynamic = dynamic_cast<const DynamicOrientation*>(owner);
    const std::int32_t quadrant = dynamic != nullptr ? dynamic->quadrant : -1;
    if (owner->texture != nullptr) {
        p.flipSign = GetFlipSign(owner->texture->xFlipAllowed != 0,
                                 owner->texture->yFlipAllowed != 0, quadrant);
    }
    return p;
}

// The point in the shape's own coordinates (rectangles and triangles).
Vector2 ToShapeFrame(const Vector2& point, BasicOrientation* owner, bool transform, bool absolute) {
    // The point is moved into the shape's frame rather than moving the shape: first the owner's
    // centre is subtracted, then the point is turned by the negative angle, then y is mirrored.
    // With transform set, the point is always taken relative to the owner, whatever absolute says.
    const Placement at = PlacementOf(owner);
    const Vector2 relative{point.x - at.centre.x, point.y - at.centre.y};
    if (!transform) return absolute ? point : relative;
    Vector2 p{};
    RotateVector2(p, relative, -at.radians);
    p.y *= at.flipSign;
    return p;
}

}  // namespace

// The circle's centre is moved onto the screen instead of moving the point. It is mirrored, turned
// by the owner's angle and then offset by the owner's centre unless absolute is set. Example with
// no transform and no turn: centre (10,0) on an owner at (100,50) becomes (110,50), so point
// (112,50) lies 2 away and hits a radius of 5.
std::int32_t CircleReactionMap::IsHit(const Vector2* point, BasicOrientation* owner,
                                      bool transform) const {
    if (point == nullptr) return 0;
    const Placement at = PlacementOf(owner);
    Vector2 m = centre;
    if (transform) {
        m.y *= at.flipSign;
        RotateVector2(m, m, at.radians);
    }
    if (absolute == 0) m = Vector2{m.x + at.centre.x, m.y + at.centre.y};
    const float dx = point->x - m.x;
    const float dy = point->y - m.y;
    return std::sqrt(dx * dx + dy * dy) < radius ? 1 : 0;
}

std::int32_t RectReactionMap::IsHit(const Vector2* point, BasicOrientation* owner,
                                    bool transform) const {
    if (point == nullptr) return 0;
    const Vector2 p = ToShapeFrame(*point, owner, transform, absolute != 0);
    return IsPointInRectInclusive(p, rect) ? 1 : 0;
}

std::int32_t TriangleReactionMap::IsHit(const Vector2* point, BasicOrientation* owner,
                                        bool transform) const {
    if (point == nullptr) return 0;
    const Vector2 p = ToShapeFrame(*point, owner, transform, absolute != 0);
    return IsPointInTriangle(p, triangle) ? 1 : 0;
}

// The container's class must match its shapeKind. A mismatch or an unknown kind gives null, and
// absolute is copied only when a shape was made.
std::unique_ptr<BasicReactionMap> NewReactionMap(const KONTENA_BasicReactionMap& source) {
    std::unique_ptr<BasicReactionMap> shape;
    switch (source.shapeKind) {
        case kReactionCircle:
            if (const auto* c = dynamic_cast<const KONTENA_CircleReactionMap*>(&source)) {
                auto circle = std::make_unique<CircleReactionMap>();
                circle->centre = Vector2{c->centreX, c->centreY};
                circle->radius = c->radius;
                shape = std::move(circle);
            }
            break;
        case kReactionRect:
            if (const auto* r = dynamic_cast<const KONTENA_RectReactionMap*>(&source)) {
                auto rect = std::make_unique<RectReactionMap>();
                // RECT takes its fields in the order left, top, right, bottom.
                rect->rect = RECT{r->left, r->top, r->right, r->bottom};
                shape = std::move(rect);
            }
            break;
        case kReactionTriangle:
            if (const auto* t = dynamic_cast<const KONTENA_TriangleReactionMap*>(&source)) {
                auto triangle = std::make_unique<TriangleReactionMap>();
                triangle->triangle = t->triangle;
                shape = std::move(triangle);
            }
            break;
        default:
            break;
    }
    if (shape) shape->absolute = source.absolute;
    return shape;
}

ReactionLayer::ReactionLayer(const KONTENA_ReactionLayer& s) {
    InitFromKontena(&s);
}

ReactionLayer::ReactionLayer(const ReactionLayer& o) {
    CopyFrom(o);
}

// Every existing shape is replaced. Null entries and containers NewReactionMap rejects are
// dropped, so maps holds only real shapes. owner is left as it was.
void ReactionLayer::InitFromKontena(const KONTENA_ReactionLayer* s) {
    if (s == nullptr) return;
    layerValue = s->layerValue;
    transform = s->transform;
    aimSpreadX = s->aimSpreadX;
    aimSpreadY = s->aimSpreadY;
    chaseTime = s->chaseTime;
    maps.clear();
    for (const auto& map : s->maps) {
        if (!map) continue;
        if (auto shape = NewReactionMap(*map)) maps.push_back(std::move(shape));
    }
}

void ReactionLayer::CopyFrom(const ReactionLayer& o) {
    // Without this guard, maps.clear() would destroy the source's own shapes before they could be
    // cloned.
    if (this == &o) return;
    layerValue = o.layerValue;
    transform = o.transform;
    aimSpreadX = o.aimSpreadX;
    aimSpreadY = o.aimSpreadY;
    chaseTime = o.chaseTime;
    // The copy points at the same water object; neither layer owns it.
    owner = o.owner;
    maps.clear();
    for (const auto& map : o.maps) {
        if (map) maps.push_back(map->Clone());
    }
}

// The search stops at the first shape that holds the point. Each shape gets the layer's owner and
// transform flag.
std::int32_t ReactionLayer::AnyHit(const Vector2* point) const {
    for (const auto& map : maps) {
        if (map && map->IsHit(point, owner, transform != 0) != 0) return 1;
    }
    return 0;
}

void ReactionList::Clear() {
    distance = 0.0f;
    layer = nullptr;
    target = nullptr;
    vector = Vector2{0.0f, 0.0f};
}

// The four fields are copied into a new node and appended through tail_, so the caller keeps its
// entry and the order of pushes is kept.
void ReactionListChain::Push(const ReactionList& entry) {
    auto* node = new Node;
    node->entry.distance = entry.distance;
    node->entry.layer = entry.layer;
    node->entry.target = entry.target;
    node->entry.vector = entry.vector;
    if (tail_ != nullptr) {
        tail_->next = node;
    } else {
        head_ = node;
    }
    tail_ = node;
    ++count_;
}

// Every node is freed and tail_ and count_ are reset, so the chain can be filled again.
void ReactionListChain::Clear() {
    while (head_ != nullptr) {
        Node* next = head_->next;
        delete head_;
        head_ = next;
    }
    tail_ = nullptr;
    count_ = 0;
}
