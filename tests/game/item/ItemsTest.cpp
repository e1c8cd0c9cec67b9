// Items thrown through the throw meter: their flight, landing and splash, the power read from
// the drawn meter, their life in the water and its end on the hook or held, the slots, and a
// fish meeting a held or floating ground bait.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Physics.h"
#include "game/item/ItemTestSupport.h"

namespace qv::test {
namespace {

// Fixture for throwing from the slots, with a helper that runs frames until the item lands.
class ThrowTest : public ItemTest {
  protected:
    // Frames of 16 ms until the item is in the water; the frames it took.
    int FlyToWater(BasicItem* item) {
        // The cap of 1000 frames ends the loop even if the item never reaches kItemInWater; the
        // caller then sees 1000.
        int frames = 0;
        while (item->itemState != kItemInWater && frames < 1000) {
            Frame(0.016);
            ++frames;
        }
        return frames;
    }
    // rfind from position 0 is a prefix test, so only WSMini01 to WSMini05 count as a splash.
    static bool IsSplash(const std::string& name) { return name.rfind("WSMini0", 0) == 0; }
};

// The two cases mirror each other around the angler at x = 320: 320 + 169.54 = 489.54 facing
// right, and 320 - 169.54 = 150.46 with flipY set.
TEST_F(ThrowTest, HalfPowerFliesFortyFourFramesAndLandsWithASplash) {
    struct Case {
        const char* facing;
        std::int16_t flipY;
        float landX;
    };
    for (const Case& c : {Case{"right", 0, 489.54f}, Case{"left", 1, 150.46f}}) {
        SCOPED_TRACE(c.facing);
        FillSlot(1, {1, 1});
        ASSERT_EQ(angler_->itemCounts[0], 2u);
        static_cast<DynamicOrientation*>(angler_->orientation)->flipY = c.flipY;
        BasicItem* item = angler_->currentItems[0];
        audio_.ClearCalls();
        // Throwing and consuming are separate calls. Only after ConsumeSlotItem does the count
        // drop from 2 to 1 and the next item take the current place.
        angler_->ThrowItem(0.5f, 1);
        angler_->ConsumeSlotItem(1);
        EXPECT_EQ(Sounds(), std::vector<std::string>{"ItemThrow.wav"});
        EXPECT_EQ(angler_->itemCounts[0], 1u);
        EXPECT_NE(angler_->currentItems[0], item);
        // Half power gives 219.375, half of the 438.75 that PowerIsTheRedUnderTheDrawnIndicator
        // gets from a full charge.
        EXPECT_FLOAT_EQ(std::fabs(item->flightSpeed), 219.375f);
        Frame(0.016);
        EXPECT_NEAR(std::fabs(item->velocity.x) / 0.016f, 195.375f, 0.001f);
        // The +1 counts the frame run before FlyToWater, so 44 frames in all from the throw to the
        // water.
        EXPECT_EQ(FlyToWater(item) + 1, 44);
        EXPECT_NEAR(item->orientation->centre.x, c.landX, 0.05f);
        EXPECT_FLOAT_EQ(item->orientation->centre.y, 160.0f);
        EXPECT_EQ(item->orientation->physics.Count(), 0u);
        int splashes = 0;
        // A splash is picked out by its 128-wide base size within a pixel of the landing x, and
        // exactly one must be found.
        for (PtrListNode* p = TheStageObjectManager.objects.Head(); p != nullptr; p = p->next) {
            const auto* o = reinterpret_cast<BasicGameObject*>(p->value);
            if (o->orientation != nullptr && o->orientation->baseSize.x == 128.0f &&
                std::fabs(o->orientation->centre.x - c.landX) < 1.0f)
                ++splashes;
        }
        EXPECT_EQ(splashes, 1) << "one splash where it lands";
        const std::vector<std::string> sounds = Sounds();
        ASSERT_EQ(sounds.size(), 2u);
        EXPECT_TRUE(IsSplash(sounds[1])) << sounds[1];
        // Each case needs a fresh stage and angler, because the landed item, the splash and the
        // spent slot would remain.
        angler_->ClearItemSlots();
        ResetEngineGlobals();
        MakeStage();
        MakeAngler();
    }
}

// Five frames of charge give speed 0, and the item lands at 352, 32 to the right of the angler's
// centre. Fifty-five frames give 438.75 and a landing at 632. Each case draws the meters every
// frame, so the speed comes from what was drawn.
TEST_F(ThrowTest, PowerIsTheRedUnderTheDrawnIndicator) {
    struct Case {
        int frames;
        float speed;
        float landX;
    };
    for (const Case& c : {Case{5, 0.0f, 352.0f}, Case{55, 438.75f, 632.0f}}) {
        SCOPED_TRACE(c.frames);
        FillSlot(1, {1});
        angler_->OnItemKeyPressed(1);
        EXPECT_EQ(angler_->meterFlags & 1, 1);
        EXPECT_EQ(angler_->chargingSlot, 1);
        EXPECT_EQ(ThePowerMeterPair.meter1.orientation->centre.x, 372.0f);
        EXPECT_EQ(ThePowerMeterPair.meter1.orientation->centre.y, 96.0f);
        // A second key while charging must leave slot 1 as the charging slot.
        angler_->OnItemKeyPressed(2);  // a second key while the meter runs
        EXPECT_EQ(angler_->chargingSlot, 1);
        for (int i = 0; i < c.frames; ++i) {
            ThePowerMeterPair.Update(0.016);
            DrawMeters();
        }
        BasicItem* item = angler_->currentItems[0];
        angler_->OnItemKeyReleased(2);  // not the charging key: nothing
        EXPECT_EQ(angler_->currentItems[0], item);
        angler_->OnItemKeyReleased(1);
        EXPECT_FLOAT_EQ(item->flightSpeed, c.speed);
        EXPECT_EQ(angler_->meterFlags & 1, 0);
        EXPECT_EQ(angler_->chargingSlot, 0);
        // Slot 1 held one item, so releasing empties it: no current item and a count of 0.
        EXPECT_EQ(angler_->currentItems[0], nullptr);
        EXPECT_EQ(angler_->itemCounts[0], 0u);
        FlyToWater(item);
        EXPECT_NEAR(item->orientation->centre.x, c.landX, 0.01f);
        // The globals are reset and the stage and angler rebuilt, so the next case starts from a
        // fresh angler.
        ResetEngineGlobals();
        MakeStage();
        MakeAngler();
    }
}

// An id maps to index id - 1 whatever the record's place: id 2 fills index 1 with electric balls
// of levels 3 and 1, and id 1 fills index 0 with one ground bait.
TEST_F(ThrowTest, SlotsFillByIdAndTheNextItemWrapsToTheFirst) {
    KONTENA_ItemSlot slots[4];
    slots[0].slotId = 2;  // records out of id order: each still fills the slot of its id
    slots[0].itemLevels = {3, 1};
    slots[1].slotId = 1;
    slots[1].itemLevels = {2};
    angler_->SetupItemSlots(slots);
    ASSERT_NE(angler_->currentItems[1], nullptr);
    EXPECT_EQ(angler_->currentItems[1]->kind, kItemElectricBall);
    EXPECT_EQ(angler_->currentItems[1]->level, 3);
    EXPECT_EQ(angler_->currentItems[1]->typeId, kTypeElectricBall);
    EXPECT_EQ(angler_->currentItems[0]->typeId, kTypeGroundBait);
    EXPECT_EQ(angler_->itemCounts[1], 2u);
    EXPECT_EQ(angler_->itemCounts[0], 1u);

    // Making the list's tail (the level 1 ball) current and consuming it leaves the level 3 head
    // as the next item, with the count going from 2 to 1.
    angler_->currentItems[1] = ItemOfListValue(angler_->itemSlots[1].Tail()->value);
    angler_->ThrowItem(0.0f, 2);
    angler_->ConsumeSlotItem(2);  // the last one: the first of the list comes next
    EXPECT_EQ(angler_->currentItems[1]->level, 3);
    EXPECT_EQ(angler_->itemCounts[1], 1u);
    angler_->OnItemKeyPressed(3);  // an empty slot ignores its key
    EXPECT_EQ(angler_->meterFlags, 0);
}

TEST_F(ThrowTest, KindsWithoutALookMakeNoItem) {
    const std::uint8_t level = 1;
    // out starts as a non-null pointer, so the check below shows that the call sets it to null.
    BasicItem* out = reinterpret_cast<BasicItem*>(this);
    EXPECT_EQ(CreateItemObject(&out, 3, &level), nullptr);
    EXPECT_EQ(out, nullptr);
    // Kind 2 makes an electric ball still in its slot, with its meter record filled: a period of
    // 1, two y lines with the second at 54, sweeps of -1, and a reach of 10.
    BasicItem* ball = CreateItemObject(&out, 2, &level);
    ASSERT_NE(ball, nullptr);
    EXPECT_NE(dynamic_cast<EBallItem*>(ball), nullptr);
    EXPECT_EQ(ball->itemState, kItemInSlot);
    EXPECT_EQ(ball->life, 100.0f);
    EXPECT_EQ(ball->meterRecord.period, 1.0f);
    ASSERT_EQ(ball->meterRecord.numYLine, 2u);
    EXPECT_EQ(ball->meterRecord.yLinePositions[1], 54.0f);
    EXPECT_EQ(ball->meterRecord.sweeps, -1);
    EXPECT_EQ(ball->orientation->GetReach(), 10.0f);
    // The ball was never appended to a manager, so the test deletes it itself.
    delete ball;
}

class ExpiryTest : public ItemTest {};

// 399 frames of 0.1 s end at 39.9 s with the item alive; two more frames pass 40 s. Only in the
// last case, where hooked is set with no item on the hook, does the hold stay and the death wait.
TEST_F(ExpiryTest, FortySecondsAfloatThenTheHookOrTheHoldLetsGo) {
    struct Case {
        const char* name;
        bool onHook;
        bool held;
        bool fishStruck;
        bool letGo;  // neither on the hook nor held any more
        bool dying;
    };
    const Case cases[] = {
        {"afloat", false, false, false, true, true},
        {"on the hook", true, false, false, true, true},
        {"held", false, true, false, true, true},
        {"held while a fish bites it", false, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BasicItem* item = Afloat(kItemGroundBait, 1);
        // hooked is set both for an item on the hook and for a fish's strike; itemOnHook and
        // hookedObject only for the first.
        angler_->hooked = c.onHook || c.fishStruck ? 1 : 0;
        angler_->itemOnHook = c.onHook ? 1 : 0;
        angler_->hookedObject = c.onHook ? item : nullptr;
        angler_->heldItem = c.held ? item : nullptr;
        for (int i = 0; i < 399; ++i) Frame(0.1);
        EXPECT_TRUE(item->IsAlive());
        Frame(0.1);
        Frame(0.1);
        EXPECT_EQ(angler_->hookedObject != item && angler_->heldItem != item, c.letGo);
        EXPECT_EQ((item->stateBits & kStateDying) != 0, c.dying);
        EXPECT_EQ(FindEffect("Death01.txt", item) != nullptr, c.dying);
        // Once hooked is cleared, one frame is enough for the hold to drop and the item to start
        // dying.
        if (c.fishStruck) {
            angler_->hooked = 0;  // the strike ends without taking the item
            Frame(0.1);
            EXPECT_EQ(angler_->heldItem, nullptr);
            EXPECT_NE(item->stateBits & kStateDying, 0u);
        }
        // The angler's links to the item are cleared before the objects are removed, so none
        // points at a removed item in the next case.
        angler_->hooked = angler_->itemOnHook = 0;
        angler_->hookedObject = nullptr;
        angler_->heldItem = nullptr;
        TheStageObjectManager.RemoveAllObjects();
    }
}

class BaitTest : public ItemTest {};

// All three water objects share one spot. The first, a level 3 fish with 20 hit points, is the
// only one given a hook meter file.
TEST_F(BaitTest, AHeldBaitIsBittenByTheFirstFishAndOnlyLookedAtByTheNext) {
    BasicItem* item = Afloat(kItemGroundBait, 1);
    item->paused = 1;
    angler_->heldItem = item;
    BasicGameObject* first = Water(kWaterObjectFish, 3, 300.0f, 210.0f, 20.0f);
    BasicGameObject* second = Water(kWaterObjectFish, 1, 300.0f, 210.0f, 5.0f);
    BasicGameObject* enemy = Water(kWaterObjectEnemy, 1, 300.0f, 210.0f);
    // The meter file is packed before the first meeting, which starts the strike that reads it.
    Pack("FishHook_01_03.txt", ReadRepoData("PowerMeter/FishHook_01_03.txt"), "PowerMeter");
    // snprintf is bounded by the buffer's own size.
    std::snprintf(WaterOf(first)->hookMeterFile, sizeof WaterOf(first)->hookMeterFile,
                  "FishHook_01_03.txt");
    OnFishMeetsBait(item, first);
    EXPECT_EQ(angler_->hooked, 1u) << "the strike starts";
    // Bits 0xF00 hold a value, and 0x400 is the one each object reaches on meeting the bait,
    // whether it strikes or not.
    EXPECT_EQ(first->stateBits & 0xF00, 0x400u);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"HitBig.wav"});
    EXPECT_EQ(CountType(TheUIObjectManager, 0), 1u) << "the hit label";
    OnFishMeetsBait(item, second);
    OnFishMeetsBait(item, enemy);
    EXPECT_EQ(angler_->hooked, 1u);
    EXPECT_EQ(second->stateBits & 0xF00, 0x400u);
    EXPECT_EQ(enemy->stateBits & 0xF00, 0x400u);
    EXPECT_EQ(angler_->hookedObject, first);

    // Unable to act: the fish that bites the held bait breaks the line.
    angler_->hooked = 0;
    angler_->hookedObject = nullptr;
    angler_->stateBits |= 0x10;
    OnFishMeetsBait(item, second);
    EXPECT_EQ(angler_->heldItem, nullptr) << "the line breaks";
}

// The push points from the fish at (330, 240) to the bait at (300, 200), that is (-30, -40), 50
// long. At 40 px/s for a level 2 fish, that gives (-24, -32).
TEST_F(BaitTest, AFloatingBaitDriftsAwayFromTheFishByItsLevel) {
    BasicItem* item = Afloat(kItemGroundBait, 1, 300.0f, 200.0f);
    BasicGameObject* fish = Water(kWaterObjectFish, 2, 330.0f, 240.0f, 10.0f);
    OnFishMeetsBait(item, fish);
    EXPECT_EQ(fish->stateBits & 0xF00, 0x400u);
    auto* x = dynamic_cast<Physics_WaterMove*>(item->orientation->FindPhysicsByAxis(1));
    auto* y = dynamic_cast<Physics_WaterMove*>(item->orientation->FindPhysicsByAxis(2));
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    // 20 pixels per second per fish level, straight away from the fish.
    EXPECT_FLOAT_EQ(x->k1, -24.0f);
    EXPECT_FLOAT_EQ(y->k1, -32.0f);
    // Still moving from that nudge: the next fish changes nothing.
    Frame(0.1);
    OnFishMeetsBait(item, fish);
    EXPECT_EQ(item->orientation->FindPhysicsByAxis(2), y);
    // The test starts with no item near the hook; with HookPosition on the bait's centre, the bait
    // is found.
    EXPECT_EQ(FindItemNearHook(), nullptr);
    HookPosition = item->orientation->centre;
    EXPECT_EQ(FindItemNearHook(), item);
    HookPosition.x += 8.0f;  // strictly closer than 8 pixels
    EXPECT_EQ(FindItemNearHook(), nullptr);
    // HookPosition is global and is set back here; the last call then passes no item to
    // OnFishMeetsBait.
    HookPosition = Vector2{0.0f, 0.0f};
    OnFishMeetsBait(nullptr, fish);  // the target was no item: only the look
}

}  // namespace
}  // namespace qv::test
