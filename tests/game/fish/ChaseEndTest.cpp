// How a chase ends: a target that goes from the stage.
#include <gtest/gtest.h>

#include <cmath>

#include "FishTestSupport.h"
#include "engine/ObjectManager.h"

namespace {

using qv::test::Creature;
using qv::test::FishTest;
using qv::test::Layer;

float Distance(const Vector2& a, const Vector2& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// A level-2 fish at (300, 300) that sees 100 px around it, and a level-1 fish in sight.
struct Hunt {
    BasicGameObject* hunter;
    BasicGameObject* prey;
};

class ChaseEndTest : public FishTest {
  protected:
    Hunt StartHunt(float speed = 60.0f) {
        Creature hunter;
        hunter.typeId = 12;
        hunter.maxSpeed = speed;
        hunter.layers = {Layer{100.0f}};
        BasicGameObject* fish = Make(hunter, "Hunter.txt");
        Creature prey;
        prey.typeId = 11;
        prey.x = 380.0f;
        BasicGameObject* target = Make(prey, "Prey.txt");
        EXPECT_EQ(Water(fish)->SpotTarget(), 1);
        EXPECT_EQ(Water(fish)->target.object, target);
        return Hunt{fish, target};
    }
};

TEST_F(ChaseEndTest, AFishWhoseTargetLeavesTheStageSwimsBackToWhereItBit) {
    struct Case {
        const char* name;
        bool marked;  // removed by the list's next update, as an eaten or landed fish is
    };
    for (const Case& c : {Case{"removed", false}, Case{"marked for removal", true}}) {
        SCOPED_TRACE(c.name);
        const Hunt hunt = StartHunt();
        WaterCreatureOrientation* w = Water(hunt.hunter);
        const Vector2 bite = w->target.bitePosition;
        ASSERT_NEAR(Distance(bite, Vector2{300.0f, 300.0f}), 0.0f, 0.01f);
        for (int i = 0; i < 15; ++i) Frame(0.02);
        ASSERT_EQ(w->target.object, hunt.prey) << "still after it";
        if (c.marked) {
            hunt.prey->stateBits = kStateRemove;
        } else {
            TheStageObjectManager.RemoveObject(hunt.prey);
        }
        Frame(0.02);
        EXPECT_EQ(w->target.object, nullptr);
        EXPECT_FLOAT_EQ(w->target.bitePosition.x, bite.x);
        EXPECT_FLOAT_EQ(w->target.bitePosition.y, bite.y);
        // Back within its wander area in 3 s, not off towards the corner of the screen.
        float farthest = 0.0f;
        for (int i = 0; i < 150; ++i) {
            Frame(0.02);
            farthest = std::max(farthest, Distance(w->centre, bite));
        }
        EXPECT_LT(farthest, 50.0f);
        EXPECT_LT(Distance(w->centre, bite), 45.0f);
        TheStageObjectManager.RemoveAllObjects();
    }
}

}  // namespace
