/*
 * Tests the 2D helpers in screen coordinates, where y grows downward: rectangle and triangle
 * containment, quadrant numbers and the sign tables built on them, rotation, normalization, angles
 * between vectors and their sector index, an ease curve and a decimal digit count. Most tests are
 * tables of cases run in a loop with SCOPED_TRACE naming the input. The edge inputs include zero
 * vectors, quadrants out of range, zero or negative sector counts, huge exponents, NaN and the
 * int32 minimum.
 */
#include "base/MathUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(MathUtilTest, PointInRectangle) {
    // The braces fill left, top, right and bottom, so x spans 10 to 30 and y spans 20 to 40.
    const RECT rect{10, 20, 30, 40};
    struct Case {
        Vector2 point;
        bool inclusive;
        bool halfOpen;
    };
    // IsPointInRectInclusive accepts every edge. IsPointInRect accepts the left and top edges but
    // not the right or bottom ones, so (30, 25) and (20, 40) separate the two.
    const Case cases[] = {
        {{10.0f, 20.0f}, true, true},                                    // top-left corner
        {{30.0f, 40.0f}, true, false},                                   // bottom-right corner
        {{29.9f, 39.9f}, true, true},    {{30.0f, 25.0f}, true, false},  // right edge
        {{20.0f, 40.0f}, true, false},                                   // bottom edge
        {{9.99f, 25.0f}, false, false},  {{20.0f, 19.99f}, false, false},
        {{30.01f, 25.0f}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(IsPointInRectInclusive(c.point, rect), c.inclusive);
        EXPECT_EQ(IsPointInRect(c.point, rect), c.halfOpen);
    }
}

TEST(MathUtilTest, Quadrants) {
    struct Case {
        Vector2 v;
        std::int32_t quadrant;
    };
    // x sign is bit 0 and y sign is bit 1. (1,0) gives 1 and (-1,0) gives 0, so y = 0 goes with
    // negative y. (0,-1) gives 0 and (0,1) gives 2, so x = 0 goes with negative x, except at the
    // origin, which gives 1.
    const Case cases[] = {
        {{1.0f, 1.0f}, 3},  {{1.0f, -1.0f}, 1},  {{1.0f, 0.0f}, 1},
        {{-1.0f, 1.0f}, 2}, {{-1.0f, -1.0f}, 0}, {{-1.0f, 0.0f}, 0},
        {{0.0f, -1.0f}, 0}, {{0.0f, 0.0f}, 1},   {{0.0f, 1.0f}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v.x << ", " << c.v.y);
        EXPECT_EQ(GetQuadrant(c.v), c.quadrant);
    }
}

TEST(MathUtilTest, QuadrantSides) {
    // Side 1 holds quadrants 2 and 3, where y is positive. Side 2 holds quadrants 0 and 2, where x
    // is negative. Sides 0 and 3 match no quadrant.
    const bool lower[4] = {false, false, true, true};
    const bool left[4] = {true, false, true, false};
    for (std::int32_t q = 0; q < 4; ++q) {
        EXPECT_EQ(IsQuadrantOnSide(1, q), lower[q]) << q;
        EXPECT_EQ(IsQuadrantOnSide(2, q), left[q]) << q;
        EXPECT_FALSE(IsQuadrantOnSide(0, q));
        EXPECT_FALSE(IsQuadrantOnSide(3, q));
    }
}

TEST(MathUtilTest, FlipSigns) {
    struct Case {
        bool x;
        bool y;
        float bySign[5];  // quadrants 0..3, then an unknown one
    };
    // Flipping x negates quadrants 2 and 3, flipping y negates 0 and 2, and flipping both negates
    // 0 and 3, the product of the two. Quadrant 4 and quadrant -1 both give 1.
    const Case cases[] = {
        {false, false, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {true, false, {1.0f, 1.0f, -1.0f, -1.0f, 1.0f}},
        {false, true, {-1.0f, 1.0f, -1.0f, 1.0f, 1.0f}},
        {true, true, {-1.0f, 1.0f, 1.0f, -1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        for (std::int32_t q = 0; q < 5; ++q) {
            EXPECT_EQ(GetFlipSign(c.x, c.y, q), c.bySign[q]) << c.x << c.y << " quadrant " << q;
        }
    }
    EXPECT_EQ(GetFlipSign(true, true, -1), 1.0f);
}

TEST(MathUtilTest, RotationTurnsCounterClockwiseOnScreen) {
    const float quarter = static_cast<float>(kPi / 2);
    Vector2 out{};
    // A quarter turn takes (30, 0) to (0, -30), which matches x' = x cos a + y sin a and y' = -x
    // sin a + y cos a. For (3, 4) that gives (4, -3).
    RotateVector2(out, Vector2{30.0f, 0.0f}, quarter);
    EXPECT_NEAR(out.x, 0.0f, 1e-5f);
    EXPECT_NEAR(out.y, -30.0f, 1e-5f);

    // In place, the input is read before it is overwritten.
    Vector2 v{3.0f, 4.0f};
    RotateVector2(v, v, quarter);
    EXPECT_NEAR(v.x, 4.0f, 1e-5f);
    EXPECT_NEAR(v.y, -3.0f, 1e-5f);

    // The mirrored rotation is the plain rotation with y negated afterwards: (3, 4) turned a
    // quarter gives (4, 3), and turned by 0 gives (3, -4).
    Vector2 m{3.0f, 4.0f};
    RotateVector2Mirrored(m, m, quarter);
    EXPECT_NEAR(m.x, 4.0f, 1e-5f);
    EXPECT_NEAR(m.y, 3.0f, 1e-5f);
    RotateVector2Mirrored(m, Vector2{3.0f, 4.0f}, 0.0f);
    EXPECT_FLOAT_EQ(m.x, 3.0f);
    EXPECT_FLOAT_EQ(m.y, -4.0f);
}

TEST(MathUtilTest, Normalize) {
    // `out` starts at 9s so the test shows both components are overwritten.
    Vector2 out{9.0f, 9.0f};
    // (3, -4) has length 5, giving (0.6, -0.8). The zero vector gives (0, 0) instead of dividing
    // by its zero length.
    NormalizeVector2(out, Vector2{3.0f, -4.0f});
    EXPECT_FLOAT_EQ(out.x, 0.6f);
    EXPECT_FLOAT_EQ(out.y, -0.8f);
    NormalizeVector2(out, Vector2{0.0f, 0.0f});
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
}

TEST(MathUtilTest, AnglesBetweenVectors) {
    const Vector2 right{1.0f, 0.0f};
    struct Case {
        Vector2 b;
        double plain;
        double signedAngle;
        double full;
    };
    // With y downwards, (0, 1) lies a quarter turn clockwise on screen from (1, 0).
    const double fullTurn = static_cast<double>(6.2831855f);
    // The plain angle lies in [0, π], the signed one is negative for a clockwise turn on screen,
    // and the full one adds fullTurn to a negative signed angle.
    const Case cases[] = {
        {{1.0f, 0.0f}, 0.0, 0.0, 0.0},
        {{0.0f, 1.0f}, kPi / 2, -kPi / 2, fullTurn - kPi / 2},
        {{0.0f, -1.0f}, kPi / 2, kPi / 2, kPi / 2},
        {{-1.0f, 0.0f}, kPi, kPi, kPi},
        {{1.0f, 1.0f}, kPi / 4, -kPi / 4, fullTurn - kPi / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.b.x << ", " << c.b.y);
        EXPECT_NEAR(AngleBetweenVectors2(right, c.b), c.plain, 1e-6);
        EXPECT_NEAR(SignedAngleBetweenVectors2(right, c.b), c.signedAngle, 1e-6);
        EXPECT_NEAR(FullAngleBetweenVectors2(right, c.b), c.full, 1e-6);
    }
}

TEST(MathUtilTest, AngleOfZeroAndOfEqualVectors) {
    // A zero-length vector on either side gives exactly 0 rather than NaN.
    EXPECT_EQ(AngleBetweenVectors2(Vector2{0.0f, 0.0f}, Vector2{1.0f, 2.0f}), 0.0);
    EXPECT_EQ(AngleBetweenVectors2(Vector2{1.0f, 2.0f}, Vector2{0.0f, 0.0f}), 0.0);
    // Equal vectors whose computed cosine rounds past 1 must give 0, not NaN; a cosine rounded
    // just below 1 leaves a tiny angle.
    bool sawCosineAboveOne = false;
    // Sweeps 1999 unit vectors, and the check after the loop requires at least one whose cosine,
    // computed this way, exceeds 1, so that case is known to be exercised.
    for (int i = 1; i < 2000; ++i) {
        const float a = static_cast<float>(i) * 0.0137f;
        const Vector2 v{std::cos(a), std::sin(a)};
        const double dot = static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y;
        const double lengths = std::hypot(static_cast<double>(v.x), static_cast<double>(v.y)) *
                               std::hypot(static_cast<double>(v.x), static_cast<double>(v.y));
        const double angle = AngleBetweenVectors2(v, v);
        if (dot / lengths > 1.0) {
            sawCosineAboveOne = true;
            ASSERT_EQ(angle, 0.0) << i;
        }
        ASSERT_LT(angle, 1e-7) << i;
    }
    EXPECT_TRUE(sawCosineAboveOne);
}

TEST(MathUtilTest, AngleSectorsCutTheAngleToWholeRadiansFirst) {
    const Vector2 right{1.0f, 0.0f};
    struct Case {
        double angle;
        std::int32_t sectors;
        std::int32_t index;
    };
    // The angle is truncated to whole radians and then divided by the step π/sectors, which is
    // 0.3927 for 8. So 2.5 becomes 2, and 2/0.3927 ≈ 5.09 gives index 5. With one sector the step
    // is π, above 2, so the index is 0. A zero or negative count also gives 0.
    const Case cases[] = {
        {0.3, 8, 0},  // below one step
        {0.9, 8, 0},  // whole radians 0
        {1.5, 8, 2},  // 1 / 0.3927
        {2.5, 8, 5},  // 2 / 0.3927
        {3.1, 8, 7},  // 3 / 0.3927
        {2.5, 1, 0},  // below one step of pi
        {1.5, 0, 0}, {1.5, -4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " in " << c.sectors);
        // y is built as -sin, so `b` lies the given angle counter-clockwise on screen from
        // `right`.
        const Vector2 b{static_cast<float>(std::cos(c.angle)),
                        static_cast<float>(-std::sin(c.angle))};
        EXPECT_EQ(AngleSectorIndex(right, b, c.sectors), c.index);
        // The direction of the turn does not matter.
        const Vector2 mirrored{b.x, -b.y};
        EXPECT_EQ(AngleSectorIndex(right, mirrored, c.sectors), c.index);
    }
}

TEST(MathUtilTest, PointInClockwiseTriangle) {
    Triangle t;
    t.corners[0] = {0.0f, 0.0f};
    t.corners[1] = {10.0f, 0.0f};
    t.corners[2] = {0.0f, 10.0f};  // clockwise on screen
    struct Case {
        Vector2 p;
        bool inside;
    };
    // Corners and edge points count as inside, including (5, 5) on the long side and (0, 0) at a
    // corner.
    const Case cases[] = {
        {{2.0f, 2.0f}, true}, {{0.0f, 0.0f}, true},  {{5.0f, 0.0f}, true},   {{5.0f, 5.0f}, true},
        {{0.0f, 5.0f}, true}, {{6.0f, 6.0f}, false}, {{-1.0f, 2.0f}, false}, {{2.0f, -1.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y);
        EXPECT_EQ(IsPointInTriangle(c.p, t), c.inside);
    }
    // The other winding finds its own inside points outside.
    std::swap(t.corners[1], t.corners[2]);
    EXPECT_FALSE(IsPointInTriangle(Vector2{2.0f, 2.0f}, t));
}

TEST(MathUtilTest, EaseCurve) {
    struct Case {
        std::int32_t exponent;
        double t;
        double offset;
        double result;
    };
    // Positive exponents give t to the power 2^exponent plus offset: exponent 3 and t = 0.5 give
    // 0.5^8 = 0.00390625, plus 1. Exponent 0 leaves t itself, and a negative t comes out positive.
    // Negative exponents give offset plus 1 for t of 0.3 and 0.7, but offset alone for t = 0.
    // Exponent 2000000000 gives 0, 1 or infinity.
    const Case cases[] = {
        {0, 0.5, 0.25, 0.75},        {1, 0.5, 0.0, 0.25},         {2, 0.5, 0.0, 0.0625},
        {3, 0.5, 1.0, 1.00390625},   {5, 0.0, 0.5, 0.5},          {-1, 0.3, 0.0, 1.0},
        {-3, 0.7, 0.5, 1.5},         {-2, 0.0, 0.25, 0.25},       {1, -0.5, 0.0, 0.25},
        {2000000000, 0.5, 0.0, 0.0}, {2000000000, 1.0, 0.0, 1.0}, {2000000000, 2.0, 0.0, HUGE_VAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.exponent << " " << c.t << " " << c.offset);
        EXPECT_DOUBLE_EQ(EaseCurve(c.exponent, c.t, c.offset), c.result);
    }
    // NaN stays NaN even with the huge exponent.
    EXPECT_TRUE(std::isnan(EaseCurve(2000000000, std::numeric_limits<double>::quiet_NaN(), 0.0)));
}

TEST(MathUtilTest, CountDecimalDigits) {
    struct Case {
        std::int32_t n;
        std::int32_t digits;
    };
    // Positive values count their digits up to 10 for INT32_MAX. Zero and every negative value
    // give 1, INT32_MIN included.
    const Case cases[] = {{1, 1},
                          {9, 1},
                          {10, 2},
                          {99, 2},
                          {100, 3},
                          {999, 3},
                          {1000, 4},
                          {999999, 6},
                          {1000000, 7},
                          {2147483647, 10},
                          {0, 1},
                          {-5, 1},
                          {std::numeric_limits<std::int32_t>::min(), 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(CountDecimalDigits(c.n), c.digits) << c.n;
    }
}

}  // namespace
