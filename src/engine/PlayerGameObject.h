// The angler. Its fields and its parts (line, bait, second texture set) are here, since the
// factory builds them; its behaviour belongs to the game's angler code, which defines the members
// below and makes the angler object itself through the game services (a plain one acts as a
// plain game object).
#pragma once

#include <cstdint>

#include "engine/GameObject.h"
#include "engine/InputActions.h"
#include "engine/Kontena.h"

class BasicItem;
class Effect;
class PowerMeterObject;
class WaterOrientation;

class PlayerGameObject : public BasicGameObject {
  public:
    PlayerGameObject();
    PlayerGameObject(const PlayerGameObject&) = delete;
    PlayerGameObject& operator=(const PlayerGameObject&) = delete;
    ~PlayerGameObject() override;

    // Defined by the angler code (game/angler): rod, line, bait and movement.
    std::int32_t UpdateMovement(double dt);
    std::int32_t MoveByInput(double dt, std::uint32_t* baitMoved, std::uint32_t* anglerMoved);
    // The button of the action by its index (the turn, the land, the discharge, the item).
    void OnActionButton(ButtonIndex action);
    void UpdateRodTip(std::int32_t frame);
    void ResetBaitToRodTip();
    void DrawLine();
    void SetCatchLevel(std::uint32_t level);
    std::int32_t SetBaitState(std::uint32_t bits, PtrList* list, std::uint32_t onlyIfNew);
    std::uint32_t CanHookFish(WaterOrientation* biter);
    std::uint32_t CanAct();
    void SetStateBit1000(std::int32_t on);
    void GetAimPoint(Vector2* position, std::int32_t* side, PowerMeterObject* meter);
    void StartShock(float speedFactor, float duration);
    void StopShock();
    void CheckBaitSplash();
    void Reset();
    void InitRodOffsets();
    // A strike still running when play turns into the outro ends without a loss.
    void EndStrikeQuietly();

    // Hooking, reeling and losing.
    std::uint32_t HookFish(BasicGameObject* fish);
    std::uint32_t HookFishWithItem(BasicGameObject* fish);
    void PickUpItem(BasicItem* item);
    std::uint32_t StartHookMeter(const char* file);
    void OnPowerMeterResult(std::uint8_t meterId);
    void FinishReeling(std::int32_t result);
    void TakeHookedItem();
    void ReleaseHeldItem();
    void ReleaseItem(BasicItem* item, std::int32_t quiet);
    void LoseFish(BasicGameObject* fish);
    void LoseFishFromItem(BasicGameObject* fish);
    void OnEnemyHitsBait(BasicGameObject* enemy);
    std::uint32_t LoseIfHooked(BasicGameObject* object);

    // Catch, landing and chain scoring.
    void CatchHookedFish();
    void CatchFishFromItem();
    void AddChainedFish(WaterOrientation* fish);
    void RetargetFishToBait();
    void LandChain();
    void ScoreChain(std::uint32_t catchLevel);
    void LandDeadFish();
    void DropChainAsDeadFish();

    // Items (game/item).
    void ClearItemSlots();
    void SetupItemSlots(const KONTENA_ItemSlot slots[4]);
    void OnItemKeyPressed(std::int32_t n);
    void OnItemKeyReleased(std::int32_t n);
    void StartThrowMeter(std::uint32_t n);
    void ThrowItem(float power, std::uint32_t n);
    void ThrowChargedItemWeakly();
    void ConsumeSlotItem(std::int32_t n);
    void LandHeldItem();

    BasicGameObject* line = nullptr;  // owned
    BasicGameObject* bait = nullptr;  // owned
    Vector2 rodTip{0.0f, 0.0f};
    Vector2 defaultRodOffset{0.0f, 0.0f};
    Vector2 rodOffsets[7] = {};
    Vector2 currentRodOffset{0.0f, 0.0f};
    std::uint32_t catchLevel = 0;
    PtrList secondTextures;  // BasicTexture*, owned when the flag is 2
    std::uint32_t secondTextureOwnerFlag = 2;
    BasicGameObject* hookedObject = nullptr;
    std::uint32_t hooked = 0;
    std::uint8_t meterFlags = 0;
    std::uint8_t chargingSlot = 0;
    std::uint32_t itemCounts[4] = {};
    PtrList itemSlots[4];  // BasicItem* stored as BasicGameObject*, owned
    BasicItem* currentItems[4] = {};
    std::uint8_t baitInWater = 0;
    std::uint8_t reselectOnce = 0;
    std::uint32_t chainCounts[4] = {};
    float chainMultipliers[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float factorTable[36] = {};
    std::uint32_t itemButtonHeld = 0;
    std::uint32_t itemOnHook = 0;
    // Bit d: direction d was held as the strike began; it counts in the strike once let go.
    std::uint8_t heldAtStrike = 0;
    BasicItem* heldItem = nullptr;
    float shockElapsed = 0.0f;
    float shockDuration = 0.0f;
    std::uint32_t shockActive = 0;
    Effect* shockFlash = nullptr;
};

// The angler of the general list, or null.
extern PlayerGameObject* CurrentPlayer;
