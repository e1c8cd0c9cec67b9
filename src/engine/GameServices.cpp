// The game-services table: its check of every entry and its installation.
#include "engine/GameServices.h"

// Every entry starts null, and stays null until a complete table is installed. Code that calls an
// optional entry, such as addScore in the stage state or releaseParalysisOf on removal, tests it
// for null first.
GameServices TheGameServices{};

namespace {

// One row of the check: an entry's name paired with whether the table passed in has it set.
struct Entry {
    const char* name;
    bool set;
};

}  // namespace

const char* FirstMissingGameService(const GameServices& s) {
    // The rows follow the struct's declaration order, so that order decides which name is reported
    // when several entries are null.
    const Entry entries[] = {
        {"stageTimeUp", s.stageTimeUp != nullptr},
        {"powerMeterResult", s.powerMeterResult != nullptr},
        {"startDeadFishSurfacing", s.startDeadFishSurfacing != nullptr},
        {"splash", s.splash != nullptr},
        {"hookShock", s.hookShock != nullptr},
        {"halfFishScore", s.halfFishScore != nullptr},
        {"startSpawnScaling", s.startSpawnScaling != nullptr},
        {"releaseAllParalysis", s.releaseAllParalysis != nullptr},
        {"releaseParalysisOf", s.releaseParalysisOf != nullptr},
        {"newPlayer", s.newPlayer != nullptr},
        {"addScore", s.addScore != nullptr},
        {"newWaterOrientation", s.newWaterOrientation != nullptr},
        {"inputFlags", s.inputFlags != nullptr},
        {"configureInput", s.configureInput != nullptr},
        {"startHighScoreDialog", s.startHighScoreDialog != nullptr},
        {"startNameEntryDialog", s.startNameEntryDialog != nullptr},
        {"postWindowCommand", s.postWindowCommand != nullptr},
    };
    // Every member is one function pointer: a new entry without its line here fails to build.
    static_assert(sizeof(GameServices) == sizeof(entries) / sizeof(Entry) * sizeof(void (*)()),
                  "each game service needs its line in the check");
    // Example: a table with only splash and addScore left null returns "splash", because its row
    // comes first.
    for (const Entry& e : entries) {
        if (!e.set) return e.name;
    }
    return nullptr;
}

const char* InstallGameServices(const GameServices& services) {
    const char* missing = FirstMissingGameService(services);
    // Installation is all or nothing: a table with a gap leaves the previously installed table
    // untouched.
    if (missing == nullptr) TheGameServices = services;
    return missing;
}
