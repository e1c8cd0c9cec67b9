// Stand-in for the play result of the high-score code: what a stage achieved against the
// stored records. Until that code lands no record is ever made, so the name entry never opens;
// the last arguments of each update are kept for the tests.
#pragma once

#include <cstdint>

class PlayResult {
  public:
    void BeginStage(std::uint8_t newStage);
    // 1 when the name-entry dialog is to run.
    std::uint32_t CheckNewRecords(std::uint32_t noRanking);
    // 1 on a new record of the level (never here).
    std::uint32_t UpdateCombo(std::uint32_t level, std::int32_t score,
                              const std::uint32_t chainCounts[4], const float multipliers[4]);
    std::uint32_t UpdateCatchRecord(std::uint32_t level, std::int32_t count, std::int32_t deadFish);
    std::uint32_t UpdateParalysisRecord(std::uint32_t level, std::uint32_t kind,
                                        std::int32_t count);

    struct ComboCall {
        std::uint32_t level = 0;
        std::int32_t score = 0;
        std::uint32_t counts[4] = {};
        float multipliers[4] = {};
    };
    struct CountCall {
        std::uint32_t level = 0;
        std::uint32_t kind = 0;  // dead fish flag, or the water-object kind
        std::int32_t count = 0;
    };

    std::uint8_t stage = 0;
    std::uint32_t lastNoRanking = 0;  // what the last check was asked, for the tests
    ComboCall lastCombo;
    CountCall lastCatch;
    CountCall lastParalysis;
};

extern PlayResult ThePlayResult;
