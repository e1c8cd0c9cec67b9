// Replacing fish that go, and the per-frame search for something to chase.
#include "game/fish/Population.h"

#include <cstring>

#include "base/GameSystem.h"
#include "engine/Effect.h"
#include "engine/GameObject.h"
#include "engine/GameServices.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "game/fish/SpawnAreas.h"
#include "game/fish/WaterCreatureOrientation.h"
#include "game/paralysis/Shibire.h"

namespace {

bool HasOwnTemplate(const BasicGameObject& object) {
    const char* name = object.templateFileName;
    return name[0] != '\0' && std::strstr(name, "COPYTHIS") == nullptr;
}

// The copy's children mirror the owner's in order. Copied sparks would belong to no paralysis
// and so never go: they are left out.
void DropCopiedSparks(const BasicGameObject& owner, BasicGameObject& copy) {
    PtrListNode* from = owner.children.Head();
    PtrListNode* to = copy.children.Head();
    while (from != nullptr && to != nullptr) {
        PtrListNode* next = to->next;
        if (TheShibireList.IsSpark(reinterpret_cast<const BasicGameObject*>(from->value))) {
            auto* spark = reinterpret_cast<BasicGameObject*>(to->value);
            copy.children.Remove(to->value);
            delete spark;
        }
        from = from->next;
        to = next;
    }
}

// The replacement of owner in manager, swimming in towards position.
BasicGameObject* Replace(GameObjectManager* manager, const BasicGameObject& owner,
                         const Vector2& position) {
    if (HasOwnTemplate(owner)) {
        return TheGameSystem.SpawnWaterObject(manager, owner.templateFileName, &position);
    }
    auto* copy = new BasicGameObject(owner);
    DropCopiedSparks(owner, *copy);
    if (manager != nullptr) manager->Append(copy);
    if (auto* water = dynamic_cast<WaterOrientation*>(copy->orientation)) {
        water->StartEscape(&position);
    }
    return copy;
}

}  // namespace

void LureSearchPass() {
    const PtrList& list = TheStageObjectManager.Objects();
    for (PtrListNode* n = list.Head(); n != nullptr; n = n->next) {
        auto* object = reinterpret_cast<BasicGameObject*>(n->value);
        if (object->orientationKind < kOrientationWater) continue;
        if ((object->stateBits & 0xF0) != 0x10) continue;
        if (auto* water = dynamic_cast<WaterOrientation*>(object->orientation)) water->SpotTarget();
    }
}

namespace {

WaterOrientation* NewWaterCreature() {
    return new WaterCreatureOrientation;
}

}  // namespace

void StageObjectManager::RespawnFish(WaterOrientation* fish) {
    if (fish == nullptr || fish->owner == nullptr || fish->level < 1 || fish->level > 4) return;
    std::uint32_t& count = fishCount[fish->level - 1];
    // A count of 0 means the books are off: this fish is the last of its level.
    if (count > 1) {
        count -= 1;
        return;
    }
    count = 1;
    Vector2 position = fish->centre;
    ChooseSpawnPosition(&TheSpawnAreaTable, &position, fish);
    BasicGameObject* replacement = Replace(this, *fish->owner, position);
    TheEffectManager.StartSpawnScaling(replacement);
}

BasicGameObject* CloneFishAtSpawn(BasicGameObject* fish) {
    if (fish == nullptr) return nullptr;
    const auto* water = dynamic_cast<const WaterOrientation*>(fish->orientation);
    if (water == nullptr) return nullptr;
    Vector2 position = water->centre;
    ChooseSpawnPosition(&TheSpawnAreaTable, &position, water);
    return Replace(fish->manager, *fish, position);
}

void FillFishServices(GameServices& s) {
    s.newWaterOrientation = &NewWaterCreature;
}
