// Shader text as anything at all: assembled; what assembles is checked as a vertex shader,
// loaded as a pixel program and run on a few pixels, as the device does with the game's files.
#include <array>
#include <cstdint>

#include "platform/gfx/Shader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr =
        D3DXAssembleShader(data, static_cast<UINT>(size), 0, nullptr, &code, &errors);
    if (errors != nullptr) errors->Release();
    if (FAILED(hr)) return 0;
    const auto* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
    qv::gfx::CheckVertexShader(tokens);
    if (auto program = qv::gfx::PixelProgram::Load(tokens)) {
        std::array<std::array<float, 4>, 8> constants{};
        constants[0] = {0.5f, 0.25f, 1.0f, 2.0f};
        program->Bind(constants);
        std::uint32_t pixels[4] = {0xFF000000u, 0xFFFFFFFFu, 0x80402010u, 0x00FF00FFu};
        program->Shade(pixels, 4);
        program->PassesThrough();
    }
    code->Release();
    return 0;
}
