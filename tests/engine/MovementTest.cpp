/*
 * Checks how orientations move and turn: the move-point path follower with easing, speed limits,
 * stays, waits and bounds; angle, scale and mirroring rules; animation speed from facing; and the
 * water rules for rising, falling, dying and shocking objects. Mover builds a DynamicOrientation
 * from a KONTENA record on a 640 by 480 field and attaches it to a bare object. PositionAfter runs
 * one frame as Update followed by PostUpdate, then reads the centre. Tests that change WaterLineY,
 * WaterRect, HookPosition, CpuHasSse or the services table reset them at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "EngineTestSupport.h"
#include "base/MathUtil.h"
#include "engine/Orientation.h"
#include "engine/Texture.h"
#include "engine/TextureResource.h"
#include "engine/VectorArith.h"
#include "support/RecordingServices.h"

namespace {

// A moving object on an empty screen-sized field; no texture unless a test gives one.
struct Mover {
    // position is the top-left corner, so the centre is position plus the half size. The type
    // picks the move-point kind; type 1 gives room for two points.
    Mover(float minSpeed, float maxSpeed, std::int32_t type = 2) {
        KONTENA_DynamicOrientation k;
        k.kind = 2;
        k.baseSize = Vector2{20.0f, 10.0f};
        k.halfSize = Vector2{10.0f, 5.0f};
        k.position = Vector2{90.0f, 95.0f};  // centre (100, 100)
        k.scale = Vector2{1.0f, 1.0f};
        k.movePointType = type;
        k.minSpeed = minSpeed;
        k.maxSpeed = maxSpeed;
        k.wanderDurationMax = 1.0;
        // The record is applied before Attach links the orientation to the object. The bounds are
        // set afterwards so that every test starts on the full screen.
        orientation = new DynamicOrientation;
        orientation->InitFromKontena(&k);
        object.orientation = orientation;
        orientation->Attach(&object);
        orientation->bounds = RECT{0, 0, 640, 480};
    }

    Vector2 PositionAfter(double seconds) {
        double dt = seconds;
        orientation->Update(dt);
        orientation->PostUpdate();
        return orientation->centre;
    }

    BasicGameObject object;
    DynamicOrientation* orientation;  // owned by the object
};

// Worked: after a quarter of the 1 s leg, x is 100 + 100 × 0.25 = 125. Once that leg is done, a
// further 1 s covers half of the 2 s leg down: y = 100 + 200 × 0.5 = 200.
TEST(MovePointTest, LinearPathAgainstHandValues) {
    Mover m(0.0f, 1000.0f);
    const MovePathRecord path[] = {{100, 100, 1.0}, {200, 100, 2.0}, {200, 300, 0.0}};
    m.orientation->movePoint.SetPoints(3, path);
    struct Case {
        double step;
        float x, y;
    };
    // 100 px in 1 s, then 200 px down in 2 s; the turn of 90 degrees eases nothing here
    // (direction count 0).
    const Case cases[] = {
        {0.25, 125, 100}, {0.5, 175, 100}, {0.25, 200, 100}, {1.0, 200, 200}, {0.5, 200, 250}};
    for (const Case& c : cases) {
        const Vector2 p = m.PositionAfter(c.step);
        EXPECT_FLOAT_EQ(p.x, c.x) << c.step;
        EXPECT_FLOAT_EQ(p.y, c.y) << c.step;
    }
    // The last segment ends: the object stands at its end and the path is over.
    m.PositionAfter(1.0);
    // An index of -1 marks the path as finished, and the moving bits 0xF0 of stateBits are
    // cleared.
    EXPECT_EQ(m.orientation->movePoint.index, -1);
    EXPECT_FLOAT_EQ(m.orientation->centre.y, 300.0f);
    EXPECT_EQ(m.object.stateBits & 0xF0u, 0u);
}

TEST(MovePointTest, SharpTurnEasesTheNextSegment) {
    Mover m(0.0f, 1000.0f);
    m.orientation->directionCount = 4;  // sectors of pi/4: a right angle gives exponent 1
    const MovePathRecord path[] = {{100, 100, 1.0}, {200, 100, 1.0}, {200, 200, 1.0}};
    m.orientation->movePoint.SetPoints(3, path);
    // The exponent is 0 on the first leg and becomes 1 when the right angle at (200,100) starts
    // the next leg. At t = 0.5, for example, y = 100 + 100 × 0.25 = 125.
    EXPECT_EQ(m.orientation->movePoint.ease.exponent, 0);
    m.PositionAfter(1.0);
    EXPECT_EQ(m.orientation->movePoint.ease.exponent, 1);
    struct Case {
        double step;
        float y;  // 100 + 100 t^2
    };
    const Case cases[] = {{0.25, 106.25f}, {0.25, 125.0f}, {0.25, 156.25f}};
    for (const Case& c : cases) {
        const Vector2 p = m.PositionAfter(c.step);
        EXPECT_FLOAT_EQ(p.x, 200.0f);
        EXPECT_NEAR(p.y, c.y, 1e-3f);
    }
}

// A leg of 100 px in 1 s is 100 px/s. A minimum of 150 stretches the end to 250 and a maximum of
// 50 shortens it to 150, while 50 to 300 keeps it at 200. The time stays 1 s, so the half-time
// point is always the midpoint.
TEST(MovePointTest, SpeedLimitsStretchOrShortenTheSegment) {
    struct Case {
        float minSpeed, maxSpeed, endX;
    };
    const Case cases[] = {{150, 300, 250}, {0, 50, 150}, {50, 300, 200}};
    for (const Case& c : cases) {
        Mover m(c.minSpeed, c.maxSpeed);
        const MovePathRecord path[] = {{100, 100, 1.0}, {200, 100, 1.0}};
        m.orientation->movePoint.SetPoints(2, path);
        EXPECT_FLOAT_EQ(m.orientation->movePoint.end.x, c.endX);
        const Vector2 half = m.PositionAfter(0.5);
        EXPECT_FLOAT_EQ(half.x, 100.0f + (c.endX - 100.0f) * 0.5f);
        m.PositionAfter(0.5);
        EXPECT_FLOAT_EQ(m.orientation->centre.x, c.endX) << c.minSpeed << " " << c.maxSpeed;
    }
}

TEST(MovePointTest, StayPointAndSkippingSegmentsInOneCall) {
    Mover m(0.0f, 1000.0f);
    const MovePathRecord path[] = {
        {100, 100, 0.5}, {-1, -1, 0.5}, {300, 100, 0.1}, {400, 100, 0.1}};
    m.orientation->movePoint.SetPoints(4, path);
    // A point of (-1,-1) keeps the object in place for that point's time.
    EXPECT_FLOAT_EQ(m.PositionAfter(0.25).x, 100.0f);  // stays for the segment
    double dt = 10.0;
    MovePathRecord last{};
    // Given 10 s, Advance runs through all the remaining legs in one call, returns -1 for a
    // finished path, and reports the last point, x 400.
    EXPECT_EQ(m.orientation->movePoint.Advance(&dt, &last), -1);
    EXPECT_FLOAT_EQ(last.x, 400.0f);
}

// Game time, not frames: a segment that ends within a frame leaves the object at its end for
// the stand that follows, however long the frames are (the paced 60 Hz display alternates 16
// and 17 ms), eased or not.
TEST(MovePointTest, AStandAfterAMoveIsAtItsPlaceWhateverTheFrameTime) {
    struct Case {
        const char* name;
        std::uint32_t msA, msB;  // frames alternate between the two
        std::int32_t directionCount;
    };
    const Case cases[] = {{"2 ms", 2, 2, 0},          {"16 ms", 16, 16, 0},
                          {"16/17 ms", 16, 17, 0},    {"33 ms", 33, 33, 0},
                          {"16 ms eased", 16, 16, 8}, {"2 ms eased", 2, 2, 8}};
    // The stand begins at 0.7 + 0.61 = 1.31 s. Distances are measured only from 1.35 s, which
    // leaves room for the frame that crosses the boundary.
    for (const Case& c : cases) {
        Mover m(0.0f, 1000.0f);
        m.orientation->directionCount = c.directionCount;
        // Out and back with a sharp turn (eased when sectors are counted), then a stand.
        const MovePathRecord path[] = {
            {100, 100, 0.7}, {200, 150, 0.61}, {120, 160, 0.83}, {-1, -1, 1.0}, {300, 100, 0.5}};
        m.orientation->movePoint.SetPoints(5, path);
        double played = 0.0;
        float farthest = 0.0f;  // from the stand's place while it runs (1.31 s to 2.14 s)
        // The loop stops at 2.1 s, before the stand ends at 2.14 s, so the later move to (300,100)
        // never enters the measurement.
        for (int frame = 0; played < 2.1; ++frame) {
            const double dt = (frame % 2 == 0 ? c.msA : c.msB) * 0.001;
            const Vector2 p = m.PositionAfter(dt);
            played += dt;
            if (played > 1.35)
                farthest = std::max(farthest, std::hypot(p.x - 120.0f, p.y - 160.0f));
        }
        EXPECT_LT(farthest, 1e-3f) << c.name;
    }
}

TEST(MovePointTest, BoundsClampThePathAndTheRestingPlace) {
    Mover m(0.0f, 1000.0f);
    m.orientation->bounds = RECT{0, 0, 150, 480};
    const MovePathRecord path[] = {{100, 100, 1.0}, {300, 100, 1.0}};
    m.orientation->movePoint.SetPoints(2, path);
    // Half size 10: the centre stays at or left of 140.
    EXPECT_FLOAT_EQ(m.PositionAfter(0.5).x, 140.0f);
    m.PositionAfter(1.0);
    EXPECT_FLOAT_EQ(m.orientation->centre.x, 140.0f);

    Vector2 points[] = {{-5, 500}, {10, 10}, {200, -1}};
    const RECT r{0, 0, 100, 100};
    // The return value counts changed coordinates: (-5,500) changes both, (10,10) changes none and
    // (200,-1) changes both, which makes 4.
    EXPECT_EQ(ClampPointsToRect(3, points, &r), 4u);
    EXPECT_FLOAT_EQ(points[0].x, 0.0f);
    EXPECT_FLOAT_EQ(points[0].y, 100.0f);
    EXPECT_FLOAT_EQ(points[2].x, 100.0f);
    EXPECT_FLOAT_EQ(points[2].y, 0.0f);
    EXPECT_EQ(ClampPointsToRect(0, points, &r), 0u);
    Vector2 p{0, 0};
    const Vector2 margin{10.5f, 20.0f};
    // Both coordinates move in by the margin, so the count is 2.
    EXPECT_EQ(ClampToRectWithMargin(1, &p, &r, &margin), 2u);
    EXPECT_FLOAT_EQ(p.x, 10.0f);  // trunc(0 + 10.5)
    EXPECT_FLOAT_EQ(p.y, 20.0f);
}

// With type 1 the capacity is two points, so three points are refused, and so are zero points.
// Either way no path starts.
TEST(MovePointTest, SetPointsRefusesBadCounts) {
    Mover m(0.0f, 1000.0f, 1);
    const MovePathRecord path[] = {{1, 1, 1.0}, {2, 2, 1.0}, {3, 3, 1.0}};
    m.orientation->movePoint.SetPoints(3, path);  // capacity 2
    EXPECT_EQ(m.orientation->movePoint.index, -1);
    m.orientation->movePoint.SetPoints(0, path);
    EXPECT_EQ(m.orientation->movePoint.index, -1);
}

TEST(MovePointTest, WaitHoldsTheObjectAndHandsOnTheRest) {
    Mover m(0.0f, 1000.0f);
    const MovePathRecord path[] = {{100, 100, 1.0}, {200, 100, 1.0}};
    m.orientation->movePoint.SetPoints(2, path);
    m.orientation->waitDuration = 0.5f;
    // Of the 0.5 s wait, the first 0.25 s keeps the object at 100.
    EXPECT_FLOAT_EQ(m.PositionAfter(0.25).x, 100.0f);
    // 0.25 s of the wait remain: 0.25 s of movement follow.
    m.orientation->Update(0.5);
    m.orientation->PostUpdate();
    EXPECT_FLOAT_EQ(m.orientation->centre.x, 125.0f);
    EXPECT_FLOAT_EQ(m.orientation->waitDuration, 0.0f);
}

// The angle is wrapped to whole degrees within ±360 and keeps its sign: 370.7 becomes 10, and -725
// becomes -5.
TEST(OrientationTest, SetAngleStoresWholeDegreesKeepingTheSign) {
    struct Case {
        float in, stored;
    };
    const Case cases[] = {{0.0f, 0.0f}, {-30.0f, -30.0f}, {370.7f, 10.0f}, {-725.0f, -5.0f}};
    for (const Case& c : cases) {
        BasicOrientation o;
        o.Attach(nullptr);
        EXPECT_FLOAT_EQ(o.SetAngle(c.in), c.stored);
        EXPECT_FLOAT_EQ(o.angle, c.stored);
    }
}

// Turns smaller than angleLimit leave drawnAngle and heading alone but still update direction.
// With a limit of 180, the 79-degree turn from 11 to 90 is ignored for drawing while angle records
// 90.
TEST(OrientationTest, DeadBandIgnoresSmallTurnsButTheDirectionFollows) {
    Mover m(0.0f, 100.0f);
    m.orientation->angleLimit = 10;
    m.orientation->SetAngle(9.0f);
    EXPECT_EQ(m.orientation->drawnAngle, 0);
    EXPECT_FLOAT_EQ(m.orientation->heading.x, 1.0f);
    EXPECT_NEAR(m.orientation->direction.y, -std::sin(9.0 * 0.0174533), 1e-6);
    m.orientation->SetAngle(11.0f);
    EXPECT_EQ(m.orientation->drawnAngle, 11);
    m.orientation->angleLimit = 180;
    m.orientation->SetAngle(90.0f);
    EXPECT_EQ(m.orientation->drawnAngle, 11);
    EXPECT_FLOAT_EQ(m.orientation->angle, 90.0f);
}

// SetScale caps each component at 200 and writes the capped value back into the caller's vector.
// ApplyScale leaves the stored scale unchanged.
TEST(OrientationTest, ScaleIsCappedAndApplyScaleKeepsTheStoredOne) {
    BasicOrientation o;
    Vector2 s{300.0f, 0.5f};
    Vector2 out{};
    o.SetScale(&out, &s);
    EXPECT_FLOAT_EQ(s.x, 200.0f);
    EXPECT_FLOAT_EQ(o.scale.x, 200.0f);
    EXPECT_FLOAT_EQ(o.scale.y, 0.5f);
    Vector2 other{3.0f, 4.0f};
    o.ApplyScale(&other);
    EXPECT_FLOAT_EQ(o.scale.x, 200.0f);
}

// A textured mover whose sprite may be mirrored on the allowed axes.
struct FlippingMover : Mover {
    // The texture's resource is a member of the mover. The scale is set last so the sprite scaling
    // starts at (1,1).
    FlippingMover(bool xAllowed, bool yAllowed) : Mover(0.0f, 100.0f) {
        resource.scale = Vector2{1.0f, 1.0f};
        texture = new BasicTexture;
        texture->resource = &resource;
        texture->pivot = Vector2{4.0f, 2.0f};
        texture->xFlipAllowed = xAllowed ? 1 : 0;
        texture->yFlipAllowed = yAllowed ? 1 : 0;
        object.textures.PushBack(reinterpret_cast<std::uintptr_t>(texture));
        object.currentTexture = texture;
        orientation->texture = texture;
        Vector2 s{1.0f, 1.0f};
        orientation->SetScale(nullptr, &s);
    }
    BasicTextureResource resource;
    BasicTexture* texture;  // owned by the object
};

// In y-down screen terms, 45° is up-right and gives quadrant 1 with no flip. 135° gives quadrant 0
// with a flip on y, 225° gives quadrant 2 with both flips, and 315° gives quadrant 3 with a flip
// on x. Coming back to 45 clears both flips.
TEST(OrientationTest, TurnMirrorsTheSpriteByQuadrant) {
    struct Case {
        float degrees;
        std::int32_t quadrant;
        std::int16_t flipX, flipY;
    };
    // Heading (cos a, -sin a): up-right, up-left, down-left, down-right.
    const Case cases[] = {
        {45, 1, 0, 0}, {135, 0, 0, 1}, {225, 2, 1, 1}, {315, 3, 1, 0}, {45, 1, 0, 0}};
    FlippingMover m(true, true);
    for (const Case& c : cases) {
        m.orientation->SetAngle(c.degrees);
        EXPECT_EQ(m.orientation->quadrant, c.quadrant) << c.degrees;
        EXPECT_EQ(m.orientation->flipX, c.flipX) << c.degrees;
        EXPECT_EQ(m.orientation->flipY, c.flipY) << c.degrees;
        EXPECT_FLOAT_EQ(m.orientation->spriteScaling.x, c.flipX ? -1.0f : 1.0f);
        EXPECT_FLOAT_EQ(m.orientation->spriteScaling.y, c.flipY ? -1.0f : 1.0f);
        EXPECT_FLOAT_EQ(m.texture->scaledPivot.y, c.flipY ? -2.0f : 2.0f);
    }
    // Rescaling keeps the mirrored signs.
    m.orientation->SetAngle(225.0f);
    Vector2 s{2.0f, 2.0f};
    Vector2 out{};
    m.orientation->SetScale(&out, &s);
    EXPECT_FLOAT_EQ(out.x, -2.0f);
    EXPECT_FLOAT_EQ(out.y, -2.0f);
    // The draw position moves by the size on a mirrored axis.
    Vector2 at{};
    m.orientation->GetDrawPosition(&at);
    const Vector2 c = m.orientation->centre;
    // On each mirrored axis the draw position moves by the scaled size: 20 × 2 = 40 and 10 × 2 =
    // 20.
    EXPECT_FLOAT_EQ(at.x, c.x + m.orientation->topLeftOffset.x * 2.0f + 40.0f);
    EXPECT_FLOAT_EQ(at.y, c.y + m.orientation->topLeftOffset.y * 2.0f + 20.0f);
}

// Without permission neither axis flips. A vector of (0,5) and a zero vector both leave the
// quadrant at 2.
TEST(OrientationTest, FlipWithoutPermissionChangesNothing) {
    FlippingMover m(false, false);
    m.orientation->SetAngle(225.0f);
    EXPECT_EQ(m.orientation->flipX, 0);
    EXPECT_EQ(m.orientation->flipY, 0);
    Vector2 zeroUp{0.0f, 5.0f};
    m.orientation->SetQuadrant(&zeroUp);
    EXPECT_EQ(m.orientation->quadrant, 2);
    Vector2 zero{0.0f, 0.0f};
    m.orientation->SetQuadrant(&zero);
    EXPECT_EQ(m.orientation->quadrant, 2);
}

TEST(OrientationTest, FaceDirectionSetsTheAnimationSpeed) {
    struct Case {
        float minSpeed, maxSpeed, length, factor;
    };
    // band = (max - min) / 4; v = 1 + (s - band) / (2 band), held in [0.1, 2.5]; 1 / v.
    const Case cases[] = {
        {0, 100, 25, 1.0f},        // s = band
        {0, 100, 75, 0.5f},        // v = 2
        {0, 100, 1000, 0.4f},      // v capped at 2.5
        {0, 100, 0, 1.0f / 0.5f},  // v = 0.5
        {50, 50, 80, 1.0f},        // no band: the normal speed
    };
    // Worked: for 0 to 100 the band is 25. A length of 75 gives v = 1 + 50/50 = 2, so the 0.2
    // interval becomes 0.1.
    for (const Case& c : cases) {
        Mover m(c.minSpeed, c.maxSpeed);
        AnimationTextureResource resource;
        resource.frameCount = 1;
        resource.intervals = std::make_unique<float[]>(1);
        resource.intervals[0] = 0.2f;
        auto* anim = new AnimationTexture;
        anim->resource = &resource;
        anim->frameCount = 1;
        anim->intervals = std::make_unique<float[]>(1);
        m.object.textures.PushBack(reinterpret_cast<std::uintptr_t>(anim));
        m.object.currentTexture = anim;
        const Vector2 d{0.0f, -c.length};
        const float angle = m.orientation->FaceDirection(&d, true);
        // (0,-length) points straight up in y-down coordinates, giving 90 degrees; a zero vector
        // gives 0.
        EXPECT_NEAR(angle, c.length == 0 ? 0.0f : 90.0f, 1e-4f);
        EXPECT_FALSE(std::isnan(anim->intervals[0]));
        EXPECT_FLOAT_EQ(anim->intervals[0], 0.2f * c.factor) << c.length;
        // The resource is cleared because it is a local destroyed before the mover that owns the
        // animation.
        anim->resource = nullptr;
    }
    // A null direction returns 0.
    EXPECT_EQ(Mover(0, 1).orientation->FaceDirection(nullptr, false), 0.0f);
}

// A kTypeRisesAndGoes object is removed once its centre comes within half its height of the water
// line. It is then paused and placed on the line.
TEST(OrientationTest, RisingObjectIsRemovedNearTheWaterLine) {
    WaterLineY = 200.0f;
    Mover m(0.0f, 100.0f);
    m.object.typeId = kTypeRisesAndGoes;
    Vector2 below{100.0f, 300.0f};
    m.orientation->MoveTo(&below);
    EXPECT_NE(m.object.stateBits, kStateRemove);
    Vector2 near{100.0f, 204.0f};  // within half the height (5) of the line
    m.orientation->MoveTo(&near);
    EXPECT_EQ(m.object.stateBits, kStateRemove);
    EXPECT_EQ(m.object.paused, 1);
    EXPECT_FLOAT_EQ(m.orientation->centre.y, 200.0f);
    WaterLineY = 0.0f;
}

// The results are compared with memcmp, so even -0 and +0 or differing rounding would count as a
// mismatch.
TEST(VectorArithTest, PlainAndSseFormsAgreeBitForBit) {
    const Vector2 cases[][2] = {{{1.5f, -2.25f}, {0.1f, 3.0e-8f}},
                                {{1.0e30f, -1.0e-30f}, {-7.0f, 0.3f}},
                                {{123.456f, 0.0f}, {-0.0f, 65504.0f}},
                                {{0.33333334f, 1.0e-38f}, {3.0f, 1.0e38f}}};
    const float factors[] = {0.5f, -3.3f, 1.0e-20f, 7.77f};
    auto same = [](const Vector2& a, const Vector2& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(same(Vec2AddPlain(c[0], c[1]), Vec2AddSse(c[0], c[1])));
        EXPECT_TRUE(same(Vec2SubPlain(c[0], c[1]), Vec2SubSse(c[0], c[1])));
        EXPECT_TRUE(same(Vec2MulPlain(c[0], c[1]), Vec2MulSse(c[0], c[1])));
        for (float f : factors) EXPECT_TRUE(same(Vec2ScalePlain(c[0], f), Vec2ScaleSse(c[0], f)));
    }
    // The moving code gives the same path either way.
    Vector2 ends[2];
    for (int sse = 0; sse < 2; ++sse) {
        // CpuHasSse picks which vector routines the movement uses, so the same 37-frame path must
        // end at identical bits either way.
        CpuHasSse = sse;
        Mover m(30.0f, 70.0f);
        m.orientation->directionCount = 8;
        const MovePathRecord path[] = {{100, 100, 0.7}, {133.3f, 171.1f, 1.3}, {20, 40, 0.9}};
        m.orientation->movePoint.SetPoints(3, path);
        for (int i = 0; i < 37; ++i) m.PositionAfter(0.0333);
        ends[sse] = m.orientation->centre;
    }
    CpuHasSse = 0;
    EXPECT_TRUE(same(ends[0], ends[1]));
}

}  // namespace

namespace {

TEST(OrientationTest, FallingObjectsMeetTheWaterAndDeadFishSurface) {
    // ServicesScope records each service call for TakeServiceCalls.
    const qv::test::ServicesScope services;
    WaterLineY = 200.0f;
    WaterRect = RECT{0, 200, 640, 480};

    Mover dying(0.0f, 100.0f);
    std::strcpy(dying.object.objectName, "Fish3_dead");
    dying.object.stateBits = kStateDying;
    dying.orientation->centre.y = 150.0f;
    dying.orientation->AddFreeFall(2, 150.0f, 0.0f, 0.0f);
    dying.PositionAfter(0.5);  // 150 + 200: into the water
    // The dying object stops on the water line, its fall on axis 2 is removed and one splash call
    // is made.
    EXPECT_FLOAT_EQ(dying.orientation->centre.y, 200.0f);
    EXPECT_EQ(dying.orientation->FindPhysicsByAxis(2), nullptr);
    EXPECT_EQ(qv::test::TakeServiceCalls(), std::vector<std::string>{"splash 3"});

    Mover fish(0.0f, 100.0f);
    fish.object.typeId = kTypeDeadFish;
    fish.orientation->centre = Vector2{700.0f, 190.0f};
    fish.orientation->lifeMeter = 2.0f;
    fish.orientation->AddFreeFall(2, 190.0f, -0.001f, 0.0f);
    fish.PositionAfter(0.01);
    // The dead fish is clamped to the water rectangle's right edge of 640.
    EXPECT_FLOAT_EQ(fish.orientation->centre.x, 640.0f);
    EXPECT_EQ(fish.orientation->lifeMeterOn, 1u) << "life left: it floats and its meter runs";
    EXPECT_EQ(fish.orientation->physics.Count(), 0u);
    // With the life meter at zero the fish pauses and asks the services to start its surfacing.
    fish.orientation->lifeMeter = 0.0f;
    fish.PositionAfter(0.01);
    EXPECT_EQ(fish.object.paused, 1);
    EXPECT_EQ(qv::test::TakeServiceCalls(), std::vector<std::string>{"startDeadFishSurfacing"});

    WaterLineY = 0.0f;
    WaterRect = RECT{0, 0, 0, 0};
}

TEST(OrientationTest, LifeMeterDrainsByLevelAndDepthAndPicksTheFrame) {
    GameServices services = qv::test::RecordingServices();
    // The half score is replaced by 10 × level, so for the test's level-2 fish a quarter is 5. The
    // frame is 0 above 15 life, 1 above 10, 2 above 5, and 3 otherwise.
    services.halfFishScore = [](std::int32_t level) { return 10.0f * level; };
    qv::test::ServicesScope scope(services);
    WaterLineY = 200.0f;
    Mover fish(0.0f, 100.0f);
    std::strcpy(fish.object.objectName, "Fish2_dead");
    auto* anim = static_cast<AnimationTexture*>(fish.object.AddTexture(kTextureAnimation, nullptr));
    fish.object.currentTexture = anim;
    fish.orientation->lifeMeterOn = 1;
    struct Case {
        float life;
        std::uint32_t frame;  // a quarter of level 2's half score is 5
    };
    const Case cases[] = {{16.0f, 0}, {15.0f, 1}, {11.0f, 1}, {10.0f, 2},
                          {6.0f, 2},  {5.0f, 3},  {0.5f, 3},  {-1.0f, 3}};
    for (const Case& c : cases) {
        // The frame is set to 7 before each case, so the result shows Update wrote it. A step of
        // 0.0 picks the frame without draining the meter.
        anim->frame = 7;
        fish.orientation->lifeMeter = c.life;
        fish.orientation->Update(0.0);
        EXPECT_EQ(anim->frame, c.frame) << c.life;
    }
    // Level 2 drains 0.5 a second at the surface, a quarter of that below the water line.
    fish.orientation->centre.y = 200.0f;
    fish.orientation->lifeMeter = 16.0f;
    fish.orientation->Update(1.0);
    EXPECT_FLOAT_EQ(fish.orientation->lifeMeter, 15.5f);
    fish.orientation->centre.y = 201.0f;
    fish.orientation->Update(1.0);
    EXPECT_FLOAT_EQ(fish.orientation->lifeMeter, 15.375f);
    WaterLineY = 0.0f;
}

TEST(OrientationTest, HookShocksWithinFourFifthsOfTheHazardsHalfWidth) {
    static int shocks = 0;
    shocks = 0;
    GameServices services = qv::test::RecordingServices();
    services.hookShock = [](BasicGameObject*) { ++shocks; };
    qv::test::ServicesScope scope(services);
    PlayerGameObject angler;
    CurrentPlayer = &angler;
    Mover hazard(0.0f, 100.0f);
    hazard.object.typeId = kTypeElectricHazard;
    hazard.orientation->size = Vector2{50.0f, 30.0f};  // reach 50 x 0.5 x 0.8 = 20
    struct Case {
        float hookX;
        std::uint32_t typeId;
        std::uint32_t shockActive;
        int shocked;
    };
    // The reach is 20 from the centre at 200: 219.5 and 181 are inside, while 220.5 is outside.
    // There is no shock while one is already active, or when the type is not the hazard.
    const Case cases[] = {{219.5f, kTypeElectricHazard, 0, 1},
                          {220.5f, kTypeElectricHazard, 0, 0},
                          {181.0f, kTypeElectricHazard, 0, 1},
                          {205.0f, kTypeElectricHazard, 1, 0},
                          {205.0f, kTypeElectricHazard + 1, 0, 0}};
    for (const Case& c : cases) {
        shocks = 0;
        hazard.object.typeId = c.typeId;
        angler.shockActive = c.shockActive;
        HookPosition = Vector2{c.hookX, 100.0f};
        Vector2 at{200.0f, 100.0f};
        // MoveTo is the call in which the hazard checks the hook; HookPosition and CurrentPlayer
        // are the globals it reads.
        hazard.orientation->MoveTo(&at);
        EXPECT_EQ(shocks, c.shocked) << c.hookX << " " << c.typeId << " " << c.shockActive;
    }
    HookPosition = Vector2{0.0f, 0.0f};
    CurrentPlayer = nullptr;
}

}  // namespace

namespace {

// The linear move runs at maxSpeed 80 for wanderDurationMax of 1 s and sets the moving bits to
// 0x10. It reaches 140 after 0.5 s and 180 at the end, where the path finishes.
TEST(MovePointTest, StraightMoveRunsForTheLongestWanderTime) {
    Mover m(0.0f, 80.0f, 1);
    const Vector2 right{1.0f, 0.0f};
    m.orientation->StartLinearMove(&right);
    EXPECT_EQ(m.object.stateBits & 0xF0u, 0x10u);
    EXPECT_FLOAT_EQ(m.orientation->moveVector.x, 80.0f);
    EXPECT_FLOAT_EQ(m.PositionAfter(0.5).x, 140.0f);
    m.PositionAfter(0.5);
    EXPECT_EQ(m.orientation->movePoint.index, -1);
    EXPECT_FLOAT_EQ(m.orientation->centre.x, 180.0f);
}

}  // namespace
