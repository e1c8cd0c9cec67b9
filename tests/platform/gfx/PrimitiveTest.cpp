// Pre-transformed coloured triangles: Gouraud colour against a double reference, the top-left
// fill rule, culling, a meter-like strip with a hard colour edge (golden image) and the
// read-back of one pixel under it.
#include <cmath>
#include <random>

#include "GfxTestSupport.h"
#include "platform/gfx/Raster.h"

namespace qv::gfx::test {
namespace {

using V = ScreenVertex;
// Pre-transformed position plus one diffuse colour: the four floats and the colour of a
// ScreenVertex, 20 bytes per vertex.
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

class PrimitiveTest : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // 80 rows because the meter strip reaches from y 8 down to y 72; the FVF set next stays
        // for every test that does not change it.
        ASSERT_NE(nullptr, MakeDevice(32, 80));
        device_->SetVertexShader(kFvf);
    }
    HRESULT Draw(D3DPRIMITIVETYPE t, UINT n, const V* v) {
        // The stride 20 is the ScreenVertex size for kFvf; DrawNeedsTheScreenVertexFormat shows
        // that 24 is refused.
        return device_->DrawPrimitiveUP(t, n, v, 20);
    }
    // The assembled pass-through pixel shader the game uses for its meters.
    DWORD PassThroughShader() {
        // sizeof text - 1 leaves the terminating null out of the length given to the assembler.
        const char text[] = "ps.1.1\nmov r0, v0\n";
        ComRef<ID3DXBuffer> code;
        EXPECT_EQ(D3D_OK,
                  D3DXAssembleShader(text, sizeof text - 1, 0, nullptr, code.Out(), nullptr));
        DWORD h = 0;
        EXPECT_EQ(D3D_OK, device_->CreatePixelShader(
                              static_cast<const DWORD*>(code->GetBufferPointer()), &h));
        return h;
    }
};

// z 0 and rhw 1, so x and y are used as pixel positions just as given.
V Vx(float x, float y, D3DCOLOR c) {
    return V{x, y, 0.0f, 1.0f, c};
}

TEST_F(PrimitiveTest, MeterStripShowsGradientsAndAHardEdgeAndReadsBack) {
    Fill(0xFF202020u);
    // Top white, a red and a green line both at 16 (the hard edge), blue at 40, black bottom.
    const float x0 = 8, y0 = 8;
    // Each colour is a pair of vertices on one row, so on screen the rows are 8, 24, 24, 48 and
    // 72, between x 8 and 18; the two pairs at y 24 make a band of zero height, so red turns into
    // green with nothing blended between them.
    const D3DCOLOR rows[] = {0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF000000u};
    const float ys[] = {0, 16, 16, 40, 64};
    std::vector<V> strip;
    for (int i = 0; i < 5; ++i) {
        strip.push_back(Vx(x0, y0 + ys[i], rows[i]));
        strip.push_back(Vx(x0 + 10, y0 + ys[i], rows[i]));
    }
    ASSERT_EQ(D3D_OK, device_->SetPixelShader(PassThroughShader()));
    // Ten vertices give eight triangles, and the two at y 24 cover no pixel.
    ASSERT_EQ(D3D_OK, Draw(D3DPT_TRIANGLESTRIP, static_cast<UINT>(strip.size() - 2), strip.data()));
    device_->SetPixelShader(0);

    // Rows are sampled at whole y: y 18 is 10 of the 16 rows from white at 8 to red at 24, so
    // green and blue are 255 * 6 / 16 = 95.6, which rounds to 0x60.
    EXPECT_LE(ChannelDiff(0xFFFF6060u, At(12, 18)), 1);  // 10/16 of the way from white to red
    // At y 23 the white left is 255 / 16 = 15.9, which rounds to 0x10.
    EXPECT_LE(ChannelDiff(0xFFFF1010u, At(12, 23)), 1);  // last row of the red band
    EXPECT_EQ(0xFF00FF00u, At(12, 24));                  // first row below the edge: pure green
    // Row 71 is 23 of 24 rows from blue to black, so about 255 / 24 = 11 of the blue is still
    // there; the mask compares only alpha, red and green.
    EXPECT_EQ(0xFF000000u, At(12, 72 - 1) & 0xFFFFFF00u);
    EXPECT_EQ(0xFF202020u, At(18, 30));  // right edge excluded
    EXPECT_EQ(0xFF202020u, At(12, 72));  // bottom edge excluded

    // The meter's read: a one-row rectangle from the bar's left edge, its fifth pixel.
    for (const auto& [row, red] : {std::pair{20, 255}, std::pair{24, 0}}) {
        // Row 20 lies in the red band and row 24 is the first green row, so the red channel that
        // is read must be 255 and then 0.
        ComRef<IDirect3DSurface8> rt;
        ASSERT_EQ(D3D_OK, device_->GetRenderTarget(rt.Out()));
        // Left 8 to right 13 is five pixels, so index right - left - 1 = 4 is the fifth one, x 12;
        // with a single row the pitch is never needed.
        const RECT r{8, row, 13, row + 1};
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(D3D_OK, rt->LockRect(&lr, &r, D3DLOCK_READONLY));
        const std::uint32_t p = static_cast<const std::uint32_t*>(lr.pBits)[r.right - r.left - 1];
        rt->UnlockRect();
        EXPECT_EQ(red, static_cast<int>((p >> 16) & 0xFF)) << "row " << row;
    }
    ExpectGolden(device_->BackBuffer(), "strip_hard_edge");
}

TEST_F(PrimitiveTest, SharedEdgesAreFilledExactlyOnce) {
    Fill(0xFF000000u);
    // This is half-alpha white drawn under the game's SRCALPHA blend. One coverage over black
    // gives one colour and a second coverage would make it brighter, so any pixel that is neither
    // that colour nor black was drawn twice.
    const D3DCOLOR c = 0x80FFFFFFu;
    // A square as a strip and a hexagon as six triangles around a centre.
    const V square[4] = {Vx(2, 2, c), Vx(10, 2, c), Vx(2, 10, c), Vx(10, 10, c)};
    ASSERT_EQ(D3D_OK, Draw(D3DPT_TRIANGLESTRIP, 2, square));
    // The fractional centre and the 0.1 radian start put the hexagon's vertices off the pixel
    // grid, so the shared edges pass through pixels at uneven places.
    const double cx = 16.3, cy = 40.7, r = 11.1;
    std::vector<V> fan;
    for (int k = 0; k < 6; ++k) {
        const double a0 = k * M_PI / 3 + 0.1, a1 = (k + 1) * M_PI / 3 + 0.1;
        fan.push_back(Vx(cx, cy, c));
        fan.push_back(Vx(cx + r * std::cos(a0), cy + r * std::sin(a0), c));
        fan.push_back(Vx(cx + r * std::cos(a1), cy + r * std::sin(a1), c));
    }
    ASSERT_EQ(D3D_OK, Draw(D3DPT_TRIANGLELIST, 6, fan.data()));
    const std::uint32_t once = At(2, 2);
    EXPECT_NE(0xFF000000u, once);
    int squareCount = 0, hexCount = 0, hexInside = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 32; ++x) {
            const std::uint32_t p = At(x, y);
            ASSERT_TRUE(p == once || p == 0xFF000000u)
                << "pixel (" << x << ", " << y << ") blended twice";
            // The square fills rows 2 to 9 and the hexagon lies within 40.7 ± 11.1, so y 20
            // separates the two counts.
            if (p == once) (y < 20 ? squareCount : hexCount)++;
            // Inside the hexagon: on the inner side of all six edges.
            bool in = y >= 20;
            for (int k = 0; k < 6 && in; ++k) {
                // The mid-angle of wedge k is the normal of its outer edge, and r cos(π/6) is the
                // distance from the centre to each edge; a whole-number pixel is inside when its
                // projection on every normal is below that distance.
                const double a = (k + 0.5) * M_PI / 3 + 0.1;
                in = (x - cx) * std::cos(a) + (y - cy) * std::sin(a) < r * std::cos(M_PI / 6);
            }
            hexInside += in;
        }
    EXPECT_EQ(64, squareCount);  // x 2..9, y 2..9: left and top in, right and bottom out
    EXPECT_EQ(hexInside, hexCount);
}

TEST_F(PrimitiveTest, GouraudColoursMatchADoubleReference) {
    std::mt19937 rng(99);
    // The ranges reach four pixels past each side of the 32 x 80 target, so some triangles get
    // clipped.
    std::uniform_real_distribution<float> ux(-4.0f, 36.0f), uy(-4.0f, 84.0f);
    std::uniform_int_distribution<std::uint32_t> any;
    // With blending off, a pixel holds the interpolated colour itself, alpha included, so all four
    // channels can be checked.
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    int checked = 0;
    for (int n = 0; n < 60; ++n) {
        const V v[3] = {Vx(ux(rng), uy(rng), any(rng)), Vx(ux(rng), uy(rng), any(rng)),
                        Vx(ux(rng), uy(rng), any(rng))};
        Fill(0x00000000u);
        ASSERT_EQ(D3D_OK, Draw(D3DPT_TRIANGLELIST, 1, v));
        // This is twice the signed area, and its sign follows the winding. Dividing each sub-area
        // by it makes the weights positive inside for either winding, and the game's cull mode
        // NONE draws both windings.
        const double area =
            (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[1].y - v[0].y) * (v[2].x - v[0].x);
        if (std::fabs(area) < 4) continue;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 32; ++x) {
                double w[3];
                bool inside = true;
                for (int k = 0; k < 3; ++k) {
                    const V& a = v[(k + 1) % 3];
                    const V& b = v[(k + 2) % 3];
                    // w[k] is the weight of vertex k: the signed area of the pixel with the
                    // opposite edge a-b, divided by the total, so the three weights add up to 1.
                    w[k] = ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) / area;
                    // Only pixels clearly inside are checked; pixels within 1e-3 of an edge depend
                    // on the fill rule.
                    inside = inside && w[k] > 1e-3;
                }
                if (!inside) continue;
                std::uint32_t want = 0;
                for (int ch = 0; ch < 32; ch += 8) {
                    double s = 0;
                    for (int k = 0; k < 3; ++k) s += w[k] * ((v[k].diffuse >> ch) & 0xFF);
                    want |= static_cast<std::uint32_t>(std::lround(s)) << ch;
                }
                ASSERT_LE(ChannelDiff(want, At(x, y)), 1)
                    << "triangle " << n << " at " << x << ", " << y;
                ++checked;
            }
    }
    // This guards against a run where most triangles are skipped or off-screen and almost nothing
    // gets checked.
    EXPECT_GT(checked, 3000);
}

TEST_F(PrimitiveTest, CullModeDropsOneWindingAndNoneDrawsBoth) {
    // With y pointing down, (0,0) to (10,0) to (0,10) turns clockwise on screen; ccw is the same
    // triangle with two vertices swapped.
    const V cw[3] = {Vx(0, 0, 0xFFFFFFFFu), Vx(10, 0, 0xFFFFFFFFu), Vx(0, 10, 0xFFFFFFFFu)};
    const V ccw[3] = {cw[0], cw[2], cw[1]};
    struct Case {
        DWORD cull;
        bool cwDrawn, ccwDrawn;
    } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}};
    for (const Case& c : cases) {
        device_->SetRenderState(D3DRS_CULLMODE, c.cull);
        for (const auto& [tri, want] : {std::pair{cw, c.cwDrawn}, std::pair{ccw, c.ccwDrawn}}) {
            Fill(0xFF000000u);
            ASSERT_EQ(D3D_OK, Draw(D3DPT_TRIANGLELIST, 1, tri));
            // (2, 2) is inside both triangles, so white there means the triangle was drawn.
            EXPECT_EQ(want, At(2, 2) == 0xFFFFFFFFu) << "cull " << c.cull;
        }
    }
}

TEST_F(PrimitiveTest, DrawNeedsTheScreenVertexFormat) {
    const V tri[3] = {Vx(0, 0, 0), Vx(1, 0, 0), Vx(0, 1, 0)};
    EXPECT_TRUE(FAILED(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 24)));
    // A count of zero primitives is refused, and so is primitive type 1, the point list.
    EXPECT_TRUE(FAILED(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0, tri, 20)));
    EXPECT_TRUE(FAILED(device_->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(1), 1, tri, 20)));
    // FVF 0 leaves no vertex format, so even the correct 20-byte draw fails.
    device_->SetVertexShader(0);
    EXPECT_TRUE(FAILED(Draw(D3DPT_TRIANGLELIST, 1, tri)));
}

}  // namespace
}  // namespace qv::gfx::test
