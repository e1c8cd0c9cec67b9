// The software rasteriser: textured sprite quads and Gouraud triangles into A8R8G8B8 pixels.
// Colours follow the texture-stage formulas per channel in 8 bits, rounded to nearest:
// stage colour c = (texel * mul + add) / 255, then c * a + dst * (1 - a) when blending.
#pragma once

#include <cstdint>

namespace qv::gfx {

struct PixelView {
    std::uint32_t* pixels;
    int width;
    int height;
    int pitch;  // in pixels
};

// Texels with one readable spare column and row past width and height.
struct TexelView {
    const std::uint32_t* pixels;
    int width;
    int height;
    int pitch;
};

// Per channel in memory order blue, green, red, alpha: c = (t * mul + add) / 255 with
// mul <= 255 and t * mul + add <= 255 * 255.
struct ColourCombine {
    std::uint16_t mul[4];
    std::uint16_t add[4];
};

enum class BlendMode { kReplace, kSrcAlpha };

// The sprite: source rectangle (right and bottom exclusive) inside the texture, scaled about its
// top-left corner, rotated counter-clockwise on screen about the centre (scaled coordinates),
// then moved by the translation.
struct SpriteGeometry {
    int left;
    int top;
    int width;
    int height;
    float scaleX;
    float scaleY;
    float centreX;
    float centreY;
    float rotation;  // radians
    float translateX;
    float translateY;
};

void DrawSprite(const PixelView& target, const TexelView& texture, const SpriteGeometry& geometry,
                const ColourCombine& combine, BlendMode blend);

// The vertex of pre-transformed coloured primitives (20 bytes).
struct ScreenVertex {
    float x;
    float y;
    float z;
    float rhw;
    std::uint32_t diffuse;
};

// Turns interpolated colours into output colours in place (the pixel shader).
class SpanShader {
  public:
    virtual ~SpanShader() = default;
    virtual void Shade(std::uint32_t* argb, int count) const = 0;
};

// Gouraud colour at integer pixel positions, top-left fill rule, either winding.
void DrawTriangle(const PixelView& target, const ScreenVertex& a, const ScreenVertex& b,
                  const ScreenVertex& c, const SpanShader* shader, BlendMode blend);

// The instruction set of the inner loops: the best the processor has, unless a test or
// benchmark asks for another. Returns false (and changes nothing) when the processor lacks it.
// The portable path runs everywhere and is the only one off x86; all give the same pixels.
enum class RasterIsa { kBest, kPortable, kSse2, kAvx2, kAvx512 };
bool UseRasterIsa(RasterIsa isa);

// Writes count colours onto dst with the blend.
void BlendSpan(std::uint32_t* dst, const std::uint32_t* src, int count, BlendMode blend);

}  // namespace qv::gfx
