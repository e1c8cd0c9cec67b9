// Shared set-up of the texture and meter tests: a small software device installed as the
// engine's device and sprite, images written into the data folder's "Texture" folder, and
// golden-image comparison (QV_UPDATE_GOLDEN=1 rewrites the stored images instead).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/Orientation.h"
#include "engine/Texture.h"
#include "engine/TextureDevice.h"
#include "engine/TextureResource.h"
#include "platform/gfx/D3DX.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/GfxEnvironment.h"
#include "platform/gfx/ImageCodec.h"

namespace qv::test {

// Frame i of the test strips: a solid colour of its own.
inline std::uint32_t FrameColour(int i) {
    // Alpha is 0xFF and blue is 0x80; red is 20i + 10 and green is 255 − 20i. For i = 5, this
    // gives 0xFF6E9B80. Each i gives a different colour, and for the twelve frames of a strip both
    // bytes stay within 0..255.
    return 0xFF000080u | static_cast<std::uint32_t>(20 * i + 10) << 16 |
           static_cast<std::uint32_t>(255 - 20 * i) << 8;
}

// SetUp builds a 64x48 software device and sprite for the engine's globals, sets the fixed render
// states and clears to opaque black. TearDown empties the texture map, resets the global colour
// state and releases sprite, device and factory in that order.
class TextureDeviceTest : public EngineTest {
  protected:
    void SetUp() override {
        qv::gfx::ResetEnvironment();
        d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = width_;
        p.BackBufferHeight = height_;
        p.BackBufferFormat = qv::gfx::Environment().adapter.displayMode.Format;
        p.SwapEffect = D3DSWAPEFFECT_FLIP;
        p.Windowed = TRUE;
        // Asks for a back buffer whose pixels can be read back, which At and ExpectGolden do.
        p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        ASSERT_EQ(D3D_OK, d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                             D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &D3DDevice));
        ASSERT_EQ(D3D_OK, D3DXCreateSprite(D3DDevice, &D3DSprite));
        SetFixedStates();
        // Tests compare untouched pixels with 0xFF000000, so the buffer starts opaque black.
        D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    }
    void TearDown() override {
        TheTextureResourceMap.Clear();
        TheSpriteFrameState = SpriteFrameState{};
        // These globals live beyond the test, so they are reset for the next one.
        IsBackgroundFading = 0;
        if (D3DSprite) D3DSprite->Release();
        if (D3DDevice) D3DDevice->Release();
        if (d3d_) d3d_->Release();
        // Nulled so that the engine's globals do not keep pointers to the released objects.
        D3DSprite = nullptr;
        D3DDevice = nullptr;
        qv::gfx::ResetEnvironment();
    }
    // Source-alpha blending is why alpha 0 draws nothing and alpha 0.7 gives 0.7 of the colour
    // over black. Stage 0 multiplies the texel by the sprite colour.
    void SetFixedStates() {
        IDirect3DDevice8* d = D3DDevice;
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
        d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }

    // An image of w x h pixels in the data folder's "Texture" folder.
    void WriteImage(const std::string& name, int w, int h, const std::vector<std::uint32_t>& argb) {
        std::filesystem::create_directories(data_ / "Texture");
        ASSERT_TRUE(qv::gfx::WritePngFile(data_ / ("Texture/" + name), argb.data(), w, h, w));
    }
    // A strip of columns x rows frames of size f, frame i in FrameColour(i).
    void WriteStrip(const std::string& name, int columns, int rows, int f) {
        // Pixel (x, y) belongs to frame (y / f) * columns + x / f. For example, with 4 columns and
        // f = 4, pixel (5, 6) is in frame 5.
        std::vector<std::uint32_t> px(static_cast<std::size_t>(columns * f * rows * f));
        for (int y = 0; y < rows * f; ++y)
            for (int x = 0; x < columns * f; ++x)
                px[static_cast<std::size_t>(y * columns * f + x)] =
                    FrameColour((y / f) * columns + x / f);
        WriteImage(name, columns * f, rows * f, px);
    }
    void WriteSolid(const std::string& name, int w, int h, std::uint32_t argb) {
        WriteImage(name, w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w * h), argb));
    }
    void WriteList(const std::string& text) { data_.Write("GeneralTextureFile.txt", text); }
    void LoadFixtureList() {
        WriteList(EngineFixture("Texture/GeneralTextureFile.txt"));
        ASSERT_EQ(TheTextureResourceMap.LoadTextureList("GeneralTextureFile.txt"), 1);
    }

    // Reads the pixel as it stands after the draws.
    std::uint32_t At(int x, int y) const { return D3DDevice->BackBuffer().Pixel(x, y); }

    // Compares the back buffer with Texture/golden/<name>.png within one step per channel.
    void ExpectGolden(const std::string& name) const {
        const IDirect3DSurface8& s = D3DDevice->BackBuffer();
        const std::string path =
            std::string(QV_FIXTURES) + "/engine/Texture/golden/" + name + ".png";
        const char* update = std::getenv("QV_UPDATE_GOLDEN");
        // Only the exact value "1" rewrites the golden file, and then nothing is compared.
        if (update != nullptr && std::string(update) == "1") {
            ASSERT_TRUE(qv::gfx::WritePngFile(path, s.Row(0), s.Width(), s.Height(), s.Pitch()));
            return;
        }
        qv::gfx::Image golden;
        ASSERT_TRUE(qv::gfx::ReadImageFile(path, golden))
            << "missing golden image " << path << " (QV_UPDATE_GOLDEN=1 makes it)";
        // The sizes must match before golden.argb is indexed by the back buffer's coordinates.
        ASSERT_EQ(golden.width, s.Width());
        ASSERT_EQ(golden.height, s.Height());
        int bad = 0;
        for (int y = 0; y < s.Height(); ++y) {
            for (int x = 0; x < s.Width(); ++x) {
                const std::uint32_t a = golden.argb[static_cast<std::size_t>(y * golden.width + x)];
                const std::uint32_t b = s.Pixel(x, y);
                int diff = 0;
                for (int sh = 0; sh < 32; sh += 8) {
                    const int d =
                        static_cast<int>((a >> sh) & 0xFF) - static_cast<int>((b >> sh) & 0xFF);
                    diff = std::max(diff, d < 0 ? -d : d);
                }
                // All bad pixels are counted, but only the first five are reported.
                if (diff > 1 && ++bad <= 5) {
                    ADD_FAILURE() << name << ": pixel (" << x << ", " << y << ") is " << std::hex
                                  << b << ", golden " << a;
                }
            }
        }
        // A single pixel differing by more than one step fails the comparison.
        EXPECT_EQ(bad, 0) << name;
    }

    // The back-buffer size used in SetUp.
    UINT width_ = 64;
    UINT height_ = 48;
    IDirect3D8* d3d_ = nullptr;
};

// A game object with a plain orientation at a point, scale 1, for drawing one texture.
struct SpriteHolder {
    explicit SpriteHolder(float x, float y) {
        // The orientation points back to the object. Centre and initialCentre are the same point,
        // with no scaling and no offset.
        object.orientation = new BasicOrientation;
        object.orientation->owner = &object;
        object.orientation->centre = Vector2{x, y};
        object.orientation->initialCentre = Vector2{x, y};
        object.orientation->scale = Vector2{1.0f, 1.0f};
        object.orientation->spriteScaling = Vector2{1.0f, 1.0f};
        object.orientation->topLeftOffset = Vector2{0.0f, 0.0f};
    }
    BasicGameObject object;
};

// A texture of the type bound to a resource by name, colour mode 1 with the colour.
template <class T>
T* AddNamedTexture(BasicGameObject& o, std::uint32_t type, const char* name,
                   std::uint32_t argb = 0xFFFFFFFFu) {
    // The texture is added without a kontena and then set up from a fresh one of its type, so it
    // takes colour mode 1 and the given colour.
    auto* t = static_cast<T*>(o.AddTexture(static_cast<std::int32_t>(type), nullptr));
    auto k = NewTextureKontena(type);
    k->colourMode = 1;
    k->colour = argb;
    // Number textures get five digits; tests that need another field set it afterwards.
    if (auto* n = dynamic_cast<KONTENA_NumberTexture*>(k.get())) n->maxDigits = 5;
    if (auto* f = dynamic_cast<KONTENA_FlipTexture*>(k.get())) f->flipAxis = 2;
    // The kontena is freed when this function returns.
    t->InitFromKontena(k.get());
    t->SetTexture(name);
    // Makes this the texture that the object's Draw uses.
    o.currentTexture = t;
    return t;
}

}  // namespace qv::test
