// One-axis motion elements that an orientation runs each frame. The orientation owns its
// elements and deletes them through this base.
#pragma once

#include <cstdint>

#include "base/Vector2.h"

class Physics_Base {
  public:
    Physics_Base() = default;
    Physics_Base(const Physics_Base&) = default;
    Physics_Base& operator=(const Physics_Base&) = default;
    virtual ~Physics_Base() = default;

    virtual void Clear() = 0;
    virtual void Update(float dt) = 0;
    virtual std::uint8_t IsActive() const = 0;
    virtual void Apply(Vector2* point) = 0;
    virtual float GetOffset() const = 0;
    virtual void SetStartOffset(float c) = 0;
    virtual std::uint8_t GetAxis() const = 0;
    virtual float GetBase() const = 0;
    virtual void SetBase(float base) = 0;
};
