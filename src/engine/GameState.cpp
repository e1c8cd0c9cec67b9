// The game-state records; the stage state with its catch counts and score.
#include "engine/GameState.h"

#include <cstring>
#include <typeinfo>

#include "engine/GameServices.h"

// Only SetWaterGlobals below writes these two, so they follow the last stage state that was copied
// or loaded, whether or not it is CurrentStageState.
float WaterLineY = 0.0f;
RECT WaterRect{0, 0, 0, 0};
// Set by the object manager's stage-state search, and cleared when the object holding it is
// deleted.
StageState* CurrentStageState = nullptr;

namespace {

// The screen size that bounds the water rectangle built from a container's water line.
constexpr std::int32_t kScreenWidth = 640;
constexpr std::int32_t kScreenHeight = 480;

void SetWaterGlobals(const StageState& state) {
    WaterLineY = static_cast<float>(state.waterLine);
    WaterRect = state.waterRect;
}

// A zero count or a null source gives null. The copy constructors also take a count of 0 when the
// source array is null, so count and values stay consistent.
std::unique_ptr<std::int32_t[]> CopyValues(std::uint32_t count, const std::int32_t* from) {
    if (count == 0 || from == nullptr) return nullptr;
    auto out = std::make_unique<std::int32_t[]>(count);
    std::memcpy(out.get(), from, count * sizeof(std::int32_t));
    return out;
}

// Adds one to the count of a level in 1..limit; 0 outside.
std::int32_t Count(std::uint32_t* counts, float* scores, std::uint8_t level, std::uint8_t limit,
                   float score) {
    // Levels are 1-based. With limit 4, level 3 adds to counts[2] and scores[2]; level 0 or 5
    // changes nothing and returns 0.
    if (level < 1 || level > limit) return 0;
    counts[level - 1] += 1;
    scores[level - 1] += score;
    return static_cast<std::int32_t>(counts[level - 1]);
}

}  // namespace

void BasicGameState::SetFromKontena(const KONTENA_BasicGameState*) {}

// A deep copy: the copy gets its own values array, so the two records never share one.
GeneralGameState::GeneralGameState(const GeneralGameState& other)
    : BasicGameState(other),
      count(other.values ? other.count : 0),
      values(CopyValues(other.count, other.values.get())),
      value(other.value) {}

StageState::StageState() {
    kind = kStateStage;
}

StageState::StageState(const StageState& other)
    : BasicGameState(other),
      chances(other.chances),
      remainingSeconds(other.remainingSeconds),
      score(other.score),
      integerScore(other.integerScore),
      waterLine(other.waterLine),
      waterRect(other.waterRect),
      stats(other.stats) {
    // Each slot is copied together with its vector of item levels.
    for (std::uint32_t i = 0; i < kItemSlotCount; ++i) itemSlots[i] = other.itemSlots[i];
    // Copying a stage state moves the water globals to the copy's values.
    SetWaterGlobals(*this);
}

void StageState::SetFromKontena(const KONTENA_BasicGameState* container) {
    // typeid compares the exact dynamic type, so any other container, including a class derived
    // from KONTENA_StageState, is ignored without a change.
    if (container == nullptr || typeid(*container) != typeid(KONTENA_StageState)) return;
    const auto& stage = static_cast<const KONTENA_StageState&>(*container);
    remainingSeconds = stage.time;
    chances = stage.chances;
    waterLine = stage.waterLine;
    // The water spans from the water line to the bottom of the screen; a line of 200 gives {0,
    // 200, 640, 480}.
    waterRect = RECT{0, waterLine, kScreenWidth, kScreenHeight};
    for (std::uint32_t i = 0; i < kItemSlotCount; ++i) itemSlots[i] = stage.itemSlots[i];
    SetWaterGlobals(*this);
}

std::int32_t StageState::AddCaught(std::uint8_t level, float s) {
    return Count(stats.caught, stats.caughtScore, level, 4, s);
}

std::int32_t StageState::AddDeadFish(std::uint8_t level, float s) {
    return Count(stats.deadFish, stats.deadFishScore, level, 4, s);
}

std::int32_t StageState::AddShocked(std::uint8_t level, float s) {
    return Count(stats.shocked, stats.shockedScore, level, 4, s);
}

std::int32_t StageState::AddEnemy(std::uint8_t level, float s) {
    // Enemies have three levels, while the three fish counters above have four.
    return Count(stats.enemies, stats.enemyScore, level, 3, s);
}

std::uint32_t StageState::AddCatch(float points, std::uint8_t level, std::uint32_t waterObjectKind,
                                   std::int32_t dead, std::int32_t shocked,
                                   std::uint32_t popUpKind) {
    std::int32_t n = 0;
    // Kind 1 counts as an enemy. Kind 2 is a fish, tested as dead first, then shocked, then
    // plainly caught. Any other kind counts nothing but still adds its points below.
    if (waterObjectKind == 1) {
        n = AddEnemy(level, points);
    } else if (waterObjectKind == 2) {
        if (dead != 0)
            n = AddDeadFish(level, points);
        else if (shocked != 0)
            n = AddShocked(level, points);
        else
            n = AddCaught(level, points);
    }
    // The game adds the score with its pop-up; without a game only the score is kept.
    if (this == CurrentStageState && TheGameServices.addScore != nullptr)
        TheGameServices.addScore(points, popUpKind);
    else
        AddScore(points, popUpKind);
    return static_cast<std::uint32_t>(n);
}

void StageState::AddScore(float points, std::uint32_t) {
    // The pop-up is shown by the scoring code of the game.
    score += points;
    // The whole score truncates the float total, so 12.7 points show as 12.
    integerScore = static_cast<std::int32_t>(score);
}

PlayerState::PlayerState() {
    kind = kStatePlayer;
    std::strcpy(name, "DefaultPlayer");
}

PlayerState::PlayerState(const PlayerState& other)
    : BasicGameState(other),
      value1(other.value1),
      value2(other.value2),
      count(other.values ? other.count : 0),
      values(CopyValues(other.count, other.values.get())) {
    // The whole buffer is copied, then the last byte is forced to a terminator so the name is
    // always a bounded string.
    std::memcpy(name, other.name, sizeof name);
    name[sizeof name - 1] = '\0';
}

// Kinds 1 to 7 map to their classes; any other kind gives null, and the caller must handle that.
BasicGameState* NewGameStateOfKind(std::int32_t kind) {
    switch (kind) {
        case kStateBasic:
            return new BasicGameState;
        case kStateGeneral:
            return new GeneralGameState;
        case kStateStage:
            return new StageState;
        case kStatePlayer:
            return new PlayerState;
        case kStateWaterObject:
            return new WaterObjectState;
        case kStateFish:
            return new FishState;
        case kStateEnemy:
            return new EnemyState;
        default:
            return nullptr;
    }
}
