// Game services for the tests: every entry writes its call into one log ("splash 2",
// "postWindowCommand 105"), so a test can follow which calls went up a layer and in what order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/GameServices.h"
#include "engine/GameState.h"
#include "engine/PlayerGameObject.h"
#include "engine/WaterOrientation.h"

namespace qv::test {

inline std::vector<std::string>& ServiceCalls() {
    static std::vector<std::string> calls;
    return calls;
}
inline void RecordCall(std::string what) {
    ServiceCalls().push_back(std::move(what));
}
inline std::vector<std::string> TakeServiceCalls() {
    return std::exchange(ServiceCalls(), {});
}

// A water object without the game's behaviour: it stays where it is.
class StillWaterOrientation : public WaterOrientation {
  public:
    WaterOrientation* Clone() const override { return new StillWaterOrientation(*this); }
    std::int32_t SpotTarget() override { return 0; }
    void StartEscape(const Vector2*) override { ++escapes; }
    void BiteToMoveBack() override { ++bitesBack; }
    void RecalcMovePoint() override { ++recalcs; }
    void StartSpeedRamp(float) override {}
    float GetReactRadius() const override { return 0.0f; }
    float GetShockScore(float) const override { return 0.0f; }
    int escapes = 0;
    int bitesBack = 0;
    int recalcs = 0;
};

// A complete table of recording entries; the answers are those of a game with nothing to
// say (no score, no dialog started).
inline GameServices RecordingServices() {
    GameServices s{};
    s.stageTimeUp = [] { RecordCall("stageTimeUp"); };
    s.powerMeterResult = [](PlayerGameObject*, std::uint8_t meterId) {
        RecordCall("powerMeterResult " + std::to_string(meterId));
    };
    s.startDeadFishSurfacing = [](BasicGameObject*) { RecordCall("startDeadFishSurfacing"); };
    s.splash = [](BasicGameObject*, const Vector2&, std::int32_t level) {
        RecordCall("splash " + std::to_string(level));
    };
    s.hookShock = [](BasicGameObject*) { RecordCall("hookShock"); };
    s.halfFishScore = [](std::int32_t level) {
        RecordCall("halfFishScore " + std::to_string(level));
        return 0.0f;
    };
    s.startSpawnScaling = [](BasicGameObject*) { RecordCall("startSpawnScaling"); };
    // Housekeeping of every list load and object removal: not logged.
    s.releaseAllParalysis = [] {};
    s.releaseParalysisOf = [](BasicGameObject*) {};
    s.newWaterOrientation = []() -> WaterOrientation* {
        RecordCall("newWaterOrientation");
        return new StillWaterOrientation;
    };
    s.configureInput = [] { RecordCall("configureInput"); };
    s.startHighScoreDialog = [] {
        RecordCall("startHighScoreDialog");
        return std::uint32_t{0};
    };
    s.startNameEntryDialog = [] {
        RecordCall("startNameEntryDialog");
        return std::uint32_t{0};
    };
    s.postWindowCommand = [](WPARAM command) {
        RecordCall("postWindowCommand " + std::to_string(command));
    };
    // A plain angler; the score is only counted; no button is held.
    s.newPlayer = []() -> PlayerGameObject* { return new PlayerGameObject; };
    s.addScore = [](float points, std::uint32_t kind) {
        RecordCall("addScore");
        if (CurrentStageState == nullptr) return std::int32_t{0};
        CurrentStageState->AddScore(points, kind);
        return CurrentStageState->integerScore;
    };
    s.inputFlags = []() -> const std::uint32_t* {
        static const std::uint32_t none[8] = {};
        return none;
    };
    return s;
}

// Installs a table for its lifetime, with an empty log, and puts back the table before.
class ServicesScope {
  public:
    explicit ServicesScope(const GameServices& services = RecordingServices())
        : saved_(TheGameServices) {
        ServiceCalls().clear();
        if (const char* missing = InstallGameServices(services)) {
            ADD_FAILURE() << "game service not set: " << missing;
        }
    }
    ~ServicesScope() {
        TheGameServices = saved_;
        ServiceCalls().clear();
    }
    ServicesScope(const ServicesScope&) = delete;
    ServicesScope& operator=(const ServicesScope&) = delete;

  private:
    GameServices saved_;
};

// For a test program whose code calls up a layer anywhere: the recording table installed
// before the first test.
class RecordingServicesEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { InstallGameServices(RecordingServices()); }
};

}  // namespace qv::test
