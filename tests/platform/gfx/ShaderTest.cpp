// The shader assembler on good and malformed text, shader objects on the device, and the pixel
// shader interpreter's instructions.
#include <cmath>
#include <cstring>
#include <fstream>

#include "GfxTestSupport.h"

namespace qv::gfx::test {
namespace {

// Assembles with no flags. The error buffer's text is copied to *errors only when the caller asks
// for it and the assembler produced one.
HRESULT Assemble(const std::string& text, ComRef<ID3DXBuffer>& code,
                 std::string* errors = nullptr) {
    ComRef<ID3DXBuffer> err;
    const HRESULT hr = D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), 0, nullptr,
                                          code.Out(), err.Out());
    if (errors && err) *errors = static_cast<const char*>(err->GetBufferPointer());
    return hr;
}

TEST(ShaderAssembler, AcceptsTheTextWeAuthor) {
    const char* good[] = {
        "vs.1.1\n; transform\nm4x4 oPos, v0, c0\nmov oD0, v5\n",
        "vs.1.1 // two-dimensional pass\n\ndp4 oPos.x, v0, c4\nmov oD0.xyzw, v5.zyxw\nmov r1.xz, "
        "-c0.y\n",
        "ps.1.1\ndef c3, 0.0, 0.5, 1.0, 1\nmov r0, v0\n",
        "PS.1.1\nmul_sat r0.rgb, v0, c0\n+mov r0.a, v0\n",
    };
    // The fourth text uses upper-case PS and the + co-issue prefix, and it must fail.
    const bool ok[] = {true, true, true, false};  // co-issue is not part of our text
    for (std::size_t i = 0; i < std::size(good); ++i) {
        ComRef<ID3DXBuffer> code;
        std::string errors;
        const HRESULT hr = Assemble(good[i], code, &errors);
        EXPECT_EQ(ok[i], SUCCEEDED(hr)) << good[i] << errors;
        if (SUCCEEDED(hr)) {
            const auto* t = static_cast<const DWORD*>(code->GetBufferPointer());
            // GetBufferSize counts bytes, so / 4 - 1 indexes the last DWORD token, which must be
            // the end token.
            EXPECT_EQ(kShaderEndToken, t[code->GetBufferSize() / 4 - 1]);
        }
    }
}

TEST(ShaderAssembler, MalformedTextFailsWithItsLine) {
    const std::pair<const char*, int> bad[] = {
        {"", 0},
        {"; nothing but a comment\n", 1},
        {"ps.2.0\nmov r0, v0\n", 1},
        {"mov r0, v0\nps.1.1\n", 1},
        {"ps.1.1\nfoo r0, v0\n", 2},
        {"ps.1.1\nmov r0\n", 2},
        {"ps.1.1\nmov c0, v0\n", 2},
        {"ps.1.1\nmov r0, c9\n", 2},
        {"ps.1.1\nmov r0, v0.xy\n", 2},
        {"ps.1.1\n\ndef c0, 1, 2, 3\n", 3},
        {"ps.1.1\ndef c0, 1, 2, 3, x\n", 2},
        {"ps.1.1\ntex t0\n", 2},
        {"vs.1.1\nmov oPos, v0, v1\n", 2},
        {"vs.1.1\nmov r0.yx, v0\n", 2},
        {"vs.1.1\nmov r12, v0\n", 2},
        {"vs.1.1\nmov v0, r0\n", 2},
        {"vs.1.1\nlrp r0, v0, v1, v2\n", 2},
    };
    for (const auto& [text, line] : bad) {
        ComRef<ID3DXBuffer> code;
        std::string errors;
        const HRESULT hr = Assemble(text, code, &errors);
        EXPECT_LT(hr, 0) << text;
        // Every failure must be D3DXERR_INVALIDDATA, leave no code buffer and name its line as
        // "line N:" in the error text.
        EXPECT_EQ(D3DXERR_INVALIDDATA, hr) << text;
        EXPECT_FALSE(code) << text;
        EXPECT_NE(std::string::npos, errors.find("line " + std::to_string(line) + ":"))
            << text << errors;
    }
}

TEST(ShaderAssembler, FromFileReadsTheFileAndFailsWithoutOne) {
    const std::string path = TempPath("ps.psh");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is assembled; CRLF line endings must be accepted.
    std::ofstream(path) << "ps.1.1\r\nmov r0, v0\r\n";
    ComRef<ID3DXBuffer> code, none;
    EXPECT_EQ(D3D_OK, D3DXAssembleShaderFromFileA(path.c_str(), 0, nullptr, code.Out(), nullptr));
    EXPECT_TRUE(code);
    // A missing file only needs to give a negative HRESULT.
    EXPECT_LT(D3DXAssembleShaderFromFileA(TempPath("missing.psh").c_str(), 0, nullptr, none.Out(),
                                          nullptr),
              0);
}

// code_ keeps the last assembled buffer alive, so a pointer returned by Code is valid only until
// the next call to Code.
class ShaderDevice : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_NE(nullptr, MakeDevice(8, 8));
    }
    const DWORD* Code(const std::string& text) {
        EXPECT_EQ(D3D_OK, Assemble(text, code_));
        return static_cast<const DWORD*>(code_->GetBufferPointer());
    }
    ComRef<ID3DXBuffer> code_;
};

TEST_F(ShaderDevice, HandlesZeroAndMinusOneMeanNone) {
    // Vertex declaration tokens ending in D3DVSD_END, passed exactly as they are.
    const DWORD decl[] = {0x20000000u, 0x40030000u, 0x40040005u, D3DVSD_END};
    DWORD vs = 0, ps = 0, h = 0;
    ASSERT_EQ(D3D_OK, device_->CreateVertexShader(decl, Code("vs.1.1\nmov oPos, v0\nmov oD0, v5\n"),
                                                  &vs, 0));
    // code_ still holds the vertex shader here, so this makes a pixel shader from vertex code,
    // which must fail; after the pixel shader is made, the reverse is checked.
    EXPECT_TRUE(FAILED(
        device_->CreatePixelShader(static_cast<const DWORD*>(code_->GetBufferPointer()), &h)));
    ASSERT_EQ(D3D_OK, device_->CreatePixelShader(Code("ps.1.1\nmov r0, v0\n"), &ps));
    EXPECT_TRUE(FAILED(device_->CreateVertexShader(
        decl, static_cast<const DWORD*>(code_->GetBufferPointer()), &h, 0)));
    EXPECT_NE(0u, vs);
    EXPECT_NE(0u, ps);
    // Both 0 and 0xFFFFFFFF mean no shader, so a real handle must be neither.
    EXPECT_NE(0xFFFFFFFFu, ps);
    const float c0[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    EXPECT_EQ(D3D_OK, device_->SetVertexShaderConstant(0, c0, 1));
    // Start 7 with count 2 runs past the eight pixel constants c0 to c7, so it is refused.
    EXPECT_TRUE(FAILED(device_->SetPixelShaderConstant(7, c0, 2)));

    ASSERT_EQ(D3D_OK, device_->SetPixelShader(ps));
    // 0xFFFFFFFF is accepted as no shader and reads back as 0.
    EXPECT_EQ(D3D_OK, device_->SetPixelShader(0xFFFFFFFFu));
    device_->GetPixelShader(&h);
    EXPECT_EQ(0u, h);
    EXPECT_TRUE(FAILED(device_->SetPixelShader(ps + 2)));
    EXPECT_EQ(D3D_OK, device_->DeletePixelShader(ps));
    // Deleting the same shader twice fails; once both are deleted the device counts no shaders.
    EXPECT_TRUE(FAILED(device_->DeletePixelShader(ps)));
    EXPECT_EQ(D3D_OK, device_->DeleteVertexShader(vs));
    EXPECT_EQ(0u, device_->PixelShaderCount() + device_->VertexShaderCount());

    // The environment fault makes creation fail even for valid code; ResetEnvironment in TearDown
    // clears it again.
    Environment().faults.createPixelShader = true;
    EXPECT_TRUE(FAILED(device_->CreatePixelShader(Code("ps.1.1\nmov r0, v0\n"), &h)));
}

struct ShadeCase {
    const char* text;
    D3DCOLOR in;
    D3DCOLOR out;
};

TEST_F(ShaderDevice, InterpreterRunsTheInstructions) {
    // Device constants as the game sets them.
    const float c[3][4] = {
        {1.0f, 0.3f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}};
    // c0 = (1, 0.3, 0, 1), c1 is green and c2 is red. The case with def gets 0x80 grey, so its own
    // c0 replaces the device's c0 inside that shader.
    device_->SetPixelShaderConstant(0, c, 3);
    // Worked values: white times c0 gives green 0.3 * 255 = 76.5, which is 0x4D. add_sat doubles
    // that to 0x99 and clamps red 510 to 255. lrp by v0.a = 0x40 (0.25) gives 0.25 c2 + 0.75 c1,
    // so red is 0x40 and green 0xBF. cnd picks c1 because 0x90 / 255 = 0.56 is above one half. dp3
    // of red 0x80 with c2 gives 0.5 in all four channels.
    const ShadeCase cases[] = {
        {"ps.1.1\nmov r0, v0", 0x80402010u, 0x80402010u},
        {"ps.1.1\nmul r0, v0, c0", 0xFFFFFFFFu, 0xFFFF4D00u},
        {"ps.1.1\ndef c0, 0.5, 0.5, 0.5, 1\nmul r0, v0, c0", 0xFFFFFFFFu, 0xFF808080u},
        {"ps.1.1\nadd r0, v0, c1", 0x80808080u, 0xFF80FF80u},
        {"ps.1.1\nmad r0, v0, c0, c1", 0xFF000000u, 0xFF00FF00u},
        {"ps.1.1\nlrp r0, v0.a, c2, c1", 0x40000000u, 0xFF40BF00u},
        {"ps.1.1\nsub r0, c2, v0", 0x00FF0000u, 0xFF000000u},
        {"ps.1.1\nmov r0, 1-v0", 0xFF00FF00u, 0x00FF00FFu},
        {"ps.1.1\nmov r0.rgb, c1\nmov r0.a, v0", 0x20FF0000u, 0x2000FF00u},
        {"ps.1.1\nmul r1, v0, c0\nadd_sat r0, r1, r1", 0xFFFFFFFFu, 0xFFFF9900u},
        {"ps.1.1\ndp3 r0, v0, c2", 0x00800000u, 0x80808080u},
        {"ps.1.1\ncnd r0, v0.a, c1, c2", 0x90000000u, 0xFF00FF00u},
    };
    for (const ShadeCase& sc : cases) {
        DWORD h = 0;
        ASSERT_EQ(D3D_OK, device_->CreatePixelShader(Code(sc.text), &h)) << sc.text;
        ASSERT_EQ(D3D_OK, device_->SetPixelShader(h));
        device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        // With blending off, the pixel shows r0 just as written, alpha included.
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        const ScreenVertex quad[4] = {
            {0, 0, 0, 1, sc.in}, {8, 0, 0, 1, sc.in}, {0, 8, 0, 1, sc.in}, {8, 8, 0, 1, sc.in}};
        Fill(0);
        ASSERT_EQ(D3D_OK, device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 20));
        // (3, 3) lies inside the quad and away from its diagonal; one step per channel is allowed
        // for rounding.
        EXPECT_LE(ChannelDiff(sc.out, At(3, 3)), 1) << sc.text << ": " << std::hex << At(3, 3);
    }
}

}  // namespace
}  // namespace qv::gfx::test
