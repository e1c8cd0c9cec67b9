// Stand-ins for the enemies' attack clouds of the game-event effects: the cloud's template is
// placed in the stage list at the point, without its colour and scale effects. The effects
// code replaces them.
#include "base/GameSystem.h"
#include "base/ReadError.h"
#include "base/Vector2.h"
#include "engine/GameObject.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"

namespace {

BasicGameObject* SpawnCloud(const char* templateName, const Vector2* point) {
    ParseFileInfo info;
    info.fileName = templateName;
    BasicGameObject* cloud =
        TheGameSystem.CreateObjectFromTemplate(&TheStageObjectManager, templateName, &info);
    if (cloud != nullptr && cloud->orientation != nullptr && point != nullptr) {
        cloud->orientation->centre = *point;
    }
    return cloud;
}

}  // namespace

BasicGameObject* GameSystem::SpawnIkaSumiEffect(const Vector2* point) {
    return SpawnCloud("IkaSumiEffect_01.txt", point);
}

BasicGameObject* GameSystem::SpawnSkullAttackEffect(const Vector2* point) {
    return SpawnCloud("SkullAttackEffect_01.txt", point);
}
