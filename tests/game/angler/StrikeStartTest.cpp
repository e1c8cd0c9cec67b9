// The start and the end of a strike on the real angler: a pickup while the angler cannot act,
// keys held from before the strike began, and a loss after the stage has already ended.
#include "AnglerFixture.h"
#include "game/item/AfloatItem.h"
#include "game/item/Item.h"

namespace qv::test {
namespace {

// Helpers for tests on the start and end of strikes on the angler from AnglerTest.
class StrikeStartTest : public AnglerTest {
  protected:
    void SetUp() override {
        AnglerTest::SetUp();
        // A meter file is packed under the ground bait's item name, alongside the power-meter
        // files.
        Pack("Item_Makie_01.txt", MeterFile(1.0f, -1, 64.0f, 64.0f), "PowerMeter");
    }
    // A ground bait afloat at the point.
    BasicItem* Afloat(const Vector2& at) { return AfloatItem(kItemGroundBait, 1, at.x, at.y); }
    // This counts exact matches of name among the sounds.
    static std::int64_t Count(const std::vector<std::string>& sounds, const char* name) {
        return std::count(sounds.begin(), sounds.end(), name);
    }
};

TEST_F(StrikeStartTest, AnItemIsPickedUpOnlyWhenTheAnglerCanAct) {
    for (const bool turning : {true, false}) {
        SCOPED_TRACE(turning ? "turning" : "standing");
        Play(1);
        Lower(40.0f);
        BasicItem* item = Afloat(HookPosition);
        if (turning) {
            angler->OnActionButton(kButtonTurn);
            Frame();
            ASSERT_NE(angler->stateBits & kStateFlipTurnMask, 0u);
            angler->itemButtonHeld = 1;
            // During the turn the item is put back at the hook every frame. It must not be taken,
            // must stay unpaused and must cost no chance, until the frame in which the turn ends.
            for (int i = 0; i < 500 && (angler->stateBits & kStateFlipTurnMask) != 0; ++i) {
                item->orientation->centre = HookPosition;
                Frame();
                EXPECT_EQ(CurrentStageState->chances, 5);
                if ((angler->stateBits & kStateFlipTurnMask) == 0) break;  // taken as it ended
                EXPECT_EQ(angler->hooked, 0u);
                EXPECT_EQ(item->paused, 0) << "left in the water";
            }
        }
        angler->itemButtonHeld = 1;
        // If the turn's last frame did not already take the item, one more frame at the hook with
        // the button held takes it.
        if (angler->hooked == 0) {
            item->orientation->centre = HookPosition;
            Frame();
        }
        EXPECT_EQ(angler->hooked, 1u) << "taken once the angler can act";
        EXPECT_EQ(angler->itemOnHook, 1u);
        EXPECT_EQ(CurrentStageState->chances, 5);
        angler->itemButtonHeld = 0;
        angler->EndStrikeQuietly();
        ChangeScene(kSceneMainMenu, nullptr);
    }
}

TEST_F(StrikeStartTest, AKeyHeldFromBeforeTheStrikeCountsOnlyOncePressedAgain) {
    struct Case {
        const char* name;
        ButtonIndex held;     // a direction held from before the strike began
        bool item;            // the strike is the pickup of a ground bait the lowering reached
        ButtonIndex pressed;  // pressed anew after letting go
        bool success;         // the strike ends in a catch (the meter always hits)
    };
    // A key held since before the strike is ignored until it is let go and pressed again. After
    // that, raising catches, while lowering or walking loses a chance.
    for (const Case& c :
         {Case{"lowering onto a fish, lower again", kButtonDown, false, kButtonDown, false},
          Case{"walking onto a fish, raise", kButtonRight, false, kButtonUp, true},
          Case{"walking left onto a fish, raise", kButtonLeft, false, kButtonUp, true},
          Case{"raise held, raise again", kButtonUp, false, kButtonUp, true},
          Case{"lowering onto an item, raise", kButtonDown, true, kButtonUp, true},
          Case{"lowering onto an item, walk", kButtonDown, true, kButtonLeft, false}}) {
        SCOPED_TRACE(c.name);
        Play(1);
        Lower(40.0f);
        const std::int32_t chances = CurrentStageState->chances;
        if (c.item) {
            // The ground bait is placed 20 px under the hook, and holding the lowering key for up
            // to 100 frames reaches it with the item button held.
            Afloat(Vector2{HookPosition.x, HookPosition.y + 20.0f});
            angler->itemButtonHeld = 1;
            Hold(c.held, true);
            for (int i = 0; i < 100 && angler->hooked == 0; ++i) Frame();
            angler->itemButtonHeld = 0;
            ASSERT_EQ(angler->itemOnHook, 1u);
        } else {
            Hold(c.held, true);
            Frame();
            OnWaterObjectBite(NewFish(1), angler->bait);
        }
        ASSERT_EQ(angler->hooked, 1u);
        // For 20 frames the held key neither ends the strike nor costs a chance, and bit 2 of
        // meterFlags is set.
        Frames(20);
        EXPECT_EQ(angler->hooked, 1u) << "the held key is ignored";
        EXPECT_EQ(angler->meterFlags & 2, 2);
        EXPECT_EQ(CurrentStageState->chances, chances);
        Release();
        Frame();
        EXPECT_EQ(angler->hooked, 1u) << "letting go ends nothing";
        Hold(c.pressed, true);
        Frame();
        Release();
        EXPECT_EQ(angler->hooked, 0u);
        EXPECT_EQ(CurrentStageState->chances, chances - (c.success ? 0 : 1));
        if (c.success) {
            // A caught item becomes the held item, and a caught fish makes the catch level 1.
            EXPECT_TRUE(c.item ? angler->heldItem != nullptr : angler->catchLevel == 1);
        }
        WaitUntilFree();
        ChangeScene(kSceneMainMenu, nullptr);
    }
}

TEST_F(StrikeStartTest, ALossAfterTheLastChanceEndedTheStageIsQuiet) {
    std::string enemy = EngineFixture("Template/Fish01.txt");
    // One field of the fish template's line is changed and the result is packed as Jelly.txt, the
    // enemy that bites the bait below.
    enemy = std::regex_replace(enemy, std::regex(",1,11,3,2,0"), ",1,1,3,2,0");
    Pack("Jelly.txt", enemy, "Template");
    Play(1);
    // With one chance left, losing the hooked fish ends the stage.
    CurrentStageState->chances = 1;
    Lower(40.0f);
    OnWaterObjectBite(NewFish(1), angler->bait);
    ASSERT_EQ(angler->hooked, 1u);
    TakeSounds();
    ParseFileInfo info;
    BasicGameObject* jelly =
        TheGameSystem.CreateObjectFromTemplate(&TheStageObjectManager, "Jelly.txt", &info);
    // The enemy at the bait: the fish on the hook gets away and that ends the stage.
    OnWaterObjectBite(jelly, angler->bait);
    EXPECT_EQ(TheSceneState.scene, kSceneOutro);
    EXPECT_EQ(CurrentStageState->chances, 0);
    EXPECT_EQ(angler->hooked, 0u);
    const std::vector<std::string> sounds = TakeSounds();
    EXPECT_EQ(Count(sounds, "Lost.wav"), 1);
    EXPECT_EQ(Count(sounds, "Music04.wav"), 1) << "the outro starts once";
    // Lost.wav must come no later than the outro's Music04.wav in the sounds.
    EXPECT_LE(std::find(sounds.begin(), sounds.end(), "Lost.wav") - sounds.begin(),
              std::find(sounds.begin(), sounds.end(), "Music04.wav") - sounds.begin())
        << "nothing lost over the outro's music";
    // After 400 frames the outro has stopped running and shows a menu of 3 entries.
    Frames(400);
    EXPECT_EQ(TheSceneState.running, 0);
    EXPECT_EQ(TheSceneState.menuEntryCount, 3) << "the outro ran to its result screen";
}

}  // namespace
}  // namespace qv::test
