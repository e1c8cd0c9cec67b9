// The held-controls set.
#include "platform/input/HeldControls.h"

#include <algorithm>

namespace qv::input {

// A key or button rests on any value but kButtonDown. An axis rests only strictly inside
// (-kAxisRest, kAxisRest), so 199 rests and 200 or -200 is held. A wheel always rests, because a
// notch leaves nothing held. A hat rests only at kHatCentred.
bool HeldControls::AtRest(const Control& control, std::int32_t value) {
    switch (control.kind) {
        case ControlKind::kKey:
        case ControlKind::kButton:
            return value != kButtonDown;
        case ControlKind::kAxis:
            return value < kAxisRest && value > -kAxisRest;
        case ControlKind::kWheel:
            return true;
        case ControlKind::kHat:
            return static_cast<std::uint32_t>(value) == kHatCentred;
    }
    // Reached only for a kind outside the switch, so Follow never keeps such a control.
    return true;
}

bool HeldControls::Has(const Control& control) const {
    return std::find(held_, held_ + count_, control) != held_ + count_;
}

// A control already present reports true without a second entry, so the set never holds
// duplicates. The fullness check comes after that, so a full set still answers true for a member.
bool HeldControls::Add(const Control& control) {
    if (Has(control)) return true;
    if (count_ == kCapacity) return false;
    held_[count_++] = control;
    return true;
}

// Order is not kept: the last entry fills the freed slot, so removing A from {A, B, C} leaves {C,
// B}.
void HeldControls::Remove(const Control& control) {
    Control* end = held_ + count_;
    Control* at = std::find(held_, end, control);
    if (at == end) return;
    *at = held_[--count_];
}

// When the set is full, a newly held control goes unrecorded. Bringing an absent control to rest
// changes nothing.
void HeldControls::Follow(const Control& control, std::int32_t value) {
    if (AtRest(control, value)) {
        Remove(control);
    } else {
        Add(control);
    }
}

}  // namespace qv::input
