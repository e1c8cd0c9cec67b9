// qv-synth RECIPE OUT.wav: synthesises one sound or piece of music from its text recipe.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "RecipeParser.h"
#include "Renderer.h"
#include "WavWriter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qv-synth RECIPE OUT.wav\n");
        // Exit code 2 marks usage and file system problems; 1 marks a recipe that is too large or
        // fails to parse.
        return 2;
    }
    const std::string recipePath = argv[1];
    std::ifstream in(recipePath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open\n", recipePath.c_str());
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The whole file is read before this check; the limit is 1048576 bytes.
    if (text.str().size() > (1u << 20)) {
        std::fprintf(stderr, "%s: recipe larger than 1 MiB\n", recipePath.c_str());
        return 1;
    }
    const qv::synth::ParseResult parsed = qv::synth::ParseRecipe(text.str());
    if (!parsed.recipe) {
        // The parser's line number gives the usual path:line: message form.
        std::fprintf(stderr, "%s:%d: %s\n", recipePath.c_str(), parsed.line, parsed.error.c_str());
        return 1;
    }
    // Render, encode and write run as one chain; only the write reports an error, and then the
    // output path is not replaced.
    const std::string error = qv::synth::WriteFileAtomically(
        argv[2], qv::synth::EncodeWav(qv::synth::Render(*parsed.recipe)));
    if (!error.empty()) {
        std::fprintf(stderr, "qv-synth: %s\n", error.c_str());
        return 2;
    }
    return 0;
}
