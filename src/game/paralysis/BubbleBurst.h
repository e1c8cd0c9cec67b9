// Trains of bubbles that rise one by one from a bite, a loss or a dead fish.
#pragma once

#include <cstdint>
#include <deque>
#include <list>

#include "base/Vector2.h"

struct BubbleEvent {
    float x = 0.0f;
    float y = 0.0f;
    float delay = 0.0f;  // seconds after the previous bubble
    float size = 0.0f;
};

class BubbleBurst {
  public:
    void Update(float dt);

    float accumulator = 0.0f;
    std::deque<BubbleEvent> events;
    float x = 0.0f;
    float y = 0.0f;
    std::uint32_t done = 0;
};

enum BubbleBurstKind : std::uint32_t {
    kBurstBite = 1,  // 2 x L bubbles
    kBurstDead = 2,  // L bubbles
    kBurstLoss = 3,  // 4 x L bubbles
};

class BubbleBurstList {
  public:
    // The stored burst, or null when no bubble would rise (unknown kind or class, level 0).
    BubbleBurst* Add(const Vector2* position, std::uint32_t kind, std::uint32_t sizeClass);
    void Update(float dt);

    const std::list<BubbleBurst>& Bursts() const { return bursts_; }
    void Clear() { bursts_.clear(); }

  private:
    std::list<BubbleBurst> bursts_;
};

extern BubbleBurstList TheBubbleBurstList;
