// Object managers: each owns an ordered list of game objects and runs their update,
// post-update and drawing, deletes those marked for removal and applies their effect values.
#pragma once

#include <cstdint>

#include "base/PtrList.h"
#include "base/Vector2.h"

class BasicGameObject;
class WaterOrientation;

enum GameObjectListKind : std::uint32_t {
    kListNone = 0,
    kListGeneral = 1,
    kListStage = 2,
    kListMainMenu = 4,
    kListIntro = 5,
    kListOutro = 6,
    kListStageSelect = 7,
};

// A menu or stage entry found in a manager's list.
struct MenuEntry {
    float leftX;
    BasicGameObject* object;
    std::int32_t typeId;
};

class GameObjectManager {
  public:
    GameObjectManager() = default;
    GameObjectManager(const GameObjectManager&) = delete;
    GameObjectManager& operator=(const GameObjectManager&) = delete;
    virtual ~GameObjectManager();

    virtual void Draw();
    virtual void Update(double dt);
    virtual std::int32_t PostUpdate();

    // Empties the manager and fills it from the object list file; raises
    // EXEP_BasicErrAtFileRead. Returns 0.
    std::int32_t LoadObjectList(std::uint32_t kind, const char* fileName);

    void Append(BasicGameObject* object);
    // Stops the object's effects and deletes it when it is in this list: 1, else 0.
    std::int32_t RemoveObject(BasicGameObject* object);
    void RemoveAllObjects();
    void RemoveObjectsNotId500();
    void RemoveObjectsId500();
    void ApplyEffectValues();
    // New arrays owned by the caller (delete[]); the count is returned.
    std::uint8_t CollectMenuEntries(MenuEntry** out) const;
    std::uint8_t CollectStageEntries(MenuEntry** out) const;
    std::int32_t BindNumberTextures();
    void BindPaletteTextures();
    void FindPlayer();
    std::int32_t FindStageState();
    void SetMoveBounds();
    void DropInFromTop();

    bool Contains(const BasicGameObject* object) const;
    BasicGameObject* ObjectAt(std::int32_t index) const;
    const PtrList& Objects() const { return objects; }

    std::uint32_t listKind = kListNone;
    PtrList objects;  // BasicGameObject*, owned
    std::uint32_t ownerFlag = 2;
    double accumulator = 0.0;

  protected:
    // Removes object from the list without deleting it.
    void Detach(BasicGameObject* object);
};

class GeneralObjectManager : public GameObjectManager {};

class MainMenuObjectManager : public GameObjectManager {
  public:
    void Update(double dt) override;
    void FindCursorObject();
    void PlaceCursor();
    void UpdateCursorSpeed(float entryY);

    BasicGameObject* cursor = nullptr;  // in the list
    Vector2 target{0.0f, 0.0f};
};

class StageObjectManager : public GameObjectManager {
  public:
    StageObjectManager();
    ~StageObjectManager() override;
    void Update(double dt) override;
    void Draw() override;
    std::int32_t DetachBaseObject();
    void CountFishByLevel();
    void Clear();
    // A fish of this list dies: it is replaced only when it was the last of its level
    // (defined by the population code).
    void RespawnFish(WaterOrientation* fish);

    BasicGameObject* baseObject = nullptr;  // detached, owned
    std::uint32_t fishCount[4] = {};        // fish levels 1 to 4
};

class SSObjectManager : public GameObjectManager {
  public:
    ~SSObjectManager() override;
    void Update(double dt) override;
    std::int32_t PostUpdate() override;
    void Draw() override;
    void DetachActors();
    // Deletes the detached actors.
    void ReleaseActors();
    void SelectStage(std::int8_t stageCursor);

    BasicGameObject* highlighted = nullptr;  // in the list
    BasicGameObject* actor1000 = nullptr;    // detached, owned
    BasicGameObject* actor1001 = nullptr;    // detached, owned
    std::int8_t walkDirection = 0;
    float walkTimer = 0.0f;
    Vector2 attachPoint{0.0f, 0.0f};
};

class OutroObjectManager : public GameObjectManager {
  public:
    void Draw() override;
    // Turns the result screen into a menu; defined with the scene flow, whose state it sets.
    void SetupOutroMenu();
};

class UIObjectManager : public GameObjectManager {
  public:
    std::int32_t ringIndex = 0;
    std::uint32_t scoreSlots[128] = {};
};

extern GeneralObjectManager TheGeneralObjectManager;
extern StageObjectManager TheStageObjectManager;
extern MainMenuObjectManager TheMainMenuObjectManager;
extern GameObjectManager TheStageIntroObjectManager;
extern OutroObjectManager TheOutroObjectManager;
extern SSObjectManager TheSSObjectManager;
extern UIObjectManager TheUIObjectManager;

// No water object of the stage list keeps object as its target.
void ForgetTarget(const BasicGameObject* object);

// 1 general, 2 stage, 3 UI; null for any other kind.
GameObjectManager* GetObjectManager(std::int32_t kind);

// Objects queued by the stage manager's Draw for the under-water pass (not owned).
extern PtrList UnderwaterDrawList;
// The palette index that palette kind 101 shows; nothing changes it from 0.
extern std::uint32_t TheSharedPaletteIndex;
// The stage being played, 1 to 3 (set by the scene code); 0xFF before the first.
extern std::int32_t CurrentStage;
