// Sprite pixels against a double-precision reference of the drawing formulas: inverse mapping
// of pixel centres, bilinear sampling clamped to the source rectangle, MODULATE or LERP, then
// SRCALPHA / INVSRCALPHA blending. Every pixel within one step per channel.
#include <cmath>
#include <random>

#include "GfxTestSupport.h"
#include "platform/gfx/Raster.h"

namespace qv::gfx::test {
namespace {

// One random draw: source rectangle, scale, rotation centre, rotation in radians, translation, the
// diffuse colour handed to Draw, the texture factor, whether the colour stage is LERP rather than
// MODULATE, and whether alpha blending is on.
struct Params {
    RECT rect;
    float sx, sy, cx, cy, rot, tx, ty;
    D3DCOLOR colour;
    D3DCOLOR factor;
    bool lerp;
    bool blend;
};

// Channel i of a packed word, 0 being the lowest byte, so for a D3DCOLOR index 3 is alpha;
// Chan(0x11223344, 1) is 0x33, or 51.
double Chan(std::uint32_t c, int i) {
    return static_cast<double>((c >> (8 * i)) & 0xFF);
}

// The expected pixel, or false when the pixel centre lies too near the sprite's edge to say.
bool Reference(const std::vector<std::uint32_t>& tex, int texW, const Params& p, int X, int Y,
               std::uint32_t dst, std::uint32_t& out, bool& covered) {
    // The pixel centre has the translation and centre taken off, is rotated with the matrix (cos,
    // -sin; sin, cos), has the centre added back and is divided by the scale, giving coordinates
    // in texels from the rectangle's corner.
    const double cs = std::cos(static_cast<double>(p.rot)),
                 sn = std::sin(static_cast<double>(p.rot));
    // With unit scale, no rotation and tx = 5, pixel 5 gives u = 5.5 - 5 = 0.5, exactly the centre
    // of the rectangle's first texel column.
    const double dx = X + 0.5 - p.cx - p.tx, dy = Y + 0.5 - p.cy - p.ty;
    const double u = (cs * dx - sn * dy + p.cx) / p.sx;
    const double v = (sn * dx + cs * dy + p.cy) / p.sy;
    const int W = p.rect.right - p.rect.left, H = p.rect.bottom - p.rect.top;
    // Distance in texels from the nearest sprite border; a centre within 1e-4 of it is skipped
    // because either coverage answer is defensible there.
    const double edge = std::min({std::fabs(u), std::fabs(u - W), std::fabs(v), std::fabs(v - H)});
    if (edge < 1e-4) return false;
    // Half-open ranges [0, W) by [0, H); a negative scale makes u negative for pixels on the other
    // side of the translation, so mirrored sprites are covered there.
    covered = u >= 0 && u < W && v >= 0 && v < H;
    out = dst;
    // An uncovered pixel must keep the value it had before the draw.
    if (!covered) return true;
    // Texel centres sit at half-integers, and clamping replicates the edge texels: u = 0.2 gives
    // su = 0, the first texel alone; u = W - 0.2 gives su = W - 0.7, x0 = W - 1 and x1 also W - 1.
    const double su = std::clamp(u - 0.5, 0.0, W - 1.0), sv = std::clamp(v - 0.5, 0.0, H - 1.0);
    const int x0 = static_cast<int>(std::floor(su)), y0 = static_cast<int>(std::floor(sv));
    const int x1 = std::min(x0 + 1, W - 1), y1 = std::min(y0 + 1, H - 1);
    const double fx = su - x0, fy = sv - y0;
    // Indexes the whole texture, offset by the rectangle's corner, with texW as the row stride.
    auto texel = [&](int x, int y) { return tex[(p.rect.top + y) * texW + p.rect.left + x]; };
    double c[4];
    for (int i = 0; i < 4; ++i) {
        const double t =
            (1 - fy) * ((1 - fx) * Chan(texel(x0, y0), i) + fx * Chan(texel(x1, y0), i)) +
            fy * ((1 - fx) * Chan(texel(x0, y1), i) + fx * Chan(texel(x1, y1), i));
        const double d = Chan(p.colour, i);
        // Only the colour channels lerp; alpha is always texture times diffuse. f = 255 gives the
        // diffuse channel, f = 0 the texture channel.
        if (p.lerp && i < 3) {
            const double f = Chan(p.factor, i);
            c[i] = (f * d + (255 - f) * t) / 255;
        } else {
            // MODULATE: texture 200 with diffuse 128 gives 200 * 128 / 255 = 100.39.
            c[i] = t * d / 255;
        }
    }
    out = 0;
    // The blend weight is the stage's output alpha, not the texture's.
    const double a = c[3] / 255;
    for (int i = 0; i < 4; ++i) {
        // Blending applies to all four channels, alpha included; without blending the stage result
        // is written as it is.
        const double r = p.blend ? c[i] * a + Chan(dst, i) * (1 - a) : c[i];
        // Rounding to nearest; the one-step tolerance absorbs the rasterizer's own rounding.
        out |= static_cast<std::uint32_t>(std::lround(r)) << (8 * i);
    }
    return true;
}

// Every instruction set the processor has must give the same answers.
class SpriteReference : public DeviceTest, public ::testing::WithParamInterface<RasterIsa> {
  public:
    // Puts the rasterizer back on kBest, so the choice forced by the test does not stay in force
    // after the device test's teardown.
    void TearDown() override {
        UseRasterIsa(RasterIsa::kBest);
        DeviceTest::TearDown();
    }
};

TEST_P(SpriteReference, RandomSpritesWithinOneStep) {
    // UseRasterIsa reports false when the processor cannot run that instruction set.
    if (!UseRasterIsa(GetParam())) GTEST_SKIP() << "processor lacks it";
    constexpr int kSize = 64, kTex = 16;
    ASSERT_NE(nullptr, MakeDevice(kSize, kSize));
    // A fixed seed makes every case, and any failing case number, reproducible.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<std::uint32_t> any;
    std::vector<std::uint32_t> px(kTex * kTex);
    for (auto& p : px) p = any(rng);
    auto tex = MakeTexture(kTex, kTex, px);
    ComRef<ID3DXSprite> sprite;
    ASSERT_EQ(D3D_OK, D3DXCreateSprite(device_.Get(), sprite.Out()));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);

    int worst = 0, covered = 0;
    // n % 4 cycles through the four kinds, giving 40 draws of each.
    for (int n = 0; n < 160; ++n) {
        Params p{};
        // Corner in 0..7; the extent is 1 + rand % (16 - l), so the right edge is at most 16 and
        // the rectangle stays inside the texture: l = 7 gives widths 1 to 9.
        const int l = static_cast<int>(any(rng) % 8), t = static_cast<int>(any(rng) % 8);
        p.rect = {l, t, l + 1 + static_cast<int>(any(rng) % (kTex - l)),
                  t + 1 + static_cast<int>(any(rng) % (kTex - t))};
        const int kind = n % 4;  // exact copies, mirrored copies, scaled, rotated
        // Magnitude between 0.4 and 3.0, negative with probability 0.3.
        auto scale = [&] { return (0.4f + 2.6f * unit(rng)) * (unit(rng) < 0.3f ? -1.0f : 1.0f); };
        p.sx = kind == 0 ? 1.0f : kind == 1 ? -1.0f : scale();
        // Kind 1 always mirrors x; n % 8 == 1 picks half of its draws (n = 1, 9, ...) to mirror y
        // as well.
        p.sy = kind == 0 ? 1.0f : kind == 1 ? (n % 8 == 1 ? -1.0f : 1.0f) : scale();
        p.rot = kind == 3 ? (unit(rng) * 2 - 1) * 3.14159f : 0.0f;
        p.cx = kind == 3 ? unit(rng) * 10 : 0.0f;
        p.cy = kind == 3 ? unit(rng) * 10 : 0.0f;
        // Integer translations with unit scale put every pixel centre on a texel centre, u = X +
        // 0.5 - tx, so kinds 0 and 1 need no interpolation.
        p.tx = kind < 2 ? static_cast<float>(any(rng) % 60) : unit(rng) * 60;
        p.ty = kind < 2 ? static_cast<float>(any(rng) % 60) : unit(rng) * 60;
        p.colour = any(rng);
        p.factor = any(rng);
        p.lerp = n % 3 == 0;
        p.blend = n % 5 != 0;

        // A random background, alpha included, so blending reads arbitrary destination values.
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) device_->BackBuffer().SetPixel(x, y, any(rng));
        // Read back through At, the same reader used for the result.
        std::vector<std::uint32_t> before(kSize * kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) before[y * kSize + x] = At(x, y);

        // The states mirror Params: LERP of TFACTOR between DIFFUSE and TEXTURE, or MODULATE of
        // TEXTURE with CURRENT, which at stage 0 is the diffuse colour.
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, p.blend);
        device_->SetRenderState(D3DRS_TEXTUREFACTOR, p.factor);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, p.lerp ? D3DTOP_LERP : D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_TFACTOR);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, p.lerp ? D3DTA_DIFFUSE : D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, p.lerp ? D3DTA_TEXTURE : D3DTA_CURRENT);
        const D3DXVECTOR2 s(p.sx, p.sy), c(p.cx, p.cy), tr(p.tx, p.ty);
        ASSERT_EQ(D3D_OK, sprite->Draw(tex.Get(), &p.rect, &s, &c, p.rot, &tr, p.colour));

        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                std::uint32_t want = 0;
                bool in = false;
                // Pixels too near an edge are neither counted nor checked.
                if (!Reference(px, kTex, p, x, y, before[y * kSize + x], want, in)) continue;
                covered += in;
                const int d = ChannelDiff(want, At(x, y));
                worst = std::max(worst, d);
                if (d > 1) {
                    ADD_FAILURE() << "case " << n << " pixel (" << x << ", " << y
                                  << "): " << std::hex << At(x, y) << " want " << want;
                    // Stops at the first bad pixel rather than reporting thousands.
                    return;
                }
            }
    }
    // Out of 160 * 4096 pixels, more than 10000 must be inside a sprite, so the comparison is not
    // carried by untouched background.
    EXPECT_GT(covered, 10000);
    EXPECT_LE(worst, 1);
}

// The table is indexed by the enum's value, so its order must follow RasterIsa's declared order.
std::string IsaName(const ::testing::TestParamInfo<RasterIsa>& i) {
    static const char* const kNames[] = {"best", "portable", "sse2", "avx2", "avx512"};
    return kNames[static_cast<int>(i.param)];
}

// kBest is left out; each explicit instruction set runs as its own case and skips if unsupported.
INSTANTIATE_TEST_SUITE_P(Isa, SpriteReference,
                         ::testing::Values(RasterIsa::kPortable, RasterIsa::kSse2, RasterIsa::kAvx2,
                                           RasterIsa::kAvx512),
                         IsaName);

}  // namespace
}  // namespace qv::gfx::test
