/*
 * Tests the game states: a StageState taking its definition values from a KONTENA_StageState and
 * pushing the water line into the WaterLineY and WaterRect globals, the catch counters and score,
 * and the kind factory together with copying.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/GameState.h"

namespace {

// Only a stage source fills a StageState; a plain KONTENA_BasicGameState marked kind 3 leaves
// chances at 7.
TEST(StageState, TakesTheStageValuesAndSetsTheWater) {
    KONTENA_StageState c;
    c.kind = 3;
    c.chances = 3;
    c.time = 90;
    c.waterLine = 300;
    c.itemSlots[0].slotId = 1;
    c.itemSlots[0].itemLevels = {1, 2};
    StageState s;
    s.score = 12.5f;
    s.SetFromKontena(&c);
    EXPECT_EQ(s.chances, 3);
    EXPECT_EQ(s.remainingSeconds, 90);
    EXPECT_FLOAT_EQ(WaterLineY, 300.0f);
    EXPECT_EQ(s.waterRect.top, 300);
    // The water rectangle runs from the line down to 640 by 480.
    EXPECT_EQ(s.waterRect.right, 640);
    EXPECT_EQ(WaterRect.bottom, 480);
    EXPECT_EQ(s.itemSlots[0].itemLevels.size(), 2u);
    EXPECT_FLOAT_EQ(s.score, 12.5f) << "the score is not a definition value";

    KONTENA_BasicGameState plain;
    plain.kind = 3;
    StageState untouched;
    untouched.chances = 7;
    untouched.SetFromKontena(&plain);
    EXPECT_EQ(untouched.chances, 7);

    // WaterLineY is zeroed first so the copy constructor can be seen setting it again.
    WaterLineY = 0.0f;
    const StageState copy(s);
    EXPECT_FLOAT_EQ(WaterLineY, 300.0f);
    EXPECT_EQ(copy.itemSlots[0].itemLevels, s.itemSlots[0].itemLevels);
}

// Every catch adds its points to the score and the integer score. A counter indexed by level minus
// one is bumped only in the counted cases: kind 2 at levels 2 and 4, and kind 1 at level 3.
TEST(StageState, CatchesCountByKindAndLevel) {
    struct Case {
        std::uint8_t level;
        std::uint32_t kind;
        std::int32_t dead;
        std::int32_t shocked;
        std::uint32_t result;
        const std::uint32_t* counter;  // null: nothing counted
    };
    StageState s;
    const Case cases[] = {
        {2, 2, 0, 0, 1, &s.stats.caught[1]},
        {2, 2, 1, 1, 1, &s.stats.deadFish[1]},  // dead wins over shocked
        {4, 2, 0, 1, 1, &s.stats.shocked[3]},
        {3, 1, 0, 0, 1, &s.stats.enemies[2]},
        {4, 1, 0, 0, 0, nullptr},  // no enemy of level 4
        {1, 0, 0, 0, 0, nullptr},  // no water-object kind
        {5, 2, 0, 0, 0, nullptr},
    };
    float expectedScore = 0.0f;
    for (const Case& c : cases) {
        const CatchStats before = s.stats;
        EXPECT_EQ(s.AddCatch(10.5f, c.level, c.kind, c.dead, c.shocked, 0), c.result);
        expectedScore += 10.5f;
        EXPECT_FLOAT_EQ(s.score, expectedScore) << "every catch scores";
        EXPECT_EQ(s.integerScore, static_cast<std::int32_t>(expectedScore));
        if (c.counter == nullptr) {
            EXPECT_EQ(std::memcmp(&before, &s.stats, sizeof before), 0);
        } else {
            EXPECT_EQ(*c.counter, 1u);
        }
    }
    // The enemy score slot for level 3 holds the points of that one enemy catch.
    EXPECT_FLOAT_EQ(s.stats.enemyScore[2], 10.5f);
}

// Kinds 1 to 7 each build a valid state of that kind, while 0 and 8 give null. Copies get their
// own values array, and a state with no values copies as null.
TEST(GameStates, KindsCopiesAndTheDefaultPlayer) {
    for (std::int32_t kind = 1; kind <= 7; ++kind) {
        BasicGameState* state = NewGameStateOfKind(kind);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->kind, static_cast<std::uint32_t>(kind));
        EXPECT_EQ(state->IsValid(), 1);
        delete state;
    }
    EXPECT_EQ(NewGameStateOfKind(0), nullptr);
    EXPECT_EQ(NewGameStateOfKind(8), nullptr);

    PlayerState player;
    EXPECT_STREQ(player.name, "DefaultPlayer");
    player.count = 2;
    player.values = std::make_unique<std::int32_t[]>(2);
    player.values[1] = 9;
    const PlayerState copy(player);
    EXPECT_NE(copy.values.get(), player.values.get());
    EXPECT_EQ(copy.values[1], 9);
    GeneralGameState general;
    const GeneralGameState generalCopy(general);
    EXPECT_EQ(generalCopy.values, nullptr);
}

}  // namespace
