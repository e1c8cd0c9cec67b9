// Ground bait and the electric ball with its discharge rings.
#include "game/item/Item.h"

#include <cmath>
#include <cstdio>

#include "base/GameSystem.h"
#include "base/MathUtil.h"
#include "base/ShellGlobals.h"
#include "engine/Effect.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"
#include "engine/Physics.h"
#include "engine/PlayerGameObject.h"
#include "engine/Sound/AudioManager.h"
#include "engine/Texture.h"
#include "engine/WaterOrientation.h"
#include "game/angler/Angler.h"

namespace {

// Items' bounds and the clamp in PostUpdate both use this 640×480 screen.
constexpr RECT kScreenRect{0, 0, 640, 480};
constexpr float kItemLife = 100.0f;
// The starting throwFactor, which ThrowItem multiplies by power and 3.75.
constexpr float kThrowFactor = 117.0f;
constexpr float kDrag = 24.0f;       // pixels per second lost sideways in flight
constexpr float kSinkSpeed = 18.0f;  // pixels per second under water
constexpr float kLifeDrain = 2.5f;   // per second under water
// FindItemNearHook only takes items strictly closer than this.
constexpr float kNearHook = 8.0f;
constexpr float kNudgeSpeed = 20.0f;  // per fish level

void SetUpItemTexture(BasicTexture* texture, const char* name) {
    // The pivot is at the middle of the 16×16 square.
    texture->pivot = Vector2{8.0f, 8.0f};
    texture->taiouState = 0xFFFFFFFF;
    texture->colourMode = 1;
    texture->colour = Colour4{1.0f, 1.0f, 1.0f, 1.0f};
    texture->SetTexture(name);
}

void SetUpSixteenSquare(BasicOrientation* o) {
    o->baseSize = Vector2{16.0f, 16.0f};
    o->size = o->baseSize;
    o->halfSize = Vector2{8.0f, 8.0f};
    o->topLeftOffset = Vector2{-8.0f, -8.0f};
    o->scale = Vector2{1.0f, 1.0f};
}

// The throw meter: white over the top, black over the bottom, endless sweeps of one second.
void SetUpMeterRecord(KONTENA_FishingPMP& record) {
    record.period = 1.0f;
    record.SetNumYLine(2);
    record.yLinePositions[0] = 10.0f;
    record.yLineColours[0] = D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f);
    record.yLinePositions[1] = 54.0f;
    record.yLineColours[1] = D3DXCOLOR(0.0f, 0.0f, 0.0f, 1.0f);
}

}  // namespace

// --- BasicItem

void BasicItem::CreateTexture() {
    BasicTexture* texture = nullptr;
    char name[32];
    // Ground bait uses an animated texture. Electric balls use a still one named by level, so
    // level 3 gives "Toxic03.bmp".
    if (kind == kItemGroundBait) {
        texture = AddTexture(kTextureAnimation, nullptr);
        std::snprintf(name, sizeof name, "Makie.bmp");
    } else {
        texture = AddTexture(kTextureBasic, nullptr);
        std::snprintf(name, sizeof name, "Toxic%02u.bmp", static_cast<unsigned>(level));
    }
    if (texture == nullptr) return;
    textureCount = 1;
    SetUpItemTexture(texture, name);
}

void BasicItem::CreateOrientation() {
    auto* o = new DynamicOrientation;
    SetUpSixteenSquare(o);
    o->reach = 10.0f;
    o->bounds = kScreenRect;
    orientation = o;
    orientationKind = kOrientationDynamic;
}

void BasicItem::Update(double dt) {
    BasicGameObject::Update(dt);
    const auto step = static_cast<float>(dt);
    if (itemState == kItemFlying) {
        const float s = flightSpeed;
        velocity = Vector2{0.0f, 0.0f};
        if (s > 0.0f) {
            // The step is (speed − 24) × dt; flightSpeed itself is not reduced here. For a speed
            // of 10 the result would point backwards, so it is zeroed along with throwFactor.
            velocity.x = (s - kDrag) * step;
            if (velocity.x < 0.0f) {
                flightSpeed = throwFactor = velocity.x = 0.0f;
            }
        } else if (s < 0.0f) {
            velocity.x = (s + kDrag) * step;
            if (velocity.x > 0.0f) {
                flightSpeed = throwFactor = velocity.x = 0.0f;
            }
        }
    } else if (itemState == kItemInWater) {
        // The item sinks 18 px/s. At 2.5 life per second, a fresh item's 100 life runs out after
        // 40 s.
        velocity = Vector2{0.0f, kSinkSpeed * step};
        if ((stateBits & kStateDying) == 0) {
            life -= kLifeDrain * step;
            // A refused Expire leaves the item not dying, so the next Update, with life still
            // below 0, tries again.
            if (life < 0.0f) Expire();
        }
    }
}

std::int32_t BasicItem::PostUpdate() {
    if (paused != 0 || orientation == nullptr) return 0;
    Vector2 point{};
    // In the water with vertical physics, the sink moves that physics base; otherwise velocity is
    // added to the position directly.
    Physics_Base* sink = itemState == kItemInWater ? orientation->FindPhysicsByAxis(2) : nullptr;
    if (sink != nullptr) {
        sink->SetBase(sink->GetBase() + velocity.y);
        orientation->PostUpdate();
        point = orientation->centre;
    } else {
        orientation->PostUpdate();
        point = Vector2{orientation->centre.x + velocity.x, orientation->centre.y + velocity.y};
    }
    // The point is kept inside the screen, inset by half the item's size.
    ClampToRectWithMargin(1, &point, &kScreenRect, &orientation->halfSize);
    // On reaching the water line, y is pinned to the line, the throw's free fall is removed, and
    // the sinking state starts.
    if (itemState == kItemFlying && point.y >= WaterLineY) {
        point.y = WaterLineY;
        itemState = kItemInWater;
        orientation->ClearPhysics();
        SpawnWaterSplash(&point);
        TheAudioManager.PlaySplashSound(0);
    }
    orientation->SetPosition(nullptr, point.x, point.y);
    return 1;
}

bool BasicItem::LetGoOfAngler() {
    PlayerGameObject* player = CurrentPlayer;
    if (player == nullptr) return true;
    if (player->hookedObject == static_cast<BasicGameObject*>(this) && player->itemOnHook != 0) {
        // An item reeled on the hook is let go by ending the reel.
        player->FinishReeling(0);
    } else if (player->heldItem == this) {
        // A fish biting the held item ends its strike with the item; until then it stays.
        if (player->hooked != 0) return false;
        player->ReleaseHeldItem();
    }
    return true;
}

void BasicItem::Expire() {
    // While LetGoOfAngler refuses, the item keeps living and nothing else changes.
    if (!LetGoOfAngler()) return;
    SetState(kStateDying, nullptr, 1);
    TheEffectManager.StartDeath01(this);
}

// --- EBallItem

EBallItem::~EBallItem() {
    // Its live rings would stay on the stage with no one to remove them.
    for (PtrListNode* n = discharges.Head(); n != nullptr; n = n->next) {
        // Each ring is marked for removal, and ownerItem is nulled so its destructor does not
        // touch this dying list.
        auto* discharge = static_cast<EBallEffect*>(reinterpret_cast<BasicGameObject*>(n->value));
        discharge->paused = 1;
        discharge->stateBits = kStateRemove;
        discharge->ownerItem = nullptr;
    }
    discharges.Clear();
}

void EBallItem::Update(double dt) {
    BasicItem::Update(dt);
    PtrListNode* n = discharges.Head();
    while (n != nullptr) {
        // next is saved before Remove, since removal unlinks the current node.
        PtrListNode* next = n->next;
        auto* discharge = static_cast<EBallEffect*>(reinterpret_cast<BasicGameObject*>(n->value));
        if ((discharge->stateBits & kStateDying) != 0) {
            discharge->paused = 1;
            discharge->stateBits = kStateRemove;
            discharge->ownerItem = nullptr;
            discharges.Remove(n->value);
        }
        n = next;
    }
    // Only a living ball counts time toward its next discharge.
    if (IsAlive()) {
        elapsed += static_cast<float>(dt);
    } else if ((stateBits & kStateDying) != 0 && discharges.Count() == 0 && effectBits == 0) {
        paused = 1;
        stateBits = kStateRemove;
    }
}

void EBallItem::Expire() {
    if (!LetGoOfAngler()) return;
    SetState(kStateDying, nullptr, 1);
    TheEffectManager.StartDeath02(this);
}

void EBallItem::DischargeStep() {
    // Requires a living ball and at least interval seconds since the last discharge or the throw.
    // With the defaults that means two discharges 2 s apart, then Expire.
    if ((stateBits & kStateNotAliveMask) != 0 || elapsed < interval) return;
    SpawnDischarge(0.0);
    // The flash ends 0.1 s before the next discharge may start.
    TheEffectManager.StartElectricBallReverseFlash(this, interval - 0.1f);
    elapsed = 0.0f;
    dischargesLeft = static_cast<std::uint8_t>(dischargesLeft - 1);
    if (dischargesLeft == 0) Expire();
}

void EBallItem::SpawnDischarge(double delay) {
    EBallEffect* discharge = nullptr;
    if (CreateEBallEffect(&discharge, this, delay) == nullptr) return;
    TheAudioManager.PlaySound(kSoundShibireDama);
    if (orientation != nullptr && discharge->orientation != nullptr) {
        // The ring is centred on the ball at the moment it is spawned.
        discharge->orientation->SetPosition(nullptr, orientation->centre.x, orientation->centre.y);
    }
    TheStageObjectManager.Append(discharge);
    discharges.PushBack(reinterpret_cast<std::uintptr_t>(static_cast<BasicGameObject*>(discharge)));
    discharge->Init(&TheStageObjectManager);
}

// --- creation

BasicItem* CreateItemObject(BasicItem** out, std::uint8_t kind, const std::uint8_t* level) {
    if (out != nullptr) *out = nullptr;
    // Only ground bait and electric balls have a look and a meaning.
    if (kind != kItemGroundBait && kind != kItemElectricBall) return nullptr;
    // Electric balls get the subclass for discharges; ground bait stays a plain BasicItem.
    BasicItem* item = kind == kItemElectricBall ? new EBallItem : new BasicItem;
    item->itemState = kItemInSlot;
    // A null level gives level 0.
    item->level = level != nullptr ? *level : 0;
    item->kind = kind;
    item->life = kItemLife;
    item->throwFactor = kThrowFactor;
    SetUpMeterRecord(item->meterRecord);
    item->CreateTexture();
    item->CreateOrientation();
    item->category = kCategoryItem;
    // 300 + kind gives 301 or 302, matching kTypeGroundBait and kTypeElectricBall.
    item->typeId = 300 + kind;
    if (out != nullptr) *out = item;
    return item;
}

// --- the angler's reach

BasicItem* FindItemNearHook() {
    BasicItem* nearest = nullptr;
    float best = kNearHook;
    for (PtrListNode* n = TheStageObjectManager.Objects().Head(); n != nullptr; n = n->next) {
        auto* object = reinterpret_cast<BasicGameObject*>(n->value);
        // Any living item on the stage is taken, whatever its itemState.
        if (object->category != kCategoryItem || (object->stateBits & kStateNotAliveMask) != 0) {
            continue;
        }
        auto* item = dynamic_cast<BasicItem*>(object);
        if (item == nullptr || item->orientation == nullptr) continue;
        const Vector2& c = item->orientation->centre;
        const float d = std::hypot(c.x - HookPosition.x, c.y - HookPosition.y);
        // A strict less-than means that on equal distance the first item found is kept.
        if (d < best) {
            best = d;
            nearest = item;
        }
    }
    return nearest;
}

void OnFishMeetsBait(BasicItem* item, BasicGameObject* fish) {
    if (fish == nullptr) return;
    PlayerGameObject* player = CurrentPlayer;
    auto* water = dynamic_cast<WaterOrientation*>(fish->orientation);
    if (player != nullptr && item != nullptr && player->heldItem == item) {
        // Any fish may bite a held ground bait; a second one only looks at it.
        if (water != nullptr && water->waterKind == kWaterObjectFish && player->hooked == 0) {
            if (player->CanAct() != 0 && player->HookFishWithItem(fish) == 1) {
                TheGameSystem.SpawnHitEffect();
                TheAudioManager.PlayHitSound(static_cast<std::int32_t>(water->level));
            } else {
                player->LoseFishFromItem(fish);
            }
        }
        // Whatever the outcome, the fish's 0xF00 state bits change.
        fish->ChangeState(0xF00, 0x400, nullptr, 1);
        return;
    }
    fish->ChangeState(0xF00, 0x400, nullptr, 1);
    if (item == nullptr || item->orientation == nullptr) return;
    // A bait being reeled in is released before it is nudged.
    if (player != nullptr && player->hookedObject == item) player->FinishReeling(0);
    BasicOrientation* o = item->orientation;
    // The bait is only pushed once its current motion has settled.
    if (o->IsPhysicsSettled() == 0 || fish->orientation == nullptr) return;
    const Vector2 away{fish->orientation->centre.x - o->centre.x,
                       fish->orientation->centre.y - o->centre.y};
    Vector2 u{};
    NormalizeVector2(u, away);
    // The push scales with the fish's level. A level 3 fish straight to the right gives u = (3,
    // 0), so −20 × 3 = −60 is passed as the x value, away from the fish.
    const float strength = water != nullptr ? static_cast<float>(water->level) : 0.0f;
    u = Vector2{u.x * strength, u.y * strength};
    o->ClearPhysics();
    o->AddWaterMove(1, o->centre.x, 0.0f, 0.0f, -kNudgeSpeed * u.x, 0.0f, -1.0f, 0);
    o->AddWaterMove(2, o->centre.y, 0.0f, 0.0f, -kNudgeSpeed * u.y, 0.0f, -1.0f, 0);
}

void FireEBallItems() {
    for (PtrListNode* n = TheStageObjectManager.Objects().Head(); n != nullptr; n = n->next) {
        auto* object = reinterpret_cast<BasicGameObject*>(n->value);
        // The type id filters before the cast, so only electric balls are asked to discharge.
        if (object->typeId != kTypeElectricBall) continue;
        if (auto* ball = dynamic_cast<EBallItem*>(object)) ball->DischargeStep();
    }
}
