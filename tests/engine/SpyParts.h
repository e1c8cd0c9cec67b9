// Textures, physics elements and water orientations that record what the engine asks of them.
#pragma once

#include <vector>

#include "engine/GameObject.h"
#include "engine/Physics.h"
#include "engine/Texture.h"
#include "engine/WaterOrientation.h"

namespace qv::test {

struct DrawCall {
    const BasicGameObject* owner;
    bool hasOffset;
    Vector2 offset;
};

inline std::vector<DrawCall>& DrawLog() {
    static std::vector<DrawCall> log;
    return log;
}

class SpyTexture : public BasicTexture {
  public:
    explicit SpyTexture(std::uint32_t mask) { taiouState = mask; }
    void Update(double) override { ++updates; }
    void Reset() override { ++resets; }
    void Draw(BasicOrientation*, BasicGameObject* owner, const Vector2* offset) override {
        DrawLog().push_back({owner, offset != nullptr, offset ? *offset : Vector2{0, 0}});
    }
    int updates = 0;
    int resets = 0;
};

inline SpyTexture* AddSpy(BasicGameObject& object, std::uint32_t mask) {
    auto* t = new SpyTexture(mask);
    object.textures.PushBack(reinterpret_cast<std::uintptr_t>(t));
    object.textureCount += 1;
    return t;
}

class SpyPhysics : public Physics_Base {
  public:
    explicit SpyPhysics(int* updates) : updates_(updates) {}
    void Clear() override {}
    void Update(float) override { ++*updates_; }
    std::uint8_t IsActive() const override { return 1; }
    void Apply(Vector2*) override {}
    float GetOffset() const override { return 0.0f; }
    void SetStartOffset(float) override {}
    std::uint8_t GetAxis() const override { return 2; }
    float GetBase() const override { return 0.0f; }
    void SetBase(float) override {}

  private:
    int* updates_;
};

// A water object without the game's behaviour: it stays where it is.
class StillWaterOrientation : public WaterOrientation {
  public:
    WaterOrientation* Clone() const override { return new StillWaterOrientation(*this); }
    std::int32_t SpotTarget() override { return 0; }
    void StartEscape(const Vector2*) override { ++escapes; }
    void BiteToMoveBack() override { ++bitesBack; }
    void RecalcMovePoint() override { ++recalcs; }
    void StartSpeedRamp(float) override {}
    float GetReactRadius() const override { return 0.0f; }
    float GetShockScore(float) const override { return 0.0f; }
    int escapes = 0;
    int bitesBack = 0;
    int recalcs = 0;
};

inline WaterOrientation* NewStillWater() {
    return new StillWaterOrientation;
}

}  // namespace qv::test
