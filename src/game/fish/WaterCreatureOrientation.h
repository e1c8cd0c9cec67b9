// The behaviour of a fish or an enemy in the water: it wanders around its home point, notices
// the hook, floating ground bait and (fish) the fish one level below through its reaction
// layers, chases and bites, goes back where the chase began, gives up after too many tries and
// swims in from the side when it is spawned. The factory makes it for orientation kind 3.
#pragma once

#include <cstdint>

#include "engine/ReactionLayer.h"
#include "engine/WaterOrientation.h"

class WaterCreatureOrientation : public WaterOrientation {
  public:
    WaterCreatureOrientation() = default;
    // The target's layer is rebound to the copy's own layer of the same place.
    WaterCreatureOrientation(const WaterCreatureOrientation& other);

    WaterOrientation* Clone() const override;

    void Update(double dt) override;
    std::int32_t PostUpdate() override;
    void MoveTo(Vector2* point) override;
    float SetAngle(float degrees) override;
    std::int32_t TurnToAngle(float degrees) override;
    void SetScale(Vector2* out, Vector2* newScale) override;
    void ApplyScale(Vector2* newScale) override;

    std::int32_t SpotTarget() override;
    void StartEscape(const Vector2* spawnPosition) override;
    void BiteToMoveBack() override;
    void RecalcMovePoint() override;
    void StartSpeedRamp(float duration) override;
    float GetReactRadius() const override;
    float GetShockScore(float damage) const override;

    // The steps of the behaviour, open to the tests.
    void NewWanderPath(const MovePathRecord* last);
    // 0: a new chase was started; 2: the current target stays; 3: nothing left to chase.
    std::int32_t SearchTarget();
    void StartChase(const ReactionList& candidate, bool setBitePosition);
    void ChaseTo(const MovePathRecord& last, Vector2 aim, ReactionLayer* layer);
    // The spread of the aim on each axis: the layer's, narrowed while a fish heads at its aim.
    Vector2 GetChaseWeight(const Vector2& aim) const;
    // The aim moved at random within GetChaseWeight.
    Vector2 SpreadAim(Vector2 aim) const;
    // 1 when the target's position lies in the water (out receives it).
    std::int32_t GetTargetPosition(Vector2* out);
    void ReturnToBitePosition();
    // 1 when the chase count reached the level's limit; the count restarts at 0.
    std::int32_t CheckChaseLimit(std::int32_t* facing);
    void FleeToNearestSide(const Vector2* spawnPosition);
    std::int32_t TryInkAttack(const Vector2& p);
    std::int32_t TrySkullAttack(const Vector2& p);
    void TickSpeedRamp(float dt);
    std::int32_t CheckLevel4Position();
    void ResetChase();
    // The first layer that holds a point under the water line and inside the bounds.
    ReactionLayer* FindReactionLayerAt(const Vector2& point);

  private:
    void UpdateMouthPoint();
    void CheckBite(const Vector2& at);
    // The best candidate of the hook and the stage list; false when there is none.
    bool FindBestCandidate(bool searching, ReactionList* best);
    // A straight two-point path of the move point, set without preparing it.
    void SetStraightPath(const Vector2& from, const Vector2& to, double duration);
    std::uint32_t Nibble() const;
};

// The chase limit of a water object of the kind and level (0 outside the table).
float ChaseLimitOf(std::uint32_t kind, std::uint32_t level);
