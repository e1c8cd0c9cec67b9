// The rasteriser's inner loops. SSE2 (the x86-64 baseline) with 16-bit channel arithmetic; the
// division by 255 is the exact rounded one, so results stay within one step of the real-valued
// formulas. Sprites: a fast path for unscaled, unrotated draws at whole-pixel positions (texels
// copied, mirrored or not), otherwise inverse mapping of every pixel with bilinear sampling in
// 32.32 fixed point. Triangles: exact edge functions on a 1/256-pixel grid. With AVX-512 the
// filtered rows and the Gouraud spans are sampled, shaded and blended sixteen pixels at a time in
// registers, with the same integer steps as the other paths (the same pixels, bit for bit).
#include "platform/gfx/Raster.h"

// The vector helpers are inlined into each clone; their by-value vectors never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"
// GCC 12 warns inside its own AVX-512 headers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qv::gfx {
namespace {

// The same arithmetic on whole registers: SSE2 (the baseline) and AVX2 through intrinsics that
// work within 128-bit lanes, AVX-512 through GCC vector types; picked once from the processor.
#define QV_CLONES __attribute__((target_clones("avx2", "default")))
#define QV_INLINE inline __attribute__((always_inline))
#define QV_AVX2 __attribute__((target("avx2")))
#define QV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx2")))

// The combine constants, repeated for eight pixels (a 512-bit register of 16-bit lanes).
struct WideLanes {
    alignas(64) std::uint16_t mul[32];
    alignas(64) std::uint16_t mul8[32];
    alignas(64) std::uint16_t add[32];
};

WideLanes MakeWide(const ColourCombine& c) {
    // Once per draw: two pixels' worth in a register, stored four times.
    const __m128i mul = _mm_set1_epi64x(
        static_cast<long long>(c.mul[0] | std::uint64_t{c.mul[1]} << 16 |
                               std::uint64_t{c.mul[2]} << 32 | std::uint64_t{c.mul[3]} << 48));
    const __m128i add = _mm_set1_epi64x(
        static_cast<long long>(c.add[0] | std::uint64_t{c.add[1]} << 16 |
                               std::uint64_t{c.add[2]} << 32 | std::uint64_t{c.add[3]} << 48));
    const __m128i mul8 = _mm_slli_epi16(mul, 8);
    WideLanes w;
    for (int i = 0; i < 32; i += 8) {
        _mm_store_si128(reinterpret_cast<__m128i*>(w.mul + i), mul);
        _mm_store_si128(reinterpret_cast<__m128i*>(w.mul8 + i), mul8);
        _mm_store_si128(reinterpret_cast<__m128i*>(w.add + i), add);
    }
    return w;
}

// ---- SSE2 and AVX2 ----
struct Sse2 {
    using V = __m128i;
    static constexpr int kPixels = 4;
    static QV_INLINE V Load(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
    static QV_INLINE void Store(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }
    static QV_INLINE V Zero() { return _mm_setzero_si128(); }
    static QV_INLINE V Lo8(V a) { return _mm_unpacklo_epi8(a, Zero()); }
    static QV_INLINE V Hi8(V a) { return _mm_unpackhi_epi8(a, Zero()); }
    static QV_INLINE V Pack(V a, V b) { return _mm_packus_epi16(a, b); }
    static QV_INLINE V Mul(V a, V b) { return _mm_mullo_epi16(a, b); }
    static QV_INLINE V MulHi(V a, V b) { return _mm_mulhi_epu16(a, b); }
    static QV_INLINE V Add(V a, V b) { return _mm_add_epi16(a, b); }
    static QV_INLINE V Sub(V a, V b) { return _mm_sub_epi16(a, b); }
    static QV_INLINE V Set(int x) { return _mm_set1_epi16(static_cast<short>(x)); }
    static QV_INLINE V Srl8(V a) { return _mm_srli_epi16(a, 8); }
    static QV_INLINE V Alpha(V c) {
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xFF), 0xFF);
    }
    static QV_INLINE V Reverse(V v) { return _mm_shuffle_epi32(v, 0x1B); }
    // Destination pixels into the order of the filtered halves, and packed results back.
    static QV_INLINE V LinearIn(V v) { return v; }
    static QV_INLINE V LinearOut(V v) { return v; }
    // The first k 32-bit elements (k below a register), the rest zero / untouched.
    static QV_INLINE V LoadN(const void* p, int k) {
        alignas(16) std::uint32_t b[4] = {};
        std::memcpy(b, p, static_cast<std::size_t>(k) * 4);
        return Load(b);
    }
    static QV_INLINE void StoreN(void* p, V v, int k) {
        alignas(16) std::uint32_t b[4];
        Store(b, v);
        std::memcpy(p, b, static_cast<std::size_t>(k) * 4);
    }
};

struct Avx2 {
    using V = __m256i;
    static constexpr int kPixels = 8;
    static QV_INLINE QV_AVX2 V Load(const void* p) {
        return _mm256_loadu_si256(static_cast<const V*>(p));
    }
    static QV_INLINE QV_AVX2 void Store(void* p, V v) {
        _mm256_storeu_si256(static_cast<V*>(p), v);
    }
    static QV_INLINE QV_AVX2 V Zero() { return _mm256_setzero_si256(); }
    static QV_INLINE QV_AVX2 V Lo8(V a) { return _mm256_unpacklo_epi8(a, Zero()); }
    static QV_INLINE QV_AVX2 V Hi8(V a) { return _mm256_unpackhi_epi8(a, Zero()); }
    static QV_INLINE QV_AVX2 V Pack(V a, V b) { return _mm256_packus_epi16(a, b); }
    static QV_INLINE QV_AVX2 V Mul(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static QV_INLINE QV_AVX2 V MulHi(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    static QV_INLINE QV_AVX2 V Add(V a, V b) { return _mm256_add_epi16(a, b); }
    static QV_INLINE QV_AVX2 V Sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    static QV_INLINE QV_AVX2 V Set(int x) { return _mm256_set1_epi16(static_cast<short>(x)); }
    static QV_INLINE QV_AVX2 V Srl8(V a) { return _mm256_srli_epi16(a, 8); }
    static QV_INLINE QV_AVX2 V Alpha(V c) {
        return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c, 0xFF), 0xFF);
    }
    static QV_INLINE QV_AVX2 V Reverse(V v) {
        return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    }
    static QV_INLINE QV_AVX2 V LinearIn(V v) { return _mm256_permute4x64_epi64(v, 0xD8); }
    static QV_INLINE QV_AVX2 V LinearOut(V v) { return _mm256_permute4x64_epi64(v, 0xD8); }
    static QV_INLINE QV_AVX2 V Mask(int k) {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(k), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    static QV_INLINE QV_AVX2 V LoadN(const void* p, int k) {
        return _mm256_maskload_epi32(static_cast<const int*>(p), Mask(k));
    }
    static QV_INLINE QV_AVX2 void StoreN(void* p, V v, int k) {
        _mm256_maskstore_epi32(static_cast<int*>(p), Mask(k), v);
    }
};

struct Avx512 {
    using V = __m512i;
    static constexpr int kPixels = 16;
    static QV_INLINE QV_AVX512 V Load(const void* p) { return _mm512_loadu_si512(p); }
    static QV_INLINE QV_AVX512 void Store(void* p, V v) { _mm512_storeu_si512(p, v); }
    static QV_INLINE QV_AVX512 V Zero() { return _mm512_setzero_si512(); }
    static QV_INLINE QV_AVX512 V Lo8(V a) { return _mm512_unpacklo_epi8(a, Zero()); }
    static QV_INLINE QV_AVX512 V Hi8(V a) { return _mm512_unpackhi_epi8(a, Zero()); }
    static QV_INLINE QV_AVX512 V Pack(V a, V b) { return _mm512_packus_epi16(a, b); }
    static QV_INLINE QV_AVX512 V Mul(V a, V b) { return _mm512_mullo_epi16(a, b); }
    static QV_INLINE QV_AVX512 V MulHi(V a, V b) { return _mm512_mulhi_epu16(a, b); }
    static QV_INLINE QV_AVX512 V Add(V a, V b) { return _mm512_add_epi16(a, b); }
    static QV_INLINE QV_AVX512 V Sub(V a, V b) { return _mm512_sub_epi16(a, b); }
    static QV_INLINE QV_AVX512 V Set(int x) { return _mm512_set1_epi16(static_cast<short>(x)); }
    static QV_INLINE QV_AVX512 V Srl8(V a) { return _mm512_srli_epi16(a, 8); }
    static QV_INLINE QV_AVX512 V Alpha(V c) {
        return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(c, 0xFF), 0xFF);
    }
    static QV_INLINE QV_AVX512 V Reverse(V v) {
        return _mm512_permutexvar_epi32(
            _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), v);
    }
    static QV_INLINE QV_AVX512 V LinearIn(V v) {
        return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7), v);
    }
    static QV_INLINE QV_AVX512 V LinearOut(V v) {
        return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), v);
    }
    static QV_INLINE QV_AVX512 V LoadN(const void* p, int k) {
        return _mm512_maskz_loadu_epi32(static_cast<__mmask16>((1u << k) - 1), p);
    }
    static QV_INLINE QV_AVX512 void StoreN(void* p, V v, int k) {
        _mm512_mask_storeu_epi32(p, static_cast<__mmask16>((1u << k) - 1), v);
    }
};

#define QV_SIMD_KERNELS(ATTR, S)                                                                   \
    template <bool kIdentity, bool kBlend>                                                         \
    QV_INLINE ATTR S::V Shade##S(S::V t, const std::uint32_t* dst, const WideLanes& l) {           \
        S::V clo = S::Lo8(t), chi = S::Hi8(t);                                                     \
        if (!kIdentity) {                                                                          \
            const S::V mul = S::Load(l.mul), add = S::Load(l.add);                                 \
            clo = Div255##S(S::Add(S::Mul(clo, mul), add));                                        \
            chi = Div255##S(S::Add(S::Mul(chi, mul), add));                                        \
        }                                                                                          \
        if (kBlend) {                                                                              \
            const S::V d = S::Load(dst);                                                           \
            clo = Blend##S(clo, S::Lo8(d));                                                        \
            chi = Blend##S(chi, S::Hi8(d));                                                        \
        }                                                                                          \
        return S::Pack(clo, chi);                                                                  \
    }                                                                                              \
    template <bool kIdentity, bool kBlend>                                                         \
    ATTR void CopyRect##S(std::uint32_t* dst, int dstPitch, const std::uint32_t* src,              \
                          int srcPitch, int n, int rows, bool mirrored, const WideLanes& l) {      \
        constexpr int P = S::kPixels;                                                              \
        for (int y = 0; y < rows; ++y, dst += dstPitch, src += srcPitch) {                         \
            int i = 0;                                                                             \
            if (!mirrored) {                                                                       \
                for (; i + P <= n; i += P)                                                         \
                    S::Store(dst + i, Shade##S<kIdentity, kBlend>(S::Load(src + i), dst + i, l));  \
            } else {                                                                               \
                for (; i + P <= n; i += P)                                                         \
                    S::Store(dst + i, Shade##S<kIdentity, kBlend>(                                 \
                                          S::Reverse(S::Load(src - i - (P - 1))), dst + i, l));    \
            }                                                                                      \
            if (i < n && !mirrored) {                                                              \
                const int k = n - i;                                                               \
                alignas(64) std::uint32_t d[P];                                                    \
                S::Store(d, S::LoadN(dst + i, k));                                                 \
                S::StoreN(dst + i, Shade##S<kIdentity, kBlend>(S::LoadN(src + i, k), d, l), k);    \
            } else if (i < n) {                                                                    \
                alignas(64) std::uint32_t s[P] = {}, d[P] = {};                                    \
                const int k = n - i;                                                               \
                for (int j = 0; j < k; ++j) s[j] = src[-(i + j)];                                  \
                std::memcpy(d, dst + i, static_cast<std::size_t>(k) * 4);                          \
                S::Store(d, Shade##S<kIdentity, kBlend>(S::Load(s), d, l));                        \
                std::memcpy(dst + i, d, static_cast<std::size_t>(k) * 4);                          \
            }                                                                                      \
        }                                                                                          \
    }                                                                                              \
    template <bool kBlend>                                                                         \
    ATTR void Filtered##S(std::uint32_t* dst, const std::uint16_t* t, int n, const WideLanes& l) { \
        constexpr int P = S::kPixels;                                                              \
        const S::V mul8 = S::Load(l.mul8), add = S::Load(l.add);                                   \
        int i = 0;                                                                                 \
        for (; i + P <= n; i += P) {                                                               \
            S::V c0 = Div255##S(S::Add(S::MulHi(S::Load(t + 4 * i), mul8), add));                  \
            S::V c1 = Div255##S(S::Add(S::MulHi(S::Load(t + 4 * i + 2 * P), mul8), add));          \
            if (kBlend) {                                                                          \
                const S::V dv = S::LinearIn(S::Load(dst + i));                                     \
                c0 = Blend##S(c0, S::Lo8(dv));                                                     \
                c1 = Blend##S(c1, S::Hi8(dv));                                                     \
            }                                                                                      \
            S::Store(dst + i, S::LinearOut(S::Pack(c0, c1)));                                      \
        }                                                                                          \
        if (i < n) {                                                                               \
            const int k = n - i, k0 = std::min(k, P / 2);                                          \
            S::V c0 = Div255##S(S::Add(S::MulHi(S::LoadN(t + 4 * i, 2 * k0), mul8), add));         \
            S::V c1 = k > P / 2                                                                    \
                          ? Div255##S(S::Add(                                                      \
                                S::MulHi(S::LoadN(t + 4 * i + 2 * P, 2 * (k - k0)), mul8), add))   \
                          : S::Zero();                                                             \
            if (kBlend) {                                                                          \
                const S::V dv = S::LinearIn(S::LoadN(dst + i, k));                                 \
                c0 = Blend##S(c0, S::Lo8(dv));                                                     \
                c1 = Blend##S(c1, S::Hi8(dv));                                                     \
            }                                                                                      \
            S::StoreN(dst + i, S::LinearOut(S::Pack(c0, c1)), k);                                  \
        }                                                                                          \
    }

QV_INLINE Sse2::V Div255Sse2(Sse2::V x) {
    x = Sse2::Add(x, Sse2::Set(128));
    return Sse2::Srl8(Sse2::Add(x, Sse2::Srl8(x)));
}
QV_INLINE Sse2::V BlendSse2(Sse2::V c, Sse2::V d) {
    const Sse2::V a = Sse2::Alpha(c);
    return Div255Sse2(Sse2::Add(Sse2::Mul(c, a), Sse2::Mul(d, Sse2::Sub(Sse2::Set(255), a))));
}
QV_INLINE QV_AVX2 Avx2::V Div255Avx2(Avx2::V x) {
    x = Avx2::Add(x, Avx2::Set(128));
    return Avx2::Srl8(Avx2::Add(x, Avx2::Srl8(x)));
}
QV_INLINE QV_AVX2 Avx2::V BlendAvx2(Avx2::V c, Avx2::V d) {
    const Avx2::V a = Avx2::Alpha(c);
    return Div255Avx2(Avx2::Add(Avx2::Mul(c, a), Avx2::Mul(d, Avx2::Sub(Avx2::Set(255), a))));
}

QV_SIMD_KERNELS(, Sse2)
QV_SIMD_KERNELS(QV_AVX2, Avx2)

QV_INLINE QV_AVX512 Avx512::V Div255Avx512(Avx512::V x) {
    x = Avx512::Add(x, Avx512::Set(128));
    return Avx512::Srl8(Avx512::Add(x, Avx512::Srl8(x)));
}
QV_INLINE QV_AVX512 Avx512::V BlendAvx512(Avx512::V c, Avx512::V d) {
    const Avx512::V a = Avx512::Alpha(c);
    return Div255Avx512(
        Avx512::Add(Avx512::Mul(c, a), Avx512::Mul(d, Avx512::Sub(Avx512::Set(255), a))));
}
QV_SIMD_KERNELS(QV_AVX512, Avx512)

// ---- dispatch ----
using Isa = RasterIsa;

Isa BestIsa() {
    static const Isa best = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
            return Isa::kAvx512;
        if (__builtin_cpu_supports("avx2")) return Isa::kAvx2;
        return Isa::kSse2;
    }();
    return best;
}

Isa chosenIsa = Isa::kBest;  // main thread only, like every draw

Isa PickIsa() {
    return chosenIsa == Isa::kBest ? BestIsa() : chosenIsa;
}

// mode: bit 0 the combine is the identity, bit 1 blending.
void CopyRectWide(std::uint32_t* dst, int dstPitch, const std::uint32_t* src, int srcPitch, int n,
                  int rows, bool mirrored, int mode, const WideLanes& l) {
#define QV_COPY(F)                                                               \
    switch (mode) {                                                              \
        case 0:                                                                  \
            F<false, false>(dst, dstPitch, src, srcPitch, n, rows, mirrored, l); \
            break;                                                               \
        case 1:                                                                  \
            F<true, false>(dst, dstPitch, src, srcPitch, n, rows, mirrored, l);  \
            break;                                                               \
        case 2:                                                                  \
            F<false, true>(dst, dstPitch, src, srcPitch, n, rows, mirrored, l);  \
            break;                                                               \
        default:                                                                 \
            F<true, true>(dst, dstPitch, src, srcPitch, n, rows, mirrored, l);   \
            break;                                                               \
    }
    switch (PickIsa()) {
        case Isa::kAvx512:
            QV_COPY(CopyRectAvx512) break;
        case Isa::kAvx2:
            QV_COPY(CopyRectAvx2) break;
        default:
            QV_COPY(CopyRectSse2) break;
    }
#undef QV_COPY
}

void ShadeFilteredRow(std::uint32_t* dst, const std::uint16_t* t, int n, bool blend,
                      const WideLanes& l) {
    switch (PickIsa()) {
        case Isa::kAvx512:
            blend ? FilteredAvx512<true>(dst, t, n, l) : FilteredAvx512<false>(dst, t, n, l);
            break;
        case Isa::kAvx2:
            blend ? FilteredAvx2<true>(dst, t, n, l) : FilteredAvx2<false>(dst, t, n, l);
            break;
        default:
            blend ? FilteredSse2<true>(dst, t, n, l) : FilteredSse2<false>(dst, t, n, l);
            break;
    }
}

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

struct Sampler {
    const std::uint32_t* base;  // texel (left, top) of the rectangle
    int pitch;
    std::int64_t maxS;  // (width - 1) << 32
    std::int64_t maxT;
};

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

constexpr int kChunkPixels = 256;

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
    const bool pairs = PickIsa() != RasterIsa::kSse2;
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

// Unrotated rows: the two source rows are blended once per row, then each pixel mixes two
// neighbours of that with its column's weight (the columns are the same on every row).
struct Columns {
    std::vector<int> first;        // texel index from the rectangle's left edge
    std::vector<std::int32_t> wx;  // (1 - fx, fx) pairs of 14 bits, four copies per column
    int lo = 0, hi = 0;            // texels used
};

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
    const bool pairs = PickIsa() != RasterIsa::kSse2;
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

// Pixel 4k + l of a group sits in dword 4l + k after the packs below; the same order swaps back.
QV_INLINE QV_AVX512 __m512i Transposed() {
    return _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
}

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

}  // namespace

bool UseRasterIsa(RasterIsa isa) {
    if (static_cast<int>(isa) > static_cast<int>(BestIsa())) return false;
    chosenIsa = isa;
    return true;
}

void DrawSprite(const PixelView& target, const TexelView& texture, const SpriteGeometry& g,
                const ColourCombine& combine, BlendMode blend) {
    const int w = g.width;
    const int h = g.height;
    if (w <= 0 || h <= 0 || g.left < 0 || g.top < 0 || g.left + w > texture.width ||
        g.top + h > texture.height)
        return;
    const double sx = g.scaleX;
    const double sy = g.scaleY;
    if (!(std::isfinite(sx) && std::isfinite(sy) && std::isfinite(g.rotation) &&
          std::isfinite(g.translateX) && std::isfinite(g.translateY) && std::isfinite(g.centreX) &&
          std::isfinite(g.centreY)) ||
        sx == 0.0 || sy == 0.0)
        return;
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
    const int bx0 = static_cast<int>(std::max(0.0, std::floor(minX) - 1.0));
    const int bx1 = static_cast<int>(std::min<double>(target.width, std::ceil(maxX) + 1.0));
    const int by0 = static_cast<int>(std::max(0.0, std::floor(minY) - 1.0));
    const int by1 = static_cast<int>(std::min<double>(target.height, std::ceil(maxY) + 1.0));
    if (bx0 >= bx1 || by0 >= by1) return;

    // Inverse map of pixel centres: u = u0 + X * dux + Y * duy (texels from the left edge).
    const double dux = cs / sx, duy = -sn / sx;
    const double dvx = sn / sy, dvy = cs / sy;
    const double ox = 0.5 - cx - tx, oy = 0.5 - cy - ty;
    const double u00 = (cs * ox - sn * oy + cx) / sx;
    const double v00 = (sn * ox + cs * oy + cy) / sy;

    const WideLanes lanes = MakeWide(combine);
    const bool identity =
        std::all_of(combine.mul, combine.mul + 4, [](std::uint16_t m) { return m == 255; }) &&
        std::all_of(combine.add, combine.add + 4, [](std::uint16_t a) { return a == 0; });
    const bool blending = blend == BlendMode::kSrcAlpha;
    const int mode = (identity ? 1 : 0) | (blending ? 2 : 0);
    const std::uint32_t* rectBase =
        texture.pixels + static_cast<std::ptrdiff_t>(g.top) * texture.pitch + g.left;
    const Sampler sampler{rectBase, texture.pitch, static_cast<std::int64_t>(w - 1) << 32,
                          static_cast<std::int64_t>(h - 1) << 32};

    if (rot == 0.0) {
        // The same columns on every row, and rows that depend on y alone.
        int x0 = bx0, x1 = bx1, y0 = by0, y1 = by1;
        SolveSpan(u00, dux, 1.0 / dux, w, x0, x1);
        SolveSpan(v00, dvy, 1.0 / dvy, h, y0, y1);
        if (x0 >= x1 || y0 >= y1) return;
        const bool exact = std::fabs(sx) == 1.0 && std::fabs(sy) == 1.0 && std::floor(tx) == tx &&
                           std::floor(ty) == ty;
        if (exact) {
            const int su = static_cast<int>(u00 + x0 * dux - 0.5);
            const int sv = static_cast<int>(v00 + y0 * dvy - 0.5);
            // Mirrored vertically, the source rows run upwards.
            const int srcPitch = sy < 0.0 ? -texture.pitch : texture.pitch;
            CopyRectWide(target.pixels + static_cast<std::ptrdiff_t>(y0) * target.pitch + x0,
                         target.pitch,
                         rectBase + static_cast<std::ptrdiff_t>(sv) * texture.pitch + su, srcPitch,
                         x1 - x0, y1 - y0, sx < 0.0, mode, lanes);
            return;
        }
        // Kept between draws so that a draw allocates nothing once the sizes are reached.
        static thread_local Columns cols;
        cols.first.resize(static_cast<std::size_t>(x1 - x0));
        cols.wx.resize(4 * cols.first.size());
        cols.lo = w;
        cols.hi = 0;
        const std::int64_t du = ToFixed32(dux);
        std::int64_t su = ToFixed32(u00 + x0 * dux - 0.5);
        for (std::size_t i = 0; i < cols.first.size(); ++i, su += du) {
            const std::int64_t c = std::clamp<std::int64_t>(su, 0, sampler.maxS);
            const int fx = static_cast<int>((c >> 18) & 0x3FFF);
            cols.first[i] = static_cast<int>(c >> 32);
            std::fill_n(&cols.wx[4 * i], 4, (fx << 16) | (16384 - fx));
            cols.lo = std::min(cols.lo, cols.first[i]);
            cols.hi = std::max(cols.hi, cols.first[i]);
        }
        static thread_local QuadColumns quads;
        if (PickIsa() == Isa::kAvx512 && MakeQuadColumns(cols, quads)) {
            static thread_local std::vector<std::uint16_t> vertical;
            static thread_local std::vector<SourceRow> rows;
            const int stride = quads.span + kQuadWindow;
            if (vertical.size() < 8 * static_cast<std::size_t>(stride))
                vertical.assign(8 * static_cast<std::size_t>(stride), 0);
            rows.resize(static_cast<std::size_t>(y1 - y0));
            for (int y = y0; y < y1; ++y) {
                const std::int64_t sv =
                    std::clamp<std::int64_t>(ToFixed32(v00 + y * dvy - 0.5), 0, sampler.maxT);
                rows[static_cast<std::size_t>(y - y0)] = {
                    rectBase + static_cast<std::ptrdiff_t>(sv >> 32) * texture.pitch + cols.lo,
                    static_cast<int>((sv >> 18) & 0x3FFF)};
            }
            std::uint32_t* dst =
                target.pixels + static_cast<std::ptrdiff_t>(y0) * target.pitch + x0;
            blending
                ? ScaledRowsAvx512<true>(dst, target.pitch, x1 - x0, y1 - y0, rows.data(),
                                         texture.pitch, quads, vertical.data(), stride, lanes)
                : ScaledRowsAvx512<false>(dst, target.pitch, x1 - x0, y1 - y0, rows.data(),
                                          texture.pitch, quads, vertical.data(), stride, lanes);
            return;
        }
        for (int y = y0; y < y1; ++y) {
            const std::int64_t sv =
                std::clamp<std::int64_t>(ToFixed32(v00 + y * dvy - 0.5), 0, sampler.maxT);
            const std::uint32_t* r0 =
                rectBase + static_cast<std::ptrdiff_t>(sv >> 32) * texture.pitch;
            ScaledRow(target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch + x0, cols, r0,
                      r0 + texture.pitch, static_cast<int>((sv >> 18) & 0x3FFF), blending, lanes);
        }
        return;
    }

    const std::int64_t dsu = ToFixed32(dux);
    const std::int64_t dsv = ToFixed32(dvx);
    if (PickIsa() == Isa::kAvx512) {
        const RotatedRows rows{
            u00, v00, dux, duy, dvx, dvy, static_cast<double>(w), static_cast<double>(h),
            bx0, bx1, by0, by1};
        blending ? RotatedAvx512<true>(target, sampler, rows, lanes)
                 : RotatedAvx512<false>(target, sampler, rows, lanes);
        return;
    }
    const double idux = dux == 0.0 ? 1.0 : 1.0 / dux, idvx = dvx == 0.0 ? 1.0 : 1.0 / dvx;
    for (int y = by0; y < by1; ++y) {
        const double ur = u00 + y * duy;
        const double vr = v00 + y * dvy;
        int x0 = bx0, x1 = bx1;
        SolveSpan(ur, dux, idux, w, x0, x1);
        if (x0 < x1) SolveSpan(vr, dvx, idvx, h, x0, x1);
        if (x0 >= x1) continue;
        std::uint32_t* dst = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch + x0;
        FilterRow(dst, x1 - x0, sampler, ToFixed32(ur + x0 * dux - 0.5),
                  ToFixed32(vr + x0 * dvx - 0.5), dsu, dsv, blending, lanes);
    }
}

void BlendSpan(std::uint32_t* dst, const std::uint32_t* src, int count, BlendMode blend) {
    if (blend == BlendMode::kReplace) {
        std::memcpy(dst, src, static_cast<std::size_t>(count) * 4);
        return;
    }
    static const WideLanes kPlain = MakeWide(ColourCombine{{255, 255, 255, 255}, {0, 0, 0, 0}});
    CopyRectWide(dst, 0, src, 0, count, 1, false, 3, kPlain);
}

namespace {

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

}  // namespace

void DrawTriangle(const PixelView& target, const ScreenVertex& va, const ScreenVertex& vb,
                  const ScreenVertex& vc, const SpanShader* shader, BlendMode blend) {
    const ScreenVertex* v[3] = {&va, &vb, &vc};
    std::int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(v[i]->x) || !std::isfinite(v[i]->y)) return;
        X[i] = std::llround(std::clamp<double>(v[i]->x, -kCoordLimit, kCoordLimit) * kSub);
        Y[i] = std::llround(std::clamp<double>(v[i]->y, -kCoordLimit, kCoordLimit) * kSub);
    }
    std::int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0) return;
    int order[3] = {0, 1, 2};
    if (area < 0) {
        std::swap(order[1], order[2]);
        area = -area;
    }
    const int i0 = order[0], i1 = order[1], i2 = order[2];
    // Edge k lies opposite vertex k.
    const Edge e[3] = {MakeEdge(X[i1], Y[i1], X[i2], Y[i2]), MakeEdge(X[i2], Y[i2], X[i0], Y[i0]),
                       MakeEdge(X[i0], Y[i0], X[i1], Y[i1])};
    const std::uint32_t col[3] = {v[i0]->diffuse, v[i1]->diffuse, v[i2]->diffuse};

    const std::int64_t minY = std::min({Y[0], Y[1], Y[2]});
    const std::int64_t maxY = std::max({Y[0], Y[1], Y[2]});
    const int y0 = static_cast<int>(std::max<std::int64_t>(0, CeilDiv(minY, kSub)));
    const int y1 =
        static_cast<int>(std::min<std::int64_t>(target.height - 1, FloorDiv(maxY, kSub)));

    // Colour per channel (memory order b, g, r, a): c(P) = sum E_k(P) * c_k / area.
    double chan[3][4];
    for (int k = 0; k < 3; ++k)
        for (int ch = 0; ch < 4; ++ch)
            chan[k][ch] = static_cast<double>((col[k] >> (8 * ch)) & 0xFF);
    const double inv = 1.0 / static_cast<double>(area);
    int step[4];
    for (int ch = 0; ch < 4; ++ch) {
        double d = 0.0;
        for (int k = 0; k < 3; ++k) d += static_cast<double>(e[k].a * kSub) * chan[k][ch];
        step[ch] = static_cast<int>(std::llround(d * inv * 65536.0));
    }
    const bool wide = PickIsa() == Isa::kAvx512;
    const Ramp ramp = MakeRamp(step);
    const __m128i stepV = _mm_setr_epi32(step[0], step[1], step[2], step[3]);
    alignas(16) std::uint32_t buf[kChunk];

    // Per edge, its bound on x as an exact quotient stepped from row to row: a > 0 bounds from
    // below by ceil(N / a), a < 0 from above by floor(M / -a), N and M linear in y.
    struct Bound {
        int kind;  // 1 lower, -1 upper, 0 none (horizontal edge)
        std::int64_t q, r, d, sq, sr;
        bool open;  // horizontal edge whose row test fails
    } bounds[3];
    for (int k = 0; k < 3; ++k) {
        const Edge& ed = e[k];
        Bound& b = bounds[k];
        const std::int64_t kk = ed.b * (static_cast<std::int64_t>(y0) * kSub) + ed.c;
        const std::int64_t as = ed.a * kSub;
        b.kind = as > 0 ? 1 : (as < 0 ? -1 : 0);
        b.open = false;
        if (b.kind == 0) {
            b.q = kk;  // the row test value itself
            b.sq = ed.b * kSub;
            continue;
        }
        b.d = as > 0 ? as : -as;
        const std::int64_t num = as > 0 ? ed.bias - kk : kk - ed.bias;
        const std::int64_t step = as > 0 ? -ed.b * kSub : ed.b * kSub;
        b.q = FloorDiv(num, b.d);
        b.r = num - b.q * b.d;
        b.sq = FloorDiv(step, b.d);
        b.sr = step - b.sq * b.d;
    }
    for (int y = y0; y <= y1; ++y) {
        std::int64_t lo = 0, hi = target.width - 1;
        for (Bound& b : bounds) {
            if (b.kind > 0) {
                lo = std::max(lo, b.q + (b.r > 0 ? 1 : 0));
            } else if (b.kind < 0) {
                hi = std::min(hi, b.q);
            } else if (b.q < e[&b - bounds].bias) {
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
        if (lo > hi) continue;
        int x = static_cast<int>(lo);
        const int xe = static_cast<int>(hi) + 1;
        std::uint32_t* dst = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch;
        while (x < xe) {
            const int n = std::min(kChunk, xe - x);
            double ev[3];
            for (int k = 0; k < 3; ++k)
                ev[k] = static_cast<double>(e[k].a * (x * kSub) + e[k].b * (y * kSub) + e[k].c);
            int start[4];
            for (int ch = 0; ch < 4; ++ch) {
                double s = 0.0;
                for (int k = 0; k < 3; ++k) s += ev[k] * chan[k][ch];
                start[ch] = static_cast<int>(RoundHalfAway(s * inv * 65536.0)) + 32768;
            }
            const __m128i s = _mm_setr_epi32(start[0], start[1], start[2], start[3]);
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
            } else {
                __m128i acc = s;
                for (int i = 0; i < n; ++i) {
                    __m128i c = _mm_srai_epi32(acc, 16);
                    c = _mm_packs_epi32(c, c);
                    buf[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(c, c)));
                    acc = _mm_add_epi32(acc, stepV);
                }
            }
            if (shader) shader->Shade(buf, n);
            BlendSpan(dst + x, buf, n, blend);
            x += n;
        }
    }
}

}  // namespace qv::gfx
