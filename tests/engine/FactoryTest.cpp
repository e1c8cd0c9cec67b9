/*
 * Checks how object-list and template files become game objects. Each test packs a fixture, has a
 * manager or the game system load it, and then inspects the objects, orientations, textures, parts
 * and states that result. The stage tests also drive the stage manager's Update through the
 * time-command queue, which lets a timed header spawn a template object into the list. The results
 * are read through shared globals such as CurrentPlayer, CurrentStageState, WaterLineY and
 * WaterRect. Each load or Find call must therefore run before the asserts that read those globals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EngineTestSupport.h"
#include "base/GameSystem.h"
#include "engine/GameServices.h"
#include "engine/StageClock.h"
#include "engine/Texture.h"
#include "engine/WaterOrientation.h"

namespace {

using qv::test::EngineTest;

// Returns the node value at a list position as a texture pointer, or null when NodeAt finds no
// node at that index.
BasicTexture* TextureOf(const PtrList& list, int index) {
    PtrListNode* n = list.NodeAt(index);
    return n ? reinterpret_cast<BasicTexture*>(n->value) : nullptr;
}

class FactoryTest : public EngineTest {
  protected:
    // The template is packed under the Template folder as well as the stage list, because the
    // stage list's time command names Fish01.txt and the spawn test needs it there when that
    // command runs.
    void LoadStage() {
        PackFixture("Stage01ObjectList.txt");
        PackFixture("Fish01.txt", "Template");
        TheStageObjectManager.LoadObjectList(kListStage, "Stage01ObjectList.txt");
    }
};

// The general list yields two objects: the angler first and the score second. The angler's line
// and bait parts are built from the same list but are not initialised.
TEST_F(FactoryTest, GeneralListBuildsTheAnglerWithItsParts) {
    PackFixture("GeneralObjectList.txt");
    EXPECT_EQ(TheGeneralObjectManager.LoadObjectList(kListGeneral, "GeneralObjectList.txt"), 0);
    EXPECT_EQ(TheGeneralObjectManager.listKind, kListGeneral);
    ASSERT_EQ(TheGeneralObjectManager.Objects().Count(), 2u);
    EXPECT_FALSE(data_.Exists("GeneralObjectList.txt")) << "the deciphered copy is deleted";

    // FindPlayer is what publishes the player through the CurrentPlayer global, so it has to run
    // before the angler is read.
    TheGeneralObjectManager.FindPlayer();
    PlayerGameObject* angler = CurrentPlayer;
    ASSERT_NE(angler, nullptr);
    EXPECT_EQ(angler, TheGeneralObjectManager.ObjectAt(0));
    EXPECT_STREQ(angler->objectName, "Angler");
    EXPECT_STREQ(angler->templateFileName, "");
    EXPECT_EQ(angler->manager, &TheGeneralObjectManager);
    EXPECT_EQ(angler->stateBits, 0x1u);
    // The angler's orientation must be the dynamic kind, and its values (centre 332,182, limit
    // 180, speed 200, two move points) come from the list file.
    auto* o = dynamic_cast<DynamicOrientation*>(angler->orientation);
    ASSERT_NE(o, nullptr);
    EXPECT_FLOAT_EQ(o->centre.x, 332.0f);
    EXPECT_FLOAT_EQ(o->centre.y, 182.0f);
    EXPECT_EQ(o->angleLimit, 180);
    EXPECT_FLOAT_EQ(o->baseMaxSpeed, 200.0f);
    EXPECT_EQ(o->movePoint.capacity, 2u);
    EXPECT_EQ(o->owner, angler);
    ASSERT_NE(angler->currentTexture, nullptr);
    EXPECT_EQ(angler->currentTexture, angler->TextureAt(0));
    EXPECT_EQ(angler->secondTextures.Count(), 1u);
    EXPECT_EQ(TextureOf(angler->secondTextures, 0)->textureType, kTextureAnimation);

    ASSERT_NE(angler->line, nullptr);
    EXPECT_STREQ(angler->line->objectName, "Line");
    EXPECT_EQ(angler->line->orientationKind, 1);
    ASSERT_NE(angler->line->orientation, nullptr);
    EXPECT_FLOAT_EQ(angler->line->orientation->scale.x, 1.0f) << "no values from the file";
    EXPECT_EQ(angler->line->textures.Count(), 1u);
    ASSERT_NE(angler->bait, nullptr);
    EXPECT_STREQ(angler->bait->objectName, "Bait");
    EXPECT_EQ(angler->bait->typeId, 105);
    ASSERT_NE(angler->bait->orientation, nullptr);
    EXPECT_FLOAT_EQ(angler->bait->orientation->centre.x, 14.0f);
    // The bait's first texture must be a palette texture, and its kind of 101 is read from the
    // file.
    auto* palette = dynamic_cast<PaletteTexture*>(angler->bait->TextureAt(0));
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->paletteKind, 101u);
    EXPECT_EQ(angler->bait->manager, nullptr) << "the parts are not initialised here";

    BasicGameObject* score = TheGeneralObjectManager.ObjectAt(1);
    auto* digits = dynamic_cast<NumberTexture*>(score->TextureAt(0));
    ASSERT_NE(digits, nullptr);
    EXPECT_EQ(digits->numberKind, 3u);
    EXPECT_EQ(digits->maxDigits, 5u);
    EXPECT_FLOAT_EQ(digits->pivot.x, 2.0f);
    EXPECT_FLOAT_EQ(digits->rotationOffset, 90.0f);
    EXPECT_EQ(digits->colourMode, 1u);
    EXPECT_FLOAT_EQ(digits->colour.r, 1.0f);
    EXPECT_FLOAT_EQ(digits->colour.g, 0.0f);
    // Colour channels are scaled into 0..1, so an alpha of 128 ends up as 128/255, about 0.502.
    EXPECT_NEAR(digits->colour.a, 128.0f / 255.0f, 1e-6);
    EXPECT_EQ(digits->originAtCentre, 1u);
    EXPECT_EQ(digits->taiouState, 0u);
    EXPECT_EQ(score->currentTexture, nullptr) << "a mask of 0 serves no state";
}

// The stage list makes a stage-state object and a fish built from a template, and queues two
// time-command headers.
TEST_F(FactoryTest, StageListBuildsStateTemplateObjectsAndTimeCommands) {
    LoadStage();
    ASSERT_EQ(TheStageObjectManager.Objects().Count(), 3u) << "the 400 block makes no object";

    // FindStageState returns 1 once it finds the state and publishes it as CurrentStageState. Its
    // water line of 300 is pushed into both WaterLineY and WaterRect.top.
    EXPECT_EQ(TheStageObjectManager.FindStageState(), 1);
    ASSERT_NE(CurrentStageState, nullptr);
    EXPECT_EQ(CurrentStageState->chances, 3);
    EXPECT_EQ(CurrentStageState->remainingSeconds, 90);
    EXPECT_EQ(CurrentStageState->waterLine, 300);
    EXPECT_FLOAT_EQ(WaterLineY, 300.0f);
    EXPECT_EQ(WaterRect.top, 300);
    EXPECT_EQ(CurrentStageState->itemSlots[0].slotId, 1u);
    EXPECT_EQ(CurrentStageState->itemSlots[0].itemLevels, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(CurrentStageState->itemSlots[1].slotId, 2u);
    EXPECT_TRUE(CurrentStageState->itemSlots[1].itemLevels.empty());

    BasicGameObject* fish = TheStageObjectManager.ObjectAt(2);
    EXPECT_STREQ(fish->objectName, "Fish1_Small");
    EXPECT_STREQ(fish->templateFileName, "COPYTHIS");
    // The fish gets a water orientation whose behaviour layer holds two maps. The second map has
    // shape kind 2 and is marked absolute.
    auto* w = dynamic_cast<WaterOrientation*>(fish->orientation);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->waterKind, kWaterObjectFish);
    EXPECT_EQ(w->level, 1u);
    EXPECT_FLOAT_EQ(w->wanderRadius.x, 40.0f);
    EXPECT_EQ(w->spareValue, 7);
    EXPECT_EQ(w->movePoint.capacity, 16u);
    EXPECT_DOUBLE_EQ(w->wanderDurationMax, 3.0);
    EXPECT_STREQ(w->hookMeterFile, "") << "a name holding NULL is no name";
    ASSERT_EQ(w->layers.size(), 1u);
    EXPECT_FLOAT_EQ(w->layers[0].chaseTime, 2.5f);
    ASSERT_EQ(w->layers[0].maps.size(), 2u);
    EXPECT_EQ(w->layers[0].maps[1]->shapeKind, 2);
    EXPECT_EQ(w->layers[0].maps[1]->absolute, 1);
    EXPECT_EQ(fish->currentTexture, fish->TextureAt(1)) << "the 0x1 texture";

    // CountFishByLevel tallies fish per level; the single level-1 fish lands in fishCount[0].
    TheStageObjectManager.CountFishByLevel();
    EXPECT_EQ(TheStageObjectManager.fishCount[0], 1u);
    // DetachBaseObject reports 1 and takes one object out of the list, leaving two.
    EXPECT_EQ(TheStageObjectManager.DetachBaseObject(), 1);
    EXPECT_EQ(TheStageObjectManager.Objects().Count(), 2u);

    // The head header at 60 seconds carries the single spawn command; the tail header carries no
    // commands.
    ASSERT_EQ(TheTimeCommandQueue.Count(), 2u);
    const TimeCommandHeader& first = TheTimeCommandQueue.Head()->header;
    EXPECT_FLOAT_EQ(first.time, 60.0f);
    ASSERT_EQ(first.count, 1u);
    EXPECT_EQ(first.entries[0].type, kCmdCreateTempObject);
    auto* spawn = dynamic_cast<CS_CreateTempObject*>(first.entries[0].command);
    ASSERT_NE(spawn, nullptr);
    EXPECT_STREQ(spawn->templateFileName, "Fish01.txt");
    EXPECT_EQ(spawn->managerKind, 2u);
    EXPECT_EQ(TheTimeCommandQueue.Tail()->header.count, 0u);
}

// Steps the stage countdown by uneven amounts and checks, after each step, the remaining seconds,
// the headers still queued and the object count.
TEST_F(FactoryTest, StageClockRunsTheSpawnCommandAtItsTime) {
    LoadStage();
    ASSERT_EQ(TheStageObjectManager.FindStageState(), 1);
    TheStageObjectManager.CountFishByLevel();
    struct Step {
        double dt;
        std::int32_t remaining;
        std::uint32_t headersLeft;
        std::uint32_t objects;
    };
    // Worked from 90 s: a step of 29.5 takes off 29 and keeps 0.5. Adding 0.6 makes 1.1, so one
    // more second passes, the clock reaches 60 and the header at 60 fires. Later steps drop the
    // empty header and stop the clock at 0 instead of going negative.
    const Step steps[] = {
        {29.5, 61, 2, 3},                   // 29 whole seconds, 0.5 kept
        {0.6, 60, 1, 4},                    // the header of 60 spawns a fish into the stage list
        {29.0, 31, 1, 4}, {1.0, 30, 0, 4},  // the empty header goes
        {40.0, 0, 0, 4},                    // the clock stops at 0
    };
    for (const Step& s : steps) {
        TheStageObjectManager.Update(s.dt);
        EXPECT_EQ(CurrentStageState->remainingSeconds, s.remaining);
        EXPECT_EQ(TheTimeCommandQueue.Count(), s.headersLeft);
        EXPECT_EQ(TheStageObjectManager.Objects().Count(), s.objects);
    }
    EXPECT_EQ(TheStageObjectManager.fishCount[0], 2u) << "the spawned fish is counted";
}

// Creates twice from one template, then spawns from it through the water-object path.
TEST_F(FactoryTest, OneCachedTemplateGivesSeparateObjectsAndASpawnKeepsToTheWater) {
    PackFixture("Fish01.txt", "Template");
    ParseFileInfo info;
    BasicGameObject* a =
        TheGameSystem.CreateObjectFromTemplate(&TheStageObjectManager, "Fish01.txt", &info);
    BasicGameObject* b =
        TheGameSystem.CreateObjectFromTemplate(&TheStageObjectManager, "Fish01.txt", &info);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The two objects get separate orientations, yet the template is parsed into a single cache
    // entry.
    EXPECT_NE(a->orientation, b->orientation);
    EXPECT_EQ(TheDataFileCache.Count(kDataFileTemplate), 1u);
    EXPECT_EQ(TheStageObjectManager.Objects().Count(), 2u);
    EXPECT_FALSE(data_.Exists("Fish01.txt")) << "no temporary copy is left";

    BasicGameObject* spawned =
        TheGameSystem.SpawnWaterObject(&TheStageObjectManager, "Fish01.txt", nullptr);
    ASSERT_NE(spawned, nullptr);
    // The spawned object's movement bounds start at the top of the water rectangle.
    EXPECT_EQ(dynamic_cast<DynamicOrientation*>(spawned->orientation)->bounds.top, WaterRect.top);
}

TEST_F(FactoryTest, ChildBlocksGoToTheirParent) {
    // The child file goes into the plain folder and is opened directly as a text stream, so no
    // packed copy is involved.
    plain_.Write(
        "Child.txt",
        "[GeneralFactoryInfo]\n,100,100,1,0,0\n[BasicOrientationInfo]\n,0,0,4,4,2,2,1,1,0,0\n");
    BasicGameObject parent;
    char path[kMaxPath];
    // snprintf copies the path into the fixed kMaxPath buffer and truncates a longer one instead
    // of overrunning it.
    std::snprintf(path, sizeof path, "%s", (plain_ / "Child.txt").c_str());
    NUV_File text(path, "rt", 3);
    ParseFileInfo info;
    // The stream is read as a child block: the object goes into parent.children and is given no
    // manager.
    BasicGameObject* child = TheGameSystem.CreateChildObjectFromStream(&parent, &text, &info);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(parent.children.Count(), 1u);
    EXPECT_EQ(child->manager, nullptr);
    ASSERT_NE(dynamic_cast<PlayerGameObject*>(child), nullptr);
    EXPECT_EQ(static_cast<PlayerGameObject*>(child)->line, nullptr) << "no parts for a child";
}

// Loading a list whose object count is 0 still empties the manager, and it calls
// releaseAllParalysis once.
TEST_F(FactoryTest, EmptyListEmptiesTheManagerAndEndsParalysis) {
    // The counter is static because the callback is a captureless lambda, which can reach a static
    // but not a captured local.
    static int released = 0;
    released = 0;
    // The table is saved before the stub goes in and restored before any assert, so a failing
    // expectation cannot leave the stub installed for later tests.
    const GameServices saved = TheGameServices;
    TheGameServices.releaseAllParalysis = [] { released += 1; };
    TheStageIntroObjectManager.Append(new BasicGameObject);
    Pack("StageIntroObjectList.txt", "[NumListObject]\n,0\n");
    TheStageIntroObjectManager.LoadObjectList(kListIntro, "StageIntroObjectList.txt");
    TheGameServices = saved;
    EXPECT_EQ(TheStageIntroObjectManager.Objects().Count(), 0u);
    EXPECT_EQ(released, 1);
}

}  // namespace
