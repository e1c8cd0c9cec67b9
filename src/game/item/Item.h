// The items the angler throws: ground bait, which floats, sinks and draws fish, and the electric
// ball, whose discharges are growing rings that shock the fish and enemies they reach.
#pragma once

#include <cstdint>

#include "base/PtrList.h"
#include "base/Vector2.h"
#include "engine/Buffer/PowerMeter.h"
#include "engine/GameObject.h"

enum ItemKind : std::uint8_t {
    kItemGroundBait = 1,
    kItemElectricBall = 2,
};

enum ItemState : std::uint8_t {
    kItemInSlot = 1,
    kItemFlying = 2,
    kItemInWater = 3,
};

inline constexpr std::int32_t kTypeGroundBait = 301;
inline constexpr std::int32_t kTypeElectricBall = 302;
inline constexpr std::int32_t kTypeDischarge = 401;
inline constexpr std::int32_t kCategoryDischarge = 400;

class BasicItem : public BasicGameObject {
  public:
    ~BasicItem() override = default;
    void Update(double dt) override;
    std::int32_t PostUpdate() override;
    virtual void CreateTexture();
    virtual void CreateOrientation();
    virtual void Expire();

    std::uint8_t itemState = kItemInSlot;
    std::uint8_t level = 0;
    std::uint8_t kind = 0;
    float life = 0.0f;
    float flightSpeed = 0.0f;
    Vector2 velocity{0.0f, 0.0f};
    float throwFactor = 0.0f;
    KONTENA_FishingPMP meterRecord;

  protected:
    // Takes the item off the hook or out of the angler's hold; false while a fish that bit
    // the held item is still being struck (that strike's end takes the item).
    bool LetGoOfAngler();
};

class EBallEffect;

class EBallItem : public BasicItem {
  public:
    ~EBallItem() override;
    void Update(double dt) override;
    void Expire() override;

    void DischargeStep();
    void SpawnDischarge(double delay);

    float elapsed = 0.0f;
    PtrList discharges;  // EBallEffect* as BasicGameObject*, owned by the stage manager
    std::uint8_t dischargesLeft = 2;
    float interval = 2.0f;
};

class EBallEffect : public BasicGameObject {
  public:
    // Leaves its ball's list, whoever removes it.
    ~EBallEffect() override;
    void Update(double dt) override;
    std::int32_t PostUpdate() override;

    void CreateTexture();
    void CreateOrientation();
    float DamageAt(float distance) const;
    void ApplyShock();

    EBallItem* ownerItem = nullptr;  // not owned
    float delay = 0.0f;
    float maxDamage = 10.0f;
    float range = 0.0f;
    float falloff = 0.0f;
    float growth = 0.0f;
    float power = 0.8f;
    float decay = 0.0f;
    float baseRadius = 8.0f;
    float radius = 8.0f;
};

// An item of kind 1 or 2 in a slot (no manager yet); null for any other kind.
BasicItem* CreateItemObject(BasicItem** out, std::uint8_t kind, const std::uint8_t* level);
EBallEffect* CreateEBallEffect(EBallEffect** out, EBallItem* item, double delay);

// The item in the water nearest the hook, closer than 8 pixels; null when none.
BasicItem* FindItemNearHook();
// A fish or an enemy reached a ground bait (item null: the target was no item).
void OnFishMeetsBait(BasicItem* item, BasicGameObject* fish);
// The discharge button: every electric ball in play discharges when it may.
void FireEBallItems();
void OnWaterObjectShocked(BasicGameObject* object, float damage, std::uint32_t killed);

// Items are kept in lists by their game-object base.
inline std::uintptr_t ItemListValue(BasicItem* item) {
    return reinterpret_cast<std::uintptr_t>(static_cast<BasicGameObject*>(item));
}
inline BasicItem* ItemOfListValue(std::uintptr_t value) {
    return dynamic_cast<BasicItem*>(reinterpret_cast<BasicGameObject*>(value));
}
