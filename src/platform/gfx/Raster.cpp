// The rasteriser's processor dispatch and the plain span blend; the sprites are in
// RasterSprite.cpp, the triangles in RasterTriangle.cpp, the shared arithmetic in RasterLanes.h.
// 16-bit channel arithmetic; the division by 255 is the exact rounded one, so results stay
// within one step of the real-valued formulas. The portable path, SSE2 (the x86-64 baseline),
// AVX2 and AVX-512 take the same integer steps (the same pixels, bit for bit).
#include "platform/gfx/RasterLanes.h"

namespace qv::gfx {
namespace raster {

Isa BestIsa() {
#if defined(QV_RASTER_X86)
    // The processor is probed once, on the first call; later calls return the cached answer.
    static const Isa best = [] {
        __builtin_cpu_init();
        // The AVX-512 kernels need the 16-bit lane operations (BW) and the 128/256-bit forms (VL).
        // Without both, AVX2 is used.
        if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
            return Isa::kAvx512;
        if (__builtin_cpu_supports("avx2")) return Isa::kAvx2;
        return Isa::kSse2;
    }();
    return best;
#else
    return Isa::kPortable;
#endif
}

namespace {
// kBest means the processor is asked again on each draw, through BestIsa's cached value.
Isa chosenIsa = Isa::kBest;  // main thread only, like every draw
}  // namespace

Isa PickIsa() {
    return chosenIsa == Isa::kBest ? BestIsa() : chosenIsa;
}

namespace {

// One texel through the stage (unless it is the identity) and the blend onto d.
template <bool kIdentity, bool kBlend>
QV_INLINE std::uint32_t ShadePortable(std::uint32_t t, std::uint32_t d, const WideLanes& l) {
    using namespace portable;
    std::uint32_t c[4];
    for (int k = 0; k < 4; ++k) {
        c[k] = Chan(t, k);
        // The & 0xFFFF mimics the 16-bit wrap of the register multiply. Example: texel 200, mul
        // 128, add 0 gives 25600, and Div255 of that is 100.
        if (!kIdentity) c[k] = Div255(((c[k] * l.mul[k]) & 0xFFFFu) + l.add[k]);
    }
    if (kBlend) {
        // The blend uses the staged colour's alpha, not the destination's.
        const std::uint32_t a = c[3];
        for (int k = 0; k < 4; ++k) c[k] = Blend(c[k], a, Chan(d, k));
    }
    return Pixel(c);
}

template <bool kIdentity, bool kBlend>
void CopyRectPortable(std::uint32_t* dst, int dstPitch, const std::uint32_t* src, int srcPitch,
                      int n, int rows, bool mirrored, const WideLanes& l) {
    for (int y = 0; y < rows; ++y, dst += dstPitch, src += srcPitch)
        for (int i = 0; i < n; ++i)
            dst[i] = ShadePortable<kIdentity, kBlend>(mirrored ? src[-i] : src[i], dst[i], l);
}

template <bool kBlend>
void FilteredPortable(std::uint32_t* dst, const std::uint16_t* t, int n, const WideLanes& l) {
    using namespace portable;
    for (int i = 0; i < n; ++i, t += 4) {
        std::uint32_t c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = Div255(((t[k] * std::uint32_t{l.mul8[k]}) >> 16) + l.add[k]);
        if (kBlend) {
            const std::uint32_t a = c[3];
            for (int k = 0; k < 4; ++k) c[k] = Blend(c[k], a, Chan(dst[i], k));
        }
        dst[i] = Pixel(c);
    }
}

}  // namespace

void CopyRectWide(std::uint32_t* dst, int dstPitch, const std::uint32_t* src, int srcPitch, int n,
                  int rows, bool mirrored, int mode, const WideLanes& l) {
// Each mode expands to its own template instance, so the identity and blend choices cost no branch
// per pixel.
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
    // Off x86 only the default case exists, and PickIsa returns kPortable there.
    switch (PickIsa()) {
#if defined(QV_RASTER_X86)
        case Isa::kAvx512:
            QV_COPY(CopyRectAvx512) break;
        case Isa::kAvx2:
            QV_COPY(CopyRectAvx2) break;
        case Isa::kSse2:
            QV_COPY(CopyRectSse2) break;
#endif
        default:
            QV_COPY(CopyRectPortable) break;
    }
#undef QV_COPY
}

void ShadeFilteredRow(std::uint32_t* dst, const std::uint16_t* t, int n, bool blend,
                      const WideLanes& l) {
    // The blend flag picks a template instance once per row, not per pixel.
    switch (PickIsa()) {
#if defined(QV_RASTER_X86)
        case Isa::kAvx512:
            blend ? FilteredAvx512<true>(dst, t, n, l) : FilteredAvx512<false>(dst, t, n, l);
            break;
        case Isa::kAvx2:
            blend ? FilteredAvx2<true>(dst, t, n, l) : FilteredAvx2<false>(dst, t, n, l);
            break;
        case Isa::kSse2:
            blend ? FilteredSse2<true>(dst, t, n, l) : FilteredSse2<false>(dst, t, n, l);
            break;
#endif
        default:
            blend ? FilteredPortable<true>(dst, t, n, l) : FilteredPortable<false>(dst, t, n, l);
            break;
    }
}

}  // namespace raster

using raster::WideLanes;

bool UseRasterIsa(RasterIsa isa) {
    // The check relies on the enum order kBest < kPortable < kSse2 < kAvx2 < kAvx512. kBest and
    // kPortable are therefore always accepted. Example: asking for kAvx512 on a machine whose best
    // is kAvx2 returns false.
    if (static_cast<int>(isa) > static_cast<int>(raster::BestIsa())) return false;
    raster::chosenIsa = isa;
    return true;
}

void BlendSpan(std::uint32_t* dst, const std::uint32_t* src, int count, BlendMode blend) {
    if (blend == BlendMode::kReplace) {
        // count * 4 bytes: each pixel is one 32-bit word.
        std::memcpy(dst, src, static_cast<std::size_t>(count) * 4);
        return;
    }
    static const WideLanes kPlain =
        raster::MakeWide(ColourCombine{{255, 255, 255, 255}, {0, 0, 0, 0}});
    // Mode 3 sets bit 0 (identity) and bit 1 (blend), so each source pixel goes over dst by its
    // own alpha. Pitches of 0 with rows = 1 make this a single span.
    raster::CopyRectWide(dst, 0, src, 0, count, 1, false, 3, kPlain);
}

}  // namespace qv::gfx
