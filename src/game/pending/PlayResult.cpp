#include "game/pending/PlayResult.h"

PlayResult ThePlayResult;

void PlayResult::BeginStage(std::uint8_t newStage) {
    stage = newStage;
}

std::uint32_t PlayResult::CheckNewRecords(std::uint32_t noRanking) {
    lastNoRanking = noRanking;
    return 0;
}

std::uint32_t PlayResult::UpdateParalysisRecord(std::uint8_t, std::uint32_t, std::uint32_t) {
    return 0;
}
