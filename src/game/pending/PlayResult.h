// Stand-in for the play result of the high-score code: what a stage achieved against the
// stored records. Until that code lands no record is ever made, so the name entry never opens.
#pragma once

#include <cstdint>

class PlayResult {
  public:
    void BeginStage(std::uint8_t newStage);
    // 1 when the name-entry dialog is to run.
    std::uint32_t CheckNewRecords(std::uint32_t noRanking);
    // 1 on a new paralysis record of the level and water-object kind.
    std::uint32_t UpdateParalysisRecord(std::uint8_t level, std::uint32_t kind,
                                        std::uint32_t count);

    std::uint8_t stage = 0;
    std::uint32_t lastNoRanking = 0;  // what the last check was asked, for the tests
};

extern PlayResult ThePlayResult;
