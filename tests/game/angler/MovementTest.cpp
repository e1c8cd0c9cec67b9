// The real angler's movement by input: speeds forwards, backwards and shocked, the bait moving
// once per frame, the splashes at the rod tip, and the turn with its rod tip.
#include "AnglerFixture.h"

namespace qv::test {
namespace {

class MovementTest : public AnglerTest {
  protected:
    // The change of x (angler) or y (bait) over one second of 10-ms frames with the buttons.
    float Move(std::vector<ButtonIndex> buttons, bool bait) {
        const BasicOrientation* o = bait ? angler->bait->orientation : angler->orientation;
        const float before = bait ? o->centre.y : o->centre.x;
        for (ButtonIndex b : buttons) Hold(b, true);
        Frames(100, 0.01);
        Release();
        return (bait ? o->centre.y : o->centre.x) - before;
    }
    int Splashes() const {
        int n = 0;
        for (PtrListNode* p = TheStageObjectManager.objects.Head(); p; p = p->next) {
            auto* o = reinterpret_cast<BasicGameObject*>(p->value);
            if (o->orientation != nullptr && o->orientation->baseSize.x == 128.0f) ++n;
        }
        return n;
    }
    void Turn() {
        angler->OnActionButton(kButtonTurn);
        for (int i = 0; i < 500 && (angler->stateBits & kStateFlipTurnMask) != 0; ++i) Frame();
    }
};

TEST_F(MovementTest, SpeedsForwardsBackwardsAndShocked) {
    Play(1);
    angler->orientation->centre.x = 200.0f;
    EXPECT_NEAR(Move({kButtonRight}, false), 150.0f, 0.01f);
    EXPECT_NEAR(Move({kButtonLeft}, false), -67.5f, 0.01f);
    TakeSounds();
    TheGameServices.hookShock(nullptr);
    EXPECT_EQ(angler->shockActive, 1u);
    EXPECT_EQ(TakeSounds(), std::vector<std::string>{"ShibireHit.wav"});
    EXPECT_NEAR(Move({kButtonLeft}, false), -33.75f, 0.01f);
    EXPECT_NEAR(Move({kButtonDown}, true), 37.5f, 0.01f);
    angler->StopShock();
    Lower(100.0f);
    EXPECT_NEAR(Move({kButtonUp, kButtonDown}, true), -75.0f,
                0.01f);  // raise wins; the bait moves once a frame
    EXPECT_NEAR(Move({kButtonRight, kButtonLeft}, false), 150.0f, 0.01f);
}

TEST_F(MovementTest, EachCrossingOfTheRodTipSplashesOnceWithTheCatchLevelsSound) {
    // Splashes that stay, so that every one of them is counted.
    data_.Write("Effect/SplashFade01.txt", EngineFixture("Effect/BlueTint.txt"));
    Play(1);
    TakeSounds();
    struct Step {
        ButtonIndex button;
        int splashes;
        const char* sound;  // prefix
    };
    for (const Step& s : {Step{kButtonDown, 1, "WSMini0"}, Step{kButtonUp, 2, "WSMini0"},
                          Step{kButtonDown, 3, "WSMini0"}}) {
        Move({s.button}, true);
        EXPECT_EQ(Splashes(), s.splashes);
        const std::vector<std::string> sounds = TakeSounds();
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0].rfind(s.sound, 0), 0u) << sounds[0];
    }
    BiteAndRaise(NewFish(1));
    Move({kButtonUp}, true);
    TakeSounds();
    EXPECT_EQ(angler->baitInWater, 0);
    Move({kButtonDown}, true);
    EXPECT_EQ(TakeSounds(), std::vector<std::string>{"WSLvl01.wav"});
}

TEST_F(MovementTest, TheTurnEndsFacingLeftWithTheRodTipOnTheLeft) {
    Play(1);
    EXPECT_FLOAT_EQ(angler->rodTip.x, 351.0f);
    EXPECT_FLOAT_EQ(angler->rodTip.y, 160.0f);
    Turn();
    EXPECT_LT(angler->orientation->heading.x, 0.0f);
    EXPECT_NEAR(angler->rodTip.x, 289.0f, 1e-3f);
    EXPECT_NEAR(angler->rodTip.y, 160.0f, 1e-3f);
    EXPECT_NEAR(HookPosition.x, 289.0f, 1e-3f);
    Turn();
    EXPECT_GT(angler->orientation->heading.x, 0.0f);
    // Turning back the engine settles on 359 degrees (the angle is cut to whole degrees).
    EXPECT_NEAR(angler->rodTip.x, 351.0f, 1.0f);
}

TEST_F(MovementTest, AStateChangeBeforeHalfWayUndoesTheTurn) {
    Play(1);
    angler->OnActionButton(kButtonTurn);
    Frame();
    ASSERT_NE(angler->stateBits & kStateFlipTurnMask, 0u);
    angler->ChangeState(0xF00, 0x100, nullptr, 1);
    EXPECT_EQ(angler->stateBits & kStateFlipTurnMask, 0u);
    EXPECT_GT(angler->orientation->heading.x, 0.0f);
    EXPECT_NEAR(angler->rodTip.x, 351.0f, 1e-3f);
    EXPECT_NEAR(angler->rodTip.y, 160.0f, 1e-3f);
}

TEST_F(MovementTest, ABiteDuringTheTurnLosesAtOnce) {
    Play(1);
    Lower(40.0f);
    angler->OnActionButton(kButtonTurn);
    Frame();
    OnWaterObjectBite(NewFish(1), angler->bait);
    EXPECT_EQ(angler->hooked, 0u);
    EXPECT_EQ(CurrentStageState->chances, 4);
    EXPECT_EQ(angler->stateBits & 0x800u, 0x800u);
}

}  // namespace
}  // namespace qv::test
