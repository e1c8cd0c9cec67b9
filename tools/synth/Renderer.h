// Turns a parsed recipe into normalised samples in -1..1, deterministically (fixed noise seeds).
#pragma once

#include <vector>

#include "Recipe.h"

namespace qv::synth {

struct Audio {
    int sampleRate = 44100;
    int channels = 1;
    std::vector<float> left, right;  // right is empty for mono
};

Audio Render(const Recipe& recipe);

}  // namespace qv::synth
