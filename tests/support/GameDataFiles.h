// The smallest data the game's start-up reads: its two shaders (packed from data/Shader) and,
// for a whole start, an empty texture list and three empty object lists.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/BfeBytes.h"

namespace qv::test {

inline void WritePackedFile(const std::filesystem::path& path, const std::string& storedName,
                            const std::string& body) {
    std::filesystem::create_directories(path.parent_path());
    const std::vector<std::uint8_t> bytes = MakeBfe(BfeShape{body, storedName});
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// "Shader/2DTrans.bfe" and "Shader/ps.bfe" under folder.
inline void WriteShaderFiles(const std::filesystem::path& folder) {
    for (const char* name : {"2DTrans.vsh", "ps.psh"}) {
        std::ifstream in(std::string(QV_FIXTURES) + "/../../data/Shader/" + name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        const std::string stem = std::string(name).substr(0, std::string(name).rfind('.'));
        WritePackedFile(folder / "Shader" / (stem + ".bfe"), name, text);
    }
}

// The shaders, "GeneralTextureFile.txt" and the three general object lists, all empty.
inline void WriteEmptyGameData(const std::filesystem::path& folder) {
    WriteShaderFiles(folder);
    std::ofstream(folder / "GeneralTextureFile.txt") << "[NumListObject]\n,0\n";
    for (const char* stem : {"MainMenuObjectList", "StageSelectObjectList", "GeneralObjectList"}) {
        WritePackedFile(folder / (std::string(stem) + ".bfe"), std::string(stem) + ".txt",
                        "[NumListObject]\n,0\n");
    }
}

// A stage list's source without its category-1 objects (fish and enemies), so that nothing
// swims through what a test reads from the frame.
inline std::string WithoutWaterObjects(const std::string& source) {
    const std::string head = "[FactoryInfoType]";
    std::string kept;
    int count = 0;
    for (std::size_t at = source.find(head); at != std::string::npos;) {
        const std::size_t next = source.find(head, at + head.size());
        const std::string block = source.substr(at, next == std::string::npos ? next : next - at);
        if (block.find("[GeneralFactoryInfo]\n,1,") == std::string::npos) {
            kept += block;
            ++count;
        }
        at = next;
    }
    return "[NumListObject]\n," + std::to_string(count) + "\n" + kept;
}

}  // namespace qv::test
