// The rasteriser against SDL2's own software renderer (SDL_CreateSoftwareRenderer on a surface in
// memory, linear scaling) on the same seeded draw lists, with a memcpy of one 640 x 480 frame
// as the floor. Prints destination megapixels per second for both and their ratio per case,
// each the best of the repetitions asked for (--benchmark_repetitions).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/gfx/D3DX.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/GfxEnvironment.h"
#include "platform/gfx/ImageCodec.h"

namespace {

constexpr int kW = 640, kH = 480, kDraws = 64;

enum class Case { kBlend, kModulate, kScaled, kRotated, kStrips };

// The text is part of each registered benchmark name, and main rebuilds the same names to read the
// rates back, so both uses go through this function.
const char* CaseName(Case c) {
    switch (c) {
        case Case::kBlend:
            return "blend";
        case Case::kModulate:
            return "blend+modulate";
        case Case::kScaled:
            return "scaled 1.5x bilinear";
        case Case::kRotated:
            return "rotated bilinear";
        case Case::kStrips:
            return "triangle strips";
    }
    return "";
}

// One draw, used as is by both renderers: x, y is the top-left corner, colour modulates textured
// draws, and corner holds the strip's vertex colours ordered top-left, top-right, bottom-left,
// bottom-right.
struct Draw {
    float x, y, angle;  // angle in radians
    std::uint32_t colour;
    std::uint32_t corner[4];
};

std::vector<Draw> MakeList(Case c, int size) {
    std::mt19937 rng(42 + size);
    std::uniform_real_distribution<float> ux(0.0f, static_cast<float>(kW - 2 * size));
    std::uniform_real_distribution<float> uy(0.0f, static_cast<float>(kH - 2 * size));
    std::uniform_int_distribution<std::uint32_t> any;
    std::vector<Draw> list(kDraws);
    for (Draw& d : list) {
        d.x = ux(rng);
        d.y = uy(rng);
        if (c == Case::kBlend || c == Case::kModulate) {  // whole pixels, as SDL places them
            d.x = std::floor(d.x);
            d.y = std::floor(d.y);
        }
        d.angle =
            c == Case::kRotated ? std::uniform_real_distribution<float>(0.2f, 6.0f)(rng) : 0.0f;
        // Plain blend uses opaque white so modulation leaves the texels unchanged. Otherwise bit
        // 30 is forced, so alpha is at least 0x40; for example, 0x12345678 becomes 0x52345678.
        d.colour = c == Case::kBlend ? 0xFFFFFFFFu : (any(rng) | 0x40000000u);
        for (auto& k : d.corner) k = any(rng) | 0x40000000u;
    }
    return list;
}

// Seed 7 for every case, so both renderers upload the same row-major ARGB texels, alpha included.
std::vector<std::uint32_t> MakeTexels(int size) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::uint32_t> any;
    std::vector<std::uint32_t> px(static_cast<std::size_t>(size) * size);
    for (auto& p : px) p = any(rng);
    return px;
}

double PixelsPerList(Case c, int size) {
    const double scale = c == Case::kScaled ? 1.5 : 1.0;
    return kDraws * size * size * scale * scale;
}

// --- ours ---------------------------------------------------------------------------------
struct Ours {
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    ID3DXSprite* sprite = nullptr;
    IDirect3DTexture8* texture = nullptr;

    // A kW x kH device in the display format, blending by source alpha, with texture alpha
    // modulated by diffuse alpha. Culling is off so strip triangles draw whatever their winding,
    // and the vertex format matches V in Run.
    explicit Ours(int size) {
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = kW;
        p.BackBufferHeight = kH;
        p.BackBufferFormat = qv::gfx::Environment().adapter.displayMode.Format;
        p.SwapEffect = D3DSWAPEFFECT_FLIP;
        p.Windowed = TRUE;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                          &device);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        D3DXCreateSprite(device, &sprite);
        const auto px = MakeTexels(size);
        // The texels reach the texture through a temporary PNG named by size, which is removed
        // once loaded. Default width and height take the file's size, with one mip level.
        const std::string path = "/tmp/qv_gfx_bench_" + std::to_string(size) + ".png";
        qv::gfx::WritePngFile(path, px.data(), size, size, size);
        D3DXCreateTextureFromFileExA(device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                     D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE,
                                     D3DX_DEFAULT, 0, nullptr, nullptr, &texture);
        std::remove(path.c_str());
    }
    ~Ours() {
        texture->Release();
        sprite->Release();
        device->Release();
        d3d->Release();
    }

    void Run(Case c, int size, const std::vector<Draw>& list) {
        const float s = c == Case::kScaled ? 1.5f : 1.0f;
        // The rotation centre is the texture's middle, for example (32, 32) at size 64, and at
        // places the sprite at the draw's position.
        const D3DXVECTOR2 scale(s, s), centre(size * 0.5f, size * 0.5f);
        for (const Draw& d : list) {
            const D3DXVECTOR2 at(d.x, d.y);
            if (c == Case::kStrips) {
                struct V {
                    float x, y, z, w;
                    std::uint32_t c;
                };
                const float x0 = d.x, y0 = d.y, x1 = d.x + size, y1 = d.y + size;
                // Strip order top-left, top-right, bottom-left, bottom-right yields two triangles
                // that cover the square.
                const V v[4] = {{x0, y0, 0, 1, d.corner[0]},
                                {x1, y0, 0, 1, d.corner[1]},
                                {x0, y1, 0, 1, d.corner[2]},
                                {x1, y1, 0, 1, d.corner[3]}};
                // Stride 20 is the size of V: four floats and a 32-bit colour.
                device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, 20);
            } else {
                sprite->Draw(texture, nullptr, &scale, &centre, d.angle, &at, d.colour);
            }
        }
    }
};

// --- SDL2 ---------------------------------------------------------------------------------
struct Sdl {
    SDL_Surface* target = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;

    // Draws into an ARGB8888 surface in memory. The texel surface only wraps px with a pitch of
    // size * 4 bytes. Texture creation copies the pixels, so the wrapper is freed right away.
    // Texture and geometry both blend by alpha, and the texture is sampled with linear scaling.
    explicit Sdl(int size) {
        target = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = SDL_CreateSoftwareRenderer(target);
        auto px = MakeTexels(size);
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), size, size, 32, size * 4,
                                                            SDL_PIXELFORMAT_ARGB8888);
        texture = SDL_CreateTextureFromSurface(renderer, s);
        SDL_FreeSurface(s);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    }
    ~Sdl() {
        SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(target);
    }

    void Run(Case c, int size, const std::vector<Draw>& list) {
        const float s = c == Case::kScaled ? 1.5f : 1.0f;
        for (const Draw& d : list) {
            if (c == Case::kStrips) {
                SDL_Vertex v[4];
                const float xs[4] = {d.x, d.x + size, d.x, d.x + size};
                const float ys[4] = {d.y, d.y, d.y + size, d.y + size};
                for (int i = 0; i < 4; ++i) {
                    const std::uint32_t k = d.corner[i];
                    v[i].position = {xs[i], ys[i]};
                    // SDL_Color is RGBA, so the ARGB word is split by shifts, and each cast keeps
                    // the low byte.
                    v[i].color = {static_cast<Uint8>(k >> 16), static_cast<Uint8>(k >> 8),
                                  static_cast<Uint8>(k), static_cast<Uint8>(k >> 24)};
                    v[i].tex_coord = {0, 0};
                }
                // The same two triangles as the strip in Ours::Run.
                const int idx[6] = {0, 1, 2, 1, 3, 2};
                SDL_RenderGeometry(renderer, nullptr, v, 4, idx, 6);
                continue;
            }
            // The mods are state on the texture, so each draw sets them before its copy.
            SDL_SetTextureColorMod(texture, (d.colour >> 16) & 0xFF, (d.colour >> 8) & 0xFF,
                                   d.colour & 0xFF);
            SDL_SetTextureAlphaMod(texture, d.colour >> 24);
            const SDL_FRect dst{d.x, d.y, size * s, size * s};
            // Rotated draws take degrees (57.29578 per radian), and a null centre rotates about
            // the middle of dst.
            if (c == Case::kRotated) {
                // SDL turns clockwise for positive degrees; ours counter-clockwise.
                SDL_RenderCopyExF(renderer, texture, nullptr, &dst, -d.angle * 57.29578, nullptr,
                                  SDL_FLIP_NONE);
            } else {
                SDL_RenderCopyF(renderer, texture, nullptr, &dst);
            }
        }
        // Runs any queued drawing before Run returns, keeping the work inside the timed iteration.
        SDL_RenderFlush(renderer);
    }
};

// Setup, including device creation and texture loading, happens before the timed loop, and
// range(0) is the size. The library turns the per-iteration figure into a rate: 0.065536 Mpix per
// size-32 blend list at 10,000 iterations a second gives 655 Mpix/s.
template <class Renderer>
void BM_Draw(benchmark::State& state, Case c) {
    const int size = static_cast<int>(state.range(0));
    Renderer r(size);
    const auto list = MakeList(c, size);
    for (auto _ : state) {
        r.Run(c, size, list);
        benchmark::ClobberMemory();
    }
    state.counters["Mpix/s"] = benchmark::Counter(PixelsPerList(c, size) * 1e-6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// Copies 640 * 480 * 4 = 1,228,800 bytes per iteration, counted as 0.3072 Mpix. DoNotOptimize and
// ClobberMemory keep the copy from being dropped.
void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<std::uint32_t> a(kW * kH, 1), b(kW * kH);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.counters["Mpix/s"] =
        benchmark::Counter(kW * kH * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// Collects the rates to print the comparison after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Prints as usual, then keeps the highest Mpix/s per run name over iteration runs only,
    // skipping the mean, median and deviation rows that repetitions add. operator[] starts a new
    // name at 0, so its first rate is kept.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const auto it = r.counters.find("Mpix/s");
            // The best repetition: the host's other load only ever slows a run down.
            if (it != r.counters.end() && r.run_type == Run::RT_Iteration) {
                double& best = rates[r.run_name.str()];
                best = std::max(best, it->second.value);
            }
        }
    }
    std::map<std::string, double> rates;
};

}  // namespace

// Registers every case for both renderers at sizes 32 and 64, plus the floor, before Initialize
// reads the library's flags. It then prints one row per case and size from the best rates.
int main(int argc, char** argv) {
    const Case cases[] = {Case::kBlend, Case::kModulate, Case::kScaled, Case::kRotated,
                          Case::kStrips};
    for (Case c : cases) {
        const std::string n = CaseName(c);
        benchmark::RegisterBenchmark(("ours/" + n).c_str(), BM_Draw<Ours>, c)->Arg(32)->Arg(64);
        benchmark::RegisterBenchmark(("sdl2/" + n).c_str(), BM_Draw<Sdl>, c)->Arg(32)->Arg(64);
    }
    benchmark::RegisterBenchmark("memcpy 640x480 frame", BM_MemcpyFrame);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-24s %5s %14s %14s %8s\n", "case", "size", "ours Mpix/s", "SDL2 Mpix/s",
                "ratio");
    for (Case c : cases)
        for (int size : {32, 64}) {
            const std::string suffix = std::string(CaseName(c)) + "/" + std::to_string(size);
            const auto o = reporter.rates.find("ours/" + suffix),
                       s = reporter.rates.find("sdl2/" + suffix);
            // A case missing on either side, such as one filtered out, prints no row.
            if (o == reporter.rates.end() || s == reporter.rates.end()) continue;
            // The ratio is ours over SDL2, so above 1.0 means ours is faster; for example, 1200 /
            // 400 prints 3.0x.
            std::printf("%-24s %5d %14.0f %14.0f %7.1fx\n", CaseName(c), size, o->second, s->second,
                        o->second / s->second);
        }
    const auto m = reporter.rates.find("memcpy 640x480 frame");
    // The floor row has no size and no ratio.
    if (m != reporter.rates.end()) std::printf("%-24s %5s %14.0f\n", "memcpy floor", "", m->second);
    benchmark::Shutdown();
    return 0;
}
