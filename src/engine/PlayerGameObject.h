// The angler. Its fields and its parts (line, bait, second texture set) are here, since the
// factory builds them; its behaviour belongs to the angler code, and until then it acts as a
// plain game object.
#pragma once

#include <cstdint>

#include "engine/GameObject.h"
#include "engine/Kontena.h"

class BasicItem;
class Effect;
class PowerMeterObject;

class PlayerGameObject : public BasicGameObject {
  public:
    PlayerGameObject();
    PlayerGameObject(const PlayerGameObject&) = delete;
    PlayerGameObject& operator=(const PlayerGameObject&) = delete;
    ~PlayerGameObject() override;

    // Defined by the angler and item code (game/).
    void Reset();
    void SetCatchLevel(std::uint32_t level);
    void ClearItemSlots();
    void SetupItemSlots(const KONTENA_ItemSlot slots[4]);

    // Items (game/item).
    void OnItemKeyPressed(std::int32_t n);
    void OnItemKeyReleased(std::int32_t n);
    void StartThrowMeter(std::uint32_t n);
    void ThrowItem(float power, std::uint32_t n);
    void ThrowChargedItemWeakly();
    void ConsumeSlotItem(std::int32_t n);
    void LandHeldItem();

    // Hooking and losing, reached by the items (game/angler).
    void FinishReeling(std::int32_t result);
    void ReleaseHeldItem();
    std::uint32_t HookFishWithItem(BasicGameObject* fish);
    void LoseFishFromItem(BasicGameObject* fish);
    std::uint32_t LoseIfHooked(BasicGameObject* object);
    std::uint32_t CanAct();
    void GetAimPoint(Vector2* position, std::int32_t* side, PowerMeterObject* meter);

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
    BasicItem* heldItem = nullptr;
    float shockElapsed = 0.0f;
    float shockDuration = 0.0f;
    std::uint32_t shockActive = 0;
    Effect* shockFlash = nullptr;
};

// The angler of the general list, or null.
extern PlayerGameObject* CurrentPlayer;
