// Triangles: exact edge functions on a 1/256-pixel grid, Gouraud colours stepped in 16.16
// fixed point along each row; with AVX-512 sixteen pixels a step, elsewhere one.
#include <cmath>

#include "platform/gfx/RasterLanes.h"

namespace qv::gfx {
namespace {

using namespace raster;

constexpr std::int64_t kSub = 256;       // sub-pixel steps per pixel
constexpr double kCoordLimit = 16384.0;  // guard band in pixels

inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {  // b > 0
    std::int64_t q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return q;
}
inline std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {  // b > 0
    return -FloorDiv(-a, b);
}

struct Edge {
    std::int64_t a, b, c;  // E(P) = a * Px + b * Py + c on the sub-pixel grid
    std::int64_t bias;     // 0 on top and left edges, 1 elsewhere
};

Edge MakeEdge(std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb) {
    Edge e;
    e.a = -(yb - ya);
    e.b = xb - xa;
    e.c = -e.b * ya - e.a * xa;
    const bool topLeft = e.a > 0 || (e.a == 0 && e.b > 0);
    e.bias = topLeft ? 0 : 1;
    return e;
}

constexpr int kChunk = 256;

// std::llround without the library call, the same for every |v| below 2^62.
inline std::int64_t RoundHalfAway(double v) {
    if (!(std::fabs(v) < 4.0e18)) return std::llround(v);
    std::int64_t t = static_cast<std::int64_t>(v);
    const double f = v - static_cast<double>(t);
    if (f >= 0.5)
        ++t;
    else if (f <= -0.5)
        --t;
    return t;
}

// Per channel 16.16 colours stepped along a row, sixteen pixels a step, wrapping like the scalar
// loop; lane l of register q holds pixel 4q + l.
struct Ramp {
    alignas(64) std::uint32_t lane[4][16];
    alignas(64) std::uint32_t step16[16];
};

Ramp MakeRamp(const int step[4]) {
    Ramp r;
    for (int q = 0; q < 4; ++q)
        for (int i = 0; i < 16; ++i)
            r.lane[q][i] =
                static_cast<std::uint32_t>(4 * q + i / 4) * static_cast<std::uint32_t>(step[i & 3]);
    for (int i = 0; i < 16; ++i) r.step16[i] = 16u * static_cast<std::uint32_t>(step[i & 3]);
    return r;
}

#if defined(QV_RASTER_X86)
// As the scalar ramp: the top 16 bits of each, saturated to a byte. Without a shader the colours
// go straight onto dst (n of them) with the blend, else into out (a whole multiple of sixteen).
template <bool kDirect, bool kBlend>
QV_AVX512 void RampAvx512(std::uint32_t* out, int n, __m128i start, const Ramp& r) {
    __m512i acc = _mm512_broadcast_i32x4(start);
    const __m512i l0 = _mm512_load_si512(r.lane[0]), l1 = _mm512_load_si512(r.lane[1]);
    const __m512i l2 = _mm512_load_si512(r.lane[2]), l3 = _mm512_load_si512(r.lane[3]);
    const __m512i step = _mm512_load_si512(r.step16);
    for (int i = 0; i < n; i += 16, acc = _mm512_add_epi32(acc, step)) {
        const __m512i a0 = _mm512_srai_epi32(_mm512_add_epi32(acc, l0), 16);
        const __m512i a1 = _mm512_srai_epi32(_mm512_add_epi32(acc, l1), 16);
        const __m512i a2 = _mm512_srai_epi32(_mm512_add_epi32(acc, l2), 16);
        const __m512i a3 = _mm512_srai_epi32(_mm512_add_epi32(acc, l3), 16);
        const __m512i b =
            _mm512_packus_epi16(_mm512_packs_epi32(a0, a1), _mm512_packs_epi32(a2, a3));
        const __m512i c = _mm512_permutexvar_epi32(Transposed(), b);
        if (!kDirect) {
            _mm512_storeu_si512(out + i, c);
            continue;
        }
        const int k = n - i;
        const __mmask16 mask = static_cast<__mmask16>(k >= 16 ? 0xFFFFu : (1u << k) - 1);
        if (kBlend) {
            const __m512i d = _mm512_maskz_loadu_epi32(mask, out + i);
            const __m512i lo = BlendAvx512(Avx512::Lo8(c), Avx512::Lo8(d));
            const __m512i hi = BlendAvx512(Avx512::Hi8(c), Avx512::Hi8(d));
            _mm512_mask_storeu_epi32(out + i, mask, Avx512::Pack(lo, hi));
        } else {
            _mm512_mask_storeu_epi32(out + i, mask, c);
        }
    }
}
#endif

// The triangle on the sub-pixel grid, wound one way: edge k lies opposite vertex k; its rows.
struct Triangle {
    Edge e[3];
    std::uint32_t col[3];
    std::int64_t area;  // twice the area, in grid units, > 0
    int y0, y1;         // rows whose centres may be inside, y1 included
};

// False when there is nothing to draw: a vertex that is not finite, or no area.
bool SnapTriangle(const PixelView& target, const ScreenVertex& va, const ScreenVertex& vb,
                  const ScreenVertex& vc, Triangle& t) {
    const ScreenVertex* v[3] = {&va, &vb, &vc};
    std::int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(v[i]->x) || !std::isfinite(v[i]->y)) return false;
        X[i] = std::llround(std::clamp<double>(v[i]->x, -kCoordLimit, kCoordLimit) * kSub);
        Y[i] = std::llround(std::clamp<double>(v[i]->y, -kCoordLimit, kCoordLimit) * kSub);
    }
    std::int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0) return false;
    int order[3] = {0, 1, 2};
    if (area < 0) {
        std::swap(order[1], order[2]);
        area = -area;
    }
    const int i0 = order[0], i1 = order[1], i2 = order[2];
    t.e[0] = MakeEdge(X[i1], Y[i1], X[i2], Y[i2]);
    t.e[1] = MakeEdge(X[i2], Y[i2], X[i0], Y[i0]);
    t.e[2] = MakeEdge(X[i0], Y[i0], X[i1], Y[i1]);
    t.col[0] = v[i0]->diffuse;
    t.col[1] = v[i1]->diffuse;
    t.col[2] = v[i2]->diffuse;
    t.area = area;
    const std::int64_t minY = std::min({Y[0], Y[1], Y[2]});
    const std::int64_t maxY = std::max({Y[0], Y[1], Y[2]});
    t.y0 = static_cast<int>(std::max<std::int64_t>(0, CeilDiv(minY, kSub)));
    t.y1 = static_cast<int>(std::min<std::int64_t>(target.height - 1, FloorDiv(maxY, kSub)));
    return true;
}

// Colour per channel (memory order b, g, r, a): c(P) = sum E_k(P) * c_k / area, and its 16.16
// step from one pixel to the next.
struct Shading {
    double chan[3][4];
    double inv;
    int step[4];
};

Shading MakeShading(const Triangle& t) {
    Shading s;
    for (int k = 0; k < 3; ++k)
        for (int ch = 0; ch < 4; ++ch)
            s.chan[k][ch] = static_cast<double>((t.col[k] >> (8 * ch)) & 0xFF);
    s.inv = 1.0 / static_cast<double>(t.area);
    for (int ch = 0; ch < 4; ++ch) {
        double d = 0.0;
        for (int k = 0; k < 3; ++k) d += static_cast<double>(t.e[k].a * kSub) * s.chan[k][ch];
        s.step[ch] = static_cast<int>(std::llround(d * s.inv * 65536.0));
    }
    return s;
}

// The 16.16 colours at pixel (x, y), rounded, with the half added for the truncation after.
struct Colour16 {
    std::int32_t c[4];
};

Colour16 StartColour(const Triangle& t, const Shading& s, int x, int y) {
    double ev[3];
    for (int k = 0; k < 3; ++k)
        ev[k] = static_cast<double>(t.e[k].a * (x * kSub) + t.e[k].b * (y * kSub) + t.e[k].c);
    Colour16 start;
    for (int ch = 0; ch < 4; ++ch) {
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) sum += ev[k] * s.chan[k][ch];
        // The register adds below wrap; so does this one.
        start.c[ch] = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(RoundHalfAway(sum * s.inv * 65536.0)) + 32768u);
    }
    return start;
}

// The scalar ramp: each channel's top 16 bits saturated to a byte, the sums wrapping at 32 bits.
__attribute__((noinline)) void RampPortable(std::uint32_t* out, int n, Colour16 acc,
                                            const int step[4]) {
    for (int i = 0; i < n; ++i) {
        std::uint32_t c[4];
        for (int ch = 0; ch < 4; ++ch) {
            c[ch] = static_cast<std::uint32_t>(std::clamp(acc.c[ch] >> 16, 0, 255));
            acc.c[ch] = static_cast<std::int32_t>(static_cast<std::uint32_t>(acc.c[ch]) +
                                                  static_cast<std::uint32_t>(step[ch]));
        }
        out[i] = portable::Pixel(c);
    }
}

// Per edge, its bound on x as an exact quotient stepped from row to row: a > 0 bounds from
// below by ceil(N / a), a < 0 from above by floor(M / -a), N and M linear in y.
struct Bound {
    int kind;  // 1 lower, -1 upper, 0 none (horizontal edge)
    std::int64_t q, r, d, sq, sr;
};

Bound MakeBound(const Edge& ed, int y0) {
    Bound b;
    const std::int64_t kk = ed.b * (static_cast<std::int64_t>(y0) * kSub) + ed.c;
    const std::int64_t as = ed.a * kSub;
    b.kind = as > 0 ? 1 : (as < 0 ? -1 : 0);
    if (b.kind == 0) {
        b.q = kk;  // the row test value itself
        b.sq = ed.b * kSub;
        return b;
    }
    b.d = as > 0 ? as : -as;
    const std::int64_t num = as > 0 ? ed.bias - kk : kk - ed.bias;
    const std::int64_t step = as > 0 ? -ed.b * kSub : ed.b * kSub;
    b.q = FloorDiv(num, b.d);
    b.r = num - b.q * b.d;
    b.sq = FloorDiv(step, b.d);
    b.sr = step - b.sq * b.d;
    return b;
}

// The pixels lo..hi of the current row inside all three edges (lo > hi: none); then every bound
// steps on to the next row.
void RowSpan(Bound (&bounds)[3], const Edge (&e)[3], int width, std::int64_t& lo,
             std::int64_t& hi) {
    lo = 0;
    hi = width - 1;
    for (int k = 0; k < 3; ++k) {
        Bound& b = bounds[k];
        if (b.kind > 0) {
            lo = std::max(lo, b.q + (b.r > 0 ? 1 : 0));
        } else if (b.kind < 0) {
            hi = std::min(hi, b.q);
        } else if (b.q < e[k].bias) {
            hi = lo - 1;
        }
        if (b.kind != 0) {
            b.q += b.sq;
            b.r += b.sr;
            if (b.r >= b.d) {
                ++b.q;
                b.r -= b.d;
            }
        } else {
            b.q += b.sq;
        }
    }
}

// One row's pixels x..xe - 1 in chunks: the colour ramp, the shader, the blend.
void FillRow(std::uint32_t* dst, int x, int xe, int y, const Triangle& t, const Shading& sh,
             const Ramp& ramp, const SpanShader* shader, BlendMode blend) {
    const Isa isa = PickIsa();
    alignas(16) std::uint32_t buf[kChunk];
    while (x < xe) {
        const int n = std::min(kChunk, xe - x);
        const Colour16 start = StartColour(t, sh, x, y);
#if defined(QV_RASTER_X86)
        const bool wide = isa == Isa::kAvx512;
        const __m128i s = _mm_setr_epi32(start.c[0], start.c[1], start.c[2], start.c[3]);
        if (wide && !shader) {
            if (blend == BlendMode::kSrcAlpha)
                RampAvx512<true, true>(dst + x, n, s, ramp);
            else
                RampAvx512<true, false>(dst + x, n, s, ramp);
            x += n;
            continue;
        }
        if (wide) {
            RampAvx512<false, false>(buf, n, s, ramp);
        } else if (isa == Isa::kSse2 || isa == Isa::kAvx2) {
            const __m128i stepV = _mm_setr_epi32(sh.step[0], sh.step[1], sh.step[2], sh.step[3]);
            __m128i acc = s;
            for (int i = 0; i < n; ++i) {
                __m128i c = _mm_srai_epi32(acc, 16);
                c = _mm_packs_epi32(c, c);
                buf[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(c, c)));
                acc = _mm_add_epi32(acc, stepV);
            }
        } else
#endif
        {
            (void)isa, (void)ramp;
            RampPortable(buf, n, start, sh.step);
        }
        if (shader) shader->Shade(buf, n);
        BlendSpan(dst + x, buf, n, blend);
        x += n;
    }
}

}  // namespace

void DrawTriangle(const PixelView& target, const ScreenVertex& va, const ScreenVertex& vb,
                  const ScreenVertex& vc, const SpanShader* shader, BlendMode blend) {
    Triangle t;
    if (!SnapTriangle(target, va, vb, vc, t)) return;
    const Shading shading = MakeShading(t);
    const Ramp ramp = MakeRamp(shading.step);
    Bound bounds[3] = {MakeBound(t.e[0], t.y0), MakeBound(t.e[1], t.y0), MakeBound(t.e[2], t.y0)};
    for (int y = t.y0; y <= t.y1; ++y) {
        std::int64_t lo = 0, hi = 0;
        RowSpan(bounds, t.e, target.width, lo, hi);
        if (lo > hi) continue;
        std::uint32_t* dst = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch;
        FillRow(dst, static_cast<int>(lo), static_cast<int>(hi) + 1, y, t, shading, ramp, shader,
                blend);
    }
}
}  // namespace qv::gfx
