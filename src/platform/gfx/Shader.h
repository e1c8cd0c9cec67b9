// Shaders: the assembler for the vs.1.x and ps.1.x text the game ships, the buffer object of
// D3DX, and the pixel-shader interpreter that the device runs for coloured primitives.
//
// The assembled form is our own token stream: a version token (0xFFFE01xx vertex, 0xFFFF01xx
// pixel); per instruction an opcode token (bits 0-15 opcode, 16-23 count of the tokens that
// follow, bit 24 saturate) with its operand tokens (bit 31 set; bits 28-30 register file,
// 0-10 index; destinations a write mask in bits 16-19, sources a swizzle in bits 16-23 and a
// modifier in bits 24-27); `def` carries four float tokens; the end token 0x0000FFFF.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/D3DTypes.h"
#include "platform/gfx/D3DUnknown.h"
#include "platform/gfx/Raster.h"

class ID3DXBuffer : public D3DUnknown {
  public:
    explicit ID3DXBuffer(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    void* GetBufferPointer() { return bytes_.data(); }
    DWORD GetBufferSize() const { return static_cast<DWORD>(bytes_.size()); }

  private:
    ~ID3DXBuffer() override = default;
    std::vector<std::uint8_t> bytes_;
};

// Assembles shader text; malformed text gives D3DXERR_INVALIDDATA and, when asked for, the
// messages ("line N: ...") in errors. constants is never filled (no constant table).
HRESULT D3DXAssembleShader(const void* source, UINT length, DWORD flags, ID3DXBuffer** constants,
                           ID3DXBuffer** shader, ID3DXBuffer** errors);
// The same for a file; a file that cannot be read gives E_FAIL.
HRESULT D3DXAssembleShaderFromFileA(const char* path, DWORD flags, ID3DXBuffer** constants,
                                    ID3DXBuffer** shader, ID3DXBuffer** errors);

namespace qv::gfx {

inline constexpr DWORD kShaderEndToken = 0x0000FFFFu;
inline constexpr std::size_t kMaxShaderTokens = 16384;

// Checks an assembled vertex shader; gives its token count including the end token, or 0.
std::size_t CheckVertexShader(const DWORD* tokens);

class PixelProgram : public SpanShader {
  public:
    // Null when the tokens are not a pixel shader this interpreter runs.
    static std::unique_ptr<PixelProgram> Load(const DWORD* tokens);

    // The constants set on the device; the program's own `def` values take precedence.
    void Bind(const std::array<std::array<float, 4>, 8>& deviceConstants);
    void Shade(std::uint32_t* argb, int count) const override;
    // True for "r0 = v0": the colours pass unchanged.
    bool PassesThrough() const;

    struct Operand {
        std::uint8_t file = 0;
        std::uint8_t index = 0;
        std::uint8_t mask = 0xF;      // destinations
        std::uint8_t swizzle = 0xE4;  // sources: x y z w
        std::uint8_t modifier = 0;    // 0 none, 1 negate, 2 one minus
    };
    struct Op {
        std::uint16_t opcode = 0;
        bool saturate = false;
        Operand dst;
        Operand src[3];
        int sources = 0;
        std::array<float, 4> value{};  // def
    };

  private:
    std::vector<Op> ops_;
    std::array<std::array<float, 4>, 8> constants_{};
    std::array<bool, 8> defined_{};
};

}  // namespace qv::gfx
