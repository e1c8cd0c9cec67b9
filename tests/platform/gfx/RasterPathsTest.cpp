// The rasteriser's instruction sets against its portable path, bit for bit: the same draws of
// every kind (copies, mirrors, scales up and down, rotations, triangles with and without a
// shader, blending or not, odd widths for the tails) onto the same random targets.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/gfx/Raster.h"

namespace qv::gfx {
namespace {

constexpr int kW = 97, kH = 61;  // odd sizes: every path runs its tail
constexpr int kTexW = 40, kTexH = 23;

// Swaps red and blue and halves green: a shader that changes every span it is given.
class SwapShader : public SpanShader {
  public:
    void Shade(std::uint32_t* argb, int count) const override {
        for (int i = 0; i < count; ++i) {
            const std::uint32_t c = argb[i];
            argb[i] = (c & 0xFF000000u) | (c & 0xFFu) << 16 | ((c >> 9) & 0x7Fu) << 8 |
                      ((c >> 16) & 0xFFu);
        }
    }
};

// A combine within the stage's limits: MODULATE by a colour, or the LERP of the flash.
ColourCombine AnyCombine(std::mt19937& rng, int kind) {
    std::uniform_int_distribution<int> byte(0, 255);
    ColourCombine c{};
    for (int k = 0; k < 4; ++k) {
        if (kind == 0) {  // the identity
            c.mul[k] = 255;
        } else if (kind == 1 || k == 3) {  // modulate
            c.mul[k] = static_cast<std::uint16_t>(byte(rng));
        } else {  // lerp: (f * d + (255 - f) * t) / 255
            const int f = byte(rng);
            c.mul[k] = static_cast<std::uint16_t>(255 - f);
            c.add[k] = static_cast<std::uint16_t>(f * byte(rng));
        }
    }
    return c;
}

// The whole frame of many seeded draws with the instruction set in use.
std::vector<std::uint32_t> DrawScene(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::uint32_t> any;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<std::uint32_t> target(kW * kH), texels((kTexW + 1) * (kTexH + 1));
    for (auto& p : target) p = any(rng);
    for (auto& p : texels) p = any(rng);
    const PixelView view{target.data(), kW, kH, kW};
    const TexelView tex{texels.data(), kTexW, kTexH, kTexW + 1};
    const SwapShader shader;
    for (int n = 0; n < 240; ++n) {
        const int kind = n % 6;  // copy, mirror, scale up, shrink, rotate, triangle
        const BlendMode blend = n % 7 == 0 ? BlendMode::kReplace : BlendMode::kSrcAlpha;
        if (kind == 5) {
            ScreenVertex v[3];
            for (auto& p : v) p = {unit(rng) * 130 - 15, unit(rng) * 90 - 15, 0.5f, 1.0f, any(rng)};
            DrawTriangle(view, v[0], v[1], v[2], n % 4 == 1 ? &shader : nullptr, blend);
            continue;
        }
        SpriteGeometry g{};
        g.left = static_cast<int>(any(rng) % 12);
        g.top = static_cast<int>(any(rng) % 8);
        g.width = 1 + static_cast<int>(any(rng) % (kTexW - g.left));
        g.height = 1 + static_cast<int>(any(rng) % (kTexH - g.top));
        const float sign = unit(rng) < 0.3f ? -1.0f : 1.0f;
        g.scaleX = kind < 2    ? (kind == 1 ? -1.0f : 1.0f)
                   : kind == 3 ? (0.05f + 0.3f * unit(rng)) * sign
                               : (0.6f + 3.0f * unit(rng)) * sign;
        g.scaleY = kind == 0 ? 1.0f : kind == 1 ? sign : (0.3f + 2.5f * unit(rng)) * sign;
        g.rotation = kind == 4 ? (unit(rng) * 2 - 1) * 3.14159f : 0.0f;
        g.centreX = kind == 4 ? unit(rng) * 20 : 0.0f;
        g.centreY = kind == 4 ? unit(rng) * 20 : 0.0f;
        g.translateX = unit(rng) * 110 - 20;
        g.translateY = unit(rng) * 75 - 15;
        if (kind < 2) {
            g.translateX = static_cast<float>(static_cast<int>(g.translateX));
            g.translateY = static_cast<float>(static_cast<int>(g.translateY));
        }
        DrawSprite(view, tex, g, AnyCombine(rng, n % 3), blend);
    }
    // A span blend of its own, as the primitives' shader path takes.
    std::vector<std::uint32_t> colours(kW);
    for (auto& c : colours) c = any(rng);
    BlendSpan(target.data() + kW, colours.data(), kW - 3, BlendMode::kSrcAlpha);
    return target;
}

class RasterPaths : public ::testing::Test {
  public:
    void TearDown() override { UseRasterIsa(RasterIsa::kBest); }
};

TEST_F(RasterPaths, EveryInstructionSetDrawsThePortablePixels) {
    ASSERT_TRUE(UseRasterIsa(RasterIsa::kPortable));  // on every processor
    std::vector<std::vector<std::uint32_t>> want;
    for (unsigned seed : {1u, 2u, 3u}) want.push_back(DrawScene(seed));
    // The draws do change the frame, and differ between seeds.
    std::mt19937 rng(1);
    std::uniform_int_distribution<std::uint32_t> any;
    int untouched = 0;
    for (int i = 0; i < kW * kH; ++i) untouched += want[0][static_cast<std::size_t>(i)] == any(rng);
    EXPECT_LT(untouched, kW * kH / 4);

    int compared = 0;
    for (RasterIsa isa : {RasterIsa::kSse2, RasterIsa::kAvx2, RasterIsa::kAvx512}) {
        if (!UseRasterIsa(isa)) continue;
        ++compared;
        for (unsigned seed : {1u, 2u, 3u}) {
            const std::vector<std::uint32_t> got = DrawScene(seed);
            int bad = 0, first = -1;
            for (int i = 0; i < kW * kH; ++i)
                if (got[static_cast<std::size_t>(i)] !=
                    want[seed - 1][static_cast<std::size_t>(i)]) {
                    if (first < 0) first = i;
                    ++bad;
                }
            EXPECT_EQ(0, bad) << "set " << static_cast<int>(isa) << " seed " << seed
                              << ", first at (" << first % kW << ", " << first / kW << ")";
        }
    }
#if defined(__x86_64__)
    EXPECT_GE(compared, 1);  // SSE2 at least
#else
    EXPECT_EQ(0, compared);  // nothing but the portable path
#endif
}

// The portable path's own arithmetic on fixed values: the exact rounded division by 255, the
// source-over blend, the stage and the bilinear mix at a known point.
TEST_F(RasterPaths, PortableStepsGiveTheRoundedFormulas) {
    ASSERT_TRUE(UseRasterIsa(RasterIsa::kPortable));
    struct Case {
        std::uint32_t texel, dst;
        ColourCombine combine;
        BlendMode blend;
        std::uint32_t want;
    };
    const ColourCombine identity{{255, 255, 255, 255}, {0, 0, 0, 0}};
    const ColourCombine half{{128, 128, 128, 255}, {0, 0, 0, 0}};
    const Case cases[] = {
        // Replaced: the texel as it is, or each channel * 128 / 255 rounded.
        {0x80FF4001u, 0, identity, BlendMode::kReplace, 0x80FF4001u},
        {0xFFFF4001u, 0, half, BlendMode::kReplace, 0xFF802001u},
        // Alpha 0x80 over white and over black: 255 * 127 / 255 and c * 128 / 255.
        {0x80000000u, 0xFFFFFFFFu, identity, BlendMode::kSrcAlpha, 0xBF7F7F7Fu},
        {0x80FF00FFu, 0xFF000000u, identity, BlendMode::kSrcAlpha, 0xBF800080u},
        // Opaque and clear sources.
        {0xFF123456u, 0x80ABCDEFu, identity, BlendMode::kSrcAlpha, 0xFF123456u},
        {0x00123456u, 0x80ABCDEFu, identity, BlendMode::kSrcAlpha, 0x80ABCDEFu},
    };
    for (const Case& c : cases) {
        std::uint32_t texels[4] = {c.texel, 0, 0, 0};  // 1 x 1 with the spare column and row
        std::uint32_t pixel = c.dst;
        const SpriteGeometry g{0, 0, 1, 1, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        DrawSprite({&pixel, 1, 1, 1}, {texels, 1, 1, 2}, g, c.combine, c.blend);
        EXPECT_EQ(c.want, pixel) << std::hex << c.texel << " onto " << c.dst;
    }
    // Two texels stretched over 4 pixels: centres at u = 0.25 .. 1.75 sample 0, 0.25, 0.75, 1
    // of the way from black to 0xFF in each channel (clamped at both ends).
    std::uint32_t texels[6] = {0xFF000000u, 0xFF0000FFu, 0, 0, 0, 0};
    std::uint32_t row[4] = {};
    const SpriteGeometry g{0, 0, 2, 1, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    DrawSprite({row, 4, 1, 4}, {texels, 2, 1, 3}, g, identity, BlendMode::kReplace);
    EXPECT_EQ(0xFF000000u, row[0]);
    EXPECT_EQ(0xFF000040u, row[1]);
    EXPECT_EQ(0xFF0000BFu, row[2]);
    EXPECT_EQ(0xFF0000FFu, row[3]);
}

}  // namespace
}  // namespace qv::gfx
