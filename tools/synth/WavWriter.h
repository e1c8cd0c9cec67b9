// 16-bit PCM wave files, written whole to a temporary file beside the target and renamed over
// it, so a reader never sees half a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Renderer.h"

namespace qv::synth {

// The file's bytes: RIFF header, "fmt " and "data" chunks, samples clamped and rounded.
std::vector<std::uint8_t> EncodeWav(const Audio& audio);

// Empty on success, otherwise what went wrong (the target is then untouched).
std::string WriteFileAtomically(const std::filesystem::path& path,
                                const std::vector<std::uint8_t>& bytes);

}  // namespace qv::synth
