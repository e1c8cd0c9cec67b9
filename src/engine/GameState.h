// Game-state records a game object may carry; the stage's StageState is the one that matters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/CatchStats.h"
#include "engine/Kontena.h"
#include "platform/common/Win32Types.h"

enum GameStateKind : std::int32_t {
    kStateNone = 0,
    kStateBasic = 1,
    kStateGeneral = 2,
    kStateStage = 3,
    kStatePlayer = 4,
    kStateWaterObject = 5,
    kStateFish = 6,
    kStateEnemy = 7,
};

class BasicGameState {
  public:
    BasicGameState() = default;
    BasicGameState(const BasicGameState&) = default;
    BasicGameState& operator=(const BasicGameState&) = delete;
    virtual ~BasicGameState() = default;
    virtual void SetFromKontena(const KONTENA_BasicGameState* container);
    virtual std::int32_t IsValid() const { return 1; }

    std::uint32_t kind = kStateBasic;
};

class GeneralGameState : public BasicGameState {
  public:
    GeneralGameState() { kind = kStateGeneral; }
    GeneralGameState(const GeneralGameState& other);

    std::uint32_t count = 0;
    std::unique_ptr<std::int32_t[]> values;  // count entries; null when 0
    std::int32_t value = 0;
};

class StageState : public BasicGameState {
  public:
    StageState();
    // Also sets WaterLineY and WaterRect from the copy.
    StageState(const StageState& other);
    void SetFromKontena(const KONTENA_BasicGameState* container) override;

    // Catch counting: the level's new count; a level out of range counts nothing (0).
    std::int32_t AddCaught(std::uint8_t level, float score);
    std::int32_t AddDeadFish(std::uint8_t level, float score);
    std::int32_t AddShocked(std::uint8_t level, float score);
    std::int32_t AddEnemy(std::uint8_t level, float score);
    std::uint32_t AddCatch(float score, std::uint8_t level, std::uint32_t waterObjectKind,
                           std::int32_t dead, std::int32_t shocked, std::uint32_t popUpKind);
    // Adds to the stage score; the pop-up belongs to the scoring code.
    void AddScore(float points, std::uint32_t popUpKind);

    std::int32_t chances = 0;
    std::int32_t remainingSeconds = 0;
    float score = 0.0f;
    std::int32_t integerScore = 0;
    std::int32_t waterLine = 0;
    RECT waterRect{0, 0, 0, 0};
    KONTENA_ItemSlot itemSlots[kItemSlotCount];
    CatchStats stats{};
};

class PlayerState : public BasicGameState {
  public:
    PlayerState();
    PlayerState(const PlayerState& other);

    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    char name[256] = {};
    std::uint32_t count = 0;
    std::unique_ptr<std::int32_t[]> values;  // count entries; null when 0
};

class WaterObjectState : public BasicGameState {
  public:
    WaterObjectState() { kind = kStateWaterObject; }
    WaterObjectState(const WaterObjectState&) = default;

    std::int32_t value = 0;
};

class FishState : public WaterObjectState {
  public:
    FishState() { kind = kStateFish; }
    FishState(const FishState&) = default;
};

class EnemyState : public WaterObjectState {
  public:
    EnemyState() { kind = kStateEnemy; }
    EnemyState(const EnemyState&) = default;
};

// A new record of the class for kind 1 to 7; null for any other kind.
BasicGameState* NewGameStateOfKind(std::int32_t kind);

extern float WaterLineY;
extern RECT WaterRect;
extern StageState* CurrentStageState;
