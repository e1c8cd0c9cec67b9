// Bubble trains rising from a bite, a loss or a dead fish.
#include "game/paralysis/BubbleBurst.h"

#include <cmath>

#include "base/GameSystem.h"
#include "base/Random.h"
#include "base/ShellGlobals.h"
#include "engine/Sound/AudioManager.h"
#include "game/paralysis/DoneList.h"

BubbleBurstList TheBubbleBurstList;

BubbleBurst* BubbleBurstList::Add(const Vector2* position, std::uint32_t kind,
                                  std::uint32_t sizeClass) {
    // BubblePopFactor L sets both how many bubbles rise and how closely they follow each other.
    // With L = 2, a loss gives trunc(8) = 8 bubbles, each 0.125 to 0.25 seconds after the one
    // before.
    const float l = BubblePopFactor;
    float count = 0.0f;
    switch (kind) {
        case kBurstBite:
            count = 2.0f * l;
            break;
        case kBurstDead:
            count = l;
            break;
        case kBurstLoss:
            count = 4.0f * l;
            break;
        default:
            return nullptr;
    }
    static constexpr float kSizes[4][2] = {
        {0.5f, 0.75f}, {0.75f, 1.0f}, {1.0f, 1.5f}, {1.5f, 2.0f}};
    // The size class picks a row of kSizes, from class 1 (0.5 to 0.75) to class 4 (1.5 to 2.0).
    if (sizeClass < 1 || sizeClass > 4) return nullptr;
    const auto n = static_cast<std::int32_t>(std::trunc(count));
    // A level of 0 gives n = 0 and returns here, before the delays below divide by L.
    if (n <= 0 || position == nullptr) return nullptr;

    BubbleBurst burst;
    burst.x = position->x;
    burst.y = position->y;
    const float* range = kSizes[sizeClass - 1];
    const float delayLo = 0.25f / l;
    const float delayHi = 0.5f / l;
    for (std::int32_t i = 0; i < n; ++i) {
        BubbleEvent event;
        event.size = RandomFloat(kKeepRandomSeed, &range[0], &range[1]);
        event.delay = RandomFloat(kKeepRandomSeed, &delayLo, &delayHi);
        burst.events.push_back(event);
    }
    bursts_.push_back(std::move(burst));
    // A pointer into a std::list stays valid as other bursts are added. It holds until the burst
    // is erased by Update or Clear.
    return &bursts_.back();
}

void BubbleBurst::Update(float dt) {
    if (events.empty()) {
        // Done bursts are erased at the next list update, not here.
        done = 1;
        return;
    }
    // Each pass spends the rest of the front delay. With accumulator 0.1, delays 0.3 and 0.2, and
    // dt 0.5: the first bubble leaves dt 0.3, the second leaves 0.1, which is kept. Add leaves
    // every event's offset at zero, so all bubbles rise at the burst point.
    while (dt + accumulator >= events.front().delay) {
        const BubbleEvent event = events.front();
        const Vector2 at{x + event.x, y + event.y};
        TheGameSystem.SpawnBubble(&at, event.size);
        TheAudioManager.PlayBubblePopSound(event.size);
        dt -= event.delay - accumulator;
        accumulator = 0.0f;
        events.pop_front();
        if (events.empty()) {
            done = 1;
            return;
        }
    }
    accumulator += dt;
}

void BubbleBurstList::Update(float dt) {
    UpdateDroppingDone(bursts_, dt);
}
