// A small set of controls away from rest, without allocation: what a device holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/input/Controls.h"

namespace qv::input {

// Controls away from rest (a key or button down, a stick out of its centre, a hat pushed), at
// most kCapacity of them; allocation-free.
class HeldControls {
  public:
    static constexpr std::size_t kCapacity = 32;
    // An axis below this magnitude is at rest, as the game's dead zone counts it.
    static constexpr std::int32_t kAxisRest = 200;
    static bool AtRest(const Control& control, std::int32_t value);

    bool Has(const Control& control) const;
    // False when full.
    bool Add(const Control& control);
    void Remove(const Control& control);
    void Clear() { count_ = 0; }
    // The control's new value: held or at rest.
    void Follow(const Control& control, std::int32_t value);
    std::size_t Size() const { return count_; }

  private:
    Control held_[kCapacity]{};
    std::size_t count_ = 0;
};

}  // namespace qv::input
