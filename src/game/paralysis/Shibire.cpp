// The paralysis sparks around a shocked water object.
#include "game/paralysis/Shibire.h"

#include <algorithm>
#include <cmath>

#include "base/GameSystem.h"
#include "base/MathUtil.h"
#include "base/ReadError.h"
#include "engine/GameObject.h"
#include "engine/Orientation.h"
#include "game/paralysis/DoneList.h"

namespace {

// A new spark every 2 seconds of paralysis.
constexpr float kSparkInterval = 2.0f;
constexpr float kSparkSpacing = 90.0f;
constexpr std::int32_t kTypeReleasedSpark = 402;

bool IsChildOf(const BasicGameObject& parent, const BasicGameObject* child) {
    for (PtrListNode* n = parent.children.Head(); n != nullptr; n = n->next) {
        if (reinterpret_cast<const BasicGameObject*>(n->value) == child) return true;
    }
    return false;
}

}  // namespace

// 360 / 90 gives 4 spark positions.
const std::uint8_t ShibireSparkCount = static_cast<std::uint8_t>(360.0f / kSparkSpacing);
ShibireList TheShibireList;

void ShibireEntry::Update(float dt) {
    elapsed += dt;
    // Reaching the duration releases the sparks at once. The entry is erased at the following list
    // update.
    if (elapsed >= duration) {
        Release();
        done = 1;
        return;
    }
    // Once 4 sparks exist no more are spawned, but the timer keeps counting. With timer 1.5 and dt
    // 1.0, one spark spawns and the timer ends at 0.5.
    if (sparks < ShibireSparkCount) {
        while (dt + sparkTimer >= kSparkInterval) {
            dt -= kSparkInterval - sparkTimer;
            sparkTimer = 0.0f;
            SpawnSpark();
        }
    }
    sparkTimer += dt;
}

void ShibireEntry::Release() {
    for (const EffectHandle& handle : sparkEffects) TheEffectManager.RemoveEffect(handle);
    sparkEffects.clear();
    if (object != nullptr) {
        for (BasicGameObject* spark : sparkObjects) {
            // Only a spark still among the object's children is ours to delete.
            if (!IsChildOf(*object, spark)) continue;
            object->children.Remove(reinterpret_cast<std::uintptr_t>(spark));
            spark->typeId = kTypeReleasedSpark;
            TheEffectManager.StopEffectsOf(spark);
            delete spark;
        }
    }
    sparkObjects.clear();
}

void ShibireEntry::SpawnSpark() {
    // ReleaseFor nulls the object, so a released entry adds no spark.
    if (object == nullptr) return;
    ParseFileInfo info;
    info.fileName = "ShibireEffect_01.txt";
    BasicGameObject* spark =
        TheGameSystem.CreateChildObjectFromTemplate(object, "ShibireEffect_01.txt", &info);
    if (spark == nullptr) return;
    sparkObjects.push_back(spark);
    // Spark k sits at 45 + 90k degrees. For a 60 by 40 object the reach is 20 + 30 = 50, so spark
    // 0 lands at about (35.4, -35.4) from the object.
    const float a = (static_cast<float>(sparks) * kSparkSpacing + 45.0f) * kDegToRad;
    float r = 0.0f;
    if (object->orientation != nullptr) {
        r = std::max(object->orientation->size.x, object->orientation->size.y) * 0.5f;
    }
    if (spark->orientation != nullptr) {
        const float reach = 20.0f + r;
        spark->orientation->SetPosition(nullptr, std::sin(a) * reach, -std::cos(a) * reach);
    }
    // Only a spark that was made and stored advances the count and the angle.
    sparks = static_cast<std::uint8_t>(sparks + 1);
    // The flash runs for the whole duration from the moment the spark is made.
    Effect* flash = TheEffectManager.StartElectricFlashLoop(spark, duration);
    sparkEffects.push_back(EffectManager::HandleOf(flash));
}

void ShibireList::Add(float duration, BasicGameObject* object) {
    ShibireEntry entry;
    entry.duration = duration;
    entry.object = object;
    entries_.push_back(std::move(entry));
}

void ShibireList::Update(float dt) {
    UpdateDroppingDone(entries_, dt);
}

void ShibireList::ReleaseAll() {
    for (ShibireEntry& entry : entries_) {
        // Done entries were already released by Update or ReleaseFor. Only running ones are
        // released here before the list empties.
        if (entry.done == 0) entry.Release();
    }
    entries_.clear();
}

void ShibireList::ReleaseFor(const BasicGameObject* object) {
    if (object == nullptr) return;
    for (ShibireEntry& entry : entries_) {
        if (entry.object != object || entry.done != 0) continue;
        entry.Release();
        // The entry keeps no pointer to the object about to go. Being done, it is dropped at the
        // next Update without being updated again.
        entry.object = nullptr;
        entry.done = 1;
    }
}

bool ShibireList::IsSpark(const BasicGameObject* object) const {
    for (const ShibireEntry& entry : entries_) {
        // A done entry's sparks are gone, so they no longer count.
        if (entry.done != 0) continue;
        for (const BasicGameObject* spark : entry.sparkObjects) {
            if (spark == object) return true;
        }
    }
    return false;
}
