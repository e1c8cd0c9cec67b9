/*
 * Checks the physics elements that push one axis of a point over time: free fall as base plus g t
 * squared plus c, the bounce that rises with the square root of t and then falls, and the water
 * drift held at a cap and stopped at the water top. It also checks the orientation that runs
 * several elements in order. Each element's clock moves with Update, and Apply writes the
 * element's position into a point. Axis 1 is x and axis 2 is y. Cases that leave g at 0 fall with
 * 800.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EngineTestSupport.h"
#include "engine/Orientation.h"
#include "engine/Physics.h"

namespace {

using qv::test::EngineTest;

// Runs the element's clock to t and applies it to a point at (0, 0).
Vector2 At(Physics_Base& e, float t, float step = 0.01f) {
    // The point starts at the origin and is written after every step, so the last Apply is
    // returned. lround keeps a count such as 2.0 / 0.5 at 4 steps even when the float quotient
    // lands just under a whole number.
    Vector2 p{0.0f, 0.0f};
    const int steps = static_cast<int>(std::lround(t / step));
    for (int i = 0; i < steps; ++i) {
        e.Update(step);
        e.Apply(&p);
    }
    return p;
}

TEST(PhysicsTest, FreeFallFollowsGTSquaredPlusC) {
    struct Case {
        std::uint8_t axis;
        float base, g, c, t, expected;
    };
    const Case cases[] = {
        {2, 100, 0, 0, 0.5f, 300},    // default g 800: 100 + 800 x 0.25
        {2, 100, 100, 5, 2.0f, 505},  // 100 + 100 x 4 + 5
        {1, 10, -40, 0, 1.0f, -30},   // a negative g pulls the other way, here on x
    };
    for (const Case& c : cases) {
        Physics_FreeFall fall(c.axis, c.base, c.g, c.c);
        // The clock is set directly, so Update plays no part in these cases.
        fall.t = c.t;
        Vector2 p{7.0f, 7.0f};
        fall.Apply(&p);
        EXPECT_FLOAT_EQ(c.axis == 1 ? p.x : p.y, c.expected);
        EXPECT_FLOAT_EQ(c.axis == 1 ? p.y : p.x, 7.0f) << "the other axis stays";
        // GetOffset is the written position minus the base: 300 - 100 = 200 in the first case.
        EXPECT_FLOAT_EQ(fall.GetOffset(), c.expected - c.base);
    }
    // Free fall has no end by time: four steps of 0.25 give t = 1.0 and the element still reports
    // active.
    Physics_FreeFall endless(2, 0, 0, 0);
    for (int i = 0; i < 4; ++i) endless.Update(0.25f);
    EXPECT_FLOAT_EQ(endless.t, 1.0f);
    EXPECT_EQ(endless.IsActive(), 1);
}

TEST(PhysicsTest, BounceRisesAsRootTAndEndsItsRiseAtTheCap) {
    Physics_BounceAndFreeFall bounce(2, 400, 0, 0, 0, 0);  // k1 1200, k2 0.4: cap 240
    EXPECT_FLOAT_EQ(bounce.cap, 240.0f);
    EXPECT_FLOAT_EQ(bounce.switchTime, 1.6f);
    Vector2 p{0.0f, 0.0f};
    bounce.Update(0.09f);
    bounce.Apply(&p);
    // The rise is 480 times the square root of t: 480 x 0.3 = 144, so y = 400 - 144.
    EXPECT_NEAR(p.y, 400.0f - 480.0f * std::sqrt(0.09f), 1e-3f);  // 256
    // 480 x sqrt(0.25) = 240, equal to the cap, so this Apply switches to the fall.
    bounce.Update(0.16f);  // t = 0.25: r = 240 reaches the cap
    const float before = p.y;
    bounce.Apply(&p);
    EXPECT_FLOAT_EQ(p.y, before) << "the call that ends the rise writes nothing";
    EXPECT_EQ(bounce.rising, 0);
    // The new base is the top of the rise, 400 - 240, and the fall's clock starts again from 0.
    EXPECT_FLOAT_EQ(bounce.base, 160.0f);
    EXPECT_FLOAT_EQ(bounce.t, 0.0f);
    bounce.Update(0.5f);
    bounce.Apply(&p);
    // The fall then uses g 800: 160 + 800 x 0.5 squared = 360.
    EXPECT_FLOAT_EQ(p.y, 160.0f + 800.0f * 0.25f);
}

TEST(PhysicsTest, BounceSwitchesByTimeWhenTheCapIsOutOfReach) {
    Physics_BounceAndFreeFall bounce(2, 100, 0, 0, 10, 0.1f);  // cap 60, switch 0.4 s
    // At t = 0.3 the rise has not reached the cap of 60 and the switch time is not yet passed.
    bounce.Update(0.3f);
    EXPECT_EQ(bounce.rising, 1);
    bounce.Update(0.15f);  // t = 0.45
    EXPECT_EQ(bounce.rising, 0);
    // Update alone makes the switch once t passes 0.4. The base moves to the rise at t = 0.45, and
    // the clock keeps the 0.05 past the switch.
    EXPECT_NEAR(bounce.base, 100.0f - std::sqrt(0.45f), 1e-4f);
    EXPECT_NEAR(bounce.t, 0.05f, 1e-6f);
}

TEST(PhysicsTest, NegativeStartOffsetStartsBelowTheBase) {
    Physics_BounceAndFreeFall bounce(2, 100, 0, -30, 0, 0);
    Vector2 p{0.0f, 0.0f};
    bounce.Update(0.0001f);
    bounce.Apply(&p);
    EXPECT_GT(p.y, 100.0f);
}

class WaterMoveTest : public EngineTest {
  protected:
    // Only the top edge, 200, matters to the drift below. The destructor empties the rectangle so
    // later tests start without water.
    WaterMoveTest() { WaterRect = RECT{0, 200, 640, 480}; }
    ~WaterMoveTest() override { WaterRect = RECT{0, 0, 0, 0}; }
};

TEST_F(WaterMoveTest, DriftSlowsToItsCapAndStopsWithItsClock) {
    Physics_WaterMove move(1, 300, 0, 0, 0, 0, 1.0f, 0);  // cap 24
    EXPECT_FLOAT_EQ(move.cap, 24.0f);
    Vector2 p{-1.0f, -1.0f};
    move.Apply(&p);
    EXPECT_FLOAT_EQ(p.x, -1.0f) << "nothing at t = 0";
    move.Update(0.0001f);
    move.Apply(&p);
    // 480 x sqrt(0.0001) = 4.8, so x = 295.2.
    EXPECT_NEAR(p.x, 300.0f - 480.0f * std::sqrt(0.0001f), 1e-3f);  // 295.2
    move.Update(0.4999f);
    move.Apply(&p);
    // 480 x sqrt(0.5) is well past 24, so x stays at 300 - 24.
    EXPECT_FLOAT_EQ(p.x, 276.0f) << "held at the cap";
    // The first step passes the duration of 1.0 and ends at t = 1.1. The second step leaves the
    // clock there.
    move.Update(0.6f);  // past the duration: t = 1.1, the clock stops
    move.Update(0.6f);
    EXPECT_NEAR(move.t, 1.1f, 1e-6f);
    EXPECT_EQ(move.IsActive(), 0);
}

TEST_F(WaterMoveTest, DriftOnYRisesTwelvePixelsASecondUntilTheWaterTop) {
    Physics_WaterMove move(2, 300, 0, 0, 0, 0, -1.0f, 1);
    // At t = 2 the drift has hit its cap of 24 and has risen 12 x 2 more, so y = 252.
    const Vector2 p = At(move, 2.0f, 0.5f);
    EXPECT_FLOAT_EQ(p.y, 300.0f - 24.0f - 12.0f * 2.0f);
    // The same element runs 10 s more, to t = 12. The rise stops at the water top, y 200, and a
    // negative duration leaves it active.
    const Vector2 top = At(move, 10.0f, 0.5f);
    EXPECT_FLOAT_EQ(top.y, 200.0f);
    EXPECT_EQ(move.IsActive(), 1);
}

TEST(PhysicsTest, OrientationRunsItsElementsInOrderAndTheLaterWins) {
    BasicOrientation o;
    // An orientation with no elements reports settled.
    EXPECT_EQ(o.IsPhysicsSettled(), 1);
    o.AddFreeFall(2, 0, 100, 0);
    o.AddFreeFall(2, 50, 100, 0);
    o.AddFreeFall(1, 10, 0, 0);
    EXPECT_EQ(o.IsPhysicsSettled(), 0);
    o.Update(0.2);
    EXPECT_EQ(o.IsPhysicsSettled(), 0);
    // The test expects the orientation to report settled from t = 0.25 on.
    o.Update(0.05);  // t = 0.25
    EXPECT_EQ(o.IsPhysicsSettled(), 1);
    EXPECT_EQ(o.PostUpdate(), 1);
    // Both free falls write y and the later one, with base 50, is the one left. 100 x 0.25 squared
    // = 6.25.
    EXPECT_FLOAT_EQ(o.centre.y, 50.0f + 100.0f * 0.0625f);
    // The x element left g at 0, so it falls with 800: 10 + 800 x 0.0625 = 60.
    EXPECT_FLOAT_EQ(o.centre.x, 10.0f + 800.0f * 0.0625f);
    Vector2 target{0.0f, 0.0f};
    o.MoveTo(&target);
    EXPECT_FLOAT_EQ(target.y, o.centre.y);
    EXPECT_EQ(o.FindPhysicsByAxis(1)->GetBase(), 10.0f);
    EXPECT_EQ(o.FindPhysicsByAxis(2)->GetBase(), 0.0f) << "the first on the axis";
    o.ClearPhysics();
    EXPECT_EQ(o.FindPhysicsByAxis(2), nullptr);
    // With its elements cleared, PostUpdate reports 0.
    EXPECT_EQ(o.PostUpdate(), 0);
}

TEST_F(WaterMoveTest, DropInFromTopFallsFromAboveTheScreen) {
    auto* object = new BasicGameObject;
    object->orientation = new BasicOrientation;
    object->orientation->size = Vector2{20.0f, 40.0f};
    TheUIObjectManager.Append(object);
    TheUIObjectManager.DropInFromTop();
    object->orientation->Update(0.5);
    object->orientation->PostUpdate();
    // The object starts half its height, 20, above the screen top. After 0.5 s it has fallen 800 x
    // 0.25 = 200.
    EXPECT_FLOAT_EQ(object->orientation->centre.y, -20.0f + 200.0f);
}

}  // namespace
