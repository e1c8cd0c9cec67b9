/*
 * Stores no bursts: every Add returns null whatever it is given.
 */
#include "game/pending/BubbleBursts.h"

BubbleBurstList TheBubbleBurstList;

BubbleBurst* BubbleBurstList::Add(const Vector2*, std::uint32_t, std::uint32_t) {
    return nullptr;
}
