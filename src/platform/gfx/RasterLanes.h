// The rasteriser's shared vector arithmetic: on x86 the SSE2, AVX2 and AVX-512 register types
// with the exact rounded division by 255 and the source-over blend, the per-pixel stage kernels
// built on them; on every processor the portable form of the same integer steps; the processor
// dispatch. Included only by the rasteriser's own files.
#pragma once

#include "platform/gfx/Raster.h"

// The x86 paths need SSE2 as their baseline (every x86-64; a 32-bit build with -msse2). Every
// other build draws with the portable path alone.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define QV_RASTER_X86 1
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(QV_RASTER_X86)
// The vector helpers are inlined into each clone; their by-value vectors never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"
// GCC 12 warns inside its own AVX-512 headers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include <immintrin.h>
#endif

namespace qv::gfx::raster {

#define QV_INLINE inline __attribute__((always_inline))

// The combine constants, repeated for eight pixels (a 512-bit register of 16-bit lanes).
struct WideLanes {
    alignas(64) std::uint16_t mul[32];
    alignas(64) std::uint16_t mul8[32];
    alignas(64) std::uint16_t add[32];
};

// ---- the portable path: the x86 paths' integer steps, one channel at a time ----
// Channel k of a pixel is bits 8k..8k+7 of its value (blue, green, red, alpha), whatever the
// byte order. 16-bit lanes wrap and packs saturate as the registers do, so every path gives the
// same pixels bit for bit.
namespace portable {

QV_INLINE std::uint32_t Chan(std::uint32_t px, int k) {
    return (px >> (8 * k)) & 0xFFu;
}
// The exact rounded division by 255 on a 16-bit lane.
QV_INLINE std::uint32_t Div255(std::uint32_t x) {
    x = (x + 128) & 0xFFFFu;
    return ((x + (x >> 8)) & 0xFFFFu) >> 8;
}
// Source over destination by the colour's own alpha, one channel.
QV_INLINE std::uint32_t Blend(std::uint32_t c, std::uint32_t a, std::uint32_t d) {
    return Div255(((c * a) & 0xFFFFu) + ((d * (255 - a)) & 0xFFFFu));
}
// Four channels (each at most 255) into a pixel.
QV_INLINE std::uint32_t Pixel(const std::uint32_t (&c)[4]) {
    return c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24;
}

}  // namespace portable

#if defined(QV_RASTER_X86)
// The same arithmetic on whole registers: SSE2 (the baseline) and AVX2 through intrinsics that
// work within 128-bit lanes, AVX-512 through GCC vector types; picked once from the processor.
// ThreadSanitizer is not up yet when the loader runs the clones' resolvers: one version there.
#if defined(__SANITIZE_THREAD__)
#define QV_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_CLONES
#endif
#endif
#ifndef QV_CLONES
#define QV_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#define QV_AVX2 __attribute__((target("avx2")))
#define QV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx2")))

inline WideLanes MakeWide(const ColourCombine& c) {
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

// Pixel 4k + l of a group sits in dword 4l + k after the packs below; the same order swaps back.
QV_INLINE QV_AVX512 __m512i Transposed() {
    return _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
}

#else
#define QV_CLONES

inline WideLanes MakeWide(const ColourCombine& c) {
    WideLanes w;
    for (int i = 0; i < 32; ++i) {
        w.mul[i] = c.mul[i & 3];
        w.mul8[i] = static_cast<std::uint16_t>(c.mul[i & 3] << 8);
        w.add[i] = c.add[i & 3];
    }
    return w;
}
#endif  // QV_RASTER_X86

// ---- dispatch (Raster.cpp) ----
using Isa = RasterIsa;

Isa BestIsa();
// The set the draws use: the best, or the one a test or benchmark asked for.
Isa PickIsa();

// Unscaled texels onto dst; mode: bit 0 the combine is the identity, bit 1 blending.
void CopyRectWide(std::uint32_t* dst, int dstPitch, const std::uint32_t* src, int srcPitch, int n,
                  int rows, bool mirrored, int mode, const WideLanes& l);
// Filtered texels (8 fraction bits per channel, four 16-bit channels a pixel in the order above)
// staged and written onto dst.
void ShadeFilteredRow(std::uint32_t* dst, const std::uint16_t* t, int n, bool blend,
                      const WideLanes& l);

}  // namespace qv::gfx::raster
