// The program's two shaders, made from "Shader/2DTrans.vsh" and "Shader/ps.psh" in the base
// folder (packed as .bfe files). Only the pixel shader draws: it is set around the meters.
#pragma once

#include <cstdint>

#include "platform/common/Win32Types.h"

inline constexpr std::uint32_t kNoShader = 0xFFFFFFFFu;

extern std::uint32_t VertexShaderHandle;  // kNoShader when none
extern std::uint32_t PixelShaderHandle;   // kNoShader when none

// A shader that cannot be deciphered or assembled gives its failure; one that assembles but
// cannot be made is traced and left as handle 0.
HRESULT CreateShaders();
// Deletes the shaders that exist; both handles become kNoShader.
void ReleaseShaders();
