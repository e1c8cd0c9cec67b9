// What the high-score tests share: a private base folder, the plain fixture images, and files
// written and read back through the build's high-score key.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "highscore/HighScoreFiles.h"
#include "support/TestFolder.h"

namespace qv::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes HighScoreFixture(const std::string& name) {
    std::ifstream in(std::string(QV_FIXTURES) + "/highscore/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline Bytes Enciphered(Bytes image) {
    EncipherHighScoreImage(&image);
    return image;
}

inline Bytes AsBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The deciphered bytes of a file in the folder; empty when it does not exist.
inline Bytes ReadPlain(const TestFolder& folder, const std::string& name) {
    const auto raw = folder.Read(name);
    if (!raw) return {};
    Bytes image = AsBytes(*raw);
    DecipherHighScoreImage(&image);
    return image;
}

// The stored bytes of one table.
inline Bytes TableImage(const HighScoreTable& table) {
    Bytes out(kHighScoreTableSize);
    table.Write(out.data());
    return out;
}

class HighScoreTest : public ::testing::Test {
  protected:
    void TearDown() override {
        LocalHighScores.Clear();
        ServerHighScores.Clear();
    }
    TestFolder folder_{TestFolder::Role::kPlayerFolder};
};

}  // namespace qv::test
