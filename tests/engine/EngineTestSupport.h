// Shared set-up of the engine tests: a private data folder, recorded message boxes, packing of
// definition texts into .bfe files, and a clean slate of the engine's globals.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "BuildKeys.h"
#include "base/DataFileCache.h"
#include "engine/Commands.h"
#include "engine/Effect.h"
#include "engine/EngineGlobals.h"
#include "engine/GameObject.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/PlayerGameObject.h"
#include "platform/ui/MessageBox.h"
#include "support/TestFolder.h"

namespace qv::test {

inline std::string EngineFixture(const std::string& name) {
    std::ifstream in(std::string(QV_FIXTURES) + "/engine/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void ResetEngineGlobals() {
    ClearEngineState();
    IsRunning = 1;
}

// A data folder whose definition files are packed with the game's packer.
class EngineTest : public testing::Test {
  protected:
    EngineTest() { qv::ui::SetMessageBoxBackend(&boxes_); }
    ~EngineTest() override {
        ResetEngineGlobals();
        qv::ui::SetMessageBoxBackend(nullptr);
    }

    // Packs text as <folder>/<stem>.bfe under the base folder, stored as name.
    void Pack(const std::string& name, const std::string& text, const std::string& folder = "") {
        const std::string dir = folder.empty() ? data_.Path() : data_ / folder;
        std::filesystem::create_directories(dir);
        plain_.Write(name, text);
        const std::string stem = name.substr(0, name.rfind('.'));
        const std::string command = std::string(QV_BFE_PACK) + " '" + qv::keys::kAssetKey + "' '" +
                                    (plain_ / name) + "' '" + dir + "/" + stem + ".bfe' '" + name +
                                    "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    void PackFixture(const std::string& name, const std::string& folder = "") {
        const std::string path = folder.empty() ? name : folder + "/" + name;
        Pack(name, EngineFixture(path), folder);
    }

    static std::string ReadRepoData(const std::string& path) {
        std::ifstream in(std::string(QV_FIXTURES) + "/../../data/" + path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The game's own effect files, for the code that starts them; files already there stay.
    void CopyGameEffects() {
        namespace fs = std::filesystem;
        const fs::path to = fs::path(data_.Path()) / "Effect";
        fs::create_directories(to);
        for (const auto& f :
             fs::directory_iterator(fs::path(QV_FIXTURES) / ".." / ".." / "data" / "Effect")) {
            if (!fs::exists(to / f.path().filename()))
                fs::copy_file(f.path(), to / f.path().filename());
        }
    }

    // The game's own event-effect templates, packed, for the code that spawns them.
    void PackGameTemplates() {
        for (const char* n :
             {"HitEffect_01",     "GetEffect_01",     "LostEffect_01",    "GetScoreBack_01",
              "GetScoreBack_02",  "GetScoreBack_03",  "GetScoreBack_04",  "Score_01",
              "HSE_GUp_01",       "HSE_Combo_01",     "HSE_Shibire_01",   "ChainedFishEffect_01",
              "BubbleEffect_01",  "ShibireEffect_01", "IkaSumiEffect_01", "SkullAttackEffect_01",
              "Fish01_Dead",      "Fish02_Dead",      "Fish03_Dead",      "Fish01_Dead_Hard",
              "Fish02_Dead_Hard", "Fish03_Dead_Hard"}) {
            const std::string name = std::string(n) + ".txt";
            std::ifstream in(std::string(QV_FIXTURES) + "/../../data/Template/" + name,
                             std::ios::binary);
            Pack(
                name,
                std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
                "Template");
        }
    }

    TestFolder data_;                             // base and temporary folder
    TestFolder plain_{TestFolder::Role::kPlain};  // plain texts before packing
    qv::ui::RecordingMessageBoxes boxes_;
};

}  // namespace qv::test
