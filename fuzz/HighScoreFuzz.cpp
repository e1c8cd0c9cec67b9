// A high-score file as anything at all: the input is the plain image, enciphered under the
// build's key so that the reader gets past the cipher to the counts, names and records.
#include <cstdio>
#include <vector>

#include "FuzzSupport.h"
#include "base/GameSystem.h"
#include "highscore/HighScoreFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> image(data, data + size);
    EncipherHighScoreImage(&image);
    image.resize(size);  // a trailing partial block stays partial
    qv::fuzz::WriteInput("HighScore.dat", image.data(), image.size());
    qv::fuzz::WriteInput("ServerHS.dat", image.data(), image.size());
    HighScoreTables tables;
    if (TheGameSystem.LoadHighScores(&tables) != 0) TheGameSystem.SaveHighScores(&tables);
    // A damaged input is set aside; the next one then takes the same name again.
    std::remove((qv::fuzz::Folder() + "HighScore.dat.bad").c_str());
    LoadServerHighScores();
    ServerHighScores.Clear();
    return 0;
}
