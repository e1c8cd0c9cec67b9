// The scene flow on small packed lists: the menus' cursors and highlight, the intro's drop and
// bounces, the skips, the stage's end by time or chances, and the outro's result menu.
#include <algorithm>
#include <string>

#include "base/ShellGlobals.h"
#include "engine/EngineTestSupport.h"
#include "engine/Orientation.h"
#include "engine/Physics.h"
#include "engine/StageClock.h"
#include "game/scene/SceneState.h"
#include "game/scene/StageFlow.h"
#include "highscore/PlayResult.h"
#include "support/RecordingServices.h"

namespace qv::test {
namespace {

// A still object of the given category and type id with an orientation at (x, y).
std::string Still(int category, int typeId, int x, int y) {
    return "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n," + std::to_string(category) + "," +
           std::to_string(typeId) + ",1,0,0\n[BasicOrientationInfo]\n," + std::to_string(x) + "," +
           std::to_string(y) + ",200,40,100,20,1,1,0,0\n";
}

std::string List(const std::string& body, int count) {
    return "[NumListObject]\n," + std::to_string(count) + "\n" + body;
}

// A stage state holder with chances and time, water line 160.
std::string StageList(int chances, int seconds, bool withBase = true) {
    std::string body = withBase ? Still(2, 100, 0, 0) : "";
    body += "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,5,2,0,0,3\n[StateInfo]\n," +
            std::to_string(chances) + "," + std::to_string(seconds) + ",160\n[NumItemSlot]\n,0\n";
    return List(body, withBase ? 2 : 1);
}

// The scene flow's own entries over the recording table.
GameServices SceneServices() {
    GameServices s = RecordingServices();
    FillSceneServices(s);
    return s;
}

class SceneFlowTest : public EngineTest {
  protected:
    void SetUp() override {
        // The highlight: a plain colour effect stands in for the flash.
        plain_.Write("ElectricFlash01.txt", EngineFixture("Effect/BlueTint.txt"));
        std::filesystem::create_directories(data_ / "Effect");
        std::filesystem::copy_file(plain_ / "ElectricFlash01.txt",
                                   data_ / "Effect/ElectricFlash01.txt");
        Pack("StageIntroObjectList.txt", List(Still(10, 500, 220, 40) + Still(10, 7, 0, 0), 2));
        Pack("StageOutroObjectList.txt", List(Still(10, 500, 220, 40) + Still(500, 1, 200, 300) +
                                                  Still(500, 2, 200, 350) + Still(500, 3, 200, 400),
                                              4));
        for (int stage = 1; stage <= 3; ++stage) {
            Pack("Stage0" + std::to_string(stage) + "ObjectList.txt", StageList(3, 90));
        }
    }
    void TearDown() override {
        TheSceneState.Reset();
        TheSceneState.scene = kSceneNone;
        TheSceneState.running = 0;
        TheSceneState.focus = 0;
    }
    void StartStage(std::uint8_t stage) { ChangeScene(kSceneIntro, &stage); }
    // The intro's frames of dt seconds, n times.
    void Frames(int n, double dt) {
        for (int i = 0; i < n && TheSceneState.running; ++i) TheSceneState.UpdateIntroOutro(dt);
    }
    BasicOrientation* Title(GameObjectManager& m) { return m.ObjectAt(0)->orientation; }

    ServicesScope services_{SceneServices()};
};

TEST_F(SceneFlowTest, IntroKeepsOnlyItsTitleWhichDropsAndBouncesTwiceBeforePlay) {
    StartStage(2);
    ASSERT_EQ(TheSceneState.scene, kSceneIntro);
    EXPECT_EQ(TheSceneState.stage, 2);
    EXPECT_EQ(CurrentStage, 2);
    ASSERT_EQ(TheStageIntroObjectManager.Objects().Count(), 1u);  // only the type-500 title
    BasicOrientation* title = Title(TheStageIntroObjectManager);
    EXPECT_LT(title->centre.y, 0.0f);  // just above the screen

    float lowest = -1000.0f;
    std::uint8_t bounces = 0;
    for (int i = 0; i < 1000 && TheSceneState.elapsed < 2.99f; ++i) {
        TheSceneState.UpdateIntroOutro(0.01);
        lowest = std::max(lowest, title->centre.y);
        bounces = TheSceneState.bounces;
    }
    ASSERT_GE(TheSceneState.elapsed, 2.99f) << "the intro's clock stopped";
    EXPECT_EQ(bounces, 2);
    EXPECT_LT(lowest, 255.0f);  // at most one frame's fall past the line, then put back on it
    EXPECT_FLOAT_EQ(TheSceneState.fade, 0.0f);

    Frames(90, 0.01);  // into the last second: the title falls away, the stage fades in
    EXPECT_NEAR(TheSceneState.fade, 0.9f, 0.02f);
    EXPECT_EQ(TheSceneState.scene, kSceneIntro);
    const float before = TheSceneState.elapsed;
    TheSceneState.UpdateIntroOutro(0.5);  // crosses 4.0: ends at once, the timer not advanced
    EXPECT_EQ(TheSceneState.scene, kScenePlay);
    EXPECT_EQ(TheSceneState.running, 0);
    EXPECT_FLOAT_EQ(TheSceneState.elapsed, before);
    // The list was read again and its title removed: what stays is the rest of the screen.
    ASSERT_EQ(TheStageIntroObjectManager.Objects().Count(), 1u);
    EXPECT_EQ(TheStageIntroObjectManager.ObjectAt(0)->typeId, 7);
    EXPECT_EQ(ThePlayResult.stage, 2);
}

TEST_F(SceneFlowTest, BounceStrengthsComeFromTheirRangesAndTheCountIsShared) {
    // Two titles side by side: they reach the line together and take one bounce each.
    Pack("StageIntroObjectList.txt", List(Still(10, 500, 20, 40) + Still(10, 500, 400, 40), 2));
    StartStage(1);
    ASSERT_EQ(TheStageIntroObjectManager.Objects().Count(), 2u);
    std::vector<float> strengths;
    for (int frame = 0; frame < 300 && strengths.size() < 2; ++frame) {
        TheSceneState.UpdateIntroOutro(0.01);
        for (int i = 0; i < 2; ++i) {
            BasicOrientation* o = TheStageIntroObjectManager.ObjectAt(i)->orientation;
            auto* p = dynamic_cast<Physics_BounceAndFreeFall*>(o->FindPhysicsByAxis(2));
            if (p != nullptr && o->centre.y == 240.0f && strengths.size() < TheSceneState.bounces) {
                strengths.push_back(p->k2);
            }
        }
    }
    ASSERT_EQ(strengths.size(), 2u);
    EXPECT_EQ(TheSceneState.bounces, 2);
    EXPECT_GE(strengths[0], 0.125f);
    EXPECT_LT(strengths[0], 0.225f);
    EXPECT_GE(strengths[1], 0.05f);
    EXPECT_LT(strengths[1], 0.15f);
    // Both have bounced once: the next contact of either only stops it on the line.
    for (int i = 0; i < 1000 && TheSceneState.elapsed < 2.9f; ++i) {
        TheSceneState.UpdateIntroOutro(0.01);
    }
    ASSERT_GE(TheSceneState.elapsed, 2.9f) << "the intro's clock stopped";
    EXPECT_EQ(TheSceneState.bounces, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_LE(TheStageIntroObjectManager.ObjectAt(i)->orientation->centre.y, 240.0f);
    }
}

TEST_F(SceneFlowTest, DecideSkipsTheIntroToPlayAndTheOutroToItsResultMenu) {
    StartStage(1);
    TheSceneState.UpdateIntroOutro(0.2);
    OnDecideOrSkip(1);
    EXPECT_EQ(TheSceneState.scene, kScenePlay);
    OnDecideOrSkip(1);  // nothing in play
    EXPECT_EQ(TheSceneState.scene, kScenePlay);

    TheUIObjectManager.Append(new BasicGameObject);
    CurrentStageState->integerScore = 100;  // above every row of the new default table
    AddStageTime(-90);  // time is up: the outro, with the stage and the UI kept on screen
    ASSERT_EQ(TheSceneState.scene, kSceneOutro);
    EXPECT_EQ(TheSceneState.running, 1);
    EXPECT_EQ(TheUIObjectManager.Objects().Count(), 1u);
    EXPECT_EQ(TheSceneState.menuEntryCount, 0);

    TheSceneState.UpdateIntroOutro(1.0);
    OnDecideOrSkip(1);  // before the drop time: the result screen fully greyed all the same
    EXPECT_EQ(TheSceneState.running, 0);
    EXPECT_FLOAT_EQ(TheSceneState.fade, 1.0f);
    EXPECT_EQ(TheOutroObjectManager.Objects().Count(), 3u);
    ASSERT_EQ(TheSceneState.menuEntryCount, 3);
    EXPECT_EQ(TheSceneState.commands, (std::vector<std::uint8_t>{1, 3, 2}));
    EXPECT_EQ(TheSceneState.menuCursor, 0);
    EXPECT_EQ(ThePlayResult.rank, 1);  // time ran out: the play ranks
    const std::vector<std::string> calls = TakeServiceCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "startNameEntryDialog"), calls.end());

    MoveMenuCursorBy(1);
    OnDecideOrSkip(1);  // the stage select
    EXPECT_EQ(TheSceneState.scene, kSceneStageSelect);
    EXPECT_EQ(TheUIObjectManager.Objects().Count(), 0u);
}

TEST_F(SceneFlowTest, LosingTheLastChanceWithTimeLeftEndsTheStageWithoutRanking) {
    StartStage(3);
    OnDecideOrSkip(1);
    ASSERT_NE(CurrentStageState, nullptr);
    CurrentStageState->integerScore = 100;
    EXPECT_EQ(AddChances(-1), 2);
    EXPECT_EQ(TheSceneState.scene, kScenePlay);
    EXPECT_EQ(AddChances(-5), 0);
    EXPECT_EQ(TheSceneState.scene, kSceneOutro);
    EXPECT_EQ(CurrentStageState->chances, 0);
    TheSceneState.UpdateIntroOutro(4.0);  // the end of the outro
    EXPECT_EQ(TheSceneState.menuEntryCount, 3);
    EXPECT_EQ(ThePlayResult.ranked, 0u);
    const std::vector<std::string> calls = TakeServiceCalls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "startNameEntryDialog"), calls.end());
}

// A play that ends with 0.7 s in the stage clock leaves none of it to the next stage: the
// first whole second of that one lasts a second.
TEST_F(SceneFlowTest, NextStageCountsItsFirstSecondInFull) {
    StartStage(1);
    OnDecideOrSkip(1);
    TheStageObjectManager.Update(0.7);
    ASSERT_EQ(CurrentStageState->remainingSeconds, 90);
    AddChances(-3);  // every chance lost with time left
    ASSERT_EQ(TheSceneState.scene, kSceneOutro);
    StartStage(2);
    OnDecideOrSkip(1);
    ASSERT_EQ(TheSceneState.scene, kScenePlay);
    struct Frame {
        double dt;
        std::int32_t left;  // seconds shown after it
    };
    for (const Frame& f : {Frame{0.3, 90}, Frame{0.69, 90}, Frame{0.02, 89}}) {
        TheStageObjectManager.Update(f.dt);
        EXPECT_EQ(CurrentStageState->remainingSeconds, f.left) << "after " << f.dt << " s more";
    }
}

TEST_F(SceneFlowTest, MenuCursorWrapsBothWaysAndTheHighlightFollows) {
    Pack("MainMenuObjectList.txt", List(Still(500, 1, 200, 200) + Still(500, 2, 200, 250) +
                                            Still(500, 3, 200, 300) + Still(500, 4, 200, 350),
                                        4));
    TheMainMenuObjectManager.LoadObjectList(kListMainMenu, "MainMenuObjectList.txt");
    ChangeScene(kSceneMainMenu, nullptr);
    ASSERT_EQ(TheSceneState.menuEntryCount, 4);
    EXPECT_EQ(TheSceneState.commands, (std::vector<std::uint8_t>{3, 5, 6, 2}));
    struct Step {
        std::int8_t by;
        std::int8_t cursor;
    };
    for (const Step& step : {Step{0, 0}, Step{-1, 3}, Step{1, 0}, Step{2, 2}, Step{3, 1}}) {
        MoveMenuCursorBy(step.by);
        EXPECT_EQ(TheSceneState.menuCursor, step.cursor) << int(step.by);
        for (int i = 0; i < 4; ++i) {
            const BasicGameObject* entry = TheSceneState.menuEntries[i].object;
            EXPECT_EQ((entry->effectBits & kEffectBitFlash) != 0, i == step.cursor);
        }
        ASSERT_NE(TheSceneState.highlight, nullptr);
        EXPECT_EQ(TheSceneState.highlight->object, TheSceneState.menuEntries[step.cursor].object);
    }
    EXPECT_EQ(TheEffectManager.Count(), 1u);
}

// What the modal commands' services saw and answer.
std::uint8_t g_modalDuringConfigure = 0;
std::uint32_t g_highScoreDialogStarted = 0;

TEST_F(SceneFlowTest, ModalMenuCommandsDimTheGameWhileTheirWindowIsOpen) {
    GameServices modal = SceneServices();
    modal.configureInput = [] { g_modalDuringConfigure = IsModal; };
    modal.startHighScoreDialog = [] { return g_highScoreDialogStarted; };
    ServicesScope services{modal};
    Pack("MainMenuObjectList.txt", List(Still(500, 1, 200, 200) + Still(500, 2, 200, 250) +
                                            Still(500, 3, 200, 300) + Still(500, 4, 200, 350),
                                        4));
    TheMainMenuObjectManager.LoadObjectList(kListMainMenu, "MainMenuObjectList.txt");
    ChangeScene(kSceneMainMenu, nullptr);
    MoveMenuCursorBy(1);  // command 5, the input configuration: dimmed only around it
    g_modalDuringConfigure = 0;
    MenuDecide();
    EXPECT_EQ(g_modalDuringConfigure, 1);
    EXPECT_EQ(IsModal, 0);
    MoveMenuCursorBy(1);  // command 6, the high-score tables: dimmed while the dialog stays
    for (const std::uint32_t started : {1u, 0u}) {
        g_highScoreDialogStarted = started;
        MenuDecide();
        EXPECT_EQ(IsModal, started) << "a refused request leaves the game undimmed";
    }
    SetModalFlag(0);
}

TEST_F(SceneFlowTest, StageSelectStartsOnItsStartEntryAndKeepsTheFocus) {
    Pack("StageSelectObjectList.txt", List(Still(500, 1, 20, 400) + Still(500, 2, 400, 400), 2));
    TheSSObjectManager.LoadObjectList(kListStageSelect, "StageSelectObjectList.txt");
    TheSceneState.focus = 1;
    ChangeScene(kSceneStageSelect, nullptr);
    EXPECT_EQ(TheSceneState.menuCursor, 1);
    EXPECT_EQ(TheSceneState.stageCursor, 0);
    MoveStageCursorBy(-1);
    EXPECT_EQ(TheSceneState.stageCursor, 2);  // three stages whatever the entries
    MoveStageCursorBy(1);
    EXPECT_EQ(TheSceneState.stageCursor, 0);
    ChangeScene(kSceneMainMenu, nullptr);
    ChangeScene(kSceneStageSelect, nullptr);
    EXPECT_EQ(TheSceneState.focus, 1);
    MoveStageCursorBy(2);
    OnDecideOrSkip(1);  // start: the third stage
    EXPECT_EQ(TheSceneState.scene, kSceneIntro);
    EXPECT_EQ(TheSceneState.stage, 3);
}

TEST_F(SceneFlowTest, StageListWithoutItsBaseLeavesTheSetUpUnfinished) {
    ThePlayResult.stage = 0;
    Pack("Stage02ObjectList.txt", StageList(3, 90, false));
    StartStage(2);
    EXPECT_EQ(TheStageObjectManager.baseObject, nullptr);
    EXPECT_EQ(ThePlayResult.stage, 0);  // no BeginStage
    EXPECT_EQ(TheSceneState.scene, kSceneIntro);
}

TEST_F(SceneFlowTest, ReadErrorInTheIntroListShowsTheBoxAndEndsTheProgram) {
    std::filesystem::remove(data_ / "StageIntroObjectList.bfe");
    StartStage(1);
    EXPECT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(IsRunning, 0);
}

}  // namespace
}  // namespace qv::test
