#include "game/pending/PlayResult.h"

PlayResult ThePlayResult;

void PlayResult::BeginStage(std::uint8_t newStage) {
    stage = newStage;
}

std::uint32_t PlayResult::CheckNewRecords(std::uint32_t noRanking) {
    lastNoRanking = noRanking;
    return 0;
}
