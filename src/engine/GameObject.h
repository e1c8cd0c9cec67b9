// The game object: the one entity of the engine, a container of an orientation, sprite
// textures, an optional game-state record, state bits, effect values and child objects.
#pragma once

#include <cstdint>

#include "base/PtrList.h"
#include "base/ShellGlobals.h"
#include "base/Vector2.h"
#include "engine/EngineTypes.h"

class BasicGameState;
class BasicOrientation;
class BasicTexture;
class GameObjectManager;

// The state word's meanings fixed by the engine itself.
inline constexpr std::uint32_t kStateDefault = 0x1;
inline constexpr std::uint32_t kStateFlipTurnMask = 0x0F000000;
inline constexpr std::uint32_t kStateFlipTurnX = 0x01000000;
inline constexpr std::uint32_t kStateFlipTurnY = 0x02000000;
inline constexpr std::uint32_t kStateDying = 0x10000000;
inline constexpr std::uint32_t kStateNotAliveMask = 0xF0000000;
inline constexpr std::uint32_t kStateRemove = 0x80000000;  // exactly this word: delete

// Which effect slots are live.
inline constexpr std::uint32_t kEffectBitPosition = 0x1;
inline constexpr std::uint32_t kEffectBitScale = 0x10;
inline constexpr std::uint32_t kEffectBitRolling = 0x100;
inline constexpr std::uint32_t kEffectBitColour = 0x1000;
inline constexpr std::uint32_t kEffectBitFlash = 0x10000;

// ObjectCategory values the engine tests.
enum ObjectCategory : std::int32_t {
    kCategoryNone = 0,
    kCategoryWater = 1,
    kCategoryStageBase = 2,
    kCategoryPlayer = 100,
    kCategoryItem = 300,
    kCategoryTimeCommands = 400,  // in a definition block: a time-command block
    kCategoryMenuEntry = 500,
    kCategoryStageEntry = 600,
    kCategoryStagePicture = 700,
    kCategoryStageMark = 701,
};

// ObjectTypeId values the engine tests.
enum ObjectTypeId : std::int32_t {
    kTypeStageStateHolder = 2,
    kTypeDeadFish = 50,
    kTypePlayer = 100,  // also the stage base object (category 2)
    kTypeStageSelectAnchor = 101,
    kTypeHook = 105,
    kTypeUnderwater401 = 401,
    kTypeUnderwater410 = 410,
    kTypeElectricHazard = 411,
    kTypeKeptOnListSwap = 500,
    kTypeMenuCursor = 600,
    kTypeActor1000 = 1000,
    kTypeActor1001 = 1001,
    kTypeRisesAndGoes = 3000,
};

class BasicGameObject {
  public:
    BasicGameObject();
    // Clones a prototype: every component is a new copy; the clone starts like a new object.
    BasicGameObject(const BasicGameObject& source);
    BasicGameObject& operator=(const BasicGameObject&) = delete;

    virtual ~BasicGameObject();
    virtual void ReleaseComponents();
    virtual void Update(double dt);
    virtual std::int32_t PostUpdate();
    virtual void Draw();
    virtual std::int32_t Init(GameObjectManager* owner);
    virtual std::int32_t SetState(std::uint32_t bits, PtrList* list, std::uint32_t onlyIfNew);
    virtual std::int32_t ChangeState(std::uint32_t clearMask, std::uint32_t setBits, PtrList* list,
                                     std::uint32_t onlyIfNew);
    virtual void OnTextureEvent(BasicTexture* texture, std::int32_t event, std::int32_t value,
                                std::uint32_t extra);
    virtual void OnAnimIndexEvent(std::int32_t eventId, std::int32_t frame);

    // An empty texture of the type's class appended to list (own list when null); null for a
    // type outside 1 to 6.
    BasicTexture* AddTexture(std::int32_t textureType, PtrList* list);
    // 1 done; 0 when the object had to be removed (a water object without any texture).
    std::int32_t SelectTextureForState(std::uint32_t bits, PtrList* list, std::uint32_t onlyIfNew);
    std::int32_t IsAlive() const { return (stateBits & kStateNotAliveMask) == 0 ? 1 : 0; }
    void StartFlipTurn(std::uint8_t axis, std::int8_t direction);
    void FinishFlipTurn();
    void NotifyFlipOnStateChange(std::uint32_t clearMask, std::uint32_t setBits);
    void AddChild(BasicGameObject* child);

    static std::int32_t CloneOrientationByKind(BasicOrientation** out,
                                               const BasicOrientation* source, std::int32_t kind);
    static std::int32_t CloneGameStateByKind(BasicGameState** out, const BasicGameState* source,
                                             std::int32_t kind);

    // The texture at a zero-based index of the own list, or null.
    BasicTexture* TextureAt(std::int32_t index) const;
    BasicGameObject* ChildAt(std::int32_t index) const;

    char objectName[32];
    char templateFileName[32];
    std::int32_t category = 0;
    std::int32_t typeId = 0;
    std::int32_t orientationKind = 0;
    BasicOrientation* orientation = nullptr;  // owned
    std::uint32_t textureCount = 0;
    PtrList textures;  // BasicTexture*, owned
    std::uint32_t textureOwnerFlag = 2;
    BasicTexture* currentTexture = nullptr;
    std::int32_t gameStateKind = 0;
    BasicGameState* gameState = nullptr;  // owned
    std::uint32_t stateBits = 0;
    GameObjectManager* manager = nullptr;
    std::int32_t paused = 0;
    std::uint32_t effectBits = 0;
    std::uint8_t positionWriteBack = 0;
    Vector2 effectPosition{0.0f, 0.0f};
    Vector2 effectScale{0.0f, 0.0f};
    std::int16_t effectRolling = 0;
    Colour4 effectColour;
    std::uint8_t flipTurnAxes = 0;
    std::uint8_t busy = 0;
    PtrList children;  // BasicGameObject*, owned
};

// Whether the object is exactly marked for deletion.
inline bool IsMarkedForRemoval(const BasicGameObject& object) {
    return object.stateBits == kStateRemove;
}

// Cleared when a water object has no texture at all: the main loop ends.
