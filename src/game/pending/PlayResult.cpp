/*
 * Keeps the arguments of each call in the public last-call fields and reports no new record. Every
 * check and update returns 0, so a caller never opens name entry. BeginStage only stores the
 * stage.
 */
#include "game/pending/PlayResult.h"

PlayResult ThePlayResult;

void PlayResult::BeginStage(std::uint8_t newStage) {
    stage = newStage;
}

std::uint32_t PlayResult::CheckNewRecords(std::uint32_t noRanking) {
    lastNoRanking = noRanking;
    return 0;
}

std::uint32_t PlayResult::UpdateCombo(std::uint32_t level, std::int32_t score,
                                      const std::uint32_t chainCounts[4],
                                      const float multipliers[4]) {
    lastCombo.level = level;
    lastCombo.score = score;
    for (int i = 0; i < 4; ++i) {
        // Null arrays are stored as zeros, so a test reads back four defined counts and
        // multipliers either way.
        lastCombo.counts[i] = chainCounts != nullptr ? chainCounts[i] : 0;
        lastCombo.multipliers[i] = multipliers != nullptr ? multipliers[i] : 0.0f;
    }
    return 0;
}

std::uint32_t PlayResult::UpdateCatchRecord(std::uint32_t level, std::int32_t count,
                                            std::int32_t deadFish) {
    // The dead-fish count is stored in the kind field of the call record.
    lastCatch = CountCall{level, static_cast<std::uint32_t>(deadFish), count};
    return 0;
}

std::uint32_t PlayResult::UpdateParalysisRecord(std::uint32_t level, std::uint32_t kind,
                                                std::int32_t count) {
    lastParalysis = CountCall{level, kind, count};
    return 0;
}
