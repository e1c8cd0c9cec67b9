// Reads a sound recipe (the language is described at the top of RecipeParser.cpp and in
// README.md) into a Recipe. Nothing is rendered here; every error names its line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Recipe.h"

namespace qv::synth {

struct ParseResult {
    std::optional<Recipe> recipe;  // set on success
    int line = 0;  // the failing line (1-based; the last line for whole-file errors)
    std::string error;
};

ParseResult ParseRecipe(std::string_view text);

// Frequency of a note name such as "A4", "C#5" or "Eb3"; nullopt when it is not one.
std::optional<double> NoteFrequency(std::string_view name);

}  // namespace qv::synth
