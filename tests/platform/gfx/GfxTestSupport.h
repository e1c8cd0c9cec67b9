// Shared helpers of the graphics tests: a small windowed device with the game's fixed states,
// textures made from pixel arrays through the real file loader, and golden-image comparison
// (QV_UPDATE_GOLDEN=1 rewrites the stored images instead of comparing).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/Folders.h"
#include "platform/gfx/D3DX.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/GfxEnvironment.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/gfx/Shader.h"

namespace qv::gfx::test {

// A folder of this test process's own: test programs run side by side under CTest.
inline std::string TempPath(const std::string& name) {
    static const std::optional<qv::fs::PrivateTempFolder> folder =
        qv::fs::PrivateTempFolder::Create();
    return (folder ? folder->Path() : ::testing::TempDir() + "/") + name;
}

inline D3DPRESENT_PARAMETERS Params(UINT w, UINT h, bool windowed) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = w;
    p.BackBufferHeight = h;
    p.BackBufferFormat = windowed ? Environment().adapter.displayMode.Format : D3DFMT_A8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    p.Windowed = windowed ? TRUE : FALSE;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    return p;
}

// The fixed render states the game sets after creating the device.
inline void SetGameStates(IDirect3DDevice8* d) {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
}

class DeviceTest : public ::testing::Test {
  public:
    void SetUp() override { ResetEnvironment(); }
    void TearDown() override { ResetEnvironment(); }

    // A windowed device of w x h with the game's states.
    IDirect3DDevice8* MakeDevice(UINT w = 48, UINT h = 48, bool windowed = true) {
        d3d_ = ComRef<IDirect3D8>::Adopt(Direct3DCreate8(D3D_SDK_VERSION));
        if (!d3d_) return nullptr;
        D3DPRESENT_PARAMETERS p = Params(w, h, windowed);
        if (FAILED(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, device_.Out())))
            return nullptr;
        SetGameStates(device_.Get());
        return device_.Get();
    }

    // A texture of the pixels (ARGB, row by row) through a PNG file and the Ex loader.
    ComRef<IDirect3DTexture8> MakeTexture(int w, int h, const std::vector<std::uint32_t>& argb,
                                          D3DCOLOR key = 0) {
        const std::string path = TempPath("tex.png");
        EXPECT_TRUE(WritePngFile(path, argb.data(), w, h, w));
        ComRef<IDirect3DTexture8> t;
        EXPECT_EQ(D3D_OK,
                  D3DXCreateTextureFromFileExA(device_.Get(), path.c_str(), D3DX_DEFAULT,
                                               D3DX_DEFAULT, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                               D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER,
                                               D3DX_DEFAULT, key, nullptr, nullptr, t.Out()));
        return t;
    }

    void Fill(D3DCOLOR c) { device_->Clear(0, nullptr, D3DCLEAR_TARGET, c, 1.0f, 0); }

    std::uint32_t At(int x, int y) { return device_->BackBuffer().Pixel(x, y); }

    ComRef<IDirect3D8> d3d_;
    ComRef<IDirect3DDevice8> device_;
};

inline int ChannelDiff(std::uint32_t a, std::uint32_t b) {
    int m = 0;
    for (int s = 0; s < 32; s += 8) {
        const int d = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
        m = std::max(m, d < 0 ? -d : d);
    }
    return m;
}

// Compares the surface with golden/<name>.png within one step per channel.
inline void ExpectGolden(const IDirect3DSurface8& s, const std::string& name) {
    const std::string path = std::string(QV_FIXTURES) + "/../platform/gfx/golden/" + name + ".png";
    const char* update = std::getenv("QV_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(WritePngFile(path, s.Row(0), s.Width(), s.Height(), s.Pitch())) << path;
        return;
    }
    Image golden;
    ASSERT_TRUE(ReadImageFile(path, golden))
        << "missing golden image " << path << " (QV_UPDATE_GOLDEN=1 makes it)";
    ASSERT_EQ(golden.width, s.Width());
    ASSERT_EQ(golden.height, s.Height());
    int bad = 0;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (ChannelDiff(golden.argb[static_cast<std::size_t>(y) * golden.width + x],
                            s.Pixel(x, y)) > 1 &&
                ++bad <= 5)
                ADD_FAILURE() << name << ": pixel (" << x << ", " << y << ") is " << std::hex
                              << s.Pixel(x, y) << ", golden " << golden.argb[y * golden.width + x];
    EXPECT_EQ(0, bad) << name;
}

}  // namespace qv::gfx::test
