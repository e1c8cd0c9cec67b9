// Sprites: a fast path for unscaled, unrotated draws at whole-pixel positions (texels copied,
// mirrored or not), otherwise inverse mapping of every pixel with bilinear sampling in 32.32
// fixed point. With AVX-512 the filtered rows are sampled, shaded and blended sixteen pixels at
// a time in registers; the portable path takes the same integer steps a channel at a time.
#include <cmath>
#include <vector>

#include "platform/gfx/RasterLanes.h"

namespace qv::gfx {
namespace {

using namespace raster;

struct Sampler {
    const std::uint32_t* base;  // texel (left, top) of the rectangle
    int pitch;
    std::int64_t maxS;  // (width - 1) << 32
    std::int64_t maxT;
};

constexpr int kChunkPixels = 256;

// Unrotated rows: the two source rows are blended once per row, then each pixel mixes two
// neighbours of that with its column's weight (the columns are the same on every row).
struct Columns {
    std::vector<int> first;        // texel index from the rectangle's left edge
    std::vector<std::int32_t> wx;  // (1 - fx, fx) pairs of 14 bits, four copies per column
    int lo = 0, hi = 0;            // texels used
};

// ---- the portable path ----

// One bilinear sample, as Bilerp below: each texel column blended down the rows with fy to 7
// fraction bits, the two results across with fx, doubled to 8 fraction bits.
inline void BilerpPortable(std::uint16_t* out, const std::uint32_t* r0, const std::uint32_t* r1,
                           int x0, int fx, int fy) {
    using portable::Chan;
    const std::uint32_t wx = static_cast<std::uint32_t>(fx), wy = static_cast<std::uint32_t>(fy);
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t left =
            (Chan(r0[x0], k) * (16384 - wy) + Chan(r1[x0], k) * wy + 64) >> 7;
        const std::uint32_t right =
            (Chan(r0[x0 + 1], k) * (16384 - wy) + Chan(r1[x0 + 1], k) * wy + 64) >> 7;
        out[k] = static_cast<std::uint16_t>(((left * (16384 - wx) + right * wx + 8192) >> 14) << 1);
    }
}

// The rows of FilterRow and ScaledRow below.
__attribute__((noinline)) void FilterRowPortable(std::uint32_t* dst, int n, const Sampler& s,
                                                 std::int64_t su, std::int64_t sv, std::int64_t dsu,
                                                 std::int64_t dsv, bool blend, const WideLanes& l) {
    std::uint16_t buf[4 * kChunkPixels];
    while (n > 0) {
        const int k = std::min(n, kChunkPixels);
        for (int i = 0; i < k; ++i, su += dsu, sv += dsv) {
            const std::int64_t cu = std::clamp<std::int64_t>(su, 0, s.maxS);
            const std::int64_t cv = std::clamp<std::int64_t>(sv, 0, s.maxT);
            const std::uint32_t* r0 = s.base + static_cast<std::ptrdiff_t>(cv >> 32) * s.pitch;
            BilerpPortable(buf + 4 * i, r0, r0 + s.pitch, static_cast<int>(cu >> 32),
                           static_cast<int>((cu >> 18) & 0x3FFF),
                           static_cast<int>((cv >> 18) & 0x3FFF));
        }
        ShadeFilteredRow(dst, buf, k, blend, l);
        dst += k;
        n -= k;
    }
}

__attribute__((noinline)) void ScaledRowPortable(std::uint32_t* dst, const Columns& cols,
                                                 const std::uint32_t* r0, const std::uint32_t* r1,
                                                 int fy, bool blend, const WideLanes& l) {
    std::uint16_t buf[4 * kChunkPixels];
    const int n = static_cast<int>(cols.first.size());
    for (int start = 0; start < n; start += kChunkPixels) {
        const int k = std::min(n - start, kChunkPixels);
        for (int i = 0; i < k; ++i) {
            const std::size_t c = static_cast<std::size_t>(start + i);
            BilerpPortable(buf + 4 * i, r0, r1, cols.first[c], cols.wx[4 * c] >> 16, fy);
        }
        ShadeFilteredRow(dst + start, buf, k, blend, l);
    }
}

#if defined(QV_RASTER_X86)
// One bilinear sample: texels x0, x0 + 1 of rows r0 and r1, 14-bit weights. The result has
// 8 fraction bits per channel, in the low four 16-bit lanes.
inline __m128i Bilerp(const std::uint32_t* r0, const std::uint32_t* r1, int x0, int fx, int fy) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i a =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + x0)), zero);
    const __m128i b =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + x0)), zero);
    const __m128i wy = _mm_set1_epi32((fy << 16) | (16384 - fy));
    const __m128i round7 = _mm_set1_epi32(64);
    const __m128i c0 =
        _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), wy), round7), 7);
    const __m128i c1 =
        _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), wy), round7), 7);
    const __m128i p = _mm_packs_epi32(c0, c1);
    const __m128i q = _mm_unpacklo_epi16(p, _mm_srli_si128(p, 8));
    const __m128i wx = _mm_set1_epi32((fx << 16) | (16384 - fx));
    __m128i v = _mm_madd_epi16(q, wx);
    // 7 fraction bits fit a signed pack; doubled again to the 8 the shader stage takes.
    v = _mm_srli_epi32(_mm_add_epi32(v, _mm_set1_epi32(1 << 13)), 14);
    return _mm_slli_epi16(_mm_packs_epi32(v, zero), 1);
}

inline __m128i Sample(const Sampler& s, std::int64_t su, std::int64_t sv) {
    su = std::clamp<std::int64_t>(su, 0, s.maxS);
    sv = std::clamp<std::int64_t>(sv, 0, s.maxT);
    const int x0 = static_cast<int>(su >> 32);
    const int y0 = static_cast<int>(sv >> 32);
    const int fx = static_cast<int>((su >> 18) & 0x3FFF);
    const int fy = static_cast<int>((sv >> 18) & 0x3FFF);
    const std::uint32_t* r0 = s.base + static_cast<std::ptrdiff_t>(y0) * s.pitch;
    return Bilerp(r0, r0 + s.pitch, x0, fx, fy);
}

struct Tap {
    const std::uint32_t* row0;
    int x0, fx, fy;
};

inline Tap TapAt(const Sampler& s, std::int64_t su, std::int64_t sv) {
    su = std::clamp<std::int64_t>(su, 0, s.maxS);
    sv = std::clamp<std::int64_t>(sv, 0, s.maxT);
    return Tap{s.base + static_cast<std::ptrdiff_t>(sv >> 32) * s.pitch, static_cast<int>(su >> 32),
               static_cast<int>((su >> 18) & 0x3FFF), static_cast<int>((sv >> 18) & 0x3FFF)};
}

// Bilerp of two pixels at once, one per 128-bit lane; the same arithmetic as Bilerp.
QV_AVX2 void BilerpPairs(std::uint16_t* out, int n, const Sampler& s, std::int64_t su,
                         std::int64_t sv, std::int64_t dsu, std::int64_t dsv) {
    const __m256i round7 = _mm256_set1_epi32(64), round14 = _mm256_set1_epi32(1 << 13);
    for (int i = 0; i < n; i += 2, su += 2 * dsu, sv += 2 * dsv) {
        const Tap a = TapAt(s, su, sv), b = TapAt(s, su + dsu, sv + dsv);
        const __m128i r0 =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a.row0 + a.x0)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b.row0 + b.x0)));
        const __m128i r1 = _mm_unpacklo_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a.row0 + s.pitch + a.x0)),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b.row0 + s.pitch + b.x0)));
        const __m256i t0 = _mm256_cvtepu8_epi16(r0), t1 = _mm256_cvtepu8_epi16(r1);
        const __m256i wy =
            _mm256_setr_epi32((a.fy << 16) | (16384 - a.fy), (a.fy << 16) | (16384 - a.fy),
                              (a.fy << 16) | (16384 - a.fy), (a.fy << 16) | (16384 - a.fy),
                              (b.fy << 16) | (16384 - b.fy), (b.fy << 16) | (16384 - b.fy),
                              (b.fy << 16) | (16384 - b.fy), (b.fy << 16) | (16384 - b.fy));
        const __m256i wx =
            _mm256_setr_epi32((a.fx << 16) | (16384 - a.fx), (a.fx << 16) | (16384 - a.fx),
                              (a.fx << 16) | (16384 - a.fx), (a.fx << 16) | (16384 - a.fx),
                              (b.fx << 16) | (16384 - b.fx), (b.fx << 16) | (16384 - b.fx),
                              (b.fx << 16) | (16384 - b.fx), (b.fx << 16) | (16384 - b.fx));
        const __m256i c0 = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(t0, t1), wy), round7), 7);
        const __m256i c1 = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(t0, t1), wy), round7), 7);
        const __m256i p = _mm256_packs_epi32(c0, c1);
        const __m256i q = _mm256_unpacklo_epi16(p, _mm256_srli_si256(p, 8));
        __m256i v = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(q, wx), round14), 14);
        v = _mm256_permute4x64_epi64(_mm256_packs_epi32(v, v), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i),
                         _mm_slli_epi16(_mm256_castsi256_si128(v), 1));
    }
}

// Rotated or otherwise general rows: one bilinear sample per pixel into 16-bit texels.
void FilterRow(std::uint32_t* dst, int n, const Sampler& s, std::int64_t su, std::int64_t sv,
               std::int64_t dsu, std::int64_t dsv, bool blend, const WideLanes& l) {
    alignas(64) std::uint16_t buf[4 * kChunkPixels + 12];
    // AVX-512 takes RotatedAvx512 instead.
    const bool pairs = PickIsa() != Isa::kSse2;
    while (n > 0) {
        const int k = std::min(n, kChunkPixels);
        if (pairs) {
            // An odd count samples one pixel more, inside the clamped rectangle, unused.
            BilerpPairs(buf, k, s, su, sv, dsu, dsv);
            su += k * dsu;
            sv += k * dsv;
        } else {
            for (int i = 0; i < k; ++i) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(buf + 4 * i), Sample(s, su, sv));
                su += dsu;
                sv += dsv;
            }
        }
        ShadeFilteredRow(dst, buf, k, blend, l);
        dst += k;
        n -= k;
    }
}

void BlendSourceRows(std::uint16_t* out, const std::uint32_t* r0, const std::uint32_t* r1,
                     int count, int fy) {
    const __m128i w = _mm_set1_epi32((fy << 16) | (16384 - fy));
    const __m128i round = _mm_set1_epi32(64), zero = _mm_setzero_si128();
    int i = 0;
    auto two = [&](__m128i a, __m128i b) {  // two texels of each row, as 16-bit lanes
        const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w);
        const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w);
        return _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(lo, round), 7),
                               _mm_srli_epi32(_mm_add_epi32(hi, round), 7));
    };
    for (; i + 4 <= count; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i),
                         two(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i + 8),
                         two(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)));
    }
    for (; i < count; ++i) {
        const __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(r0[i])), zero);
        const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(r1[i])), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * i), two(a, b));
    }
}

// Two pixels per 256-bit register; gives how many it did (an even count).
QV_AVX2 int ScaledPairs(std::uint16_t* buf, int k, const Columns& cols, int start,
                        const std::uint16_t* v) {
    const __m256i round = _mm256_set1_epi32(1 << 13);
    int i = 0;
    for (; i + 2 <= k; i += 2) {
        const int j0 = cols.first[start + i] - cols.lo, j1 = cols.first[start + i + 1] - cols.lo;
        const __m256i p =
            _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4 * j0)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4 * j1)));
        const __m256i w =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&cols.wx[4 * (start + i)]));
        __m256i h = _mm256_madd_epi16(_mm256_unpacklo_epi16(p, _mm256_srli_si256(p, 8)), w);
        h = _mm256_srli_epi32(_mm256_add_epi32(h, round), 14);
        h = _mm256_permute4x64_epi64(_mm256_packs_epi32(h, h), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + 4 * i),
                         _mm_slli_epi16(_mm256_castsi256_si128(h), 1));
    }
    return i;
}

void ScaledRow(std::uint32_t* dst, const Columns& cols, const std::uint32_t* r0,
               const std::uint32_t* r1, int fy, bool blend, const WideLanes& l) {
    alignas(64) std::uint16_t vert[4 * (kChunkPixels + 2)];
    alignas(64) std::uint16_t buf[4 * kChunkPixels];
    const int n = static_cast<int>(cols.first.size());
    std::vector<std::uint16_t> wide;
    std::uint16_t* v = vert;
    const int span = cols.hi - cols.lo + 2;
    if (span > kChunkPixels + 2) {
        wide.resize(4 * static_cast<std::size_t>(span));
        v = wide.data();
    }
    BlendSourceRows(v, r0 + cols.lo, r1 + cols.lo, span, fy);
    const __m128i round = _mm_set1_epi32(1 << 13);
    const bool pairs = PickIsa() != Isa::kSse2;
    for (int start = 0; start < n; start += kChunkPixels) {
        const int k = std::min(n - start, kChunkPixels);
        int i = pairs ? ScaledPairs(buf, k, cols, start, v) : 0;
        for (; i + 2 <= k; i += 2) {
            const int j0 = cols.first[start + i] - cols.lo,
                      j1 = cols.first[start + i + 1] - cols.lo;
            const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4 * j0));
            const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4 * j1));
            __m128i h0 = _mm_madd_epi16(
                _mm_unpacklo_epi16(p0, _mm_srli_si128(p0, 8)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(&cols.wx[4 * (start + i)])));
            __m128i h1 = _mm_madd_epi16(
                _mm_unpacklo_epi16(p1, _mm_srli_si128(p1, 8)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(&cols.wx[4 * (start + i + 1)])));
            h0 = _mm_srli_epi32(_mm_add_epi32(h0, round), 14);
            h1 = _mm_srli_epi32(_mm_add_epi32(h1, round), 14);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + 4 * i),
                             _mm_slli_epi16(_mm_packs_epi32(h0, h1), 1));
        }
        if (i < k) {
            const int j0 = cols.first[start + i] - cols.lo;
            const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4 * j0));
            __m128i h0 = _mm_madd_epi16(
                _mm_unpacklo_epi16(p0, _mm_srli_si128(p0, 8)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(&cols.wx[4 * (start + i)])));
            h0 = _mm_srli_epi32(_mm_add_epi32(h0, round), 14);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(buf + 4 * i),
                             _mm_slli_epi16(_mm_packs_epi32(h0, h0), 1));
        }
        ShadeFilteredRow(dst + start, buf, k, blend, l);
    }
}

// ---- AVX-512 fused rows: sampling, stage and blend of sixteen pixels in registers ----

// m[q]: 32-bit channels of pixels 4q..4q+3 (one per 128-bit lane) with 7 fraction bits; the
// stage and blend of Filtered on them, the first k (1..16) of the sixteen pixels written.
template <bool kBlend>
QV_INLINE QV_AVX512 void ShadeStore16(std::uint32_t* dst, int k, __m512i m0, __m512i m1, __m512i m2,
                                      __m512i m3, __m512i mul8, __m512i add) {
    using S = Avx512;
    const __mmask16 mask = static_cast<__mmask16>(k >= 16 ? 0xFFFFu : (1u << k) - 1);
    const __m512i t0 = _mm512_slli_epi16(_mm512_packs_epi32(m0, m1), 1);
    const __m512i t1 = _mm512_slli_epi16(_mm512_packs_epi32(m2, m3), 1);
    __m512i c0 = Div255Avx512(S::Add(S::MulHi(t0, mul8), add));
    __m512i c1 = Div255Avx512(S::Add(S::MulHi(t1, mul8), add));
    if (kBlend) {
        const __m512i d =
            _mm512_permutexvar_epi32(Transposed(), _mm512_maskz_loadu_epi32(mask, dst));
        c0 = BlendAvx512(c0, S::Lo8(d));
        c1 = BlendAvx512(c1, S::Hi8(d));
    }
    _mm512_mask_storeu_epi32(dst, mask, _mm512_permutexvar_epi32(Transposed(), S::Pack(c0, c1)));
}

// The vertical half of the bilinear filter for the unrotated path, as BlendSourceRows.
QV_AVX512 void BlendSourceRowsAvx512(std::uint16_t* out, const std::uint32_t* r0,
                                     const std::uint32_t* r1, int count, int fy) {
    const __m512i w = _mm512_set1_epi32((fy << 16) | (16384 - fy));
    const __m512i round = _mm512_set1_epi32(64);
    for (int i = 0; i < count; i += 8) {
        const int k = std::min(8, count - i);
        const __mmask8 mask = static_cast<__mmask8>((1u << k) - 1);
        const __m512i a = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi32(mask, r0 + i));
        const __m512i b = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi32(mask, r1 + i));
        const __m512i lo = _mm512_madd_epi16(_mm512_unpacklo_epi16(a, b), w);
        const __m512i hi = _mm512_madd_epi16(_mm512_unpackhi_epi16(a, b), w);
        _mm512_storeu_si512(out + 4 * i,
                            _mm512_packs_epi32(_mm512_srli_epi32(_mm512_add_epi32(lo, round), 7),
                                               _mm512_srli_epi32(_mm512_add_epi32(hi, round), 7)));
    }
}

// Columns of the unrotated path in groups of four: each group's two taps picked by one permute
// out of sixteen texels from its lowest one.
struct QuadColumns {
    std::vector<int> base;            // lowest texel of the group, from Columns::lo
    std::vector<std::uint16_t> pick;  // 32 word indices per group: (left, right) per channel
    std::vector<std::int32_t> wx;     // 16 weights per group, as Columns::wx
    int span = 0;                     // texels of the blended source row
};

constexpr int kQuadWindow = 16;  // texels one permute picks from

// False when the columns step too far for a window (a strong shrink).
bool MakeQuadColumns(const Columns& cols, QuadColumns& q) {
    const int n = static_cast<int>(cols.first.size());
    const int groups = 4 * ((n + 15) / 16);
    q.base.resize(static_cast<std::size_t>(groups));
    q.pick.resize(32 * static_cast<std::size_t>(groups));
    q.wx.resize(16 * static_cast<std::size_t>(groups));
    q.span = cols.hi - cols.lo + 2;
    for (int g = 0; g < groups; ++g) {
        int j[4], w[4];
        for (int p = 0; p < 4; ++p) {
            const int i = std::min(4 * g + p, n - 1);
            j[p] = cols.first[static_cast<std::size_t>(i)] - cols.lo;
            w[p] = 4 * g + p < n ? cols.wx[4 * static_cast<std::size_t>(i)] : 16384;
        }
        const int lo = std::min({j[0], j[1], j[2], j[3]});
        const int hi = std::max({j[0], j[1], j[2], j[3]});
        if (hi + 1 - lo >= kQuadWindow) return false;
        q.base[static_cast<std::size_t>(g)] = lo;
        for (int p = 0; p < 4; ++p)
            for (int c = 0; c < 4; ++c) {
                const std::size_t s = 32 * static_cast<std::size_t>(g) + 8 * p + 2 * c;
                q.pick[s] = static_cast<std::uint16_t>(4 * (j[p] - lo) + c);
                q.pick[s + 1] = static_cast<std::uint16_t>(4 * (j[p] + 1 - lo) + c);
                q.wx[16 * static_cast<std::size_t>(g) + 4 * p + c] = w[p];
            }
    }
    return true;
}

QV_INLINE QV_AVX512 __m512i QuadTaps(const std::uint16_t* v, const QuadColumns& q, int g) {
    const std::uint16_t* win = v + 4 * q.base[static_cast<std::size_t>(g)];
    const __m512i sel = _mm512_permutex2var_epi16(_mm512_loadu_si512(win),
                                                  _mm512_loadu_si512(q.pick.data() + 32 * g),
                                                  _mm512_loadu_si512(win + 32));
    const __m512i h = _mm512_madd_epi16(sel, _mm512_loadu_si512(q.wx.data() + 16 * g));
    return _mm512_srli_epi32(_mm512_add_epi32(h, _mm512_set1_epi32(1 << 13)), 14);
}

// One unrotated row: v holds the blended source rows from Columns::lo, padded by a window.
template <bool kBlend>
QV_AVX512 void ScaledRowAvx512(std::uint32_t* dst, int n, const std::uint16_t* v,
                               const QuadColumns& q, const WideLanes& l) {
    const __m512i mul8 = _mm512_load_si512(l.mul8), add = _mm512_load_si512(l.add);
    for (int i = 0, g = 0; i < n; i += 16, g += 4)
        ShadeStore16<kBlend>(dst + i, n - i, QuadTaps(v, q, g), QuadTaps(v, q, g + 1),
                             QuadTaps(v, q, g + 2), QuadTaps(v, q, g + 3), mul8, add);
}

struct SourceRow {
    const std::uint32_t* r0;  // upper row at Columns::lo; the lower one a pitch on
    int fy;
};

// Row after row, the next row's vertical blend into the other buffer before this row's
// horizontal pass, so the two overlap. v holds two buffers of stride texels.
template <bool kBlend>
QV_AVX512 void ScaledRowsAvx512(std::uint32_t* dst, int dstPitch, int n, int rows,
                                const SourceRow* src, int srcPitch, const QuadColumns& q,
                                std::uint16_t* v, int stride, const WideLanes& l) {
    BlendSourceRowsAvx512(v, src[0].r0, src[0].r0 + srcPitch, q.span, src[0].fy);
    for (int r = 0; r < rows; ++r, dst += dstPitch) {
        std::uint16_t* cur = v + 4 * static_cast<std::ptrdiff_t>(stride) * (r & 1);
        if (r + 1 < rows) {
            std::uint16_t* next = v + 4 * static_cast<std::ptrdiff_t>(stride) * ((r + 1) & 1);
            BlendSourceRowsAvx512(next, src[r + 1].r0, src[r + 1].r0 + srcPitch, q.span,
                                  src[r + 1].fy);
        }
        ScaledRowAvx512<kBlend>(dst, n, cur, q, l);
    }
}

// Four bilinear samples from eight coordinates' worth of gathered texel pairs (half h).
QV_INLINE QV_AVX512 __m512i GatheredQuad(__m512i g0, __m512i g1, __m512i wy, __m512i wx, int h) {
    const __m512i a = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(g0, 0));
    const __m512i b = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(g1, 0));
    const __m512i a1 = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(g0, 1));
    const __m512i b1 = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(g1, 1));
    const __m512i ra = h ? a1 : a, rb = h ? b1 : b;
    // Each pixel's weight (the low dword of its 64-bit lane) over its 128-bit lane.
    const __m512i spread =
        h ? _mm512_setr_epi32(8, 8, 8, 8, 10, 10, 10, 10, 12, 12, 12, 12, 14, 14, 14, 14)
          : _mm512_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6);
    const __m512i wyq = _mm512_permutexvar_epi32(spread, wy);
    const __m512i wxq = _mm512_permutexvar_epi32(spread, wx);
    const __m512i round7 = _mm512_set1_epi32(64), round14 = _mm512_set1_epi32(1 << 13);
    const __m512i c0 = _mm512_srli_epi32(
        _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(ra, rb), wyq), round7), 7);
    const __m512i c1 = _mm512_srli_epi32(
        _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(ra, rb), wyq), round7), 7);
    const __m512i p = _mm512_packs_epi32(c0, c1);
    const __m512i qv = _mm512_unpacklo_epi16(p, _mm512_bsrli_epi128(p, 8));
    return _mm512_srli_epi32(_mm512_add_epi32(_mm512_madd_epi16(qv, wxq), round14), 14);
}

// Texel pairs of both rows and the weights of eight pixels at clamped coordinates.
QV_INLINE QV_AVX512 void Gather8(const Sampler& s, __m512i su, __m512i sv, __m512i& g0, __m512i& g1,
                                 __m512i& wy, __m512i& wx) {
    const __m512i zero = _mm512_setzero_si512();
    su = _mm512_min_epi64(_mm512_max_epi64(su, zero), _mm512_set1_epi64(s.maxS));
    sv = _mm512_min_epi64(_mm512_max_epi64(sv, zero), _mm512_set1_epi64(s.maxT));
    const __m512i x0 = _mm512_srli_epi64(su, 32), y0 = _mm512_srli_epi64(sv, 32);
    const __m512i frac = _mm512_set1_epi64(0x3FFF), one = _mm512_set1_epi64(16384);
    const __m512i fx = _mm512_and_si512(_mm512_srli_epi64(su, 18), frac);
    const __m512i fy = _mm512_and_si512(_mm512_srli_epi64(sv, 18), frac);
    wx = _mm512_or_si512(_mm512_slli_epi64(fx, 16), _mm512_sub_epi64(one, fx));
    wy = _mm512_or_si512(_mm512_slli_epi64(fy, 16), _mm512_sub_epi64(one, fy));
    const __m512i off = _mm512_add_epi64(_mm512_mul_epu32(y0, _mm512_set1_epi64(s.pitch)), x0);
    const __m256i idx = _mm512_cvtepi64_epi32(off);
    g0 = _mm512_i32gather_epi64(idx, s.base, 4);
    g1 = _mm512_i32gather_epi64(idx, s.base + s.pitch, 4);
}

// Rotated rows: as FilterRow and Filtered together, sixteen pixels a step.
// The steps of a draw: k * du and k * dv for the eight lanes, and eight times them.
struct RowSteps {
    alignas(64) std::int64_t du[8];
    alignas(64) std::int64_t dv[8];
    std::int64_t du8, dv8;
};

RowSteps MakeRowSteps(std::int64_t dsu, std::int64_t dsv) {
    RowSteps r;
    for (int k = 0; k < 8; ++k) {
        r.du[k] = k * dsu;
        r.dv[k] = k * dsv;
    }
    r.du8 = 8 * dsu;
    r.dv8 = 8 * dsv;
    return r;
}

template <bool kBlend>
QV_AVX512 void FilterRowAvx512(std::uint32_t* dst, int n, const Sampler& s, std::int64_t su,
                               std::int64_t sv, const RowSteps& st, const WideLanes& l) {
    const __m512i mul8 = _mm512_load_si512(l.mul8), add = _mm512_load_si512(l.add);
    __m512i u = _mm512_add_epi64(_mm512_set1_epi64(su), _mm512_load_si512(st.du));
    __m512i v = _mm512_add_epi64(_mm512_set1_epi64(sv), _mm512_load_si512(st.dv));
    const __m512i du8 = _mm512_set1_epi64(st.du8), dv8 = _mm512_set1_epi64(st.dv8);
    for (int i = 0; i < n; i += 16) {
        __m512i g0, g1, wy, wx, h0, h1, wy1, wx1;
        Gather8(s, u, v, g0, g1, wy, wx);
        u = _mm512_add_epi64(u, du8);
        v = _mm512_add_epi64(v, dv8);
        if (n - i <= 8) {  // half a step left
            const __m512i z = _mm512_setzero_si512();
            ShadeStore16<kBlend>(dst + i, n - i, GatheredQuad(g0, g1, wy, wx, 0),
                                 GatheredQuad(g0, g1, wy, wx, 1), z, z, mul8, add);
            break;
        }
        Gather8(s, u, v, h0, h1, wy1, wx1);
        u = _mm512_add_epi64(u, du8);
        v = _mm512_add_epi64(v, dv8);
        ShadeStore16<kBlend>(dst + i, n - i, GatheredQuad(g0, g1, wy, wx, 0),
                             GatheredQuad(g0, g1, wy, wx, 1), GatheredQuad(h0, h1, wy1, wx1, 0),
                             GatheredQuad(h0, h1, wy1, wx1, 1), mul8, add);
    }
}

#endif  // QV_RASTER_X86

inline std::int64_t ToFixed32(double v) {
    // Far outside any texture; the sampler clamps.
    v = std::clamp(v, -1.0e9, 1.0e9) * 4294967296.0;
    return static_cast<std::int64_t>(v + (v >= 0.0 ? 0.5 : -0.5));  // llround, inline
}

// The pixels X of one row with 0 <= u(X) < w, u(X) = u0 + X * du, within [lo, hi); inv is
// 1 / du (any nonzero value when du is 0).
QV_INLINE void SolveSpanInline(double u0, double du, double inv, double w, int& lo, int& hi) {
    if (du == 0.0) {
        if (!(u0 >= 0.0 && u0 < w)) hi = lo;
        return;
    }
    // Estimates within a pixel of the bounds; the exact tests below settle them.
    double a = (0.0 - u0) * inv;
    double b = (w - u0) * inv;
    if (du < 0.0) std::swap(a, b);
    // Start from the rounded bounds; the exact test below settles the last pixel either way.
    const double fa = std::clamp(std::ceil(a), static_cast<double>(lo), static_cast<double>(hi));
    const double fb = std::clamp(std::ceil(b), fa, static_cast<double>(hi));
    int x0 = static_cast<int>(fa);
    int x1 = static_cast<int>(fb);
    auto inside = [&](int x) {
        const double u = u0 + x * du;
        return u >= 0.0 && u < w;
    };
    if (x0 > lo && inside(x0 - 1)) --x0;
    while (x0 < x1 && !inside(x0)) ++x0;
    if (x1 < hi && x1 >= x0 && inside(x1)) ++x1;
    while (x1 > x0 && !inside(x1 - 1)) --x1;
    lo = x0;
    hi = x1;
}

QV_CLONES void SolveSpan(double u0, double du, double inv, double w, int& lo, int& hi) {
    SolveSpanInline(u0, du, inv, w, lo, hi);
}

// The rows of a rotated draw: u = ur + X * dux and v = vr + X * dvx along row Y.
struct RotatedRows {
    double u00, v00, dux, duy, dvx, dvy, w, h;
    int x0, x1, y0, y1;
};

#if defined(QV_RASTER_X86)
// The row arithmetic must round as in the other paths: no fused multiply-adds.
template <bool kBlend>
__attribute__((optimize("fp-contract=off"))) QV_AVX512 void RotatedAvx512(const PixelView& target,
                                                                          const Sampler& sampler,
                                                                          const RotatedRows& r,
                                                                          const WideLanes& lanes) {
    const RowSteps steps = MakeRowSteps(ToFixed32(r.dux), ToFixed32(r.dvx));
    const double idux = r.dux == 0.0 ? 1.0 : 1.0 / r.dux, idvx = r.dvx == 0.0 ? 1.0 : 1.0 / r.dvx;
    for (int y = r.y0; y < r.y1; ++y) {
        const double ur = r.u00 + y * r.duy;
        const double vr = r.v00 + y * r.dvy;
        int x0 = r.x0, x1 = r.x1;
        SolveSpanInline(ur, r.dux, idux, r.w, x0, x1);
        if (x0 < x1) SolveSpanInline(vr, r.dvx, idvx, r.h, x0, x1);
        if (x0 >= x1) continue;
        FilterRowAvx512<kBlend>(target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch + x0,
                                x1 - x0, sampler, ToFixed32(ur + x0 * r.dux - 0.5),
                                ToFixed32(vr + x0 * r.dvx - 0.5), steps, lanes);
    }
}
#endif  // QV_RASTER_X86

// Where the sprite lands: pixel centres mapped back onto the source rectangle, u = u00 + X * dux
// + Y * duy (texels from its left edge), and the bounding box of its corners clipped to the target.
struct SpriteMap {
    double u00, v00, dux, duy, dvx, dvy;
    int bx0, bx1, by0, by1;
    bool rotated;
    bool exact;  // unscaled (or mirrored) at a whole-pixel position
    bool flipX, flipY;
};

// False when nothing is drawn: an empty or outside rectangle, a geometry that is not finite, a
// scale of 0, or a box off the target.
bool MapSprite(const PixelView& target, const TexelView& texture, const SpriteGeometry& g,
               SpriteMap& m) {
    const int w = g.width;
    const int h = g.height;
    if (w <= 0 || h <= 0 || g.left < 0 || g.top < 0 || g.left + w > texture.width ||
        g.top + h > texture.height)
        return false;
    const double sx = g.scaleX;
    const double sy = g.scaleY;
    if (!(std::isfinite(sx) && std::isfinite(sy) && std::isfinite(g.rotation) &&
          std::isfinite(g.translateX) && std::isfinite(g.translateY) && std::isfinite(g.centreX) &&
          std::isfinite(g.centreY)) ||
        sx == 0.0 || sy == 0.0)
        return false;
    const double rot = g.rotation;
    const double cs = rot == 0.0 ? 1.0 : std::cos(rot);
    const double sn = rot == 0.0 ? 0.0 : std::sin(rot);
    const double cx = g.centreX, cy = g.centreY, tx = g.translateX, ty = g.translateY;

    // Bounding box of the four corners on screen.
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (int k = 0; k < 4; ++k) {
        const double px = ((k & 1) ? w * sx : 0.0) - cx;
        const double py = ((k & 2) ? h * sy : 0.0) - cy;
        const double qx = cs * px + sn * py + cx + tx;
        const double qy = -sn * px + cs * py + cy + ty;
        minX = std::min(minX, qx);
        maxX = std::max(maxX, qx);
        minY = std::min(minY, qy);
        maxY = std::max(maxY, qy);
    }
    m.bx0 = static_cast<int>(std::max(0.0, std::floor(minX) - 1.0));
    m.bx1 = static_cast<int>(std::min<double>(target.width, std::ceil(maxX) + 1.0));
    m.by0 = static_cast<int>(std::max(0.0, std::floor(minY) - 1.0));
    m.by1 = static_cast<int>(std::min<double>(target.height, std::ceil(maxY) + 1.0));
    if (m.bx0 >= m.bx1 || m.by0 >= m.by1) return false;

    m.dux = cs / sx;
    m.duy = -sn / sx;
    m.dvx = sn / sy;
    m.dvy = cs / sy;
    const double ox = 0.5 - cx - tx, oy = 0.5 - cy - ty;
    m.u00 = (cs * ox - sn * oy + cx) / sx;
    m.v00 = (sn * ox + cs * oy + cy) / sy;
    m.rotated = rot != 0.0;
    m.exact = std::fabs(sx) == 1.0 && std::fabs(sy) == 1.0 && std::floor(tx) == tx &&
              std::floor(ty) == ty;
    m.flipX = sx < 0.0;
    m.flipY = sy < 0.0;
    return true;
}

// The source rectangle and the stage of one draw.
struct SpriteSource {
    const std::uint32_t* rect;  // texel (left, top)
    int pitch;
    int w, h;
    Sampler sampler;
    WideLanes lanes;
    bool blending;
    int mode;  // bit 0 the combine is the identity, bit 1 blending
};

SpriteSource MakeSource(const TexelView& texture, const SpriteGeometry& g,
                        const ColourCombine& combine, BlendMode blend) {
    SpriteSource s;
    s.w = g.width;
    s.h = g.height;
    s.pitch = texture.pitch;
    s.rect = texture.pixels + static_cast<std::ptrdiff_t>(g.top) * texture.pitch + g.left;
    s.sampler = Sampler{s.rect, texture.pitch, static_cast<std::int64_t>(s.w - 1) << 32,
                        static_cast<std::int64_t>(s.h - 1) << 32};
    s.lanes = MakeWide(combine);
    const bool identity =
        std::all_of(combine.mul, combine.mul + 4, [](std::uint16_t m) { return m == 255; }) &&
        std::all_of(combine.add, combine.add + 4, [](std::uint16_t a) { return a == 0; });
    s.blending = blend == BlendMode::kSrcAlpha;
    s.mode = (identity ? 1 : 0) | (s.blending ? 2 : 0);
    return s;
}

// The columns of an unrotated draw, x0..x1: the same on every row. Kept between draws so that
// a draw allocates nothing once the sizes are reached.
const Columns& ColumnsOf(const SpriteMap& m, const SpriteSource& s, int x0, int x1) {
    static thread_local Columns cols;
    cols.first.resize(static_cast<std::size_t>(x1 - x0));
    cols.wx.resize(4 * cols.first.size());
    cols.lo = s.w;
    cols.hi = 0;
    const std::int64_t du = ToFixed32(m.dux);
    std::int64_t su = ToFixed32(m.u00 + x0 * m.dux - 0.5);
    for (std::size_t i = 0; i < cols.first.size(); ++i, su += du) {
        const std::int64_t c = std::clamp<std::int64_t>(su, 0, s.sampler.maxS);
        const int fx = static_cast<int>((c >> 18) & 0x3FFF);
        cols.first[i] = static_cast<int>(c >> 32);
        std::fill_n(&cols.wx[4 * i], 4, (fx << 16) | (16384 - fx));
        cols.lo = std::min(cols.lo, cols.first[i]);
        cols.hi = std::max(cols.hi, cols.first[i]);
    }
    return cols;
}

// The scaled rows with AVX-512, when the columns fit its window; false otherwise.
bool ScaledRowsWide(const PixelView& target, const SpriteMap& m, const SpriteSource& s,
                    const Columns& cols, int x0, int x1, int y0, int y1) {
#if !defined(QV_RASTER_X86)
    (void)target, (void)m, (void)s, (void)cols, (void)x0, (void)x1, (void)y0, (void)y1;
    return false;
#else
    static thread_local QuadColumns quads;
    if (PickIsa() != Isa::kAvx512 || !MakeQuadColumns(cols, quads)) return false;
    static thread_local std::vector<std::uint16_t> vertical;
    static thread_local std::vector<SourceRow> rows;
    const int stride = quads.span + kQuadWindow;
    if (vertical.size() < 8 * static_cast<std::size_t>(stride))
        vertical.assign(8 * static_cast<std::size_t>(stride), 0);
    rows.resize(static_cast<std::size_t>(y1 - y0));
    for (int y = y0; y < y1; ++y) {
        const std::int64_t sv =
            std::clamp<std::int64_t>(ToFixed32(m.v00 + y * m.dvy - 0.5), 0, s.sampler.maxT);
        rows[static_cast<std::size_t>(y - y0)] = {
            s.rect + static_cast<std::ptrdiff_t>(sv >> 32) * s.pitch + cols.lo,
            static_cast<int>((sv >> 18) & 0x3FFF)};
    }
    std::uint32_t* dst = target.pixels + static_cast<std::ptrdiff_t>(y0) * target.pitch + x0;
    s.blending ? ScaledRowsAvx512<true>(dst, target.pitch, x1 - x0, y1 - y0, rows.data(), s.pitch,
                                        quads, vertical.data(), stride, s.lanes)
               : ScaledRowsAvx512<false>(dst, target.pitch, x1 - x0, y1 - y0, rows.data(), s.pitch,
                                         quads, vertical.data(), stride, s.lanes);
    return true;
#endif
}

// Unrotated: the columns and rows solved once; texels copied when exact, else filtered rows.
void DrawUnrotated(const PixelView& target, const SpriteMap& m, const SpriteSource& s) {
    int x0 = m.bx0, x1 = m.bx1, y0 = m.by0, y1 = m.by1;
    SolveSpan(m.u00, m.dux, 1.0 / m.dux, s.w, x0, x1);
    SolveSpan(m.v00, m.dvy, 1.0 / m.dvy, s.h, y0, y1);
    if (x0 >= x1 || y0 >= y1) return;
    if (m.exact) {
        const int su = static_cast<int>(m.u00 + x0 * m.dux - 0.5);
        const int sv = static_cast<int>(m.v00 + y0 * m.dvy - 0.5);
        // Mirrored vertically, the source rows run upwards.
        const int srcPitch = m.flipY ? -s.pitch : s.pitch;
        CopyRectWide(target.pixels + static_cast<std::ptrdiff_t>(y0) * target.pitch + x0,
                     target.pitch, s.rect + static_cast<std::ptrdiff_t>(sv) * s.pitch + su,
                     srcPitch, x1 - x0, y1 - y0, m.flipX, s.mode, s.lanes);
        return;
    }
    const Columns& cols = ColumnsOf(m, s, x0, x1);
    if (ScaledRowsWide(target, m, s, cols, x0, x1, y0, y1)) return;
    const bool simd = PickIsa() != Isa::kPortable;
    for (int y = y0; y < y1; ++y) {
        const std::int64_t sv =
            std::clamp<std::int64_t>(ToFixed32(m.v00 + y * m.dvy - 0.5), 0, s.sampler.maxT);
        const std::uint32_t* r0 = s.rect + static_cast<std::ptrdiff_t>(sv >> 32) * s.pitch;
        std::uint32_t* dst = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch + x0;
        const int fy = static_cast<int>((sv >> 18) & 0x3FFF);
#if defined(QV_RASTER_X86)
        if (simd) {
            ScaledRow(dst, cols, r0, r0 + s.pitch, fy, s.blending, s.lanes);
            continue;
        }
#endif
        (void)simd;
        ScaledRowPortable(dst, cols, r0, r0 + s.pitch, fy, s.blending, s.lanes);
    }
}

// Rotated: each row's span solved on its own, then sampled along the row.
void DrawRotated(const PixelView& target, const SpriteMap& m, const SpriteSource& s) {
    const std::int64_t dsu = ToFixed32(m.dux);
    const std::int64_t dsv = ToFixed32(m.dvx);
    [[maybe_unused]] const Isa isa = PickIsa();
#if defined(QV_RASTER_X86)
    if (isa == Isa::kAvx512) {
        const double w = s.w, h = s.h;
        const RotatedRows rows{m.u00, m.v00, m.dux, m.duy, m.dvx, m.dvy,
                               w,     h,     m.bx0, m.bx1, m.by0, m.by1};
        s.blending ? RotatedAvx512<true>(target, s.sampler, rows, s.lanes)
                   : RotatedAvx512<false>(target, s.sampler, rows, s.lanes);
        return;
    }
#endif
    const double idux = m.dux == 0.0 ? 1.0 : 1.0 / m.dux, idvx = m.dvx == 0.0 ? 1.0 : 1.0 / m.dvx;
    for (int y = m.by0; y < m.by1; ++y) {
        const double ur = m.u00 + y * m.duy;
        const double vr = m.v00 + y * m.dvy;
        int x0 = m.bx0, x1 = m.bx1;
        SolveSpan(ur, m.dux, idux, s.w, x0, x1);
        if (x0 < x1) SolveSpan(vr, m.dvx, idvx, s.h, x0, x1);
        if (x0 >= x1) continue;
        std::uint32_t* dst = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch + x0;
        const std::int64_t su = ToFixed32(ur + x0 * m.dux - 0.5);
        const std::int64_t sv = ToFixed32(vr + x0 * m.dvx - 0.5);
#if defined(QV_RASTER_X86)
        if (isa != Isa::kPortable) {
            FilterRow(dst, x1 - x0, s.sampler, su, sv, dsu, dsv, s.blending, s.lanes);
            continue;
        }
#endif
        FilterRowPortable(dst, x1 - x0, s.sampler, su, sv, dsu, dsv, s.blending, s.lanes);
    }
}

}  // namespace

void DrawSprite(const PixelView& target, const TexelView& texture, const SpriteGeometry& g,
                const ColourCombine& combine, BlendMode blend) {
    SpriteMap map;
    if (!MapSprite(target, texture, g, map)) return;
    const SpriteSource source = MakeSource(texture, g, combine, blend);
    if (map.rotated)
        DrawRotated(target, map, source);
    else
        DrawUnrotated(target, map, source);
}
}  // namespace qv::gfx
