// The sparks around a paralysed water object: one entry per paralysis, which decorates it
// and outlasts the shock that started it.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "engine/Effect.h"

class BasicGameObject;

// The greatest number of sparks of one paralysis: one every 90 degrees around the object.
extern const std::uint8_t ShibireSparkCount;

class ShibireEntry {
  public:
    void Update(float dt);
    // Removes the sparks' flash effects and deletes the sparks.
    void Release();
    // Spark number `sparks` as a child of the object, with its flash for the whole paralysis.
    void SpawnSpark();

    float elapsed = 0.0f;
    float sparkTimer = 0.0f;
    float duration = 0.0f;
    std::uint8_t sparks = 0;
    BasicGameObject* object = nullptr;           // the paralysed object, not owned
    std::vector<EffectHandle> sparkEffects;      // the effect manager's
    std::vector<BasicGameObject*> sparkObjects;  // children of the object
    std::uint8_t done = 0;
};

class ShibireList {
  public:
    void Add(float duration, BasicGameObject* object);
    // Erases the entries done before, updates the others.
    void Update(float dt);
    // Releases and removes every entry.
    void ReleaseAll();
    // Releases the entries of an object about to be deleted; they go at the next update.
    void ReleaseFor(const BasicGameObject* object);
    // Whether the object is a spark of a paralysis still running.
    bool IsSpark(const BasicGameObject* object) const;

    const std::list<ShibireEntry>& Entries() const { return entries_; }

  private:
    std::list<ShibireEntry> entries_;
};

extern ShibireList TheShibireList;
