/*
 * Checks hit tests of reaction layers, whose circle, rectangle and triangle shapes are placed
 * relative to an owner orientation at (100, 100). A layer with transform set turns its shapes by
 * the owner's angle. A shape marked absolute uses screen coordinates. AnyHit tries a layer's
 * shapes in order and reports 1 on the first hit. Layer copies must own their shapes, and
 * ReactionListChain keeps copies of its entries in push order.
 */
#include <gtest/gtest.h>

#include "SpyParts.h"
#include "engine/Kontena.h"
#include "engine/ReactionLayer.h"
#include "engine/WaterOrientation.h"

namespace {

// Each helper sets shapeKind to match its concrete type: 1 circle, 2 rectangle, 3 triangle.
std::unique_ptr<KONTENA_BasicReactionMap> Circle(float x, float y, float r, int absolute = 0) {
    auto c = std::make_unique<KONTENA_CircleReactionMap>();
    c->shapeKind = 1;
    c->absolute = absolute;
    c->centreX = x;
    c->centreY = y;
    c->radius = r;
    return c;
}

std::unique_ptr<KONTENA_BasicReactionMap> Rect(int l, int t, int r, int b, int absolute = 0) {
    auto c = std::make_unique<KONTENA_RectReactionMap>();
    c->shapeKind = 2;
    c->absolute = absolute;
    c->left = l;
    c->top = t;
    c->right = r;
    c->bottom = b;
    return c;
}

std::unique_ptr<KONTENA_BasicReactionMap> Tri(Vector2 a, Vector2 b, Vector2 c) {
    auto k = std::make_unique<KONTENA_TriangleReactionMap>();
    k->shapeKind = 3;
    k->triangle.corners[0] = a;
    k->triangle.corners[1] = b;
    k->triangle.corners[2] = c;
    return k;
}

// One layer with one shape on a water orientation at (100, 100).
struct Placed {
    // The layer is built from a one-shape container and then pointed at the owner member. Later
    // changes to the owner's centre or angle are seen by Hit.
    explicit Placed(std::unique_ptr<KONTENA_BasicReactionMap> shape, int transform = 0) {
        KONTENA_ReactionLayer k;
        k.transform = transform;
        k.mapCount = 1;
        k.maps.push_back(std::move(shape));
        layer.InitFromKontena(&k);
        owner.centre = Vector2{100.0f, 100.0f};
        layer.owner = &owner;
    }
    std::int32_t Hit(float x, float y) const {
        const Vector2 p{x, y};
        return layer.AnyHit(&p);
    }
    qv::test::StillWaterOrientation owner;
    ReactionLayer layer;
};

struct Probe {
    float x, y;
    std::int32_t hit;
};

TEST(ReactionLayerTest, CircleRimIsOutside) {
    // The circle's centre is 30 right of the owner, at (130, 100).
    Placed c(Circle(30, 0, 20));
    const Probe probes[] = {
        {129, 100, 1}, {150, 100, 0}, {110, 100, 0}, {130, 119.9f, 1}, {130, 120, 0}};
    for (const Probe& p : probes) EXPECT_EQ(c.Hit(p.x, p.y), p.hit) << p.x << "," << p.y;
}

TEST(ReactionLayerTest, TurnedCircleFollowsTheOwner) {
    Placed c(Circle(30, 0, 20), 1);
    c.owner.angle = 90.0f;
    // A turn of 90 degrees moves the offset (30, 0) to 30 above the owner, so the centre is (100,
    // 70). At y 89.5 the distance is 19.5.
    EXPECT_EQ(c.Hit(100, 70), 1);
    EXPECT_EQ(c.Hit(100, 89.5f), 1);
    EXPECT_EQ(c.Hit(129, 100), 0);
    Placed still(Circle(30, 0, 20), 0);
    still.owner.angle = 90.0f;
    EXPECT_EQ(still.Hit(129, 100), 1) << "without transform the angle is not used";
}

TEST(ReactionLayerTest, RectangleEdgesAreInside) {
    Placed r(Rect(-10, -10, 10, 10));
    const Probe probes[] = {{90, 90, 1},   {110, 110, 1},     {110, 90, 1},    {90, 110, 1},
                            {100, 100, 1}, {110.01f, 100, 0}, {100, 89.99f, 0}};
    for (const Probe& p : probes) EXPECT_EQ(r.Hit(p.x, p.y), p.hit) << p.x << "," << p.y;
}

TEST(ReactionLayerTest, AbsoluteRectangleIgnoresTheOwnerWithoutTransform) {
    Placed r(Rect(0, 0, 20, 20, 1));
    r.owner.centre = Vector2{500.0f, 400.0f};
    EXPECT_EQ(r.Hit(20, 20), 1);
    // Only the screen rectangle 0 to 20 counts, so a point near the owner at (500, 400) misses.
    EXPECT_EQ(r.Hit(510, 410), 0);
}

TEST(ReactionLayerTest, TurnedRectangleIsTestedInTheOwnersFrame) {
    Placed r(Rect(0, -5, 40, 5), 1);  // a bar ahead of the owner
    r.owner.angle = 90.0f;            // facing up on screen
    // Turned to face up, the bar runs from y 100 to y 60. y 60.5 is 39.5 ahead, still inside.
    EXPECT_EQ(r.Hit(100, 60.5f), 1);
    EXPECT_EQ(r.Hit(140, 100), 0);
}

TEST(ReactionLayerTest, TriangleNeedsClockwiseCornersAndHoldsItsEdges) {
    // Clockwise on screen (y down): right, then down-left.
    Placed cw(Tri({0, 0}, {20, 0}, {0, 20}));
    const Probe probes[] = {{100, 100, 1}, {110, 100, 1}, {110, 110, 1},
                            {105, 105, 1}, {111, 110, 0}, {99, 105, 0}};
    for (const Probe& p : probes) EXPECT_EQ(cw.Hit(p.x, p.y), p.hit) << p.x << "," << p.y;
    Placed ccw(Tri({0, 0}, {0, 20}, {20, 0}));
    // The same corners in counter-clockwise order hit nowhere, not even inside the triangle.
    for (const Probe& p : probes) EXPECT_EQ(ccw.Hit(p.x, p.y), 0) << p.x << "," << p.y;
}

TEST(ReactionLayerTest, LayerTriesShapesInOrderAndCopiesDeeply) {
    KONTENA_ReactionLayer k;
    k.layerValue = 3;
    k.transform = 0;
    k.aimSpreadX = 4.0f;
    k.chaseTime = 1.5f;
    k.maps.push_back(Rect(-5, -5, 5, 5));
    k.maps.push_back(Circle(50, 0, 10));
    k.mapCount = 2;
    ReactionLayer layer(k);
    qv::test::StillWaterOrientation owner;
    owner.centre = Vector2{0.0f, 0.0f};
    layer.owner = &owner;
    // With the owner at the origin, the circle is centred at (50, 0) with radius 10, so x 55 hits.
    // (30, 30) lies outside both shapes.
    const Vector2 inCircle{55.0f, 0.0f};
    const Vector2 nowhere{30.0f, 30.0f};
    EXPECT_EQ(layer.AnyHit(&inCircle), 1);
    EXPECT_EQ(layer.AnyHit(&nowhere), 0);

    ReactionLayer copy;
    copy.CopyFrom(layer);
    // Clearing the source container and the layer shows the copy owns its own shapes.
    k.maps.clear();
    layer.maps.clear();
    EXPECT_EQ(copy.maps.size(), 2u);
    EXPECT_EQ(copy.layerValue, 3);
    EXPECT_FLOAT_EQ(copy.chaseTime, 1.5f);
    EXPECT_EQ(copy.AnyHit(&inCircle), 1);
    EXPECT_EQ(layer.AnyHit(&inCircle), 0) << "no shapes: never hits";
}

TEST(ReactionLayerTest, ChainKeepsCopiesInPushOrder) {
    ReactionListChain chain;
    ReactionList a;
    a.distance = 1.0f;
    chain.Push(a);
    // Push stores a copy, so changing the entry afterwards leaves the first stored distance at 1.
    a.distance = 2.0f;
    chain.Push(a);
    ASSERT_EQ(chain.Count(), 2u);
    EXPECT_FLOAT_EQ(chain.Head()->entry.distance, 1.0f);
    EXPECT_FLOAT_EQ(chain.Head()->next->entry.distance, 2.0f);
    chain.Clear();
    EXPECT_EQ(chain.Count(), 0u);
    EXPECT_EQ(chain.Head(), nullptr);
    a.Clear();
    // ReactionList::Clear zeroes the entry, distance included.
    EXPECT_FLOAT_EQ(a.distance, 0.0f);
}

}  // namespace
