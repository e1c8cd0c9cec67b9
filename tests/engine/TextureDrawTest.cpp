// Sprite drawing through the real texture classes on the software device: frames, palette,
// numbers, the colour modes and the global colour changes, checked on pixels and golden images.
#include <cmath>

#include "TextureTestSupport.h"

namespace qv::test {
namespace {

// Each test starts with the images written and the fixture list loaded, inside an open sprite
// batch. TearDown ends the batch before the base class releases the sprite and device.
class TextureDrawTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        // The images must exist before LoadFixtureList, because loading the list reads each named
        // image and a missing one raises an error.
        WriteSolid("White.png", 8, 8, 0xFFFFFFFFu);
        WriteStrip("Strip.png", 4, 3, 4);
        WriteStrip("Anim.png", 4, 3, 4);
        WriteSolid("Still3.png", 8, 8, 0xFF102030u);
        WriteSolid("Keyed.png", 16, 8, 0xFFFF0000u);
        LoadFixtureList();
        // Every Draw in these tests runs between this Begin and the End in TearDown.
        D3DSprite->Begin();
    }
    void TearDown() override {
        D3DSprite->End();
        TextureDeviceTest::TearDown();
    }
};

// Allows at most one step of difference in each of the four bytes, alpha included. For example,
// 0xFFCC6634 is near 0xFFCC6633, but 0xFFCC6635 is not.
bool Near(std::uint32_t a, std::uint32_t b) {
    for (int s = 0; s < 32; s += 8) {
        const int d = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
        if (d > 1 || d < -1) return false;
    }
    return true;
}

// A 64x32 source in a 256x128 texture gives four frames per row, so frame 4 wraps to the start of
// the second row at y = 32.
TEST(TextureFrameRect, FramesContinueInTheNextRow) {
    AnimationTextureResource r;
    r.textureSize = Vector2{256.0f, 128.0f};
    BasicTexture t;
    t.resource = &r;
    // Right and bottom are the last pixel inside the frame, so a frame is 64 wide and 32 high, and
    // frames step by those amounts.
    t.source = RECT{0, 0, 63, 31};
    struct Case {
        std::int32_t frame;
        RECT want;
    };
    // Frame 9 is row 9 / 4 = 2 and column 9 % 4 = 1, so it starts at (64, 64) and ends at (127,
    // 95).
    const Case cases[] = {{0, {0, 0, 63, 31}},
                          {3, {192, 0, 255, 31}},
                          {4, {0, 32, 63, 63}},
                          {5, {64, 32, 127, 63}},
                          {9, {64, 64, 127, 95}}};
    for (const Case& c : cases) {
        RECT got;
        t.GetFrameRect(&got, c.frame);
        EXPECT_EQ(got.left, c.want.left) << c.frame;
        EXPECT_EQ(got.top, c.want.top) << c.frame;
        EXPECT_EQ(got.right, c.want.right) << c.frame;
        EXPECT_EQ(got.bottom, c.want.bottom) << c.frame;
    }
}

// Modes 0, 3, 5, 9 and 11 give white. Mode 1 passes the colour through unclamped. Mode 2 clamps to
// [0, 1] and rounds to 8 bits (0.5 becomes 128/255). Mode 4 gives one minus each channel. Mode 10
// gives 0.5 plus half of each channel (0.2 becomes 0.6).
TEST(SpriteColour, ModesFollowTheTable) {
    struct Case {
        std::uint32_t mode;
        Colour4 in;
        Colour4 want;
    };
    const Colour4 white{1, 1, 1, 1};
    const Colour4 c{0.2f, 0.4f, 0.6f, 0.8f};
    const Case cases[] = {
        {0, c, white},
        {1, c, c},
        {1, {1.5f, -0.2f, 0.5f, 1.0f}, {1.5f, -0.2f, 0.5f, 1.0f}},
        {2, {1.5f, -0.2f, 0.5f, 1.0f}, {1.0f, 0.0f, 128.0f / 255.0f, 1.0f}},
        {3, c, white},
        {4, {1, 0, 0, 1}, {0, 1, 1, 0}},
        {5, c, white},
        {9, c, white},
        {10, {0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {10, c, {0.6f, 0.7f, 0.8f, 0.9f}},
        {11, c, white},
    };
    // A tolerance of 1e-5 absorbs float rounding, except where mode 2 quantises to exact eighths
    // of 255.
    for (const Case& k : cases) {
        const Colour4 got = SpriteModeColour(k.mode, k.in);
        EXPECT_NEAR(got.r, k.want.r, 1e-5) << "mode " << k.mode;
        EXPECT_NEAR(got.g, k.want.g, 1e-5) << "mode " << k.mode;
        EXPECT_NEAR(got.b, k.want.b, 1e-5) << "mode " << k.mode;
        EXPECT_NEAR(got.a, k.want.a, 1e-5) << "mode " << k.mode;
    }
    // Mode 1 is clamped by the packing at the end.
    EXPECT_EQ(PackSpriteColour(Colour4{1.5f, -0.2f, 0.5f, 1.0f}), 0xFFFF0080u);
}

// A plain TEST has no fixture TearDown, so the globals this test sets are reset by hand at its
// end.
TEST(SpriteColour, GlobalChangesInTheirOrder) {
    struct Case {
        const char* what;
        std::int32_t fading;
        std::uint8_t scene;
        float fade;
        std::uint8_t modal;
        std::int32_t typeId;
        Colour4 in;
        Colour4 want;
    };
    const Colour4 c{0.8f, 0.4f, 0.2f, 0.5f};
    // The modal dimming target as a float, 48/255. A modal sprite's colour channels move half-way
    // to it: for white, (1 + 0.188235) / 2 = 0.594117.
    const float dim = 0.18823531f;
    // During the intro (scene 3), a fade of 0.5 halves the colour and takes alpha half-way from 1
    // to 0.5, giving 0.75. The outro (scene 5) ends at 128/255 grey. Dead fish (typeId 50) get
    // alpha 0.7 after the other changes, so in the intro at 0 they are black with alpha 0.7.
    const Case cases[] = {
        {"intro at 0: black and opaque", 1, 3, 0.0f, 0, 0, c, {0, 0, 0, 1}},
        {"intro at 1: own colour", 1, 3, 1.0f, 0, 0, c, c},
        {"intro half-way", 1, 3, 0.5f, 0, 0, c, {0.4f, 0.2f, 0.1f, 0.75f}},
        {"outro at 1: grey", 1, 5, 1.0f, 0, 0, c, {0.50196081f, 0.50196081f, 0.50196081f, 1}},
        {"fading elsewhere: unchanged", 1, 4, 0.5f, 0, 0, c, c},
        {"fading wins over the modal dimming", 1, 3, 1.0f, 1, 0, c, c},
        {"modal", 0, 4, 1.0f, 1, 0, {1, 1, 1, 1}, {0.594117f, 0.594117f, 0.594117f, 1}},
        {"modal half-way to 48",
         0,
         4,
         1.0f,
         1,
         0,
         c,
         {(0.8f + dim) / 2, (0.4f + dim) / 2, (0.2f + dim) / 2, 0.75f}},
        {"dead fish", 0, 4, 1.0f, 0, 50, c, {0.8f, 0.4f, 0.2f, 0.7f}},
        {"dead fish behind the modal",
         0,
         4,
         1.0f,
         1,
         50,
         {1, 1, 1, 1},
         {0.594117f, 0.594117f, 0.594117f, 0.7f}},
        {"dead fish in the intro", 1, 3, 0.0f, 0, 50, c, {0, 0, 0, 0.7f}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Both globals are read inside ApplyGlobalColourChanges, so each case sets them before the
        // call.
        IsBackgroundFading = k.fading;
        TheSpriteFrameState = SpriteFrameState{k.modal, k.scene, k.fade};
        const Colour4 got = ApplyGlobalColourChanges(k.in, k.typeId);
        EXPECT_NEAR(got.r, k.want.r, 1e-5);
        EXPECT_NEAR(got.g, k.want.g, 1e-5);
        EXPECT_NEAR(got.b, k.want.b, 1e-5);
        EXPECT_NEAR(got.a, k.want.a, 1e-5);
    }
    // Leaves defaults for the tests that run after this one.
    IsBackgroundFading = 0;
    TheSpriteFrameState = SpriteFrameState{};
}

// Five textures are drawn at their own points; each one covers a 4x4 frame from its centre point
// onward. The frame each shows is checked by the colour of one pixel.
TEST_F(TextureDrawTest, FramesPaletteNumberAndAnimationsAtTheirFrames) {
    std::uint32_t paletteIndex = 5;
    SpriteHolder palette(2, 2);
    // The texture keeps a pointer to paletteIndex and reads it when drawing, so the variable must
    // live until Draw has run.
    AddNamedTexture<PaletteTexture>(palette.object, kTexturePalette, "Strip.png")->value =
        &paletteIndex;
    palette.object.Draw();

    std::uint32_t counter = 42;
    SpriteHolder number(2, 10);
    // AddNamedTexture gives number textures a field of five digits, so 42 fills the last two of
    // five places, starting at x = 2 and stepping by 4.
    auto* digits = AddNamedTexture<NumberTexture>(number.object, kTextureNumber, "Strip.png");
    digits->value = &counter;
    number.object.Draw();

    SpriteHolder anim(2, 20);
    auto* a = AddNamedTexture<AnimationTexture>(anim.object, kTextureAnimation, "Anim.png");
    // Restart is needed before Update so that time counts from the first frame.
    a->Restart();
    // The fixture's first interval is 0.25 s, so 0.3 s has passed into frame 1.
    a->Update(0.3);  // frame 1
    anim.object.Draw();

    SpriteHolder events(10, 20);
    auto* e =
        AddNamedTexture<AnimIndexEventTexture>(events.object, kTextureAnimIndexEvent, "Anim.png");
    // These two texture types take their owning object in Restart.
    e->Restart(&events.object);
    e->Update(0.5);  // frame 2
    events.object.Draw();

    SpriteHolder flip(18, 20);
    auto* f = AddNamedTexture<FlipTexture>(flip.object, kTextureFlip, "Anim.png");
    f->Restart(&flip.object);
    f->StartTurn(1);
    f->rotationOffset = 0.0f;  // drawn upright to show its frame
    f->Update(0.25);           // frame 1 of the turn
    flip.object.Draw();

    // The palette draws frame 5 of the 4-column strip: row 1, column 1. The sprite at (2, 2)
    // covers pixels 2 to 5.
    EXPECT_EQ(At(3, 3), FrameColour(5)) << "frame 5 from the second row";
    EXPECT_EQ(At(3, 11), 0xFF000000u) << "leading places stay empty";
    // Place 3 starts at 2 + 3 * 4 = 14, and the digit 4 is drawn as strip frame 4.
    EXPECT_EQ(At(15, 11), FrameColour(4)) << "the 4 three frame widths right";
    EXPECT_EQ(At(19, 11), FrameColour(2)) << "the 2 four frame widths right";
    EXPECT_EQ(At(3, 21), FrameColour(1));
    EXPECT_EQ(At(11, 21), FrameColour(2));
    EXPECT_EQ(At(19, 21), FrameColour(1));
    ExpectGolden("texture_frames");
}

// The first row shows five colour modes of the colour 0xFFCC6633 on a white image, 9 pixels apart.
// The second row shows intro and outro fades, the modal dimming and a dead fish, all in mode 1.
TEST_F(TextureDrawTest, ColourModesFadesDimmingAndDeadFish) {
    const std::uint32_t modes[] = {0, 1, 2, 4, 10};
    float x = 1.0f;
    for (std::uint32_t mode : modes) {
        SpriteHolder h(x, 1);
        AddNamedTexture<BasicTexture>(h.object, kTextureBasic, "White.png", 0xFFCC6633u)
            ->colourMode = mode;
        h.object.Draw();
        x += 9.0f;
    }
    // Sets typeId before drawing, because the dead-fish alpha depends on the object's type.
    auto drawWhite = [](float px, float py, std::int32_t typeId) {
        SpriteHolder h(px, py);
        h.object.typeId = typeId;
        AddNamedTexture<BasicTexture>(h.object, kTextureBasic, "White.png", 0xFFCC6633u);
        h.object.Draw();
    };
    IsBackgroundFading = 1;
    // Intro half-way: 0xCC, 0x66, 0x33 halve to 0x66, 0x33 and 0x1A, with alpha staying 1. This is
    // checked at (3, 14).
    TheSpriteFrameState = SpriteFrameState{0, 3, 0.5f};
    drawWhite(1, 12, 0);
    TheSpriteFrameState = SpriteFrameState{0, 5, 0.5f};
    drawWhite(10, 12, 0);
    IsBackgroundFading = 0;
    // Modal: (204 + 48) / 2 = 126 = 0x7E, (102 + 48) / 2 = 75 = 0x4B and (51 + 48) / 2 ≈ 0x32.
    // This is checked at (21, 14).
    TheSpriteFrameState = SpriteFrameState{1, 4, 1.0f};
    drawWhite(19, 12, 0);
    // Cleared first so that only the dead-fish alpha applies. With source-alpha blending over
    // black, 204 * 0.7 ≈ 0x8F, 102 * 0.7 ≈ 0x47 and 51 * 0.7 ≈ 0x24.
    TheSpriteFrameState = SpriteFrameState{};
    drawWhite(28, 12, kTypeDeadFish);

    EXPECT_EQ(At(3, 3), 0xFFFFFFFFu) << "mode 0 is white";
    EXPECT_TRUE(Near(At(12, 3), 0xFFCC6633u)) << std::hex << At(12, 3);
    // Mode 4 turns alpha 1 into 0, and with source-alpha blending nothing covers the black.
    EXPECT_EQ(At(30, 3), 0xFF000000u) << "mode 4 of an opaque colour is invisible";
    EXPECT_TRUE(Near(At(3, 14), 0xFF66331Au)) << std::hex << At(3, 14);
    EXPECT_TRUE(Near(At(21, 14), 0xFF7E4B32u)) << std::hex << At(21, 14);
    // 0.7 of the colour over black.
    EXPECT_TRUE(Near(At(30, 14) & 0xFFFFFFu, 0x8F4724u)) << std::hex << At(30, 14);
    ExpectGolden("texture_colour");
}

// With the modal state set, white is dimmed to about (255 + 48) / 2 = 0x98 in every channel, and
// the red flash colour does not appear.
TEST_F(TextureDrawTest, ModalWhiteIsDimmedAndHidesTheFlash) {
    SpriteHolder h(1, 1);
    AddNamedTexture<BasicTexture>(h.object, kTextureBasic, "White.png");
    h.object.effectBits = kEffectBitFlash;
    h.object.effectColour = Colour4{1, 0, 0, 1};
    // Set directly on the global; the fixture TearDown resets it.
    TheSpriteFrameState.isModal = 1;
    h.object.Draw();
    EXPECT_TRUE(Near(At(3, 3), 0xFF989898u)) << std::hex << At(3, 3);
}

// After a flash draw, colour stage 0 must be back to MODULATE, the value SetFixedStates put there.
TEST_F(TextureDrawTest, FlashLerpsTowardsTheSpriteColourAndRestoresTheStage) {
    SpriteHolder h(1, 1);
    std::uint32_t index = 3;
    auto* t = AddNamedTexture<PaletteTexture>(h.object, kTexturePalette, "Strip.png");
    t->value = &index;
    h.object.effectBits = kEffectBitFlash;
    h.object.effectColour = Colour4{1, 0, 0, 1};  // red from the sprite, the rest from the texel
    h.object.Draw();
    const std::uint32_t texel = FrameColour(3);
    // Keeps the texel's alpha, green and blue, and sets red to 0xFF.
    EXPECT_TRUE(Near(At(2, 2), (texel & 0xFF00FFFFu) | 0x00FF0000u)) << std::hex << At(2, 2);
    DWORD op = 0;
    D3DDevice->GetTextureStageState(0, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_MODULATE));
}

// A value with more digits than the field draws nothing at all. In a field of three, 0 also draws
// nothing. The counter stays unchanged in every case.
TEST_F(TextureDrawTest, NumbersOutOfTheirFieldDrawNothingAndKeepTheCounter) {
    struct Case {
        std::uint32_t maxDigits;
        std::uint32_t value;
        bool drawn;
    };
    const Case cases[] = {{2, 120, false},
                          {3, 1234, false},
                          {3, 0x80000000u, false},
                          {3, 0xFFFFFFFFu, false},
                          {3, 0, false},
                          {3, 999, true},
                          {2, 99, true}};
    for (const Case& c : cases) {
        // The back buffer keeps earlier cases' pixels, so each case starts from opaque black.
        D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        SpriteHolder h(2, 2);
        auto* n = AddNamedTexture<NumberTexture>(h.object, kTextureNumber, "Strip.png");
        // Overrides the five digits that AddNamedTexture set through the kontena.
        n->SetMaxDigits(c.maxDigits);
        std::uint32_t v = c.value;
        n->value = &v;
        h.object.Draw();
        EXPECT_EQ(v, c.value) << "the counter is game data";
        bool anything = false;
        // A 32x16 area covers every place a sprite at (2, 2) can reach.
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 32; ++x) anything = anything || At(x, y) != 0xFF000000u;
        }
        EXPECT_EQ(anything, c.drawn) << c.value << " in a field of " << c.maxDigits;
        if (c.value == 999) {
            // Three digits fill a field of three, so the first 9 starts at x = 2 and shows strip
            // frame 9 (row 2, column 1).
            EXPECT_EQ(At(3, 3), FrameColour(9)) << "999 in a field of three";
        }
    }
}

// A texture keeps a resource only if the resource is of a kind it accepts. A rejected or unknown
// name leaves the resource null.
TEST_F(TextureDrawTest, TexturesTakeOnlyTheResourcesTheyAccept) {
    BasicGameObject o;
    // AddTexture returns a base pointer whose class follows the type code, so the static_cast
    // matches the type passed.
    auto* number = static_cast<NumberTexture*>(o.AddTexture(kTextureNumber, nullptr));
    number->SetTexture("White.png");
    EXPECT_EQ(number->resource, nullptr);
    auto* anim = static_cast<AnimationTexture*>(o.AddTexture(kTextureAnimation, nullptr));
    anim->SetTexture("Strip.png");
    EXPECT_EQ(anim->resource, nullptr);
    anim->SetTexture("Nowhere.png");
    EXPECT_EQ(anim->resource, nullptr);
    auto* still = static_cast<BasicTexture*>(o.AddTexture(kTextureBasic, nullptr));
    still->SetTexture("Strip.png");
    // A basic texture on a strip takes only the first 4-pixel frame (0..3). On the plain 16x8
    // image, it takes the whole image.
    EXPECT_EQ(still->source.right, 3) << "a strip's first frame";
    still->SetTexture("Keyed.png");
    EXPECT_EQ(still->source.right, 15);
    EXPECT_EQ(still->source.bottom, 7);
}

}  // namespace
}  // namespace qv::test
