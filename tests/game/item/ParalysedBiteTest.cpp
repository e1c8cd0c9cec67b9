// A chasing fish bites the hook within the hook's reach; a paralysed one, held by its shock
// where the ring caught it, does not bite even with its mouth at the hook.
#include <cstdio>

#include "game/item/ItemTestSupport.h"

namespace qv::test {
namespace {

class ParalysedBiteTest : public ItemTest {};

TEST_F(ParalysedBiteTest, OnlyAFreeFishWithItsMouthInReachBites) {
    struct Case {
        const char* name;
        bool paralysed;
        float away;  // mouth to hook; the hook's reach is 6
        bool bites;
    };
    const Case cases[] = {{"at the hook", false, 0.0f, true},
                          {"at the edge of the reach", false, 6.0f, true},
                          {"past the reach", false, 6.5f, false},
                          {"paralysed at the hook", true, 0.0f, false}};
    Pack("FishHook_01_01.txt", ReadRepoData("PowerMeter/FishHook_01_01.txt"), "PowerMeter");
    angler_->bait->typeId = kTypeHook;
    static_cast<DynamicOrientation*>(angler_->bait->orientation)->reach = 6.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookPosition = Vector2{320.0f + c.away, 210.0f};  // the mouth is at the front edge
        BasicGameObject* fish = Water(kWaterObjectFish, 1, 300.0f, 210.0f, 10.0f);
        WaterOrientation* w = WaterOf(fish);
        ASSERT_NE(w, nullptr);
        std::snprintf(w->hookMeterFile, sizeof w->hookMeterFile, "FishHook_01_01.txt");
        w->target.object = angler_->bait;
        fish->stateBits = (fish->stateBits & ~0xF0u) | 0x20u;  // chasing the hook
        // Paralysed, the shock's effect holds it where it is, frame after frame.
        if (c.paralysed) OnWaterObjectShocked(fish, 2.0f, 0);
        Vector2 at{300.0f, 210.0f};
        for (int i = 0; i < 15 && angler_->hooked == 0; ++i) {
            w->MoveTo(&at);
            Frame(0.1);
        }
        EXPECT_EQ(angler_->hooked, c.bites ? 1u : 0u);
        EXPECT_EQ(angler_->hookedObject, c.bites ? fish : nullptr);
        angler_->EndStrikeQuietly();
        TheShibireList.ReleaseAll();
        TheStageObjectManager.RemoveAllObjects();
    }
}

}  // namespace
}  // namespace qv::test
