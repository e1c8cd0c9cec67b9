// Collision shapes of a water object, grouped in layers, and the records in which the target
// searches collect what they found.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/MathUtil.h"
#include "base/Vector2.h"
#include "engine/Kontena.h"

class BasicGameObject;
class BasicOrientation;
class WaterOrientation;

enum ReactionMapKind : std::int32_t {
    kReactionCircle = 1,
    kReactionRect = 2,
    kReactionTriangle = 3,
};

class BasicReactionMap {
  public:
    virtual ~BasicReactionMap() = default;
    // 1 when the screen point lies in the shape placed on the owner; transform turns and
    // mirrors the shape with the owner.
    virtual std::int32_t IsHit(const Vector2* point, BasicOrientation* owner,
                               bool transform) const = 0;
    virtual std::unique_ptr<BasicReactionMap> Clone() const = 0;

    std::int32_t shapeKind = 0;
    std::int32_t absolute = 0;  // nonzero: screen coordinates; 0: relative to the owner's centre
};

// The rim is outside.
class CircleReactionMap : public BasicReactionMap {
  public:
    CircleReactionMap() { shapeKind = kReactionCircle; }
    std::int32_t IsHit(const Vector2* point, BasicOrientation* owner,
                       bool transform) const override;
    std::unique_ptr<BasicReactionMap> Clone() const override {
        return std::make_unique<CircleReactionMap>(*this);
    }

    Vector2 centre{0.0f, 0.0f};
    float radius = 0.0f;
};

// The edges are inside.
class RectReactionMap : public BasicReactionMap {
  public:
    RectReactionMap() { shapeKind = kReactionRect; }
    std::int32_t IsHit(const Vector2* point, BasicOrientation* owner,
                       bool transform) const override;
    std::unique_ptr<BasicReactionMap> Clone() const override {
        return std::make_unique<RectReactionMap>(*this);
    }

    RECT rect{0, 0, 0, 0};
};

// The edges are inside; the corners must be listed clockwise on screen.
class TriangleReactionMap : public BasicReactionMap {
  public:
    TriangleReactionMap() { shapeKind = kReactionTriangle; }
    std::int32_t IsHit(const Vector2* point, BasicOrientation* owner,
                       bool transform) const override;
    std::unique_ptr<BasicReactionMap> Clone() const override {
        return std::make_unique<TriangleReactionMap>(*this);
    }

    Triangle triangle;
};

// The shape for a container of kind 1 to 3 with its values; null for any other.
std::unique_ptr<BasicReactionMap> NewReactionMap(const KONTENA_BasicReactionMap& source);

class ReactionLayer {
  public:
    ReactionLayer() = default;
    explicit ReactionLayer(const KONTENA_ReactionLayer& source);
    ReactionLayer(const ReactionLayer& other);  // deep copy of the shapes
    ReactionLayer& operator=(const ReactionLayer&) = delete;
    ReactionLayer(ReactionLayer&&) noexcept = default;
    virtual ~ReactionLayer() = default;

    void InitFromKontena(const KONTENA_ReactionLayer* source);
    void CopyFrom(const ReactionLayer& other);
    // 1 when any shape, in file order, holds the point.
    std::int32_t AnyHit(const Vector2* point) const;

    std::int32_t layerValue = 0;
    std::int32_t transform = 0;
    float aimSpreadX = 0.0f;
    float aimSpreadY = 0.0f;
    float chaseTime = 0.0f;
    std::vector<std::unique_ptr<BasicReactionMap>> maps;
    WaterOrientation* owner = nullptr;  // not owned
};

// A candidate of a target search.
class ReactionList {
  public:
    virtual ~ReactionList() = default;
    virtual void Clear();

    float distance = 0.0f;              // from the searcher's centre
    ReactionLayer* layer = nullptr;     // the layer that holds the target
    BasicGameObject* target = nullptr;  // not owned
    Vector2 vector{0.0f, 0.0f};         // target position - searcher's centre
};

// Copies of candidates in the order pushed.
class ReactionListChain {
  public:
    struct Node {
        ReactionList entry;
        Node* next = nullptr;
    };

    ReactionListChain() = default;
    ReactionListChain(const ReactionListChain&) = delete;
    ReactionListChain& operator=(const ReactionListChain&) = delete;
    ~ReactionListChain() { Clear(); }

    void Push(const ReactionList& entry);
    void Clear();
    const Node* Head() const { return head_; }
    std::uint32_t Count() const { return count_; }

  private:
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    std::uint32_t count_ = 0;
};
