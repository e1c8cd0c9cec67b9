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

enum PhysicsKind : std::uint8_t {
    kPhysicsFreeFall = 1,
    kPhysicsBounceAndFreeFall = 2,
    kPhysicsWaterMove = 3,
};

// base + g t^2 + c on one axis (1 x, 2 y).
class Physics_FreeFall : public Physics_Base {
  public:
    Physics_FreeFall(std::uint8_t axis, float base, float g, float c);

    void Clear() override;
    void Update(float dt) override;
    // A clock with a duration stops once it has run that long.
    std::uint8_t IsActive() const override;
    void Apply(Vector2* point) override;
    float GetOffset() const override { return offset; }
    void SetStartOffset(float newC) override { c = newC; }
    std::uint8_t GetAxis() const override { return axis; }
    float GetBase() const override { return base; }
    void SetBase(float newBase) override { base = newBase; }

    std::uint8_t kind = kPhysicsFreeFall;
    float t = 0.0f;
    float duration = -1.0f;  // below 0: endless
    mutable std::uint8_t active = 1;
    float g = 0.0f;
    float c = 0.0f;
    float base = 0.0f;
    std::uint8_t axis = 0;
    float offset = 0.0f;

  protected:
    void Write(Vector2* point, float value) const;
};

// A rise of sqrt(t) k2 k1 + c up to a cap, then a free fall from the top of the rise.
class Physics_BounceAndFreeFall : public Physics_FreeFall {
  public:
    Physics_BounceAndFreeFall(std::uint8_t axis, float base, float g, float c, float k1, float k2);

    void Clear() override;
    void Update(float dt) override;
    void Apply(Vector2* point) override;

    float k1 = 0.0f;
    std::uint8_t rising = 1;
    float k2 = 0.0f;
    float cap = 0.0f;
    float switchTime = 0.0f;

  protected:
    float RiseAt() const;
};

// A slowing drift up to a tenth of the bounce's cap, kept inside the water.
class Physics_WaterMove : public Physics_BounceAndFreeFall {
  public:
    Physics_WaterMove(std::uint8_t axis, float base, float g, float c, float k1, float k2,
                      float duration, std::uint32_t drift);

    void Update(float dt) override;
    void Apply(Vector2* point) override;

    std::uint32_t drift = 0;
};
