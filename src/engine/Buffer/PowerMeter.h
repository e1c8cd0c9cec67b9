// The two power meters: a 10 by 64 bar with a colour gradient and a triangle that climbs its
// side. What lies under the triangle's tip is read back from the render target: its red is
// the throw strength, or against a threshold whether a fish is hooked.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Buffer/BufferObject.h"
#include "platform/gfx/D3DTypes.h"

class PlayerGameObject;

inline constexpr float PowerMeterWidth = 10.0f;
inline constexpr float PowerMeterHeight = 64.0f;

// The parameters of a meter.
class KONTENA_PowerMeterPrim {
  public:
    KONTENA_PowerMeterPrim() = default;
    KONTENA_PowerMeterPrim(const KONTENA_PowerMeterPrim& other);
    KONTENA_PowerMeterPrim& operator=(const KONTENA_PowerMeterPrim& other);
    virtual ~KONTENA_PowerMeterPrim() = default;

    // n Y lines (none for 0), positions 0 and colours transparent black.
    void SetNumYLine(std::uint32_t n);

    std::int32_t sweeps = -1;  // low 16 bits: passes, 0xFFFF endless
    std::uint32_t numYLine = 0;
    std::unique_ptr<float[]> yLinePositions;  // pixels from the top of the bar
    std::unique_ptr<D3DXCOLOR[]> yLineColours;
    D3DXCOLOR colourA{0.0f, 0.0f, 0.0f, 1.0f};  // bottom
    D3DXCOLOR colourB{1.0f, 1.0f, 1.0f, 1.0f};  // top
    float period = 0.0f;                        // seconds per pass
};

class KONTENA_FishingPMP : public KONTENA_PowerMeterPrim {
  public:
    float hookThreshold = 0.0f;
};

class PowerMeterObject : public BasicBufferObject {
  public:
    PowerMeterObject();

    void Update(double dt) override;
    void Draw() override;
    void CreateOrientation() override;
    void BuildVertices(const KONTENA_PowerMeterPrim* k) override;
    virtual void Setup(const KONTENA_PowerMeterPrim* k);

    // Shows the meter beside anchor; for side -1 the caller's anchor moves 10 to the left.
    void Show(Vector2* anchor, std::int8_t meterSide);
    void Move(Vector2* anchor, std::int8_t meterSide);
    void Reset();
    // The red of the drawn pixel under the indicator's tip, 0 to 1; 0 when it cannot be read.
    float ReadColourUnderIndicator() const;

    std::uint8_t meterId = 0;  // 1 throw, 2 hook
    double elapsed = 0.0;
    float period = 0.0f;
    std::uint16_t sweeps = 0xFFFF;
    PMTriangle indicator;
    std::int8_t side = 1;
    std::uint8_t sideChanged = 0;
};

class FishingPMObject : public PowerMeterObject {
  public:
    void Setup(const KONTENA_PowerMeterPrim* k) override;
    std::uint32_t IsHookHit() const;

    float hookThreshold = 0.0f;
};

class PowerMeterPair {
  public:
    void Init();
    // Reads a PowerMeter file into target and sets it up: 1. Raises EXEP_BasicErrAtFileRead.
    std::int32_t LoadPowerMeter(const char* fileName, PowerMeterObject* target);
    void Update(double dt);
    void Draw();
    void Reset();

    PowerMeterObject meter1;  // throw
    FishingPMObject meter2;   // hook
};

extern PowerMeterPair ThePowerMeterPair;

// Percent heights of successive bands from the top to positions, capped at the bottom.
void YLinePercentToPixels(std::uint32_t n, float* values);
