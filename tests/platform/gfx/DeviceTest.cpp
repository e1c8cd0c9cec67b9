// The Direct3D object and device: creation settings, capabilities, the simulated loss and
// reset, kept states, clearing, presenting, surfaces, copies and read-only locks.
#include "GfxTestSupport.h"
#include "platform/gfx/Presenter.h"

namespace qv::gfx::test {
namespace {

// Version and fault are separate conditions: a version below 220 is refused on its own, while 220
// fails only once faults.direct3DCreate is set.
TEST_F(DeviceTest, Direct3DObjectNeedsVersion220AndCanBeMadeToFail) {
    EXPECT_EQ(nullptr, Direct3DCreate8(120));
    ComRef<IDirect3D8> d3d = ComRef<IDirect3D8>::Adopt(Direct3DCreate8(220));
    EXPECT_TRUE(d3d);
    Environment().faults.direct3DCreate = true;
    EXPECT_EQ(nullptr, Direct3DCreate8(220));
}

// One creation row: whether the adapter supports hardware processing and a pure device and offers
// HAL, then the requested type and flags, and whether creation should succeed.
struct CreateCase {
    const char* what;
    bool hardwareVp, pure, hal;
    D3DDEVTYPE type;
    DWORD flags;
    bool ok;
};

TEST_F(DeviceTest, CreateDeviceHonoursTheAdapter) {
    const DWORD hw = D3DCREATE_HARDWARE_VERTEXPROCESSING, sw = D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                pure = D3DCREATE_PUREDEVICE;
    // The rules these rows encode: a pure device needs adapter support, and hardware processing
    // needs hardwareVertexProcessing. Software processing works on any offered type, SW is not
    // offered by the default adapter, and a request without a processing flag fails.
    const CreateCase cases[] = {
        {"pure hardware", true, true, true, D3DDEVTYPE_HAL, hw | pure, true},
        {"no pure device", true, false, true, D3DDEVTYPE_HAL, hw | pure, false},
        {"hardware without pure", true, false, true, D3DDEVTYPE_HAL, hw, true},
        {"no hardware processing", false, false, true, D3DDEVTYPE_HAL, hw, false},
        {"software processing", false, false, true, D3DDEVTYPE_HAL, sw, true},
        {"no HAL", true, true, false, D3DDEVTYPE_HAL, sw, false},
        {"reference device", true, true, false, D3DDEVTYPE_REF, sw, true},
        {"no software device", true, true, true, D3DDEVTYPE_SW, sw, false},
        {"no processing flag", true, true, true, D3DDEVTYPE_HAL, 0, false},
    };
    for (const CreateCase& c : cases) {
        // Each row starts from fresh adapter settings and an empty createAttempts log, so the
        // single logged attempt belongs to this row.
        ResetEnvironment();
        auto& a = Environment().adapter;
        a.hardwareVertexProcessing = c.hardwareVp;
        a.pureDevice = c.pure;
        // Clearing the HAL bit in deviceTypes means the adapter no longer offers that type.
        if (!c.hal) a.deviceTypes &= ~DeviceTypeBit(D3DDEVTYPE_HAL);
        ComRef<IDirect3D8> d3d = ComRef<IDirect3D8>::Adopt(Direct3DCreate8(220));
        D3DPRESENT_PARAMETERS p = Params(640, 480, false);
        ComRef<IDirect3DDevice8> dev;
        const HRESULT hr = d3d->CreateDevice(0, c.type, nullptr, c.flags, &p, dev.Out());
        EXPECT_EQ(c.ok, SUCCEEDED(hr)) << c.what;
        EXPECT_EQ(c.ok, static_cast<bool>(dev)) << c.what;
        // A failed attempt is logged too, with the same HRESULT that the caller received.
        ASSERT_EQ(1u, Environment().createAttempts.size());
        EXPECT_EQ(hr, Environment().createAttempts[0].result);
    }
}

TEST_F(DeviceTest, CapabilitiesGiveShaders11AndImmediatePresentation) {
    ComRef<IDirect3D8> d3d = ComRef<IDirect3D8>::Adopt(Direct3DCreate8(220));
    D3DCAPS8 caps{};
    ASSERT_EQ(D3D_OK, d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps));
    EXPECT_EQ(D3DVS_VERSION(1, 1), caps.VertexShaderVersion);
    EXPECT_EQ(D3DPS_VERSION(1, 1), caps.PixelShaderVersion);
    EXPECT_TRUE(caps.PresentationIntervals & D3DPRESENT_INTERVAL_IMMEDIATE);
    // SW is refused as it is at creation, and capsFailTypes makes an offered type fail as well.
    EXPECT_TRUE(FAILED(d3d->GetDeviceCaps(0, D3DDEVTYPE_SW, &caps)));
    Environment().adapter.capsFailTypes = DeviceTypeBit(D3DDEVTYPE_HAL);
    EXPECT_TRUE(FAILED(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps)));
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(D3D_OK, d3d->GetAdapterDisplayMode(0, &mode));
    EXPECT_EQ(D3DFMT_X8R8G8B8, mode.Format);
}

TEST_F(DeviceTest, WindowedBackBufferTakesTheDesktopFormat) {
    Environment().adapter.displayMode.Format = D3DFMT_R5G6B5;
    // true selects a windowed device, whose back buffer takes displayMode.Format.
    ASSERT_NE(nullptr, MakeDevice(64, 64, true));
    D3DSURFACE_DESC desc{};
    device_->BackBuffer().GetDesc(&desc);
    EXPECT_EQ(D3DFMT_R5G6B5, desc.Format);
}

TEST_F(DeviceTest, FullScreenDeviceIsLostWhileInactiveAndResetsOnceActive) {
    ASSERT_NE(nullptr, MakeDevice(64, 64, false));
    EXPECT_EQ(D3D_OK, device_->TestCooperativeLevel());
    // Deactivation loses a full-screen device. While it is lost, Present and Reset both report
    // DEVICELOST.
    NotifyWindowActivation(false);
    EXPECT_EQ(D3DERR_DEVICELOST, device_->TestCooperativeLevel());
    EXPECT_EQ(D3DERR_DEVICELOST, device_->Present(nullptr, nullptr, nullptr, nullptr));
    D3DPRESENT_PARAMETERS p = device_->Parameters();
    EXPECT_EQ(D3DERR_DEVICELOST, device_->Reset(&p));
    NotifyWindowActivation(true);
    // Reactivation only moves it on to DEVICENOTRESET. The injected Reset fault fails without
    // ending that state, and the device works again only after a successful Reset.
    EXPECT_EQ(D3DERR_DEVICENOTRESET, device_->TestCooperativeLevel());
    Environment().faults.reset = true;
    EXPECT_TRUE(FAILED(device_->Reset(&p)));
    Environment().faults.reset = false;
    EXPECT_EQ(D3D_OK, device_->Reset(&p));
    EXPECT_EQ(D3D_OK, device_->TestCooperativeLevel());
    EXPECT_EQ(D3D_OK, device_->Present(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(DeviceTest, WindowedDeviceIsNeverLost) {
    ASSERT_NE(nullptr, MakeDevice());
    NotifyWindowActivation(false);
    EXPECT_EQ(D3D_OK, device_->TestCooperativeLevel());
}

TEST_F(DeviceTest, StatesAreKeptAndResetRestoresTheDefaults) {
    ASSERT_NE(nullptr, MakeDevice());
    DWORD v = 0;
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0x12345678u);
    device_->GetRenderState(D3DRS_TEXTUREFACTOR, &v);
    EXPECT_EQ(0x12345678u, v);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_LERP);
    device_->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(static_cast<DWORD>(D3DTOP_LERP), v);
    // Stage 8 is past stages 0 to 7, and render state 256 is outside the kept range, so both are
    // refused.
    EXPECT_TRUE(FAILED(device_->SetTextureStageState(8, D3DTSS_COLOROP, 0)));
    EXPECT_TRUE(FAILED(device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(256), 0)));

    D3DPRESENT_PARAMETERS p = device_->Parameters();
    // Reset discards the values set above: COLOROP goes back from LERP to MODULATE, and the other
    // states read as their defaults.
    ASSERT_EQ(D3D_OK, device_->Reset(&p));
    device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(static_cast<DWORD>(FALSE), v);
    device_->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(static_cast<DWORD>(D3DCULL_CCW), v);
    device_->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(static_cast<DWORD>(D3DTOP_MODULATE), v);
    device_->GetTextureStageState(0, D3DTSS_ALPHAOP, &v);
    EXPECT_EQ(static_cast<DWORD>(D3DTOP_SELECTARG1), v);
}

TEST_F(DeviceTest, SceneCallsPairUp) {
    ASSERT_NE(nullptr, MakeDevice());
    // EndScene with no open scene fails, and so does a nested BeginScene.
    EXPECT_TRUE(FAILED(device_->EndScene()));
    EXPECT_EQ(D3D_OK, device_->BeginScene());
    EXPECT_TRUE(FAILED(device_->BeginScene()));
    EXPECT_EQ(D3D_OK, device_->EndScene());
}

TEST_F(DeviceTest, BackBufferKeepsItsPixelsAfterPresentAndTheDumpShowsThem) {
    ASSERT_NE(nullptr, MakeDevice(8, 4));
    PngDumpPresenter dump(::testing::TempDir());
    Environment().presenter = &dump;
    Fill(0xFF336699u);
    // Far edges are exclusive, so {2,1,4,3} covers columns 2 and 3 of rows 1 and 2. Pixel (2,1)
    // turns red while (4,1) keeps the fill.
    const D3DRECT r{2, 1, 4, 3};
    device_->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    ASSERT_EQ(D3D_OK, device_->Present(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0xFFFF0000u, At(2, 1));
    EXPECT_EQ(0xFF336699u, At(4, 1));
    // Each Present adds one dumped frame, and the first is read back as frame 1.
    ASSERT_EQ(1u, dump.Frames());
    Image shown;
    ASSERT_TRUE(ReadImageFile(dump.PathOf(1), shown));
    // Indexing is row * width + column: 1 * 8 + 3 is (3,1), inside the cleared rectangle, and
    // index 0 is (0,0), outside it.
    EXPECT_EQ(0xFFFF0000u, shown.argb[1 * 8 + 3]);
    EXPECT_EQ(0xFF336699u, shown.argb[0]);
    // A clear that also names the Z buffer is refused on this device.
    EXPECT_TRUE(FAILED(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0)));
    Environment().faults.present = true;
    EXPECT_TRUE(FAILED(device_->Present(nullptr, nullptr, nullptr, nullptr)));
}

struct LockCase {
    const char* what;
    RECT rect;
    bool useRect;
    DWORD flags;
    bool ok;
};

TEST_F(DeviceTest, LockRectIsReadOnlyAndBoundsChecked) {
    ASSERT_NE(nullptr, MakeDevice(16, 8));
    device_->BackBuffer().SetPixel(5, 3, 0xFF00FF00u);
    // Far edges are exclusive, so {15,7,16,8} is the last pixel of the 16x8 surface. A right edge
    // of 17 or a bottom of 9 goes past it, and {3,3,3,4} has zero width. Flags without READONLY
    // are refused.
    const LockCase cases[] = {
        {"whole surface", {}, false, D3DLOCK_READONLY, true},
        {"inside", {1, 3, 6, 4}, true, D3DLOCK_READONLY, true},
        {"last pixel", {15, 7, 16, 8}, true, D3DLOCK_READONLY, true},
        {"past the right", {10, 0, 17, 1}, true, D3DLOCK_READONLY, false},
        {"past the bottom", {0, 7, 1, 9}, true, D3DLOCK_READONLY, false},
        {"negative", {-1, 0, 4, 1}, true, D3DLOCK_READONLY, false},
        {"empty", {3, 3, 3, 4}, true, D3DLOCK_READONLY, false},
        {"writable", {}, false, 0, false},
    };
    IDirect3DSurface8& s = device_->BackBuffer();
    for (const LockCase& c : cases) {
        D3DLOCKED_RECT lr{};
        const HRESULT hr = s.LockRect(&lr, c.useRect ? &c.rect : nullptr, c.flags);
        EXPECT_EQ(c.ok, SUCCEEDED(hr)) << c.what;
        if (SUCCEEDED(hr)) {
            if (c.useRect && c.rect.left == 1) {
                // pBits points at the rectangle's corner (1,3), so element 4 is column 5 of row 3,
                // the pixel set to green above.
                EXPECT_EQ(0xFF00FF00u, static_cast<const std::uint32_t*>(lr.pBits)[4]) << c.what;
            }
            // A second lock fails while one is held, so each successful lock has to be unlocked
            // before the next row.
            EXPECT_TRUE(FAILED(s.LockRect(&lr, nullptr, D3DLOCK_READONLY))) << "locked twice";
            EXPECT_EQ(D3D_OK, s.UnlockRect());
        }
    }
    // With no lock held, UnlockRect fails.
    EXPECT_TRUE(FAILED(s.UnlockRect()));
    Environment().faults.lock = true;
    D3DLOCKED_RECT lr{};
    EXPECT_TRUE(FAILED(s.LockRect(&lr, nullptr, D3DLOCK_READONLY)));
}

TEST_F(DeviceTest, BackBufferWithoutTheLockableFlagCannotBeLocked) {
    ComRef<IDirect3D8> d3d = ComRef<IDirect3D8>::Adopt(Direct3DCreate8(220));
    D3DPRESENT_PARAMETERS p = Params(16, 16, true);
    // Clearing Flags drops the lockable back-buffer flag, so even a read-only lock is then
    // refused.
    p.Flags = 0;
    ComRef<IDirect3DDevice8> dev;
    ASSERT_EQ(D3D_OK, d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                        D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, dev.Out()));
    D3DLOCKED_RECT lr{};
    EXPECT_TRUE(FAILED(dev->BackBuffer().LockRect(&lr, nullptr, D3DLOCK_READONLY)));
}

TEST_F(DeviceTest, CopyRectsSavesAndRestoresTheTopOfTheTarget) {
    ASSERT_NE(nullptr, MakeDevice(16, 16));
    Fill(0xFF0000FFu);
    ComRef<IDirect3DSurface8> rt, saved;
    ASSERT_EQ(D3D_OK, device_->GetRenderTarget(rt.Out()));
    D3DSURFACE_DESC desc{};
    rt->GetDesc(&desc);
    // A 16x6 image surface in the render target's format holds the top six rows.
    ASSERT_EQ(D3D_OK, device_->CreateImageSurface(16, 6, desc.Format, saved.Out()));
    const RECT top{0, 0, 16, 6};
    ASSERT_EQ(D3D_OK, device_->CopyRects(rt.Get(), &top, 1, saved.Get(), nullptr));
    Fill(0xFFFFFFFFu);
    // With a zero count and no rectangle list, the whole source goes to the target's origin. Rows
    // 0 to 5 come back blue, while row 6 keeps the white fill.
    ASSERT_EQ(D3D_OK, device_->CopyRects(saved.Get(), nullptr, 0, rt.Get(), nullptr));
    EXPECT_EQ(0xFF0000FFu, At(15, 5));
    EXPECT_EQ(0xFFFFFFFFu, At(15, 6));

    // A 7-row rectangle cannot fit the 6-row surface, and an offset of one column pushes the
    // 16-wide rectangle past its right edge.
    const RECT tooTall{0, 0, 16, 7};
    EXPECT_TRUE(FAILED(device_->CopyRects(rt.Get(), &tooTall, 1, saved.Get(), nullptr)));
    const POINT off{1, 0};
    EXPECT_TRUE(FAILED(device_->CopyRects(rt.Get(), &top, 1, saved.Get(), &off)));
    ComRef<IDirect3DSurface8> none;
    // A zero height fails and leaves the out pointer empty.
    EXPECT_TRUE(FAILED(device_->CreateImageSurface(16, 0, desc.Format, none.Out())));
    EXPECT_FALSE(none);
    Environment().faults.getRenderTarget = true;
    EXPECT_TRUE(FAILED(device_->GetRenderTarget(none.Out())));
}

}  // namespace
}  // namespace qv::gfx::test
