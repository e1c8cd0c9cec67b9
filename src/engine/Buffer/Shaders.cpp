// Loading the two shaders from their packed files and setting the pixel shader.
#include "engine/Buffer/Shaders.h"

#include <cstdio>

#include "base/BfeDecoder.h"
#include "base/ReadError.h"
#include "base/ShellGlobals.h"
#include "base/TempFileGuard.h"
#include "engine/TextureDevice.h"
#include "platform/fs/Paths.h"
#include "platform/gfx/Shader.h"

// Both handles start at kNoShader, so ReleaseShaders skips a shader that was never made.
std::uint32_t VertexShaderHandle = kNoShader;
std::uint32_t PixelShaderHandle = kNoShader;

namespace {

using qv::gfx::ComRef;

// The DirectX error trace: to the debugger's stream, never a box.
void TraceFailure(const char* what, HRESULT hr) {
    // hr is printed as eight hex digits.
    std::fprintf(stderr, "%s hr=0x%08X\n", what, static_cast<unsigned>(hr));
}

// Deciphers and assembles one shader file of the "Shader" folder; the copy is deleted when
// guard goes.
HRESULT Assemble(const char* fileName, char (&path)[kMaxPath], TempFileGuard& guard,
                 ComRef<ID3DXBuffer>& code) {
    // The path is rewritten to the decoded copy. The guard deletes that copy when the caller's
    // guard goes.
    if (!qv::fs::JoinDataPath(path, sizeof path, BaseDirectory, "Shader", fileName)) return E_FAIL;
    try {
        TheBfeDecoder.MakeDecodedTempFile(path, sizeof path);
    } catch (EXEP_BasicErrAtFileRead&) {
        return E_FAIL;  // already reported by the decoder
    }
    guard.Set(path);
    return D3DXAssembleShaderFromFileA(path, 0, nullptr, code.Out(), nullptr);
}

}  // namespace

// Needs the device. A shader that fails to assemble ends the call with that failure; the vertex
// shader goes first, so a pixel shader failure leaves the vertex shader made.
HRESULT CreateShaders() {
    if (D3DDevice == nullptr) return E_FAIL;
    ComRef<ID3DXBuffer> vertexCode;
    {
        char path[kMaxPath] = {};
        TempFileGuard guard;  // the vertex shader's copy goes at once
        const HRESULT hr = Assemble("2DTrans.vsh", path, guard, vertexCode);
        if (FAILED(hr)) return hr;
    }
    const DWORD declaration[] = {0x20000000u, 0x40030000u, 0x40040005u, 0xFFFFFFFFu};
    DWORD handle = 0;
    HRESULT hr = D3DDevice->CreateVertexShader(
        declaration, static_cast<const DWORD*>(vertexCode->GetBufferPointer()), &handle, 0);
    if (FAILED(hr)) {
        TraceFailure("FAILED(ret)@CreateVertexShader", hr);
        handle = 0;
    }
    VertexShaderHandle = handle;
    const float vertexConstant[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    // One constant register, c0.
    D3DDevice->SetVertexShaderConstant(0, vertexConstant, 1);

    char pixelPath[kMaxPath] = {};
    TempFileGuard pixelGuard;
    ComRef<ID3DXBuffer> pixelCode;
    hr = Assemble("ps.psh", pixelPath, pixelGuard, pixelCode);
    if (FAILED(hr)) return hr;
    handle = 0;
    hr = D3DDevice->CreatePixelShader(static_cast<const DWORD*>(pixelCode->GetBufferPointer()),
                                      &handle);
    if (FAILED(hr)) {
        TraceFailure("FAILED(ret)@CreatePixelShader", hr);
        handle = 0;
    }
    PixelShaderHandle = handle;
    const float pixelConstants[3][4] = {
        {1.0f, 0.3f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}};
    // Three constant registers from c0; the result of this call is what CreateShaders returns.
    return D3DDevice->SetPixelShaderConstant(0, pixelConstants, 3);
}

void ReleaseShaders() {
    if (D3DDevice != nullptr) {
        // Deletes only handles that are not kNoShader, and resets both even without a device.
        if (VertexShaderHandle != kNoShader) D3DDevice->DeleteVertexShader(VertexShaderHandle);
        if (PixelShaderHandle != kNoShader) D3DDevice->DeletePixelShader(PixelShaderHandle);
    }
    VertexShaderHandle = kNoShader;
    PixelShaderHandle = kNoShader;
}
