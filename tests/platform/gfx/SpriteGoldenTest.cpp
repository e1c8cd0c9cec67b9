// Sprite drawing against stored golden images, with probe pixels that pin down what each image
// must show: colour key, mirroring, rotation direction, the dropped last column and row,
// MODULATE, the LERP flash and blending over a background.
#include <cmath>
#include <functional>

#include "GfxTestSupport.h"
#include "platform/gfx/Raster.h"

namespace qv::gfx::test {
namespace {

// Cleared before each pass; a probe that expects kBg checks that nothing was drawn on that pixel.
constexpr D3DCOLOR kBg = 0xFF202020u;
constexpr D3DCOLOR kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu,
                   kWhite = 0xFFFFFFFFu, kMagenta = 0xFFFF00FFu;

// 4 x 4 quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
std::vector<std::uint32_t> Quadrants(int size = 4, int pad = 0) {
    // Side of the padded image. The pad rows and columns stay magenta, so magenta on screen means
    // the padding was drawn.
    const int n = size + pad;
    std::vector<std::uint32_t> px(static_cast<std::size_t>(n) * n, kMagenta);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            px[y * n + x] =
                y < size / 2 ? (x < size / 2 ? kRed : kGreen) : (x < size / 2 ? kBlue : kWhite);
    return px;
}

// One channel of c * a + d * (1 - a), rounded.
std::uint32_t BlendByte(std::uint32_t c, std::uint32_t d, std::uint32_t a) {
    // Worked example: red 255 at alpha 0x80 over 0x20 gives (255 * 128 + 32 * 127) / 255 = 143.9,
    // which rounds to 144.
    return static_cast<std::uint32_t>(std::lround((c * a + d * (255.0 - a)) / 255.0));
}
std::uint32_t BlendArgb(std::uint32_t c, std::uint32_t d) {
    const std::uint32_t a = c >> 24;
    std::uint32_t out = 0;
    // Alpha goes through the same formula, weighted by the source's own alpha.
    for (int s = 0; s < 32; s += 8) out |= BlendByte((c >> s) & 0xFF, (d >> s) & 0xFF, a) << s;
    return out;
}

struct Probe {
    int x, y;
    std::uint32_t argb;
};

struct GoldenCase {
    const char* name;
    // Called between the sprite's Begin and End; it gets the fixture so it can build textures and
    // change device states.
    std::function<void(DeviceTest&, ID3DXSprite*)> draw;
    std::vector<Probe> probes;
};

class SpriteGolden : public DeviceTest, public ::testing::WithParamInterface<int> {};

const std::vector<GoldenCase>& Cases() {
    // A function-local static, so the test body and the name generator share one list; its eight
    // entries must match Range(0, 8).
    static const std::vector<GoldenCase> cases = {
        {"colour_key",
         [](DeviceTest& t, ID3DXSprite* s) {
             std::vector<std::uint32_t> px(16, kRed);
             // Indices 5, 6, 9 and 10 are the centre 2 x 2 of the 4 x 4 image, so (11, 11) and
             // (12, 12) show the background once keyed out.
             px[5] = px[6] = px[9] = px[10] = kGreen;  // keyed out
             auto tex = t.MakeTexture(4, 4, px, kGreen);
             const D3DXVECTOR2 at(10, 10);
             s->Draw(tex.Get(), nullptr, nullptr, nullptr, 0.0f, &at, kWhite);
         },
         {{10, 10, kRed}, {11, 11, kBg}, {12, 12, kBg}, {13, 12, kRed}}},
        {"mirror_x",
         [](DeviceTest& t, ID3DXSprite* s) {
             auto tex = t.MakeTexture(4, 4, Quadrants());
             const D3DXVECTOR2 scale(-1, 1), at(20, 10);
             // Scale -1 mirrors about the position: the sprite covers x 16 to 19, with the left
             // quadrants now on the right.
             s->Draw(tex.Get(), nullptr, &scale, nullptr, 0.0f, &at, kWhite);
         },
         {{16, 10, kGreen},
          {19, 10, kRed},
          {16, 13, kWhite},
          {19, 13, kBlue},
          {20, 10, kBg},
          {15, 10, kBg}}},
        {"mirror_y",
         [](DeviceTest& t, ID3DXSprite* s) {
             auto tex = t.MakeTexture(4, 4, Quadrants());
             const D3DXVECTOR2 scale(1, -1), at(10, 20);
             // The same mirror done vertically: rows 16 to 19, with the bottom quadrants on top.
             s->Draw(tex.Get(), nullptr, &scale, nullptr, 0.0f, &at, kWhite);
         },
         {{10, 16, kBlue}, {10, 19, kRed}, {13, 16, kWhite}, {13, 19, kGreen}, {10, 20, kBg}}},
        {"rotation_ccw",
         [](DeviceTest& t, ID3DXSprite* s) {
             auto tex = t.MakeTexture(4, 4, Quadrants());
             const D3DXVECTOR2 centre(2, 2), at(20, 20);
             // 1.5707964 radians is a quarter turn about the texture centre (2, 2), so the image
             // stays on pixels 20 to 23.
             s->Draw(tex.Get(), nullptr, nullptr, &centre, 1.5707964f, &at, kWhite);
         },
         // A quarter turn counter-clockwise: top-right comes to the top-left.
         {{20, 20, kGreen}, {20, 23, kRed}, {23, 20, kWhite}, {23, 23, kBlue}}},
        {"dropped_edge",
         [](DeviceTest& t, ID3DXSprite* s) {
             auto tex = t.MakeTexture(5, 5, Quadrants(4, 1));
             // Scale 3 of 4 texels fills x and y from 4 to 15. The probes at 16 see the
             // background, so the magenta fifth column and row never appear.
             const RECT r{0, 0, 4, 4};  // the game's inclusive rectangle of the 5 x 5 image
             const D3DXVECTOR2 scale(3, 3), at(4, 4);
             s->Draw(tex.Get(), &r, &scale, nullptr, 0.0f, &at, kWhite);
         },
         {{4, 4, kRed},
          {15, 15, kWhite},
          {15, 4, kGreen},
          {16, 16, kBg},
          {16, 4, kBg},
          {4, 16, kBg}}},
        {"modulate",
         [](DeviceTest& t, ID3DXSprite* s) {
             auto tex = t.MakeTexture(4, 4, Quadrants());
             const D3DXVECTOR2 at(8, 8);
             // MODULATE by 0xFFFF8040 scales each texel channel: red stays 0xFF, green turns into
             // 0x80, blue into 0x40, and white becomes the colour itself.
             s->Draw(tex.Get(), nullptr, nullptr, nullptr, 0.0f, &at, 0xFFFF8040u);
         },
         {{8, 8, 0xFFFF0000u}, {11, 8, 0xFF008000u}, {8, 11, 0xFF000040u}, {11, 11, 0xFFFF8040u}}},
        {"lerp_flash",
         [](DeviceTest& t, ID3DXSprite* s) {
             auto tex = t.MakeTexture(4, 4, Quadrants());
             IDirect3DDevice8* d = t.device_.Get();
             // LERP by factor 0x80 mixes about half the diffuse white with half the texel, so red
             // becomes 0xFF8080.
             d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF808080u);
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_LERP);
             d->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_TFACTOR);
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
             d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
             const D3DXVECTOR2 at(8, 8), at2(24, 8);
             s->Draw(tex.Get(), nullptr, nullptr, nullptr, 0.0f, &at, kWhite);
             // MODULATE of texture and current is put back before the second draw at (24, 8),
             // which must show the plain texels.
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
             d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
             s->Draw(tex.Get(), nullptr, nullptr, nullptr, 0.0f, &at2, kWhite);
         },
         // Half-way to the sprite colour (white); after the restore the texels are plain.
         {{8, 8, 0xFFFF8080u},
          {11, 8, 0xFF80FF80u},
          {8, 11, 0xFF8080FFu},
          {24, 8, kRed},
          {27, 11, kWhite}}},
        {"blend",
         [](DeviceTest& t, ID3DXSprite* s) {
             const D3DRECT right{24, 0, 48, 48};
             // The right half, x 24 to 47, turns yellow, so the sprite scaled over x 16 to 31
             // blends over two different backgrounds.
             t.device_->Clear(1, &right, D3DCLEAR_TARGET, 0xFFFFFF00u, 1.0f, 0);
             auto tex = t.MakeTexture(4, 4, Quadrants());
             const D3DXVECTOR2 scale(4, 4), at(16, 8);
             // The diffuse alpha 0x80 modulates the opaque texels, which gives the source alpha
             // 0x80 that BlendArgb uses for the probes.
             s->Draw(tex.Get(), nullptr, &scale, nullptr, 0.0f, &at, 0x80FFFFFFu);
         },
         {{16, 8, BlendArgb(0x80FF0000u, kBg)},
          {31, 8, BlendArgb(0x8000FF00u, 0xFFFFFF00u)},
          {16, 23, BlendArgb(0x800000FFu, kBg)},
          {31, 23, BlendArgb(0x80FFFFFFu, 0xFFFFFF00u)}}},
    };
    return cases;
}

TEST_P(SpriteGolden, MatchesImageAndProbes) {
    const GoldenCase& c = Cases()[GetParam()];
    ASSERT_NE(nullptr, MakeDevice());
    ComRef<ID3DXSprite> sprite;
    ASSERT_EQ(D3D_OK, D3DXCreateSprite(device_.Get(), sprite.Out()));
    // The same picture from every instruction set the processor has.
    for (RasterIsa isa :
         {RasterIsa::kPortable, RasterIsa::kSse2, RasterIsa::kAvx2, RasterIsa::kAvx512}) {
        // Instruction sets the processor lacks are skipped; every set that does run must match the
        // same probes and the same golden image.
        if (!UseRasterIsa(isa)) continue;
        SCOPED_TRACE(static_cast<int>(isa));
        // States and background are reset on each pass because a draw such as lerp_flash changes
        // states, and each pass draws over the one before it.
        SetGameStates(device_.Get());
        Fill(kBg);
        ASSERT_EQ(D3D_OK, device_->BeginScene());
        ASSERT_EQ(D3D_OK, sprite->Begin());
        c.draw(*this, sprite.Get());
        ASSERT_EQ(D3D_OK, sprite->End());
        ASSERT_EQ(D3D_OK, device_->EndScene());
        for (const Probe& p : c.probes)
            EXPECT_LE(ChannelDiff(p.argb, At(p.x, p.y)), 1)
                << c.name << " at (" << p.x << ", " << p.y << "): " << std::hex << At(p.x, p.y)
                << ", want " << p.argb;
        ExpectGolden(device_->BackBuffer(), std::string("sprite_") + c.name);
    }
    // Sets the best instruction set again so the choice made for the last pass does not carry
    // over.
    UseRasterIsa(RasterIsa::kBest);
}

// One test for each case, named after the case.
INSTANTIATE_TEST_SUITE_P(Cases, SpriteGolden, ::testing::Range(0, 8),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(Cases()[i.param].name);
                         });

}  // namespace
}  // namespace qv::gfx::test
