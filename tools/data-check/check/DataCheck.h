// The data check: loads every file of a game folder with the game's own loaders on the
// software device and checks what the game code relies on. Shared by qv-data-check and the
// data tests.
#pragma once

#include <string>
#include <vector>

namespace qv::datacheck {

// One failed check: the file, what failed and why it matters.
struct Finding {
    std::string file;
    std::string what;
    std::string why;
};

// Every finding for the game folder at gameDir; empty when the folder passes.
std::vector<Finding> CheckGameFolder(const std::string& gameDir);

// "file: what (why)", one line.
std::string FormatFinding(const Finding& finding);

// A valid PCM wave file: "" when it is, else what is wrong.
std::string CheckPcmWave(const std::string& path);

// The files a complete folder must hold, relative to it, with who needs them.
struct RequiredFile {
    const char* path;
    const char* neededBy;
};
const std::vector<RequiredFile>& RequiredFiles();

}  // namespace qv::datacheck
