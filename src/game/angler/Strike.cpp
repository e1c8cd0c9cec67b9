// The strike: what reaches the hook, the hook meter and how a strike ends, by a catch, an item
// taken onto the hook or a loss.
#include <cstdio>

#include "base/GameSystem.h"
#include "engine/Buffer/PowerMeter.h"
#include "engine/Effect.h"
#include "engine/ObjectManager.h"
#include "engine/Sound/AudioManager.h"
#include "engine/Texture.h"
#include "game/angler/Angler.h"
#include "game/angler/AnglerParts.h"
#include "game/item/Item.h"
#include "game/paralysis/BubbleBurst.h"
#include "game/scene/StageFlow.h"

using namespace angler;

namespace {

// Scales the item strike's hook-meter period by fish level: level 2 multiplies it by 0.7407407,
// level 3 by 0.5882353 and level 4 by 0.5, while any other level, including 0 and 1, leaves it
// unchanged. A period of 2.0 at level 4 becomes 1.0, so the meter sweeps twice as fast.
float HookMeterLevelFactor(std::uint32_t level) {
    switch (level) {
        case 2:
            return 0.7407407f;
        case 3:
            return 0.5882353f;
        case 4:
            return 0.5f;
        default:
            return 1.0f;
    }
}

// Returns the object as a BasicItem only when its type id is ground bait or electric ball. Null or
// any other type gives null without trying the cast, and the dynamic_cast itself still gives null
// for an object that is no BasicItem.
BasicItem* AsItem(BasicGameObject* object) {
    if (object == nullptr ||
        (object->typeId != kTypeGroundBait && object->typeId != kTypeElectricBall)) {
        return nullptr;
    }
    return dynamic_cast<BasicItem*>(object);
}

// How a loss differs by its cause.
struct Loss {
    // The cause of the loss, which is put into its lost state and sent back. It is null when
    // nothing bit, as when an item is let go.
    BasicGameObject* biter;
    // Set only for a fish or enemy loss: the caught chain falls as dead fish.
    bool dropChain;
    bool preyJoins;         // a fish of level 2 or more carries one more prey away
    std::int32_t slowDown;  // -1: the catch level
};

// The common steps of a loss after its own first steps.
void RunLoss(PlayerGameObject& p, const Loss& loss) {
    // A loss in the frame that ended the stage (an enemy after the last chance) costs nothing
    // more and starts nothing over the outro.
    if (StageHasEnded()) return;
    // Effect, sound and chain drop come before the state change, and the biter is handled after
    // the chance is taken.
    TheGameSystem.SpawnLostEffect();
    TheAudioManager.PlaySound(kSoundLost);
    if (loss.dropChain) p.DropChainAsDeadFish();
    // Kept for the slow-down at the end, used when slowDown is -1.
    const std::uint32_t level = p.catchLevel;
    p.ChangeState(0xF00, kStateLost, nullptr, 1);
    // Each loss that passes the stage-end check costs exactly one chance.
    AddChances(-1);
    if (loss.biter != nullptr) loss.biter->ChangeState(0xF00, kStateLost, nullptr, 1);
    p.ResetBaitToRodTip();
    // Only a biter with a water orientation gets this. A fish of level 2 or more gains one carried
    // prey when preyJoins is set, bubbles burst at its mouth, and its animation is rewound, paused
    // and given a bite-back command; without an animation texture it moves back at once.
    if (WaterOrientation* w = WaterOf(loss.biter)) {
        if (loss.preyJoins && w->waterKind == kWaterObjectFish && w->level >= 2) {
            w->carriedPrey += 1;
        }
        const Vector2 mouth = MouthOf(*w);
        TheBubbleBurstList.Add(&mouth, 3, w->level);
        if (auto* anim = dynamic_cast<AnimationTexture*>(loss.biter->currentTexture)) {
            anim->frame = 0;
            anim->timeInFrame = 0.0;
            anim->SetSpeedFactor(1.0f);
            loss.biter->paused = 1;
            SetBiteBackCommand(anim, w);
        } else {
            w->BiteToMoveBack();
        }
    }
    // For example, LoseFish passes -1, so at catch level 3 the look slows by 3. LoseFishFromItem
    // passes 1, and an item release passes 0.
    const std::int32_t slow = loss.slowDown < 0 ? static_cast<std::int32_t>(level) : loss.slowDown;
    if (auto* anim = dynamic_cast<AnimationTexture*>(p.currentTexture)) {
        p.paused = 1;
        SetUnpauseCommands(anim, &p, nullptr);
        // One slow-down per loss: the look starts again from its own speed.
        anim->SetSpeedFactor(1.0f);
        anim->SlowDown(static_cast<std::uint8_t>(slow));
    }
}

// Unpauses the held item so its dying state and Death01 colour effect can run, then forgets it.
// With no held item nothing happens.
void KillHeldItem(PlayerGameObject& p) {
    BasicItem* item = p.heldItem;
    if (item == nullptr) return;
    item->paused = 0;
    item->SetState(kStateDying, nullptr, 1);
    TheEffectManager.StartDeath01(item);
    p.heldItem = nullptr;
}

}  // namespace

namespace angler {

// Does nothing without bait. Otherwise LevelBit builds the look bits from 0x100 and the catch
// level. On a hard stage both the bits and the mask move up four bits, so the mask 0xF00 becomes
// 0xF000.
void ShowBiteLook(PlayerGameObject& p) {
    if (p.bait == nullptr) return;
    std::uint32_t bits = LevelBit(0x100, p.catchLevel);
    std::uint32_t mask = 0xF00;
    if (IsHardStage()) {
        bits <<= 4;
        mask = 0xF000;
    }
    p.bait->ChangeState(mask, bits, nullptr, 1);
}

}  // namespace angler

namespace {

// A fish on the hook, or on the item held on it: the meter starts beside the hook.
std::uint32_t StartStrike(PlayerGameObject& p, BasicGameObject* fish, bool onItem) {
    // Returns 0 and touches nothing when the fish has no water orientation, otherwise 1.
    WaterOrientation* w = WaterOf(fish);
    if (w == nullptr) return 0;
    // The level factor below multiplies whatever period StartHookMeter left on meter2, so this
    // call must come first.
    p.StartHookMeter(w->hookMeterFile);
    // Larger fish sweep the meter faster on an item.
    if (onItem) ThePowerMeterPair.meter2.period *= HookMeterLevelFactor(w->level);
    // FinishReeling and LoseIfHooked read these two fields to know which object the strike is
    // about.
    p.hooked = 1;
    p.hookedObject = fish;
    NoteKeysHeldAtStrike(p);
    p.ChangeState(0xF00, kStateStrike, nullptr, 1);
    fish->ChangeState(0xF00, 0x200, nullptr, 1);
    // On a held item the bait keeps its look; only a bare hook shows the bite look.
    if (!onItem) ShowBiteLook(p);
    if (p.bait != nullptr) {
        p.bait->orientation->angleLimit = 180;
        if (p.bait->currentTexture != nullptr) p.bait->currentTexture->rotationOffset = 0.0f;
    }
    fish->paused = 1;
    TheBubbleBurstList.Add(&HookPosition, 1, w->level);
    return 1;
}

}  // namespace

// Routes a bite by the biter's water kind and the target's type id. An enemy on the hook causes a
// loss when CanHookFish allows it and otherwise backs off. A fish on the hook is hooked only when
// nothing is hooked yet, CanHookFish allows it and the player can act; when it could be hooked but
// the player cannot act, it is lost. Ids 11 to 14 go to OnFishMeetsFish, ground bait goes to
// OnFishMeetsBait, and any other water kind is ignored.
void OnWaterObjectBite(BasicGameObject* biter, BasicGameObject* target) {
    WaterOrientation* w = WaterOf(biter);
    PlayerGameObject* p = CurrentPlayer;
    if (w == nullptr || target == nullptr || p == nullptr) return;
    const std::int32_t id = target->typeId;
    if (w->waterKind == kWaterObjectEnemy) {
        if (id == kTypeHook) {
            if (p->CanHookFish(w) != 0)
                p->OnEnemyHitsBait(biter);
            else
                w->BiteToMoveBack();
        } else if (id == kTypeGroundBait) {
            OnFishMeetsBait(dynamic_cast<BasicItem*>(target), biter);
        }
        return;
    }
    if (w->waterKind != kWaterObjectFish) return;
    if (id == kTypeHook) {
        // While one fish is hooked, every other fish that reaches the hook backs off.
        if (p->hooked != 0 || p->CanHookFish(w) == 0) {
            w->BiteToMoveBack();
        } else if (p->CanAct() != 0) {
            p->HookFish(biter);
            TheGameSystem.SpawnHitEffect();
            TheAudioManager.PlayHitSound(static_cast<std::int32_t>(w->level));
        } else {
            p->LoseFish(biter);
        }
    } else if (id >= 11 && id <= 14) {
        OnFishMeetsFish(biter, target);
    } else if (id == kTypeGroundBait) {
        OnFishMeetsBait(dynamic_cast<BasicItem*>(target), biter);
    }
}

// Keeps the meter inside a 480-high screen. With a meter height of 40 and an aim y of 460, y
// becomes 439 (480 - 40 - 1). Bit 2 of meterFlags, set below, is cleared again by FinishReeling
// and LoseIfHooked. The result is always 1.
std::uint32_t PlayerGameObject::StartHookMeter(const char* file) {
    FishingPMObject& meter = ThePowerMeterPair.meter2;
    ThePowerMeterPair.LoadPowerMeter(file, &meter);
    Vector2 at{};
    std::int32_t side = meter.side;
    GetAimPoint(&at, &side, &meter);
    if (at.y + PowerMeterHeight >= 480.0f) at.y = 480.0f - PowerMeterHeight - 1.0f;
    meter.Show(&at, static_cast<std::int8_t>(side));
    meterFlags |= 2;
    return 1;
}

std::uint32_t PlayerGameObject::HookFish(BasicGameObject* fish) {
    return StartStrike(*this, fish, false);
}

std::uint32_t PlayerGameObject::HookFishWithItem(BasicGameObject* fish) {
    return StartStrike(*this, fish, true);
}

void PlayerGameObject::PickUpItem(BasicItem* item) {
    if (item == nullptr) return;
    TheGameSystem.SpawnHitEffect();
    TheAudioManager.PlayHitSound(0);
    char file[32];
    // The meter depends on item kind and stage: kind 2 in stage 3 loads "Item_EBall_03.txt", and
    // any other kind loads "Item_Makie_03.txt".
    std::snprintf(file, sizeof file, item->kind == 2 ? "Item_EBall_0%d.txt" : "Item_Makie_0%d.txt",
                  static_cast<int>(CurrentStage));
    StartHookMeter(file);
    hooked = 1;
    itemOnHook = 1;
    hookedObject = item;
    NoteKeysHeldAtStrike(*this);
    ChangeState(0xF00, kStateStrike, nullptr, 1);
    ShowBiteLook(*this);
    // Physics is cleared and the item paused so it stays at the hook during the strike.
    if (item->orientation != nullptr) item->orientation->ClearPhysics();
    item->paused = 1;
}

// Meter 1 ends in a weak throw of the charged item, and meter 2, the hook meter, ends the strike
// as a failure. Other ids do nothing.
void PlayerGameObject::OnPowerMeterResult(std::uint8_t meterId) {
    if (meterId == 1) {
        ThrowChargedItemWeakly();
    } else if (meterId == 2) {
        FinishReeling(0);
    }
}

// A result of 1 is a success, -1 lets the hook meter's IsHookHit decide, and 0 or any other value
// is a failure. Which outcome runs depends on whether an item is on the hook, an item is held, or
// only a fish is hooked.
void PlayerGameObject::FinishReeling(std::int32_t result) {
    // Player and bait states are cleared before the outcome, so the outcome's own state changes,
    // such as the lost state from RunLoss, come later and stay.
    ChangeState(0xF00, 0, nullptr, 1);
    if (bait != nullptr) bait->ChangeState(IsHardStage() ? 0xF000 : 0xF00, 0, nullptr, 1);
    const bool success = result == 1 || (result == -1 && ThePowerMeterPair.meter2.IsHookHit() != 0);
    if (success) {
        if (itemOnHook != 0)
            TakeHookedItem();
        else if (heldItem != nullptr)
            CatchFishFromItem();
        else
            CatchHookedFish();
    } else {
        if (itemOnHook != 0)
            ReleaseItem(AsItem(hookedObject), 0);
        else if (heldItem != nullptr)
            LoseFishFromItem(hookedObject);
        else
            LoseFish(hookedObject);
    }
    // Cleared only after the outcome, because each branch reads itemOnHook, heldItem or
    // hookedObject.
    hooked = 0;
    itemOnHook = 0;
    hookedObject = nullptr;
    ThePowerMeterPair.meter2.Reset();
    meterFlags &= static_cast<std::uint8_t>(~2u);
}

// Moves the hooked item to the hook and makes it the held item. heldItem becomes null when
// hookedObject is not ground bait or an electric ball.
void PlayerGameObject::TakeHookedItem() {
    if (hookedObject != nullptr && hookedObject->orientation != nullptr) {
        hookedObject->orientation->centre = HookPosition;
    }
    TheGameSystem.SpawnGetEffect();
    TheAudioManager.PlayGetSound(0);
    heldItem = AsItem(hookedObject);
}

void PlayerGameObject::ReleaseHeldItem() {
    // A fish on the held item: the strike's end decides what becomes of the item.
    if (hooked != 0 && itemOnHook == 0 && heldItem != nullptr) return;
    // A quiet release: the item is only unpaused, and no loss or chance is taken.
    ReleaseItem(heldItem, 1);
    heldItem = nullptr;
}

// A nonzero quiet only unpauses the item. Zero ends the flip turn and runs a loss with no biter,
// no chain drop and a slow-down of 0.
void PlayerGameObject::ReleaseItem(BasicItem* item, std::int32_t quiet) {
    if (quiet != 0) {
        if (item != nullptr) item->paused = 0;
        return;
    }
    FinishFlipTurn();
    if (item != nullptr) item->paused = 0;
    RunLoss(*this, Loss{nullptr, false, false, 0});
}

// The chain drops, a fish of level 2 or more carries one more prey, and the look slows by the
// catch level.
void PlayerGameObject::LoseFish(BasicGameObject* fish) {
    FinishFlipTurn();
    RunLoss(*this, Loss{fish, true, true, -1});
}

// The held item dies, the chain stays, and the look slows by 1.
void PlayerGameObject::LoseFishFromItem(BasicGameObject* fish) {
    FinishFlipTurn();
    KillHeldItem(*this);
    RunLoss(*this, Loss{fish, false, false, 1});
}

// A running strike is first ended with result 0, which runs its own outcome; otherwise a held item
// is let go quietly. Only then does the enemy's loss run, with a chain drop and a catch-level
// slow-down.
void PlayerGameObject::OnEnemyHitsBait(BasicGameObject* enemy) {
    FinishFlipTurn();
    if (hooked != 0) {
        FinishReeling(0);
    } else if (heldItem != nullptr) {
        ReleaseHeldItem();
    }
    RunLoss(*this, Loss{enemy, true, false, -1});
}

// Returns 0 and does nothing unless object is the hooked object. It performs the loss steps itself
// rather than through RunLoss, so there is no stage-end check and no bite-back. With a held item,
// that item dies and the slow-down is 1; otherwise the chain drops, the bait state is cleared and
// the slow-down is the catch level.
std::uint32_t PlayerGameObject::LoseIfHooked(BasicGameObject* object) {
    if (object == nullptr || object != hookedObject) return 0;
    FinishFlipTurn();
    TheGameSystem.SpawnLostEffect();
    TheAudioManager.PlaySound(kSoundLost);
    object->ChangeState(0xF00, 0, nullptr, 1);
    std::uint32_t level = catchLevel;
    if (heldItem != nullptr) {
        KillHeldItem(*this);
        level = 1;
    } else {
        DropChainAsDeadFish();
        if (bait != nullptr) bait->ChangeState(IsHardStage() ? 0xF000 : 0xF00, 0, nullptr, 1);
    }
    // The state is cleared first and then set to lost, in the same order as FinishReeling followed
    // by RunLoss.
    ChangeState(0xF00, 0, nullptr, 1);
    ChangeState(0xF00, kStateLost, nullptr, 1);
    AddChances(-1);
    ResetBaitToRodTip();
    hooked = 0;
    hookedObject = nullptr;
    ThePowerMeterPair.meter2.Reset();
    meterFlags &= static_cast<std::uint8_t>(~2u);
    if (auto* anim = dynamic_cast<AnimationTexture*>(currentTexture)) {
        paused = 1;
        SetUnpauseCommands(anim, this, nullptr);
        anim->SetSpeedFactor(1.0f);
        anim->SlowDown(static_cast<std::uint8_t>(level));
    }
    return 1;
}
