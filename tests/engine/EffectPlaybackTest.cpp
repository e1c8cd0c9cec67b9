/*
 * Playback tests that write effect texts into the test's data folder and load them through
 * LoadEffect for a slot of a given value type. They then step frames with Update followed by
 * ApplyAll. Each text is a run of bracketed keys, each followed by a comma-led value line, and
 * VectorPoints assembles one-segment vector files from short point specs. The tests trace slot
 * values frame by frame through interpolation, point and segment repeats, hold points, update
 * intervals and random bounds. They then check the commands run when an effect ends. LoadCode and
 * the read-error tests check which error record a malformed file raises.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "EngineTestSupport.h"
#include "base/Random.h"
#include "engine/Orientation.h"

namespace {

using qv::test::EngineTest;

class EffectPlaybackTest : public EngineTest {
  protected:
    void WriteEffect(const std::string& name, const std::string& text) {
        // Effect files go under an Effect subfolder of the data folder, which is created on first
        // use.
        std::filesystem::create_directories(data_ / "Effect");
        data_.Write("Effect/" + name, text);
    }
    void CopyFixture(const std::string& name) {
        WriteEffect(name, qv::test::EngineFixture("Effect/" + name));
    }
    // One frame of the effect steps.
    void Frame(double dt) {
        // Every frame runs Update before ApplyAll, and the tests read the slots only after both.
        TheEffectManager.Update(dt);
        TheEffectManager.ApplyAll();
    }
    // The read-error code of loading the file as a position effect, or -1 when it loads.
    // Each text under a name of its own: the cache keeps a file's first bytes.
    // The reason code of the load's read error, kScan for a value line refused, -1 loaded.
    static constexpr int kScan = -2;
    int LoadCode(const std::string& text) {
        // The counter is bumped before use, so the first call writes Broken1.txt, the next
        // Broken2.txt, and so on.
        const std::string name = "Broken" + std::to_string(++loads_) + ".txt";
        WriteEffect(name, text);
        BasicGameObject object;
        try {
            // effectScale is the live value and effectPosition the slot; bit 1 marks the effect.
            TheEffectManager.LoadEffect<Vector2>(name.c_str(), &object.effectScale,
                                                 &object.effectPosition, &object, 1);
        } catch (const EXEP_BasicErrAtFileRead& e) {
            // A failed load must leave the manager empty.
            EXPECT_EQ(TheEffectManager.Count(), 0u) << "nothing is added";
            // A scan-format record is told apart by its dynamic type; any other record reports its
            // own code.
            return dynamic_cast<const PFI_ScanfFormErr*>(e.Record()) != nullptr ? kScan
                                                                                : e.Record()->code;
        }
        // A load that works is cleared so the next case starts with no effects.
        TheEffectManager.Clear();
        return -1;
    }

    // The object shared by the playback tests for their slots, bits and commands.
    BasicGameObject object_;
    int loads_ = 0;
};

// A one-segment vector file of absolute points: "x,y,duration[,interpolation]" each.
std::string VectorPoints(const std::string& points, int segmentRepeat = 0, int segmentJump = 0,
                         const std::string& pointTiming = "0,0") {
    // Each point spec is "x,y,duration[,interpolation]", and specs are separated by ';'.
    std::string body;
    int n = 0;
    std::size_t at = 0;
    while (at < points.size()) {
        const std::size_t end = points.find(';', at);
        const std::string p = points.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? points.size() : end + 1;
        float x = 0, y = 0, d = 0;
        int interp = 0;
        // Fields missing from a spec keep their zero defaults: "40,0,0" gives interpolation 0, and
        // "5,5,1.0,2" gives 2.
        std::sscanf(p.c_str(), "%f,%f,%f,%d", &x, &y, &d, &interp);
        // std::to_string writes six decimals, for example "1.000000", which the interval test
        // searches for. Only the first point takes pointTiming as its repeat and jump; the others
        // get "0,0".
        body += "[EPInfo]\n,1,1," + std::to_string(interp) + ",0,0,0,3\n[ABSEPAddInfo]\n,6\n" +
                "[EPValueInfo]\n," + std::to_string(x) + "," + std::to_string(y) +
                "\n[BasicEffectElementInfo]\n," + std::to_string(d) + ",0.0," +
                (n == 0 ? pointTiming : std::string("0,0")) + "\n";
        ++n;
    }
    // The point count is written before the points. The segment end carries the segment's repeat
    // and jump.
    return "[NumEPoint]\n," + std::to_string(n) + "\n" + body +
           "[SegmentEndPoint]\n[BasicEffectElementInfo]\n,0.0,0.0," +
           std::to_string(segmentRepeat) + "," + std::to_string(segmentJump) + "\n";
}

TEST_F(EffectPlaybackTest, ShortFixturePlaysToItsEndAndKeepsTheAngle) {
    CopyFixture("RollingQuarterTurn.txt");
    object_.orientation = new BasicOrientation;
    std::int16_t live = 0;
    Effect* e = TheEffectManager.LoadEffect<std::int16_t>(
        "RollingQuarterTurn.txt", &live, &object_.effectRolling, &object_, kEffectBitRolling);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "RollingQuarterTurn.txt");
    // The loader works from a copy at the data folder's root, and the test expects that copy to be
    // gone after the load.
    EXPECT_FALSE(data_.Exists("RollingQuarterTurn.txt")) << "the temporary copy is gone";
    object_.effectBits |= kEffectBitRolling;
    struct Step {
        double dt;
        std::int16_t angle;
    };
    // Elapsed times are 0.25, 0.75 and 1.0 s: 90 x 0.25 = 22.5 gives 22, 67.5 gives 67, and then
    // 90.
    const Step steps[] = {{0.25, 22}, {0.5, 67}, {0.25, 90}};  // trunc(90 t)
    for (const Step& s : steps) {
        Frame(s.dt);
        EXPECT_EQ(object_.effectRolling, s.angle) << s.dt;
    }
    // The effect reaches its end in this frame, but its end command has not run yet.
    EXPECT_EQ(e->finished, 1);
    EXPECT_EQ(object_.paused, 0);
    // The frame after the end removes the effect and runs its command.
    Frame(0.1);
    EXPECT_EQ(TheEffectManager.Count(), 0u);
    EXPECT_EQ(object_.paused, 3) << "the end-of-effect command ran";
    EXPECT_EQ(object_.effectBits, 0u);
    // The last angle of 90 is written into the orientation when the effect is removed.
    EXPECT_FLOAT_EQ(object_.orientation->angle, 90.0f) << "written back";
    object_.paused = 0;
    // A further frame must not run the command again.
    Frame(0.1);
    EXPECT_EQ(object_.paused, 0) << "only once";
}

TEST_F(EffectPlaybackTest, VectorFixtureRepeatsItsSegmentAndIsClosedByTheSecond) {
    CopyFixture("PositionHopTwice.txt");
    object_.orientation = new BasicOrientation;
    Vector2 live{-3.0f, -3.0f};
    Effect* e = TheEffectManager.LoadEffect<Vector2>(
        "PositionHopTwice.txt", &live, &object_.effectPosition, &object_, kEffectBitPosition);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->segmentCount, 2u);
    EXPECT_EQ(e->commandCount, 2u);
    // Before any frame, the slot holds the live value.
    EXPECT_FLOAT_EQ(object_.effectPosition.x, -3.0f) << "the slot starts from the live value";
    object_.effectBits |= kEffectBitPosition;
    struct Step {
        double dt;
        float x, y;
    };
    // Elapsed times are 0.25, 0.75 and 1.0 s in the first pass, then 1.25 and 2.0 s in the second.
    const Step steps[] = {
        {0.25, 50, 0}, {0.5, 100, 25},  {0.25, 0, 0},  // back to the start for the repeat
        {0.25, 50, 0}, {0.75, 100, 50},                // the second pass ends the effect
    };
    for (const Step& s : steps) {
        Frame(s.dt);
        EXPECT_FLOAT_EQ(object_.effectPosition.x, s.x) << s.dt;
        EXPECT_FLOAT_EQ(object_.effectPosition.y, s.y) << s.dt;
    }
    EXPECT_EQ(e->finished, 1);
    Frame(0.1);
    EXPECT_EQ(TheEffectManager.Count(), 0u);
    // The end commands set the remove state and leave paused at 4.
    EXPECT_EQ(object_.stateBits, kStateRemove);
    EXPECT_EQ(object_.paused, 4) << "the commands ran in order";
    EXPECT_FLOAT_EQ(object_.orientation->centre.x, 100.0f);
    EXPECT_FLOAT_EQ(object_.orientation->centre.y, 50.0f);
}

TEST_F(EffectPlaybackTest, ColourFixtureChangesOnlyItsMaskedComponent) {
    CopyFixture("BlueTint.txt");
    Colour4 live;
    live.r = 1.0f;
    live.g = 0.5f;
    live.b = 0.25f;
    live.a = 1.0f;
    object_.effectColour.r = 0.3f;  // what an earlier effect left
    Effect* e = TheEffectManager.LoadEffect<Colour4>("BlueTint.txt", &live, &object_.effectColour,
                                                     &object_, kEffectBitColour);
    ASSERT_NE(e, nullptr);
    object_.effectBits |= kEffectBitColour;
    Frame(1.0);
    // Blue goes from 0.25 toward 1.0 over 2 s; at 1 s it is 0.25 + 0.5 x 0.75 = 0.625.
    EXPECT_FLOAT_EQ(object_.effectColour.b, 0.625f);
    // Components outside the mask come from the live value, so the 0.3 left in the slot is
    // replaced by 1.0.
    EXPECT_FLOAT_EQ(object_.effectColour.r, 1.0f);
    EXPECT_FLOAT_EQ(object_.effectColour.g, 0.5f);
    EXPECT_FLOAT_EQ(object_.effectColour.a, 1.0f);
    Frame(1.0);
    EXPECT_FLOAT_EQ(object_.effectColour.b, 1.0f);
    // A zero-length frame is enough to remove the finished effect.
    Frame(0.0);
    EXPECT_EQ(TheEffectManager.Count(), 0u);
    EXPECT_EQ(object_.stateBits & 0x40u, 0x40u) << "the state command ran";
}

TEST_F(EffectPlaybackTest, TheNextSegmentsFirstPointTakesTheLiveValueWhenReached) {
    // A one-point segment heads for the first point of the next, which reads the live value.
    WriteEffect("ToLive.txt",
                "[NumEPoint]\n,2\n"
                "[EPInfo]\n,1,1,0,0,0,0,3\n[ABSEPAddInfo]\n,6\n[EPValueInfo]\n,0,0\n"
                "[BasicEffectElementInfo]\n,1.0,0.0,0,0\n"
                "[SegmentEndPoint]\n[BasicEffectElementInfo]\n,0.0,0.0,0,0\n"
                "[EPInfo]\n,1,2,0,0,0,0,3\n[BasicEffectElementInfo]\n,0.0,0.0,0,0\n"
                "[SegmentEndPoint]\n[BasicEffectElementInfo]\n,0.0,0.0,0,0\n");
    Vector2 live{10, 20};
    Effect* e = TheEffectManager.LoadEffect<Vector2>("ToLive.txt", &live, &object_.effectPosition,
                                                     &object_, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->segmentCount, 2u);
    // The live value changes after the load, and the next point reads the new value.
    live = {100, 60};  // moved since the load
    // Halfway from (0,0) toward the live (100,60) gives (50,30).
    Frame(0.5);
    EXPECT_FLOAT_EQ(object_.effectPosition.x, 50.0f);
    EXPECT_FLOAT_EQ(object_.effectPosition.y, 30.0f);
}

TEST_F(EffectPlaybackTest, PointRepeatsJumpBackOnlyTheFirstTime) {
    // The second point replays the first two once; the segment itself repeats once.
    WriteEffect("Replay.txt",
                "[NumEPoint]\n,3\n"
                "[EPInfo]\n,1,1,0,0,0,0,3\n[ABSEPAddInfo]\n,6\n[EPValueInfo]\n,0,0\n"
                "[BasicEffectElementInfo]\n,1.0,0.0,0,0\n"
                "[EPInfo]\n,1,1,0,0,0,0,3\n[ABSEPAddInfo]\n,6\n[EPValueInfo]\n,10,0\n"
                "[BasicEffectElementInfo]\n,1.0,0.0,1,-1\n"
                "[EPInfo]\n,1,1,0,0,0,0,3\n[ABSEPAddInfo]\n,6\n[EPValueInfo]\n,20,0\n"
                "[BasicEffectElementInfo]\n,0.0,0.0,0,0\n"
                "[SegmentEndPoint]\n[BasicEffectElementInfo]\n,0.0,0.0,1,-1\n");
    // Each point lasts 1 s. At 0.5 s the slot is halfway, giving 5 from 0 to 10 and 15 from 10 to
    // 20.
    Vector2 live{0, 0};
    Effect* e = TheEffectManager.LoadEffect<Vector2>("Replay.txt", &live, &object_.effectPosition,
                                                     &object_, 1);
    // Pass 1: p0 p1 p0 p1; pass 2: p0 p1 (repeats used); 6 s in all.
    const float expected[] = {5, 15, 5, 15, 5, 15};
    for (int i = 0; i < 6; ++i) {
        Frame(0.5);
        EXPECT_FLOAT_EQ(object_.effectPosition.x, expected[i]) << i;
        Frame(0.5);
        // Only the sixth second, the last point of the repeated segment, finishes the effect.
        EXPECT_EQ(e->finished, i == 5 ? 1 : 0) << i;
    }
    // The finished effect rests on the last point, 20.
    EXPECT_FLOAT_EQ(object_.effectPosition.x, 20.0f);
    Frame(0.5);
    EXPECT_EQ(TheEffectManager.Count(), 0u);
}

TEST_F(EffectPlaybackTest, LongFrameCarriesItsRestAcrossShortPoints) {
    // Three 0.1 s points lead to a 1 s point from 30 to 40.
    WriteEffect("Short.txt", VectorPoints("0,0,0.1;10,0,0.1;20,0,0.1;30,0,1.0;40,0,0"));
    Vector2 live{0, 0};
    TheEffectManager.LoadEffect<Vector2>("Short.txt", &live, &object_.effectPosition, &object_, 1);
    Frame(0.8);  // 0.3 s over the three short points, 0.5 s into the fourth
    // After 0.3 s on the short points, 0.5 of the 1 s point is left: 30 + 0.5 x 10 = 35.
    EXPECT_FLOAT_EQ(object_.effectPosition.x, 35.0f);
}

TEST_F(EffectPlaybackTest, HoldPointAndZeroDurationPoint) {
    WriteEffect("Hold.txt", VectorPoints("5,5,1.0,2;50,50,0"));
    Vector2 live{0, 0};
    TheEffectManager.LoadEffect<Vector2>("Hold.txt", &live, &object_.effectPosition, &object_, 1);
    Frame(0.9);
    // Interpolation 2 keeps the point's value of 5 for its whole second, even at 0.9 s.
    EXPECT_FLOAT_EQ(object_.effectPosition.x, 5.0f);
    TheEffectManager.Clear();

    // A first point without duration is over at once: the effect ends on the next value.
    WriteEffect("Zero.txt", VectorPoints("5,5,0.0;50,60,0"));
    TheEffectManager.LoadEffect<Vector2>("Zero.txt", &live, &object_.effectPosition, &object_, 1);
    // The zero-duration first point is passed at once, so the frame lands on (50,60). The test
    // expects a number, not NaN.
    Frame(0.1);
    EXPECT_FALSE(std::isnan(object_.effectPosition.x));
    EXPECT_FLOAT_EQ(object_.effectPosition.x, 50.0f);
    EXPECT_FLOAT_EQ(object_.effectPosition.y, 60.0f);
}

TEST_F(EffectPlaybackTest, RelativePointOnTheSlotGrowsByItsFactorPerSecond) {
    // Kind 2, source 3, add 4 per second, hold, reading the slot.
    WriteEffect("Grow.txt",
                "[NumEPoint]\n,2\n"
                "[EPInfo]\n,2,3,2,0,0,1,3\n[RELEPAddInfo]\n,1,4.0,0\n"
                "[BasicEffectElementInfo]\n,10.0,0.0,0,0\n"
                "[EPInfo]\n,1,0,0,0,0,0,3\n[BasicEffectElementInfo]\n,0.0,0.0,0,0\n"
                "[SegmentEndPoint]\n[BasicEffectElementInfo]\n,0.0,0.0,0,0\n"
                "[UpdateAtDeleteEM]\n,0\n");
    Vector2 live{1, 2};
    TheEffectManager.LoadEffect<Vector2>("Grow.txt", &live, &object_.effectPosition, &object_, 1);
    for (int i = 1; i <= 4; ++i) {
        Frame(0.5);
        // Each 0.5 s adds 4 x 0.5 = 2 to both components; at i = 2 that is x = 5 and y = 6.
        EXPECT_FLOAT_EQ(object_.effectPosition.x, 1.0f + 2.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(object_.effectPosition.y, 2.0f + 2.0f * static_cast<float>(i));
    }
}

TEST_F(EffectPlaybackTest, UpdateIntervalChangesTheOutputInSteps) {
    WriteEffect("Steps.txt", VectorPoints("0,0,1.0;100,0,0", 0, 0, "0,0"));
    // The first point recomputes every 0.1 s.
    std::string text = VectorPoints("0,0,1.0;100,0,0");
    // The first point's text ",1.000000,0.0," is 14 characters long. Replacing it sets an update
    // interval of 0.1 s.
    text.replace(text.find(",1.000000,0.0,"), 14, ",1.000000,0.1,");
    WriteEffect("Steps.txt", text);
    Vector2 live{0, 0};
    TheEffectManager.LoadEffect<Vector2>("Steps.txt", &live, &object_.effectPosition, &object_, 1);
    Frame(0.06);
    // Only 0.06 s have gathered, under the 0.1 s interval, so the value stays 0.
    EXPECT_FLOAT_EQ(object_.effectPosition.x, 0.0f);
    Frame(0.06);  // 0.12 s gathered: one change
    // 0.12 s into a 1 s move from 0 to 100 gives 12.
    EXPECT_FLOAT_EQ(object_.effectPosition.x, 12.0f);
    Frame(0.06);  // 0.06 s since the change
    // 0.18 s in all, but only 0.06 s since the last change, so 12 stays.
    EXPECT_FLOAT_EQ(object_.effectPosition.x, 12.0f);
}

TEST_F(EffectPlaybackTest, RandomPointWandersWithinItsBoundsEachComputation) {
    WriteEffect("Jitter.txt",
                "[NumEPoint]\n,2\n"
                "[EPInfo]\n,1,1,2,0,1,0,1\n[ABSEPAddInfo]\n,6\n[EPValueInfo]\n,0,0\n"
                "[RandomEPInfo]\n,-2.0,2.0\n[BasicEffectElementInfo]\n,10.0,0.0,0,0\n"
                "[EPInfo]\n,1,0,0,0,0,0,3\n[BasicEffectElementInfo]\n,0.0,0.0,0,0\n"
                "[SegmentEndPoint]\n[BasicEffectElementInfo]\n,0.0,0.0,0,0\n");
    // A fixed seed makes the random offsets repeat from run to run.
    SeedRandom(7);
    Vector2 live{0, 0};
    TheEffectManager.LoadEffect<Vector2>("Jitter.txt", &live, &object_.effectPosition, &object_, 1);
    float last = 0.0f;
    bool moved = false;
    for (int i = 0; i < 20; ++i) {
        Frame(0.01);
        // The random range is -2 to 2, so each frame may move x by at most 2, plus a small float
        // tolerance.
        EXPECT_LE(std::fabs(object_.effectPosition.x - last), 2.0f + 1e-5f);
        EXPECT_FLOAT_EQ(object_.effectPosition.y, 0.0f) << "y is not in the mask";
        moved = moved || object_.effectPosition.x != last;
        last = object_.effectPosition.x;
    }
    EXPECT_TRUE(moved);
}

TEST_F(EffectPlaybackTest, RepeatForTimeCountsPassesOfTheSegment) {
    // Segment repeat and jump of -1 make the loop endless. Its points last 0.2 and 0.3 s, so one
    // pass takes 0.5 s.
    WriteEffect("Loop.txt", VectorPoints("0,0,0.2;1,0,0.3;2,0,0", -1, -1));
    Vector2 live{0, 0};
    Effect* e = TheEffectManager.LoadEffect<Vector2>("Loop.txt", &live, &object_.effectPosition,
                                                     &object_, 1);
    e->segments[0].SetRepeatForTime(3.0f);
    // 3 / 0.5 = 6, minus 0.5 gives 5.5, truncated to 5.
    EXPECT_EQ(e->segments[0].timing.repeat, 5);  // trunc(3 / 0.5 - 0.5)
}

TEST_F(EffectPlaybackTest, RemovedObjectIsNeverTouchedAgain) {
    WriteEffect("Loop.txt", VectorPoints("0,0,0.5;10,0,0.5;20,0,0", -1, -1) +
                                "[NumCommand]\n,2\n[CommandInfo]\n,5\n[CommandAddInfo]\n,9\n"
                                "[CommandInfo]\n,2\n[CommandAddInfo]\n,REFBGO_THIS\n"
                                "[UpdateAtDeleteEM]\n,1\n");
    auto* parent = new BasicGameObject;
    auto* child = new BasicGameObject;
    parent->AddChild(child);
    // Only the parent is appended to the object manager; the child reaches it through AddChild.
    TheUIObjectManager.Append(parent);
    Vector2 live{0, 0};
    TheEffectManager.LoadEffect<Vector2>("Loop.txt", &live, &child->effectPosition, child, 1);
    TheEffectManager.LoadEffect<Vector2>("Loop.txt", &live, &parent->effectPosition, parent, 1);
    // 3 s of an endless loop leaves both effects running.
    for (int i = 0; i < 10; ++i) Frame(0.3);
    EXPECT_EQ(TheEffectManager.Count(), 2u) << "endless";
    // Both effects drop their object; the deleted objects are not reached (checked by ASan).
    EXPECT_EQ(TheUIObjectManager.RemoveObject(parent), 1);
    Frame(0.3);
    // The frame after the removal drops both effects.
    EXPECT_EQ(TheEffectManager.Count(), 0u);
}

TEST_F(EffectPlaybackTest, ReadErrorsCarryTheirCodes) {
    const std::string head = "[NumEPoint]\n,1\n[EPInfo]\n,1,1,0,0,0,0,3\n[ABSEPAddInfo]\n";
    const std::string tail =
        "[BasicEffectElementInfo]\n,1.0,0.0,0,0\n[SegmentEndPoint]\n"
        "[BasicEffectElementInfo]\n,0,0,0,0\n";
    struct Case {
        std::string text;
        int code;
    };
    // Comment and blank lines before a key are accepted, but a comment between a value line and
    // its key is a key mismatch. THIS instead of REFBGO_THIS is also a mismatch. Ending right
    // after a zero command count is an end-of-file at a key. Ending after [EPValueInfo] leaves no
    // next line.
    const Case cases[] = {
        {head + ",6\n[EPValueInfo]\n,1,2\n" + tail, -1},
        {head + ",6\n[EPValueInfo]\n,1,2\n" + tail + "// none\n\n[UpdateAtDeleteEM]\n,1\n", -1},
        {head + ",5\n[EPValueInfo]\n,1\n" + tail, kScan},  // not the slot's type
        {head + ",2\n[EPValueInfo]\n,1\n" + tail, kScan},
        {"[NumEPoint]\n,1\n[EPInfo]\n,3,1,0,0,0,0,3\n" + tail, kScan},  // no point of kind 3
        {head + ",6\n// no comment here\n[EPValueInfo]\n,1,2\n" + tail, kReadErrKeyMismatch},
        {head + ",6\n[EPValueInfo]\n,1,2\n[BasicEffectElementInfo]\n,1.0,0.0,0,0\n",
         kReadErrEofAtKey},
        {head + ",6\n[EPValueInfo]\n,1,2\n" + tail +
             "[NumCommand]\n,1\n[CommandInfo]\n,2\n[CommandAddInfo]\n,THIS\n[UpdateAtDeleteEM]\n,"
             "0\n",
         kReadErrKeyMismatch},
        {head + ",6\n[EPValueInfo]\n,1,2\n" + tail + "[NumCommand]\n,0\n", kReadErrEofAtKey},
        {head + ",6\n[EPValueInfo]\n", kReadErrNoNextLine},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadCode(c.text), c.code) << c.text;

    // A single field where a Vector2 needs two.
    WriteEffect("Few.txt", head + ",6\n[EPValueInfo]\n,1\n" + tail);
    try {
        TheEffectManager.LoadEffect<Vector2>("Few.txt", &object_.effectScale,
                                             &object_.effectPosition, &object_, 1);
        ADD_FAILURE() << "a vector needs two fields";
    } catch (const EXEP_BasicErrAtFileRead& e) {
        const auto* scan = dynamic_cast<const PFI_ScanfFormErr*>(e.Record());
        ASSERT_NE(scan, nullptr);
        EXPECT_EQ(scan->converted, 1);
        EXPECT_EQ(e.Record()->lineNumber, 8);  // the value line
    }
    try {
        // A file that is not there fails to open, and the manager still throws its read error.
        TheEffectManager.LoadEffect<Vector2>("Missing.txt", &object_.effectScale,
                                             &object_.effectPosition, &object_, 1);
        ADD_FAILURE();
    } catch (const EXEP_BasicErrAtFileRead& e) {
        EXPECT_EQ(e.Record()->code, kReadErrOpen);
    }
}

TEST_F(EffectPlaybackTest, EffectWithNothingToPlayEndsAtOnce) {
    WriteEffect("Empty.txt",
                "[NumEPoint]\n,0\n[NumCommand]\n,1\n[CommandInfo]\n,5\n"
                "[CommandAddInfo]\n,6\n[UpdateAtDeleteEM]\n,0\n");
    Vector2 live{0, 0};
    TheEffectManager.LoadEffect<Vector2>("Empty.txt", &live, &object_.effectPosition, &object_, 1);
    // With no points, the first frame ends the effect and its command sets paused to 6.
    Frame(0.01);
    EXPECT_EQ(TheEffectManager.Count(), 0u);
    EXPECT_EQ(object_.paused, 6);
}

}  // namespace
