/*
 * Drives fish and enemies made from Creature texts through frames of the stage list. The tests
 * check how they enter, wander, spot and chase the hook or prey, aim, give up and regain speed,
 * and how enemies attack with clouds. They also check the template reader and the recovery of a
 * lost level-4 fish. Make packs a creature's template and builds it in the stage list with the
 * water as its bounds; Frame runs update, post-update and the lure pass; Angler sets up a player
 * whose bait the fish can bite. Most looping tests empty the stage list at the end of each case so
 * the next case starts with none.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "FishTestSupport.h"
#include "base/DebugLog.h"
#include "base/MathUtil.h"
#include "base/Random.h"
#include "engine/Buffer/PowerMeter.h"
#include "engine/ObjectManager.h"
#include "game/fish/SpawnAreas.h"

namespace {

using qv::test::Bites;
using qv::test::Creature;
using qv::test::FishTest;
using qv::test::Layer;
using qv::test::Shocks;

// Mask for the mode bits of stateBits as the tests read them: 0x80 swimming in, 0x10 wandering,
// 0x20 chasing, and 0x40 after ReturnToBitePosition ends a chase.
constexpr std::uint32_t kNibble = 0xF0;

// StartEscape from a spawn at x enters from the water's right edge, 640, when x is 320 or more,
// and from 0 when it is 319. It sets stateBits to 0x81 and unpauses. The swim in lasts the
// distance over maxSpeed with no easing, e.g. (640 - 500) / 60 ≈ 2.33 s, and the wander area is
// centred on the spawn.
TEST_F(FishTest, EntersFromTheNearerSideAndWandersAroundItsSpawnPoint) {
    struct Case {
        float x;
        float startX;
    };
    for (const Case c : {Case{500, 640}, Case{320, 640}, Case{319, 0}}) {
        SCOPED_TRACE(c.x);
        Creature creature;
        creature.stayChance = 0.0f;
        BasicGameObject* fish = Make(creature);
        WaterCreatureOrientation* w = Water(fish);
        fish->paused = 1;
        const Vector2 spawn{c.x, 300.0f};
        w->StartEscape(&spawn);
        EXPECT_EQ(fish->stateBits, 0x81u);
        EXPECT_EQ(fish->paused, 0);
        EXPECT_FLOAT_EQ(w->movePoint.start.x, c.startX);
        EXPECT_FLOAT_EQ(w->movePoint.end.x, c.x);
        const double swim = std::fabs(c.x - c.startX) / creature.maxSpeed;
        EXPECT_DOUBLE_EQ(w->movePoint.segmentDuration, swim);
        EXPECT_EQ(w->movePoint.ease.exponent, 0);
        EXPECT_FLOAT_EQ(w->initialCentre.x, c.x);
        double t = 0.0;
        // Steps of 0.05 s stop short of the swim's end, so the fish must still be swimming in; the
        // next frame, of the remainder plus 0.01 s, crosses it.
        while (t + 0.05 < swim) {
            Frame(0.05);
            t += 0.05;
        }
        EXPECT_EQ(fish->stateBits & kNibble, 0x80u) << "still swimming in";
        Frame(swim - t + 0.01);
        EXPECT_EQ(fish->stateBits & kNibble, 0x10u) << "wandering";
        EXPECT_NEAR(w->movePoint.start.x, c.x, 0.5f) << "the path starts where the swim ended";
        // Ten seconds of 0.05 s frames; the centre must stay within 40 px across and 20 px up or
        // down of the spawn, the 40 and 20 of the creature text's water line, plus half a pixel.
        for (int i = 0; i < 200; ++i) {
            Frame(0.05);
            EXPECT_LE(std::fabs(w->centre.x - c.x), 40.5f);
            EXPECT_LE(std::fabs(w->centre.y - 300.0f), 20.5f);
        }
        TheStageObjectManager.RemoveAllObjects();
    }
}

// The strike meter the fixture fish names.
constexpr const char* kHookMeter =
    "[LineYSpecific]\n,1\n[PMOType]\n,2\n[BasicMeterInfo]\n,1.2,4,ff1c3f8a,ff3a78c8\n"
    "[HookMeterInfo]\n,0.5\n[NumYLine]\n,2\n[YLineInfo]\n,50,ffff3a2a\n[YLineInfo]\n,50,ff3068b4\n";

// The default layer sees 60 px, so bait 59 px to the right is spotted and bait 61 px away is not.
// Within the first 0.02 s frame the fish chases and records its own centre as the bite position.
// The loop below then allows up to 49 more frames, 1.0 s in all, for the bite to reach the angler
// and hook the fish.
TEST_F(FishTest, SpotsTheHookInItsLayerAndBitesWithinASecond) {
    for (const bool inside : {true, false}) {
        SCOPED_TRACE(inside);
        BasicGameObject* fish = Make(Creature{});
        WaterCreatureOrientation* w = Water(fish);
        w->NewWanderPath(nullptr);
        ASSERT_EQ(fish->stateBits & kNibble, 0x10u);
        BasicGameObject* bait = Angler(Vector2{w->centre.x + (inside ? 59.0f : 61.0f), 300.0f});
        // Packed before the first frame, since the creature text names FishHook_01_01.txt as its
        // power meter.
        Pack("FishHook_01_01.txt", kHookMeter, "PowerMeter");
        Frame(0.02);
        if (inside) {
            EXPECT_EQ(fish->stateBits & kNibble, 0x20u) << "chasing in the same frame";
            EXPECT_EQ(w->target.object, bait);
            EXPECT_FLOAT_EQ(w->target.bitePosition.x, w->centre.x);
        } else {
            EXPECT_EQ(fish->stateBits & kNibble, 0x10u);
        }
        // The bite reaches the angler, which strikes: the fish is on the hook.
        for (int i = 0; i < 49 && angler_->hooked == 0; ++i) Frame(0.02);
        if (inside) {
            ASSERT_EQ(angler_->hooked, 1u) << "a bite within 1.0 s";
            EXPECT_EQ(angler_->hookedObject, fish);
        } else {
            EXPECT_EQ(angler_->hooked, 0u);
        }
        // CurrentPlayer is cleared before the angler is deleted, so no global is left pointing at
        // it.
        ThePowerMeterPair.Reset();
        TheStageObjectManager.RemoveAllObjects();
        CurrentPlayer = nullptr;
        delete angler_;
        angler_ = nullptr;
    }
}

// The level-2 hunter (type 12) passes over the type-12 prey at 20 px and the type-13 prey at 30
// px, and takes the type-11 fish at 80 px, one level below; so SpotTarget returns 1. An enemy of
// type 2 with the same 100 px sight finds no target, and its mode bits stay 0.
TEST_F(FishTest, HuntsOnlyTheFishOneLevelBelow) {
    Creature hunter;
    hunter.typeId = 12;
    hunter.layers = {Layer{100.0f}};
    BasicGameObject* fish = Make(hunter, "Hunter.txt");
    Creature prey;
    prey.typeId = 11;
    prey.x = 380.0f;
    BasicGameObject* level1 = Make(prey, "Prey1.txt");
    prey.typeId = 12;
    prey.x = 320.0f;
    Make(prey, "Prey2.txt");
    prey.typeId = 13;
    prey.x = 330.0f;
    Make(prey, "Prey3.txt");
    EXPECT_EQ(Water(fish)->SpotTarget(), 1);
    EXPECT_EQ(Water(fish)->target.object, level1);

    hunter.typeId = 2;  // an enemy of level 2 with the same sight
    BasicGameObject* enemy = Make(hunter, "Enemy.txt");
    EXPECT_EQ(Water(enemy)->SpotTarget(), 0);
    EXPECT_EQ(enemy->stateBits & kNibble, 0u);
}

// A level-2 fish aiming 3° off its heading hits the aim exactly; at 14° it strays at most 5 px per
// axis, and at 25° up to the layer's full 10 px. A level-1 fish uses the full 10 px even at 1°.
// The beyond-half checks stop a bound from passing merely because every draw stays tiny.
TEST_F(FishTest, AimsWiderTheMoreItMustTurn) {
    struct Case {
        std::uint32_t level;
        double degrees;
        float maxDeviation;  // every draw within it
        bool beyondHalf;     // some draw beyond half of it
    };
    for (const Case c : {Case{2, 3.0, 0.0f, false}, Case{2, 14.0, 5.0f, false},
                         Case{2, 25.0, 10.0f, true}, Case{1, 1.0, 10.0f, true}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " at " << c.degrees);
        WaterCreatureOrientation w;
        w.waterKind = kWaterObjectFish;
        w.level = c.level;
        w.centre = Vector2{300.0f, 300.0f};
        w.heading = Vector2{1.0f, 0.0f};
        w.layers.emplace_back();
        w.layers[0].aimSpreadX = 10.0f;
        w.layers[0].aimSpreadY = 10.0f;
        w.target.layer = &w.layers[0];
        const double a = c.degrees * 3.14159265358979 / 180.0;
        // The aim is 100 px from the centre at that angle from the heading (1, 0), with the y term
        // subtracted so that the aim lies above.
        const Vector2 aim{static_cast<float>(300.0 + 100.0 * std::cos(a)),
                          static_cast<float>(300.0 - 100.0 * std::sin(a))};
        float most = 0.0f;
        // 500 draws; most keeps the largest deviation on either axis.
        for (int i = 0; i < 500; ++i) {
            const Vector2 p = w.SpreadAim(aim);
            most = std::max({most, std::fabs(p.x - aim.x), std::fabs(p.y - aim.y)});
        }
        // The 0.001 covers float rounding at the bound.
        EXPECT_LE(most, c.maxDeviation + 0.001f);
        if (c.beyondHalf) {
            EXPECT_GT(most, c.maxDeviation * 0.5f);
        }
        if (c.maxDeviation == 0.0f) {
            EXPECT_EQ(most, 0.0f) << "exactly at the target";
        }
    }
}

// At a chaseCount of 5 the fish gives up where it is: the wander area moves to its centre, it
// keeps facing as it headed, and it waits 0.5 to 1.0 s, the creature's wait range. At a count of 4
// it swims back to the bite position at (300, 300), a segment of hypot(50, 20) / 60 ≈ 0.90 s. Both
// counts set mode 0x40 and clear chaseCount, for heading 0 and 180 alike.
TEST_F(FishTest, GivesUpAtItsChaseLimit) {
    for (const float heading : {0.0f, 180.0f}) {
        for (const float count : {5.0f, 4.0f}) {
            SCOPED_TRACE(testing::Message() << "heading " << heading << " count " << count);
            Creature creature;
            creature.typeId = 13;
            BasicGameObject* fish = Make(creature);
            WaterCreatureOrientation* w = Water(fish);
            w->SetAngle(heading);
            w->centre = Vector2{350.0f, 320.0f};
            w->target.bitePosition = Vector2{300.0f, 300.0f};
            w->chaseCount = count;
            w->ReturnToBitePosition();
            EXPECT_EQ(fish->stateBits & kNibble, 0x40u);
            EXPECT_FLOAT_EQ(w->chaseCount, 0.0f);
            if (count == 5.0f) {
                EXPECT_FLOAT_EQ(w->moveVector.x, heading == 0.0f ? 0.0f : -1.0f);
                EXPECT_FLOAT_EQ(w->moveVector.y, 0.0f);
                EXPECT_FLOAT_EQ(w->initialCentre.x, 350.0f) << "the wander area moves here";
                EXPECT_FLOAT_EQ(w->movePoint.end.x, 350.0f);
                EXPECT_EQ(w->heading.x < 0.0f, heading != 0.0f) << "facing as it headed";
                EXPECT_GE(w->movePoint.segmentDuration, 0.5);
                EXPECT_LE(w->movePoint.segmentDuration, 1.0);
            } else {
                EXPECT_FLOAT_EQ(w->movePoint.end.x, 300.0f);
                EXPECT_FLOAT_EQ(w->movePoint.end.y, 300.0f);
                EXPECT_NEAR(w->movePoint.segmentDuration,
                            std::hypot(50.0, 20.0) / creature.maxSpeed, 1e-6);
            }
            TheStageObjectManager.RemoveAllObjects();
        }
    }
}

// After StartSpeedRamp(4.0), maxSpeed holds at 60 until a full second of 0.25 s ticks has passed.
// It then rises in whole-second steps of 0.1875 of 60, which is 11.25 each: 26.25, 37.5, 48.75,
// then 60. A copy made mid-ramp swims at the full 60.
TEST_F(FishTest, RecoversSpeedInWholeSecondSteps) {
    BasicGameObject* fish = Make(Creature{});
    WaterCreatureOrientation* w = Water(fish);
    w->StartSpeedRamp(4.0f);
    EXPECT_FLOAT_EQ(w->maxSpeed, 60.0f) << "untouched until the first step";
    const float expected[] = {0.4375f, 0.625f, 0.8125f, 1.0f};
    for (int second = 0; second < 4; ++second) {
        for (int i = 0; i < 4; ++i) w->TickSpeedRamp(0.25f);
        EXPECT_FLOAT_EQ(w->maxSpeed, expected[second] * 60.0f) << "at " << second + 1 << " s";
        if (second == 1) {
            BasicGameObject copy(*fish);
            EXPECT_FLOAT_EQ(Water(&copy)->maxSpeed, 60.0f) << "a clone swims at full speed";
        }
    }
}

// An enemy (type 2) at speed 20, with a 200 px layer and a 0.5 s chase time, starts chasing a hook
// 80 or 120 px away. Its first chase segment ends between 0.48 s and 0.52 s of frames, and only
// the hook at 80 px gets an ink cloud (type 410) then. The next cloud waits: there is none more by
// 5.32 s and one more by 6.12 s.
TEST_F(FishTest, EnemiesAttackWhenCloseEnoughAndRested) {
    PackCloud("IkaSumiEffect_01.txt", 410, 1, 64);
    for (const float away : {80.0f, 120.0f}) {
        SCOPED_TRACE(away);
        Creature creature;
        creature.typeId = 2;
        creature.maxSpeed = 20.0f;
        creature.layers = {Layer{200.0f, 0.0f, 0.0f, 0.5f}};
        BasicGameObject* enemy = Make(creature);
        Water(enemy)->NewWanderPath(nullptr);
        Angler(Vector2{300.0f + away, 300.0f});
        Frame(0.02);
        ASSERT_EQ(enemy->stateBits & kNibble, 0x20u);
        for (int i = 0; i < 23; ++i) Frame(0.02);
        EXPECT_EQ(CountType(410), 0) << "not before the first chase segment ends";
        Frame(0.04);
        if (away > 100.0f) {
            EXPECT_EQ(CountType(410), 0);
        } else {
            EXPECT_EQ(CountType(410), 1) << "at the end of the first chase segment";
            for (int i = 0; i < 240; ++i) Frame(0.02);
            EXPECT_EQ(CountType(410), 1) << "the next not before 5 s";
            for (int i = 0; i < 40; ++i) Frame(0.02);
            EXPECT_EQ(CountType(410), 2);
        }
        TheStageObjectManager.RemoveAllObjects();
        CurrentPlayer = nullptr;
        delete angler_;
        angler_ = nullptr;
    }
}

// A slow skull enemy (type 3) beside the hook at (320, 300) runs for 10 s of 0.04 s frames. The
// type-411 clouds counted at the end must number 2 or 3, and the fixture's hookShock service must
// have been handed a 411 cloud.
TEST_F(FishTest, SkullCloudsShockTheAnglerThroughTheHook) {
    PackCloud("SkullAttackEffect_01.txt", 411, 2, 60);
    Creature creature;
    creature.typeId = 3;
    creature.maxSpeed = 5.0f;
    creature.layers = {Layer{200.0f, 0.0f, 0.0f, 0.5f}};
    BasicGameObject* enemy = Make(creature);
    Water(enemy)->NewWanderPath(nullptr);
    Angler(Vector2{320.0f, 300.0f});
    int clouds = 0;
    for (int i = 0; i < 25 * 10; ++i) {
        Frame(0.04);
        // Only the count after the last frame is kept.
        clouds = qv::test::FishTest::CountType(411);
    }
    // At the first re-aim, then not before 4 s each; the enemy's bite on the hook costs the
    // angler a chance and sends it back, so a later re-aim may come late.
    EXPECT_GE(clouds, 2);
    EXPECT_LE(clouds, 3) << "no more often than every 4 s";
    ASSERT_FALSE(Shocks().empty()) << "the hook inside a cloud";
    EXPECT_EQ(Shocks()[0]->typeId, 411);
}

// Game time, not frames: a path that ends within a frame and goes on into a stand leaves the
// creature where the path ended, whatever the time between frames.
TEST_F(FishTest, AStandAfterAPathIsWhereThePathEndedWhateverTheFrameTime) {
    // Each case alternates two frame lengths in milliseconds, from 2 ms up to 33 ms, including the
    // uneven 16/17 pair.
    struct Case {
        std::uint32_t msA, msB;  // frames alternate between the two
    };
    for (const Case c : {Case{2, 2}, Case{16, 16}, Case{16, 17}, Case{33, 33}}) {
        SCOPED_TRACE(testing::Message() << c.msA << "/" << c.msB << " ms");
        Creature creature;  // every wander point a stand
        BasicGameObject* fish = Make(creature);
        WaterCreatureOrientation* w = Water(fish);
        const MovePathRecord path[] = {{300, 300, 0.93}, {340, 310, 1.0}};
        // Two path points replace the wander path; play then runs to 1.4 s.
        w->movePoint.SetPoints(2, path);
        double played = 0.0;
        float farthest = 0.0f;  // from the end of the path while the stand runs
        for (int frame = 0; played < 1.4; ++frame) {
            const double dt = (frame % 2 == 0 ? c.msA : c.msB) * 0.001;
            Frame(dt);
            played += dt;
            // From 0.97 s of played time on, every case is past the path's end, so any drift from
            // (340, 310) can only come from the stand.
            if (played > 0.97) {
                farthest =
                    std::max(farthest, std::hypot(w->centre.x - 340.0f, w->centre.y - 310.0f));
            }
        }
        EXPECT_EQ(fish->stateBits & kNibble, 0x10u) << "wandering";
        EXPECT_LT(farthest, 1e-3f);
        TheStageObjectManager.RemoveAllObjects();
    }
}

// With waits of 0 and a stayChance of 100, every path ends at once; a single 0.5 s frame must
// still return and leave the fish wandering.
TEST_F(FishTest, AFrameEndsEvenWhenEveryPathEndsAtOnce) {
    BasicGameObject* fish = Make(Creature{});
    WaterCreatureOrientation* w = Water(fish);
    w->waitMin = w->waitMax = 0.0f;
    w->stayChance = 100.0f;
    w->NewWanderPath(nullptr);
    Frame(0.5);
    EXPECT_EQ(fish->stateBits & kNibble, 0x10u);
}

// Each bad value must make the template read throw EXEP_BasicErrAtFileRead, with kReadErrBadValue
// and the file's name in its record: a layer chase time of 0, a maxSpeed of 0, a wanderMin of 0 or
// a waitMax of 0. The default creature must load. Either branch fails whichever case took the
// wrong path.
TEST_F(FishTest, TheReaderRefusesValuesThatWouldHoldTheFrame) {
    struct Case {
        const char* name;
        Creature creature;
    };
    Creature zeroChase;
    zeroChase.layers = {Layer{60.0f, 0.0f, 0.0f, 0.0f}};
    Creature still;
    still.maxSpeed = 0.0f;
    Creature noWander;
    noWander.wanderMin = 0.0f;
    Creature noWait;
    noWait.waitMax = 0.0f;
    Creature fine;
    for (const Case& c :
         {Case{"zero chase time", zeroChase}, Case{"no speed", still},
          Case{"no wander time", noWander}, Case{"no wait", noWait}, Case{"fine", fine}}) {
        SCOPED_TRACE(c.name);
        // The fine case gets Bad0.txt and every bad case Bad1.txt, each repacked with its own text
        // before the read.
        const std::string name = std::string("Bad") + (c.name[0] == 'f' ? "0" : "1") + ".txt";
        Pack(name, qv::test::CreatureText(c.creature), "Template");
        ParseFileInfo info;
        info.fileName = name;
        try {
            TheGameSystem.CreateObjectFromTemplate(&TheStageObjectManager, name.c_str(), &info);
            EXPECT_STREQ(c.name, "fine");
        } catch (EXEP_BasicErrAtFileRead& e) {
            ASSERT_NE(e.Record(), nullptr);
            EXPECT_EQ(e.Record()->code, kReadErrBadValue);
            EXPECT_NE(e.Record()->fileName.find(name), std::string::npos) << e.Record()->fileName;
            EXPECT_STRNE(c.name, "fine");
        }
    }
}

// A level-4 fish (type 14) with a NaN centre x and a path index of -1 must come back from
// PostUpdate with 0. Its centre x is then 320 and its stateBits exactly 0x10. The debug log must
// start with VLVL4FAIL BPosi.x= and hold the y of 300.
TEST_F(FishTest, ALevel4FishLostOutOfTheWaterIsPutBack) {
    Creature creature;
    creature.typeId = 14;
    BasicGameObject* fish = Make(creature);
    WaterCreatureOrientation* w = Water(fish);
    w->NewWanderPath(nullptr);
    w->centre = Vector2{std::nanf(""), 300.0f};
    w->movePoint.index = -1;
    const std::string log = data_ / "Debug.txt";
    // DebugReport is on only around PostUpdate, and the log is closed before it is read back.
    ASSERT_TRUE(TheDebugLog.Open(log.c_str(), "wt"));
    DebugReport = 1;
    EXPECT_EQ(w->PostUpdate(), 0);
    DebugReport = 0;
    TheDebugLog.Close();
    EXPECT_FLOAT_EQ(w->centre.x, 320.0f);
    EXPECT_EQ(fish->stateBits, 0x10u);
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // rfind at position 0 checks that the log begins with the prefix.
    EXPECT_EQ(text.rfind("VLVL4FAIL BPosi.x=", 0), 0u) << text;
    EXPECT_NE(text.find("BPosi.y=300.000000\n"), std::string::npos) << text;
}

}  // namespace
