// The angler's side of the items: its four slots, the throw through the throw meter and the
// landing of an item held on the hook.
#include <cstdint>

#include "engine/Buffer/PowerMeter.h"
#include "engine/Commands.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"
#include "engine/PlayerGameObject.h"
#include "engine/Sound/AudioManager.h"
#include "engine/Texture.h"
#include "game/item/Item.h"

namespace {

// Bit of meterFlags set by StartThrowMeter and cleared after each throw. While it is set,
// OnItemKeyPressed ignores every slot key, so only one slot charges at a time.
constexpr std::uint8_t kThrowMeterShown = 0x1;
constexpr float kThrowSpeedScale = 3.75f;
// This cap equals power 1.0 × the fresh throwFactor of 117 (from Item.cpp) × 3.75, so a full-power
// throw of a new item reaches it exactly; larger products are clipped.
constexpr float kMaxThrowSpeed = 438.75f;
// The item starts this far from the angler's centre; x is mirrored when the angler faces the other
// way.
constexpr Vector2 kThrowOffset{32.0f, -16.0f};

// Slot numbers run 1 to 4, while the arrays are indexed n − 1.
bool IsSlot(std::int32_t n) {
    return n >= 1 && n <= 4;
}

}  // namespace

// Only items still listed in a slot are deleted. Thrown items were already unlinked by
// ConsumeSlotItem, so objects owned by the stage manager are not freed here.
void PlayerGameObject::ClearItemSlots() {
    for (std::uint32_t i = 0; i < 4; ++i) {
        for (PtrListNode* n = itemSlots[i].Head(); n != nullptr; n = n->next) {
            delete reinterpret_cast<BasicGameObject*>(n->value);
        }
        itemSlots[i].Clear();
        itemCounts[i] = 0;
        currentItems[i] = nullptr;
    }
}

// A null array is ignored, and records whose id is outside 1..kItemSlotCount are skipped. Each
// entry of itemLevels creates one item.
void PlayerGameObject::SetupItemSlots(const KONTENA_ItemSlot slots[4]) {
    if (slots == nullptr) return;
    for (std::uint32_t r = 0; r < kItemSlotCount; ++r) {
        const KONTENA_ItemSlot& record = slots[r];
        if (record.slotId < 1 || record.slotId > kItemSlotCount) continue;
        const std::uint32_t slot = record.slotId - 1;
        for (const std::uint8_t level : record.itemLevels) {
            BasicItem* item = nullptr;
            // CreateItemObject returns null for kinds other than 1 and 2, so slots 3 and 4 stay
            // empty and their counts stay 0.
            CreateItemObject(&item, static_cast<std::uint8_t>(record.slotId), &level);
            if (item == nullptr) continue;
            itemSlots[slot].PushBack(ItemListValue(item));
            itemCounts[slot] += 1;
        }
        // A slot's number is its items' kind: the record's id names the slot it fills.
        if (itemSlots[slot].Head() != nullptr) {
            // The first item created for the slot becomes the current one that the key throws.
            currentItems[slot] = ItemOfListValue(itemSlots[slot].Head()->value);
        }
    }
}

void PlayerGameObject::OnItemKeyPressed(std::int32_t n) {
    // Rejected while the meter is already shown, for any slot, or when the slot has no current
    // item.
    if (!IsSlot(n) || (meterFlags & kThrowMeterShown) != 0 || currentItems[n - 1] == nullptr) {
        return;
    }
    StartThrowMeter(static_cast<std::uint32_t>(n));
}

void PlayerGameObject::OnItemKeyReleased(std::int32_t n) {
    // Only releasing the key that started the charge throws; other keys' releases are ignored.
    if (!IsSlot(n) || chargingSlot != n) return;
    PowerMeterObject& meter = ThePowerMeterPair.meter1;
    // ThrowItem must run before ConsumeSlotItem, because it reads currentItems[n − 1], which
    // ConsumeSlotItem then advances to the next item.
    ThrowItem(meter.ReadColourUnderIndicator(), static_cast<std::uint32_t>(n));
    meter.Reset();
    ConsumeSlotItem(n);
    meterFlags = static_cast<std::uint8_t>(meterFlags & ~kThrowMeterShown);
    chargingSlot = 0;
}

// With power 0 the flight speed is 0 × factor × 3.75 = 0, so the item only drops from the throw
// offset.
void PlayerGameObject::ThrowChargedItemWeakly() {
    const std::int32_t n = chargingSlot;
    if (!IsSlot(n)) return;
    ThrowItem(0.0f, static_cast<std::uint32_t>(n));
    ThePowerMeterPair.meter1.Reset();
    ConsumeSlotItem(n);
    meterFlags = static_cast<std::uint8_t>(meterFlags & ~kThrowMeterShown);
    chargingSlot = 0;
}

void PlayerGameObject::StartThrowMeter(std::uint32_t n) {
    if (n < 1 || n > 4 || currentItems[n - 1] == nullptr) return;
    PowerMeterObject& meter = ThePowerMeterPair.meter1;
    // The meter takes its period and colour lines from the item's record, which SetUpMeterRecord
    // filled.
    meter.Setup(&currentItems[n - 1]->meterRecord);
    Vector2 position{};
    std::int32_t side = meter.side;
    // GetAimPoint may overwrite both position and side, and Show receives them as updated.
    GetAimPoint(&position, &side, &meter);
    meter.Show(&position, static_cast<std::int8_t>(side));
    meterFlags = static_cast<std::uint8_t>(meterFlags | kThrowMeterShown);
    chargingSlot = static_cast<std::uint8_t>(n);
}

void PlayerGameObject::ThrowItem(float power, std::uint32_t n) {
    if (n < 1 || n > 4 || orientation == nullptr) return;
    BasicItem* item = currentItems[n - 1];
    if (item == nullptr || item->orientation == nullptr) return;
    // Example: power 0.5 with a fresh factor of 117 gives 0.5 × 117 × 3.75 = 219.375. Zeroing
    // throwFactor afterwards makes a second throw of the same item speedless.
    float speed = power * item->throwFactor * kThrowSpeedScale;
    if (speed > kMaxThrowSpeed) speed = kMaxThrowSpeed;
    item->throwFactor = 0.0f;
    Vector2 offset = kThrowOffset;
    // Past the middle of a turn the angler already faces the other way.
    const auto* flip = dynamic_cast<const FlipTexture*>(currentTexture);
    if (flip != nullptr && flip->halfWay != 0) {
        // The texture check and the orientation check below each negate independently, so when
        // both hold the direction flips back.
        speed = -speed;
        offset.x = -offset.x;
    }
    const auto* facing = dynamic_cast<const DynamicOrientation*>(orientation);
    if (facing != nullptr && facing->flipY != 0) {
        speed = -speed;
        offset.x = -offset.x;
    }
    item->flightSpeed = speed;
    const Vector2 start{orientation->centre.x + offset.x, orientation->centre.y + offset.y};
    item->orientation->SetPosition(nullptr, start.x, start.y);
    // The flying state must be set before Init so that BasicItem::Update applies flightSpeed from
    // the first frame.
    item->itemState = kItemFlying;
    TheStageObjectManager.Append(item);
    item->Init(&TheStageObjectManager);
    // Axis 2 is the vertical axis, so this adds only the fall; the sideways motion comes from
    // flightSpeed in BasicItem::Update.
    item->orientation->AddFreeFall(2, item->orientation->centre.y, 100.0f, 0.0f);
    TheAudioManager.PlaySound(kSoundItemThrow);
}

// The next current item is the node after the consumed one, or the list head when it was last. It
// becomes null when it was the only item, and the slot stays unusable until SetupItemSlots.
void PlayerGameObject::ConsumeSlotItem(std::int32_t n) {
    if (!IsSlot(n)) return;
    PtrList& slot = itemSlots[n - 1];
    BasicItem* current = currentItems[n - 1];
    if (current == nullptr) return;
    const std::uintptr_t value = ItemListValue(current);
    PtrListNode* node = slot.Head();
    while (node != nullptr && node->value != value) node = node->next;
    if (node == nullptr) return;
    BasicItem* next = nullptr;
    if (node->next != nullptr) {
        next = ItemOfListValue(node->next->value);
    } else if (slot.Head() != node) {
        next = ItemOfListValue(slot.Head()->value);
    }
    // The item now belongs to the stage manager.
    slot.Remove(value);
    currentItems[n - 1] = next;
    if (itemCounts[n - 1] > 0) itemCounts[n - 1] -= 1;
}

void PlayerGameObject::LandHeldItem() {
    BasicItem* item = heldItem;
    if (item == nullptr) return;
    // The bait's new state depends on the held item's kind: electric ball or otherwise.
    SetState(0x10000, nullptr, 1);
    if (bait != nullptr) {
        bait->SetState(item->kind == kItemElectricBall ? 0x200000 : 0x100000, nullptr, 1);
        if (bait->orientation != nullptr) bait->orientation->angleLimit = 0;
    }
    TheAudioManager.PlaySound(kSoundFgUp);
    if (auto* landing = dynamic_cast<AnimIndexEventTexture*>(currentTexture)) {
        landing->timeInFrame = 0.0;
        landing->frame = 0;
        // The angler stays paused until the first queued command unpauses it at the end of the
        // landing animation.
        busy = 1;
        paused = 1;
        // Old commands are dropped first so they never run together with these three: unpause,
        // stand, then reset the hook to state 1.
        landing->DropCommands();
        auto* commands = new CommandEntry[3];
        auto* unpause = new CS_ChangeGOPause;
        unpause->target = this;
        unpause->pause = 0;
        commands[0].type = kCmdChangeGOPause;
        commands[0].command = unpause;
        auto* stand = new CS_ChangeGOState;
        stand->target = this;
        stand->state = 1;
        commands[1].type = kCmdChangeGOState;
        commands[1].command = stand;
        auto* hook = new CS_ChangeGOState;
        hook->target = bait;
        hook->state = 1;
        commands[2].type = kCmdChangeGOState;
        commands[2].command = hook;
        landing->commands = commands;
        landing->commandCount = 3;
        landing->SetIntervalsFromPlayer(1, true);
    } else {
        // Without the landing animation the angler returns to state 1 at once, and the bait keeps
        // the state set above.
        SetState(1, nullptr, 0);
    }
    item->paused = 1;
    item->stateBits = kStateRemove;
    // Clearing heldItem makes a repeated call return early instead of landing the removed item
    // again.
    heldItem = nullptr;
}
