// The object managers: update, post-update, drawing and removal of their objects.
#include "engine/ObjectManager.h"

#include <cmath>
#include <typeinfo>

#include "base/MathUtil.h"
#include "base/Random.h"
#include "engine/Effect.h"
#include "engine/GameObject.h"
#include "engine/GameServices.h"
#include "engine/GameState.h"
#include "engine/Orientation.h"
#include "engine/PlayerGameObject.h"
#include "engine/StageClock.h"
#include "engine/Texture.h"
#include "engine/WaterOrientation.h"

namespace {

// List nodes store each object pointer as an integer, the same way Append and Detach convert it.
BasicGameObject* ObjectOf(const PtrListNode* n) {
    return reinterpret_cast<BasicGameObject*>(n->value);
}

// Deletes an object, first letting go of the globals that point into it.
void DeleteObject(BasicGameObject* object) {
    if (object == nullptr) return;
    // The global is cleared before the delete so that it never points into a freed record.
    if (CurrentStageState != nullptr && object->gameState == CurrentStageState) {
        CurrentStageState = nullptr;
    }
    delete object;
}

// A first pass counts matches, stopping at limit. A second pass fills that many entries in list
// order. With five stage entries and a limit of 3, only the first three are returned. The caller
// owns the array and must delete[] it; null when nothing matches.
std::uint8_t Collect(const PtrList& objects, std::int32_t category, std::uint32_t limit,
                     MenuEntry** out) {
    std::uint32_t n = 0;
    for (PtrListNode* p = objects.Head(); p != nullptr && n < limit; p = p->next) {
        if (ObjectOf(p)->category == category) ++n;
    }
    *out = n > 0 ? new MenuEntry[n] : nullptr;
    std::uint32_t i = 0;
    for (PtrListNode* p = objects.Head(); p != nullptr && i < n; p = p->next) {
        BasicGameObject* o = ObjectOf(p);
        if (o->category != category) continue;
        // The entry's left edge is centre plus the top-left offset; it stays 0 for an object
        // without an orientation.
        float left = 0.0f;
        if (o->orientation != nullptr) {
            left = o->orientation->centre.x + o->orientation->topLeftOffset.x;
        }
        (*out)[i++] = MenuEntry{left, o, o->typeId};
    }
    return static_cast<std::uint8_t>(n);
}

// Only an animation texture is rewound to frame 0; any other current texture is left alone.
void RestartAnimation(BasicGameObject* object) {
    if (object == nullptr) return;
    if (auto* anim = dynamic_cast<AnimationTexture*>(object->currentTexture)) {
        anim->timeInFrame = 0.0;
        anim->frame = 0;
    }
}

}  // namespace

// --- GameObjectManager

GameObjectManager::~GameObjectManager() {
    // Teardown deletes objects directly, without the paralysis release, the effect stop or the
    // target clearing that RemoveObject performs.
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) DeleteObject(ObjectOf(n));
    objects.Clear();
}

void GameObjectManager::Draw() {
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) ObjectOf(n)->Draw();
}

void GameObjectManager::Update(double dt) {
    PtrListNode* n = objects.Head();
    while (n != nullptr) {
        // The next node is taken first because RemoveObject unlinks and deletes the current one.
        // An object whose state word is exactly kStateRemove is deleted instead of updated; other
        // non-alive states are still updated.
        PtrListNode* next = n->next;
        BasicGameObject* o = ObjectOf(n);
        if (IsMarkedForRemoval(*o)) {
            RemoveObject(o);
        } else {
            o->Update(dt);
        }
        n = next;
    }
}

// The result is that of the last object in the list, or 0 for an empty list.
std::int32_t GameObjectManager::PostUpdate() {
    std::int32_t result = 0;
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) {
        result = ObjectOf(n)->PostUpdate();
    }
    return result;
}

void GameObjectManager::Append(BasicGameObject* object) {
    if (object != nullptr) objects.PushBack(reinterpret_cast<std::uintptr_t>(object));
}

bool GameObjectManager::Contains(const BasicGameObject* object) const {
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) {
        if (ObjectOf(n) == object) return true;
    }
    return false;
}

BasicGameObject* GameObjectManager::ObjectAt(std::int32_t index) const {
    PtrListNode* n = objects.NodeAt(index);
    return n != nullptr ? ObjectOf(n) : nullptr;
}

// This only unlinks the object; the caller becomes responsible for deleting it.
void GameObjectManager::Detach(BasicGameObject* object) {
    objects.Remove(reinterpret_cast<std::uintptr_t>(object));
}

std::int32_t GameObjectManager::RemoveObject(BasicGameObject* object) {
    if (object == nullptr) return 0;
    // Targets held by stage objects are cleared even for an object this list does not contain,
    // before the containment test below.
    if (object->manager != nullptr && object->manager->listKind == kListStage) {
        ForgetTarget(object);
    }
    if (!Contains(object)) return 0;
    // A paralysis entry lets go of the object's sparks while they still exist.
    if (TheGameServices.releaseParalysisOf != nullptr) TheGameServices.releaseParalysisOf(object);
    TheEffectManager.StopEffectsOf(object);
    Detach(object);
    DeleteObject(object);
    return 1;
}

// Each pass removes the current head, so every object goes through the same release steps as a
// single removal.
void GameObjectManager::RemoveAllObjects() {
    while (objects.Head() != nullptr) RemoveObject(ObjectOf(objects.Head()));
}

// Objects of type 500 survive this call; RemoveObjectsId500 removes exactly those.
void GameObjectManager::RemoveObjectsNotId500() {
    PtrListNode* n = objects.Head();
    while (n != nullptr) {
        PtrListNode* next = n->next;
        if (ObjectOf(n)->typeId != kTypeKeptOnListSwap) RemoveObject(ObjectOf(n));
        n = next;
    }
}

void GameObjectManager::RemoveObjectsId500() {
    PtrListNode* n = objects.Head();
    while (n != nullptr) {
        PtrListNode* next = n->next;
        if (ObjectOf(n)->typeId == kTypeKeptOnListSwap) RemoveObject(ObjectOf(n));
        n = next;
    }
}

void GameObjectManager::ApplyEffectValues() {
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) {
        BasicGameObject* o = ObjectOf(n);
        // Objects without effect bits or without an orientation are skipped. The colour and flash
        // bits are not applied here.
        if (o->effectBits == 0 || o->orientation == nullptr) continue;
        if ((o->effectBits & kEffectBitPosition) != 0) {
            // On the slot itself: the sprite is drawn there, so the orientation's clamp must
            // land in it.
            o->orientation->MoveTo(&o->effectPosition);
            if (o->positionWriteBack != 0) {
                // With write-back set, the effect position also becomes the orientation's own
                // position.
                o->orientation->SetPosition(nullptr, o->effectPosition.x, o->effectPosition.y);
            }
        }
        if ((o->effectBits & kEffectBitScale) != 0) {
            // The effect's scale is handed over as a local copy, so the stored effectScale is not
            // passed by address.
            Vector2 s = o->effectScale;
            o->orientation->ApplyScale(&s);
        }
        if ((o->effectBits & kEffectBitRolling) != 0) {
            // The rolling slot is a whole-number angle converted to float.
            o->orientation->TurnToAngle(static_cast<float>(o->effectRolling));
        }
    }
}

std::uint8_t GameObjectManager::CollectMenuEntries(MenuEntry** out) const {
    return Collect(objects, kCategoryMenuEntry, 0xFF, out);
}

std::uint8_t GameObjectManager::CollectStageEntries(MenuEntry** out) const {
    // At most three stage entries are collected, while the menu list above is capped at 255 by the
    // count's byte width.
    return Collect(objects, kCategoryStageEntry, 3, out);
}

std::int32_t GameObjectManager::BindNumberTextures() {
    StageState* s = CurrentStageState;
    if (s == nullptr) return 0;
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) {
        // Only each object's first texture is examined, and it must be a number texture.
        BasicTexture* first = ObjectOf(n)->TextureAt(0);
        if (first == nullptr || first->textureType != kTextureNumber) continue;
        auto* number = dynamic_cast<NumberTexture*>(first);
        if (number == nullptr) continue;
        const std::uint32_t k = number->numberKind;
        std::uint32_t* bound = nullptr;
        switch (k) {
            case 0:
                // Kind 0 ends the whole scan with 0, leaving any later number textures unbound.
                return 0;
            case 1:
                bound = reinterpret_cast<std::uint32_t*>(&s->chances);
                break;
            case 2:
                bound = reinterpret_cast<std::uint32_t*>(&s->remainingSeconds);
                break;
            case 3:
            case 30:
                bound = reinterpret_cast<std::uint32_t*>(&s->integerScore);
                break;
            case 4:
            case 5:
                // Kinds 4 and 5 bind the current player's item counts 0 and 1; without a player
                // they stay unbound.
                if (CurrentPlayer != nullptr) bound = &CurrentPlayer->itemCounts[k - 4];
                break;
            case 11:
            case 14:
            case 17:
            case 20:
                // Kinds step by 3 per level: 11, 14, 17 and 20 give caught levels 1 to 4. For
                // example, 17 gives (17 - 11) / 3 = 2, the third level.
                bound = &s->stats.caught[(k - 11) / 3];
                break;
            case 12:
            case 15:
            case 18:
                // 12, 15 and 18 give dead-fish indices 0 to 2.
                bound = &s->stats.deadFish[(k - 12) / 3];
                break;
            case 13:
            case 16:
            case 19:
            case 22:
                // 13, 16, 19 and 22 give shocked indices 0 to 3.
                bound = &s->stats.shocked[(k - 13) / 3];
                break;
            case 23:
            case 24:
            case 25:
                bound = &s->stats.enemies[k - 23];
                break;
            default:
                break;
        }
        // The texture keeps a pointer into the current stage state or player, so it shows their
        // live values from then on.
        if (bound != nullptr) number->value = bound;
    }
    return 1;
}

void GameObjectManager::BindPaletteTextures() {
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) {
        BasicTexture* first = ObjectOf(n)->TextureAt(0);
        if (first == nullptr || first->textureType != kTexturePalette) continue;
        auto* palette = dynamic_cast<PaletteTexture*>(first);
        // Only palette kind 101 is tied to the shared palette index.
        if (palette != nullptr && palette->paletteKind == 101)
            palette->value = &TheSharedPaletteIndex;
    }
}

// The first category-100, type-100 object becomes CurrentPlayer; if the cast fails it becomes
// null, and with no match the global is left unchanged.
void GameObjectManager::FindPlayer() {
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) {
        BasicGameObject* o = ObjectOf(n);
        if (o->category == kCategoryPlayer && o->typeId == kTypePlayer) {
            CurrentPlayer = dynamic_cast<PlayerGameObject*>(o);
            return;
        }
    }
}

std::int32_t GameObjectManager::FindStageState() {
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) {
        BasicGameObject* o = ObjectOf(n);
        // The first type-2 object of stage kind whose record really is a StageState becomes the
        // current one.
        if (o->typeId != kTypeStageStateHolder || o->gameStateKind != kStateStage) continue;
        if (auto* s = dynamic_cast<StageState*>(o->gameState)) {
            CurrentStageState = s;
            return 1;
        }
    }
    return 0;
}

void GameObjectManager::SetMoveBounds() {
    // The water line is truncated to whole pixels.
    const auto waterLine = static_cast<std::int32_t>(WaterLineY);
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) {
        BasicGameObject* o = ObjectOf(n);
        if (o->category != kCategoryWater && o->category != kCategoryPlayer) continue;
        const std::int32_t id = o->typeId;
        // Water types 1 to 4 and 11 to 14 are confined below the water line.
        if ((id >= 1 && id <= 4) || (id >= 11 && id <= 14)) {
            if (auto* w = dynamic_cast<WaterOrientation*>(o->orientation)) {
                w->bounds = RECT{0, waterLine, 640, 480};
            }
        } else if (id == kTypePlayer) {
            auto* d = dynamic_cast<DynamicOrientation*>(o->orientation);
            if (d == nullptr) continue;
            // The angler stays above the water line.
            d->bounds = RECT{0, 0, 640, waterLine};
            auto* player = dynamic_cast<PlayerGameObject*>(o);
            if (player == nullptr || player->bait == nullptr) continue;
            auto* b = dynamic_cast<DynamicOrientation*>(player->bait->orientation);
            if (b == nullptr) continue;
            const float tipY = player->rodTip.y;
            // The bait's box is measured from the rod tip. With a water line of 200, a tip y of 50
            // and a half size of 8 by 6, it becomes {-8, 144, 640, 430}.
            b->bounds = RECT{static_cast<std::int32_t>(-b->halfSize.x),
                             static_cast<std::int32_t>(WaterLineY - tipY - b->halfSize.y), 640,
                             static_cast<std::int32_t>(480.0f - tipY)};
        }
    }
}

void GameObjectManager::DropInFromTop() {
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) {
        BasicOrientation* o = ObjectOf(n)->orientation;
        if (o == nullptr) continue;
        // Each object's centre is put half its height above y = 0, so its bottom edge sits on the
        // top of the screen.
        o->centre.y = -(o->size.y * 0.5f);
        o->AddFreeFall(2, o->centre.y, 0.0f, 0.0f);
    }
}

// Any stage water orientation aiming at the object forgets it, so no target is left pointing at an
// object about to go.
void ForgetTarget(const BasicGameObject* object) {
    const PtrList& list = TheStageObjectManager.Objects();
    for (PtrListNode* n = list.Head(); n != nullptr; n = n->next) {
        auto* w = dynamic_cast<WaterOrientation*>(ObjectOf(n)->orientation);
        if (w != nullptr && w->target.object == object) w->target.Clear();
    }
}

// Kinds 1 to 3 select the three shared managers; any other kind gives null.
GameObjectManager* GetObjectManager(std::int32_t kind) {
    switch (kind) {
        case 1:
            return &TheGeneralObjectManager;
        case 2:
            return &TheStageObjectManager;
        case 3:
            return &TheUIObjectManager;
        default:
            return nullptr;
    }
}

// --- MainMenuObjectManager

void MainMenuObjectManager::Update(double dt) {
    GameObjectManager::Update(dt);
    if (cursor == nullptr || cursor->orientation == nullptr) return;
    BasicOrientation* o = cursor->orientation;
    // Within half a pixel of the target the cursor stops and no time accumulates.
    if (std::fabs(target.y - o->centre.y) < 0.5f) return;
    accumulator += dt;
    if (accumulator < 0.025) return;
    // Motion runs in fixed steps of 0.025 s, 40 per second, each closing 7.5% of the remaining
    // gap. An accumulator of 0.06 gives 2 steps with 0.01 left over, and a 100-pixel gap shrinks
    // to about 85.6.
    const auto steps = static_cast<std::int32_t>(accumulator * 40.0);
    for (std::int32_t i = 0; i < steps; ++i) o->centre.y += (target.y - o->centre.y) * 0.075f;
    accumulator -= steps * 0.025;
    // Within 2 pixels the cursor animation returns to normal speed.
    if (std::fabs(target.y - o->centre.y) < 2.0f) {
        if (auto* anim = dynamic_cast<AnimationTexture*>(cursor->currentTexture)) {
            anim->SetSpeedFactor(1.0f);
        }
    }
}

void MainMenuObjectManager::FindCursorObject() {
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) {
        if (ObjectOf(n)->typeId == kTypeMenuCursor) {
            cursor = ObjectOf(n);
            return;
        }
    }
}

// The cursor is set at the first menu entry's centre height, 25 pixels left of its left edge. Its
// target is made equal to that spot, so Update does not move it.
void MainMenuObjectManager::PlaceCursor() {
    if (cursor == nullptr || cursor->orientation == nullptr) return;
    MenuEntry* entries = nullptr;
    const std::uint8_t count = CollectMenuEntries(&entries);
    if (count > 0 && entries[0].object->orientation != nullptr) {
        cursor->orientation->centre = entries[0].object->orientation->centre;
        cursor->orientation->centre.x = entries[0].leftX - 25.0f;
        target = cursor->orientation->centre;
    }
    delete[] entries;
}

void MainMenuObjectManager::UpdateCursorSpeed(float entryY) {
    if (cursor == nullptr || cursor->orientation == nullptr) return;
    const float d = std::fabs(entryY - cursor->orientation->centre.y);
    // The animation speed falls with distance: 2 - d/37. A distance of 37 gives 1; 74 or more
    // gives 0 or less, which is raised to 0.1.
    float speed = 2.0f - d * 0.027027027f;
    if (speed <= 0.0f) speed = 0.1f;
    if (auto* anim = dynamic_cast<AnimationTexture*>(cursor->currentTexture)) {
        anim->frame = 0;
        anim->timeInFrame = 0.0;
        anim->SetSpeedFactor(speed);
    }
}

// --- StageObjectManager

StageObjectManager::StageObjectManager() {
    // Clear resets the underwater list, the fish counts and the base object.
    Clear();
}

StageObjectManager::~StageObjectManager() {
    Clear();
}

void StageObjectManager::Update(double dt) {
    GameObjectManager::Update(dt);
    accumulator += dt;
    if (accumulator >= 1.0) {
        // Whole seconds come off the stage clock: 1.3 s removes 1 and keeps 0.3. The whole seconds
        // are dropped even when there is no stage state.
        const auto n = static_cast<std::int32_t>(accumulator);
        if (CurrentStageState != nullptr) AddStageTime(-n);
        accumulator -= n;
    }
}

void StageObjectManager::Draw() {
    // The base object is drawn first, behind every listed object.
    if (baseObject != nullptr) baseObject->Draw();
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) {
        BasicGameObject* o = ObjectOf(n);
        if (o->typeId == kTypeUnderwater401 || o->typeId == kTypeUnderwater410 ||
            o->typeId == kTypeElectricHazard) {
            // Underwater and electric objects are queued on UnderwaterDrawList rather than drawn
            // in this pass.
            UnderwaterDrawList.PushBack(reinterpret_cast<std::uintptr_t>(o));
        } else {
            o->Draw();
        }
    }
}

// The first category-2, type-100 object leaves the list and becomes the base, replacing and
// deleting any earlier base. It is then drawn separately and is not updated by the list's Update.
std::int32_t StageObjectManager::DetachBaseObject() {
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) {
        BasicGameObject* o = ObjectOf(n);
        if (o->category == kCategoryStageBase && o->typeId == kTypePlayer) {
            Detach(o);
            DeleteObject(baseObject);
            baseObject = o;
            return 1;
        }
    }
    return 0;
}

void StageObjectManager::CountFishByLevel() {
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) {
        BasicGameObject* o = ObjectOf(n);
        if (o->orientationKind != kOrientationWater) continue;
        auto* w = dynamic_cast<WaterOrientation*>(o->orientation);
        if (w == nullptr || w->waterKind != kWaterObjectFish) continue;
        // Counts add to the previous values, levels 1 to 4 only; only Clear sets them back to
        // zero.
        if (w->level >= 1 && w->level <= 4) fishCount[w->level - 1] += 1;
    }
}

void StageObjectManager::Clear() {
    UnderwaterDrawList.Clear();
    for (std::uint32_t& c : fishCount) c = 0;
    DeleteObject(baseObject);
    baseObject = nullptr;
}

// --- SSObjectManager

SSObjectManager::~SSObjectManager() {
    ReleaseActors();
}

void SSObjectManager::ReleaseActors() {
    DeleteObject(actor1000);
    DeleteObject(actor1001);
    actor1000 = actor1001 = nullptr;
}

void SSObjectManager::DetachActors() {
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) {
        BasicGameObject* o = ObjectOf(n);
        // The first type-1000 object is kept outside the list with bounds covering the whole
        // screen.
        if (o->typeId != kTypeActor1000) continue;
        Detach(o);
        DeleteObject(actor1000);
        actor1000 = o;
        if (auto* d = dynamic_cast<DynamicOrientation*>(o->orientation))
            d->bounds = RECT{0, 0, 640, 480};
        break;
    }
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) {
        BasicGameObject* o = ObjectOf(n);
        if (o->typeId != kTypeActor1001) continue;
        Detach(o);
        DeleteObject(actor1001);
        actor1001 = o;
        if (o->orientation != nullptr) {
            // The type-1001 actor's centre is zeroed because Draw places it through the computed
            // attach point.
            o->orientation->centre = Vector2{0.0f, 0.0f};
            o->orientation->initialCentre = Vector2{0.0f, 0.0f};
        }
        break;
    }
}

void SSObjectManager::SelectStage(std::int8_t stageCursor) {
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) {
        BasicGameObject* o = ObjectOf(n);
        // The picture whose type id equals the cursor value becomes the highlighted one; with no
        // match, the previous highlight stays. All stage marks restart their animation.
        if (o->category == kCategoryStagePicture && o->typeId == stageCursor) {
            highlighted = o;
            RestartAnimation(o);
            break;
        }
    }
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) {
        if (ObjectOf(n)->category == kCategoryStageMark) RestartAnimation(ObjectOf(n));
    }
}

void SSObjectManager::Update(double dt) {
    GameObjectManager::Update(dt);
    if (actor1000 != nullptr) actor1000->Update(dt);
    if (actor1001 != nullptr) actor1001->Update(dt);
    walkTimer += static_cast<float>(dt);
    auto* walker =
        actor1000 != nullptr ? dynamic_cast<DynamicOrientation*>(actor1000->orientation) : nullptr;
    const Vector2 along{static_cast<float>(walkDirection), 0.0f};
    if (walkDirection == 0) {
        // While idle, after 1.5 s each update starts a walk only when a draw in [0, 1] is at least
        // 0.95. The direction is then left or right by a second draw.
        if (walkTimer < 1.5f) return;
        const float zero = 0.0f;
        const float one = 1.0f;
        if (RandomFloat(kKeepRandomSeed, &zero, &one) < 0.95f) return;
        walkDirection = RandomFloat(kKeepRandomSeed, &zero, &one) < 0.5f ? -1 : 1;
        const Vector2 start{static_cast<float>(walkDirection), 0.0f};
        if (walker != nullptr) walker->StartLinearMove(&start);
        walkTimer = 0.0f;
        return;
    }
    // The draw's lower bound grows with walk time, capped at 4, which narrows the range toward the
    // 3.998 stop threshold.
    const float lo = walkTimer < 4.0f ? walkTimer : 4.0f;
    const float hi = 4.0f;
    if (RandomFloat(kKeepRandomSeed, &lo, &hi) >= 3.998f) {
        walkDirection = 0;
        walkTimer = 0.0f;
    } else if (actor1000 != nullptr && (actor1000->stateBits & 0x10) == 0 && walker != nullptr) {
        walker->StartLinearMove(&along);
    }
}

std::int32_t SSObjectManager::PostUpdate() {
    // The list's result is discarded; the result comes from actor 1000, or 0 without it.
    GameObjectManager::PostUpdate();
    if (actor1000 == nullptr) return 0;
    const std::int32_t result = actor1000->PostUpdate();
    BasicOrientation* o = actor1000->orientation;
    if (CurrentPlayer == nullptr || o == nullptr) return result;
    Vector2 p = CurrentPlayer->currentRodOffset;
    const auto* d = dynamic_cast<const DynamicOrientation*>(o);
    const BasicTexture* t = actor1000->currentTexture;
    if (t != nullptr && d != nullptr) {
        // The rod offset's y is sign-flipped from the texture's flip permissions and the
        // orientation's quadrant. It is then rotated by the angle converted from degrees to
        // radians and moved to the actor's centre.
        p.y *= GetFlipSign(t->xFlipAllowed != 0, t->yFlipAllowed != 0, d->quadrant);
    }
    RotateVector2(p, p, o->angle * 0.017453292f);
    attachPoint = Vector2{p.x + o->centre.x, p.y + o->centre.y};
    return result;
}

void SSObjectManager::Draw() {
    if (highlighted != nullptr) highlighted->Draw();
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) {
        BasicGameObject* o = ObjectOf(n);
        // Stage pictures are skipped here, since only the highlighted one is drawn, and first. The
        // actors are drawn just after the type-101 anchor, so they layer between it and later
        // objects; with no anchor they are not drawn.
        if (o->category == kCategoryStagePicture) continue;
        o->Draw();
        if (o->typeId != kTypeStageSelectAnchor) continue;
        if (actor1000 != nullptr) actor1000->Draw();
        if (actor1001 != nullptr && actor1001->currentTexture != nullptr) {
            actor1001->currentTexture->Draw(actor1001->orientation, actor1001, &attachPoint);
        }
    }
}

// --- OutroObjectManager

void OutroObjectManager::Draw() {
    for (PtrListNode* n = objects.Head(); n != nullptr; n = n->next) {
        BasicGameObject* o = ObjectOf(n);
        // Stage 3 shows actor 1001 and hides actor 1000; every other stage does the reverse.
        if (o->typeId == kTypeActor1000 && CurrentStage == 3) continue;
        if (o->typeId == kTypeActor1001 && CurrentStage != 3) continue;
        o->Draw();
    }
}
