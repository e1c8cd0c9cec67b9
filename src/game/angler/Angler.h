// The angler's own object class (its virtual slots), the globals it keeps for the others, and
// the free functions of the rod, the strike and the chain.
#pragma once

#include <cstdint>

#include "base/Vector2.h"
#include "engine/PlayerGameObject.h"

struct GameServices;

class AnglerGameObject : public PlayerGameObject {
  public:
    void Update(double dt) override;
    void Draw() override;
    std::int32_t Init(GameObjectManager* owner) override;
    std::int32_t SetState(std::uint32_t bits, PtrList* list, std::uint32_t onlyIfNew) override;
    std::int32_t ChangeState(std::uint32_t clearMask, std::uint32_t setBits, PtrList* list,
                             std::uint32_t onlyIfNew) override;
    void OnTextureEvent(BasicTexture* texture, std::int32_t frame, std::int32_t value,
                        std::uint32_t direction) override;
    void OnAnimIndexEvent(std::int32_t kind, std::int32_t frame) override;
};

// Twice the pivot of the line's texture; y is the height of one segment.
extern Vector2 LineSegmentSize;

// A splash at the water line under the position, fading out by its effect.
void SpawnWaterSplash(const Vector2* position);

// The bite of a fish or enemy that reached its target.
void OnWaterObjectBite(BasicGameObject* biter, BasicGameObject* target);

// Count dead fish of level - 1 (the prey of a fish of this level); the number made.
std::int32_t SpawnDeadFish(std::int32_t count, std::uint32_t level, const Vector2* position);
// n of the fish's carried prey (0: all) fall as dead fish; the number made.
std::int32_t DeadFishFromCarried(BasicGameObject* fish, std::int32_t n);
BasicGameObject* FindDeadFishNearHook();
void OnFishMeetsFish(BasicGameObject* eater, BasicGameObject* prey);
float ScoreByLevel(std::int32_t level, std::uint32_t kind);
float HalfFishScore(std::int32_t level);
// Adds to the current stage's score with a pop-up; the new whole score.
std::int32_t AddScore(float points, std::uint32_t popupKind);

// Sets the table entries the angler answers.
void FillAnglerServices(GameServices& services);
