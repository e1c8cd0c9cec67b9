// The decorations of the game events: paralysis sparks round their object, bubble bursts and
// their rescaled moves, score pop-ups on their plates, and the named effect starters.
#include <cmath>

#include "base/GameSystem.h"
#include "base/Random.h"
#include "game/item/ItemTestSupport.h"

namespace qv::test {
namespace {

// Paralysis sparks: when they appear, where they sit round their object, and how removing or
// releasing them cleans up.
class SparkTest : public ItemTest {};

// Sparks come every 2 s while the entry lasts, up to four. A 5 s entry sparks at 2 and 4 s, a 10 s
// entry at 2, 4, 6 and 8 s, and a 2 s entry ends before its first spark.
TEST_F(SparkTest, ASparkEveryTwoSecondsUpToFourRoundTheObject) {
    struct Case {
        float duration;
        std::vector<float> sparkTimes;
    };
    for (const Case& c :
         {Case{5.0f, {2.0f, 4.0f}}, Case{10.0f, {2.0f, 4.0f, 6.0f, 8.0f}}, Case{2.0f, {}}}) {
        SCOPED_TRACE(c.duration);
        BasicGameObject* fish = Water(kWaterObjectFish, 2, 300, 300, 10.0f);
        TheShibireList.Add(c.duration, fish);
        const ShibireEntry& entry = TheShibireList.Entries().front();
        std::vector<float> times;
        float t = 0.0f;
        for (int i = 0; i < 1000 && !TheShibireList.Entries().empty(); ++i) {
            const std::uint8_t before = entry.sparks;
            TheShibireList.Update(0.016f);
            t += 0.016f;
            // A change of the spark count is only recorded while the entry is still listed and not
            // done, so a clear-out at the end is not counted as a spark.
            if (!TheShibireList.Entries().empty() && entry.done == 0 && entry.sparks != before) {
                times.push_back(t);
            }
        }
        ASSERT_EQ(times.size(), c.sparkTimes.size());
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], c.sparkTimes[i], 0.02f);
        // When the entry ends, the sparks leave their object's children and their flashes leave
        // the effect manager.
        EXPECT_EQ(fish->children.Count(), 0u);
        EXPECT_EQ(TheEffectManager.Count(), 0u) << "the sparks' flashes are gone";
        TheStageObjectManager.RemoveAllObjects();
    }
}

// Four sparks lie at 45°, 135°, 225° and 315°, measured clockwise from straight up, in offsets
// from the object's centre. For this 40 × 20 fish, (28.28, -28.28) is 40 px out at upper right,
// and the fourth, at (-28.28, -28.28), is at upper left.
TEST_F(SparkTest, SparksSitClockwiseFromUpperRightByTheObjectsSize) {
    BasicGameObject* fish = Water(kWaterObjectFish, 2, 300, 300, 10.0f, 40.0f, 20.0f);
    TheShibireList.Add(10.0f, fish);
    TheShibireList.Update(4.5f);  // one long frame adds two sparks at once
    EXPECT_EQ(fish->children.Count(), 2u);
    TheShibireList.Update(4.0f);
    ASSERT_EQ(fish->children.Count(), 4u);
    const Vector2 first = fish->ChildAt(0)->orientation->centre;
    const Vector2 fourth = fish->ChildAt(3)->orientation->centre;
    EXPECT_NEAR(first.x, 28.28f, 0.01f);
    EXPECT_NEAR(first.y, -28.28f, 0.01f);
    EXPECT_NEAR(fourth.x, -28.28f, 0.01f);
    EXPECT_NEAR(fourth.y, -28.28f, 0.01f);
    // Each spark has one flash running.
    EXPECT_EQ(TheEffectManager.Count(), 4u);
}

// Removing a paralysed fish marks its entry done and clears the entry's object, and stops that
// fish's flashes at once. The next Update then drops the entry, leaving the other fish's entry.
TEST_F(SparkTest, RemovingAParalysedFishReleasesItsEntryFirst) {
    BasicGameObject* fish = Water(kWaterObjectFish, 2, 300, 300, 10.0f);
    BasicGameObject* other = Water(kWaterObjectFish, 2, 100, 300, 10.0f);
    TheShibireList.Add(10.0f, fish);
    TheShibireList.Add(10.0f, other);
    TheShibireList.Update(4.5f);
    TheEffectManager.Update(0.016);
    TheStageObjectManager.RemoveObject(fish);
    EXPECT_EQ(TheShibireList.Entries().front().done, 1);
    EXPECT_EQ(TheShibireList.Entries().front().object, nullptr);
    EXPECT_EQ(TheEffectManager.Count(), 2u) << "only the other fish's sparks flash";
    TheShibireList.Update(0.016f);
    EXPECT_EQ(TheShibireList.Entries().size(), 1u);

    // A spark whose flash already ended (and whose memory may hold a new effect) is left.
    TheEffectManager.Clear();
    const std::size_t before = other->children.Count();
    EXPECT_EQ(before, 2u);
    // ReleaseAll still takes the remaining sparks off their object and empties the list, even
    // after their flashes were cleared.
    TheShibireList.ReleaseAll();
    EXPECT_EQ(other->children.Count(), 0u);
    EXPECT_TRUE(TheShibireList.Entries().empty());
}

class BubbleTest : public ItemTest {};

// The number of bubbles depends on both the pop level and the kind. For example, at level 2, kind
// 1 gives 2, kind 2 gives 1 and kind 3 gives 4; level 1 with kind 2, level 0 and kind 4 give no
// burst; level 10 with kind 3 gives 40. Every bubble's delay lies in [0.25, 0.5) divided by
// BubblePopFactor, and its size in [0.75, 1).
TEST_F(BubbleTest, BurstSizesFollowTheBubbleLevel) {
    struct Case {
        std::int32_t level;
        std::uint32_t kind;
        std::size_t bubbles;  // 0: nothing added
    };
    const Case cases[] = {{2, 1, 2}, {2, 2, 1}, {2, 3, 4}, {1, 2, 0},
                          {1, 1, 1}, {0, 3, 0}, {2, 4, 0}, {10, 3, 40}};
    const Vector2 at{300.0f, 300.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.kind));
        SetBubblePopLevel(c.level);
        BubbleBurst* burst = TheBubbleBurstList.Add(&at, c.kind, 2);
        if (c.bubbles == 0) {
            EXPECT_EQ(burst, nullptr);
            continue;
        }
        ASSERT_NE(burst, nullptr);
        ASSERT_EQ(burst->events.size(), c.bubbles);
        for (const BubbleEvent& e : burst->events) {
            EXPECT_GE(e.delay, 0.25f / BubblePopFactor);
            EXPECT_LT(e.delay, 0.5f / BubblePopFactor);
            EXPECT_GE(e.size, 0.75f);
            EXPECT_LT(e.size, 1.0f);
        }
        TheBubbleBurstList.Clear();
    }
    // Size classes 5 and 0 are refused, so no burst is made.
    EXPECT_EQ(TheBubbleBurstList.Add(&at, 1, 5), nullptr);
    EXPECT_EQ(TheBubbleBurstList.Add(&at, 1, 0), nullptr);
}

// A single 2 s update is past every delay, so all four bubbles leave in one step as rising UI
// objects. They keep the burst's event order and each is scaled by its event's size. Each plays a
// pop sound whose name starts with the class's prefix. The next update drops the finished burst.
TEST_F(BubbleTest, AllDueBubblesLeaveInOrderWithTheirPops) {
    struct Case {
        std::uint32_t sizeClass;
        const char* pop;
    };
    for (const Case& c : {Case{2, "BubblePopSmall"}, Case{3, "BubblePopBig"}}) {
        SCOPED_TRACE(c.sizeClass);
        const Vector2 at{300.0f, 300.0f};
        BubbleBurst* burst = TheBubbleBurstList.Add(&at, 3, c.sizeClass);
        ASSERT_NE(burst, nullptr);
        std::vector<float> sizes;
        for (const BubbleEvent& e : burst->events) sizes.push_back(e.size);
        audio_.ClearCalls();
        TheBubbleBurstList.Update(2.0f);
        EXPECT_EQ(burst->done, 1u);
        ASSERT_EQ(CountType(TheUIObjectManager, kTypeRisesAndGoes), 4u);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            BasicGameObject* bubble = TheUIObjectManager.ObjectAt(static_cast<int>(i));
            EXPECT_FLOAT_EQ(bubble->orientation->scale.x, sizes[i]) << "in order";
            EXPECT_NE(bubble->effectBits & kEffectBitPosition, 0u);
        }
        const std::vector<std::string> sounds = Sounds();
        ASSERT_EQ(sounds.size(), 4u);
        for (const std::string& s : sounds) EXPECT_EQ(s.rfind(c.pop, 0), 0u) << s;
        TheBubbleBurstList.Update(0.1f);
        EXPECT_TRUE(TheBubbleBurstList.Bursts().empty());
        TheUIObjectManager.RemoveAllObjects();
    }
}

// A bubble of size 1 spawns and one of size 4 is refused. The spawned bubble rises from y 400 past
// y 200 and then leaves the UI list by itself, within a cap of 2000 frames.
TEST_F(BubbleTest, ABubbleRisesToTheSurfaceAndGoes) {
    const Vector2 at{300.0f, 400.0f};
    ASSERT_NE(TheGameSystem.SpawnBubble(&at, 1.0f), nullptr);
    EXPECT_EQ(TheGameSystem.SpawnBubble(&at, 4.0f), nullptr);
    BasicGameObject* bubble = TheUIObjectManager.ObjectAt(0);
    float lowest = at.y;
    for (int i = 0; i < 2000 && TheUIObjectManager.Contains(bubble); ++i) {
        Frame(0.016);
        if (TheUIObjectManager.Contains(bubble) && bubble->orientation != nullptr) {
            lowest = std::min(lowest, bubble->orientation->centre.y);
        }
    }
    EXPECT_FALSE(TheUIObjectManager.Contains(bubble));
    EXPECT_LT(lowest, 200.0f);
}

// For size 1, c is 0.3: point 0 of the X move is -14 × 0.3 × 0.5 = -2.1, point 3 lies in [3.75,
// 5.625] and point 10 is 1.5 times point 3. The Y move uses a step factor whose bounds are
// inclusive, so size 1 takes 0.5 and gives -40 × 0.5 × 1.25 × 1 = -25 at point 0.
TEST_F(BubbleTest, MovesAreRescaledByTheSizeWithInclusiveBounds) {
    struct Case {
        float size;
        double c;  // (0.5 - k) (2 - s)
    };
    const Case cases[] = {{0.75f, 0.175 * 1.25}, {1.0f, 0.3}, {1.5f, 0.1}, {2.0f, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        BasicGameObject* bubble = Water(kWaterObjectEnemy, 1, 300, 300);
        EXPECT_EQ(TheEffectManager.StartBubbleMove(bubble, c.size), 1);
        Effect* x = FindEffect("Bubble_XMove01.txt", bubble);
        ASSERT_NE(x, nullptr);
        auto* p0 = static_cast<RelEffectPoint*>(x->segments[0].points[0]);
        EXPECT_NEAR(p0->factor, -14.0 * c.c * 0.5, 1e-4);
        auto* p3 = static_cast<RelEffectPoint*>(x->segments[0].points[3]);
        const double lo = 20.0 * c.c * 0.625;
        EXPECT_GE(p3->factor, lo - 1e-4);
        EXPECT_LE(p3->factor, 1.5 * lo + 1e-4);
        EXPECT_NEAR(static_cast<RelEffectPoint*>(x->segments[0].points[10])->factor,
                    p3->factor * 1.5, 1e-4);
        Effect* y = FindEffect("Bubble_YMove01.txt", bubble);
        ASSERT_NE(y, nullptr);
        // A size equal to a bound takes the lower step, for example 0.75 gives 0.4 and 1.5 gives
        // 0.6.
        const float k2 = c.size <= 0.75f  ? 0.4f
                         : c.size <= 1.0f ? 0.5f
                         : c.size <= 1.5f ? 0.6f
                                          : 0.8f;
        EXPECT_NEAR(static_cast<RelEffectPoint*>(y->segments[0].points[0])->factor,
                    -40.0 * k2 * 1.25 * c.size, 1e-3);
        TheStageObjectManager.RemoveAllObjects();
    }
}

class PopupTest : public ItemTest {};

// The plate follows the digit count: one digit gives Plate01 at x 320, two Plate02 at 312, three
// Plate03 at 320, four Plate04 at 296, and five reuse Plate04 at 320. Each plate sits at y 126 and
// its number at (320, 104). A score of 0 makes nothing.
TEST_F(PopupTest, PlatesByDigitsAboveTheAngler) {
    struct Case {
        std::int32_t score;
        const char* plate;
        float plateX;
        std::uint32_t digits;
    };
    const Case cases[] = {{7, "Plate01", 320.0f, 1},
                          {40, "Plate02", 312.0f, 2},
                          {450, "Plate03", 320.0f, 3},
                          {2400, "Plate04", 296.0f, 4},
                          {12000, "Plate04", 320.0f, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        BasicGameObject* number = TheGameSystem.SpawnScorePopup(c.score);
        ASSERT_NE(number, nullptr);
        BasicGameObject* plate = TheUIObjectManager.ObjectAt(0);
        EXPECT_STREQ(plate->objectName, c.plate);
        EXPECT_FLOAT_EQ(plate->orientation->centre.x, c.plateX);
        EXPECT_FLOAT_EQ(plate->orientation->centre.y, 126.0f);
        EXPECT_FLOAT_EQ(number->orientation->centre.x, 320.0f);
        EXPECT_FLOAT_EQ(number->orientation->centre.y, 104.0f);
        auto* digits = dynamic_cast<NumberTexture*>(number->currentTexture);
        ASSERT_NE(digits, nullptr);
        EXPECT_EQ(digits->maxDigits, c.digits);
        // The number texture reads the score through a pointer, here into the UI manager's score
        // slots.
        EXPECT_EQ(*digits->value, static_cast<std::uint32_t>(c.score));
        const auto* bounds = dynamic_cast<DynamicOrientation*>(plate->orientation);
        EXPECT_EQ(bounds->bounds.right, 640);
        EXPECT_NE(number->effectBits & kEffectBitColour, 0u);
        EXPECT_NE(plate->effectBits & kEffectBitPosition, 0u);
        TheUIObjectManager.RemoveAllObjects();
    }
    EXPECT_EQ(TheGameSystem.SpawnScorePopup(0), nullptr);
    EXPECT_EQ(TheUIObjectManager.Objects().Count(), 0u);
}

// 128 popups fill the ring of score slots and bring its index back to 0. Removing the objects
// leaves the index there, so the 129th popup writes 999 into slot 0 and points its texture at it.
TEST_F(PopupTest, The129thPopupReusesTheFirstRingSlot) {
    for (int i = 0; i < 128; ++i) TheGameSystem.SpawnScorePopup(i + 1);
    TheUIObjectManager.RemoveAllObjects();
    EXPECT_EQ(TheUIObjectManager.ringIndex, 0);
    BasicGameObject* number = TheGameSystem.SpawnScorePopup(999);
    EXPECT_EQ(static_cast<NumberTexture*>(number->currentTexture)->value,
              &TheUIObjectManager.scoreSlots[0]);
    EXPECT_EQ(TheUIObjectManager.scoreSlots[0], 999u);
}

// Kind 4 shows at (320, 74) with the high-score sound; kind 3 gives no notice.
TEST_F(PopupTest, RecordNoticesOfKnownKindsOnly) {
    audio_.ClearCalls();
    BasicGameObject* notice = TheGameSystem.SpawnRecordNotice(4);
    ASSERT_NE(notice, nullptr);
    EXPECT_FLOAT_EQ(notice->orientation->centre.x, 320.0f);
    EXPECT_FLOAT_EQ(notice->orientation->centre.y, 74.0f);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"HighScore.wav"});
    EXPECT_EQ(TheGameSystem.SpawnRecordNotice(3), nullptr);
}

class StarterTest : public ItemTest {};

// A 10 s hit marks the fish with the position and flash bits but does not write its position back.
// The reverse flash's first point lasts exactly the time it is given, here 2 s.
TEST_F(StarterTest, ElectricHitLastsTheTimeAndKeepsItsStartColour) {
    BasicGameObject* fish = Water(kWaterObjectFish, 2, 300, 300, 10.0f);
    EXPECT_EQ(TheEffectManager.StartElectricHit(fish, 10.0f, 0), 1);
    Effect* hold = FindEffect("ElectricHit01.txt", fish);
    Effect* flash = FindEffect("ElectricFlash01.txt", fish);
    ASSERT_NE(hold, nullptr);
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(hold->segments[0].timing.repeat, 19);  // 20 passes of 0.5 s
    ASSERT_NE(flash->startValue, nullptr);
    EXPECT_EQ(fish->effectBits, kEffectBitPosition | kEffectBitFlash);
    EXPECT_EQ(fish->positionWriteBack, 0);
    EXPECT_EQ(TheEffectManager.StartElectricBallReverseFlash(fish, 2.0f), 1);
    Effect* reverse = FindEffect("ElectricBallReverseFlash01.txt", fish);
    EXPECT_DOUBLE_EQ(reverse->segments[0].points[0]->element.duration, 2.0);
}

// When the Death02 file is missing, StartDeath02 throws the read error before it sets any effect
// bit on the ball.
TEST_F(StarterTest, AMissingEffectFileIsAReadError) {
    std::filesystem::remove(data_ / "Effect/Death02.txt");
    BasicItem* ball = Afloat(kItemElectricBall, 1);
    EXPECT_THROW(TheEffectManager.StartDeath02(ball), EXEP_BasicErrAtFileRead);
    EXPECT_EQ(ball->effectBits, 0u);
}

// Without the spark template, the update that reaches the first spark at 2 s throws a read error.
// A message box names the file with read error text 1, and no spark is attached.
TEST_F(StarterTest, AMissingSparkTemplateIsReadErrorOne) {
    std::filesystem::remove(data_ / "Template/ShibireEffect_01.bfe");
    BasicGameObject* fish = Water(kWaterObjectFish, 2, 300, 300, 10.0f);
    TheShibireList.Add(5.0f, fish);
    EXPECT_THROW(TheShibireList.Update(2.5f), EXEP_BasicErrAtFileRead);
    // Reported on the way out as the file that could not be opened.
    const auto shown = boxes_.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find(FileReadErrorText(1)), std::string::npos) << shown[0].text;
    EXPECT_NE(shown[0].text.find("ShibireEffect_01"), std::string::npos);
    EXPECT_EQ(fish->children.Count(), 0u);
}

}  // namespace
}  // namespace qv::test
