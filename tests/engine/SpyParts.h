// Textures and physics elements that record what the engine asks of them.
#pragma once

#include <vector>

#include "engine/GameObject.h"
#include "engine/Physics.h"
#include "engine/Texture.h"
#include "support/RecordingServices.h"

namespace qv::test {

// One draw request seen by a SpyTexture; when the engine passes no offset, hasOffset is false and
// offset is zero.
struct DrawCall {
    const BasicGameObject* owner;
    bool hasOffset;
    Vector2 offset;
};

// One log shared by every SpyTexture in the process, kept in a function-local static; nothing here
// clears it.
inline std::vector<DrawCall>& DrawLog() {
    static std::vector<DrawCall> log;
    return log;
}

class SpyTexture : public BasicTexture {
  public:
    // The mask becomes the texture's taiouState.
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
    // The texture pointer is stored as an integer in the object's list, and the count is raised to
    // match; the returned pointer lets a test read the counters.
    object.textures.PushBack(reinterpret_cast<std::uintptr_t>(t));
    object.textureCount += 1;
    return t;
}

class SpyPhysics : public Physics_Base {
  public:
    // Counts Update calls through the caller's int, which must outlive this object. The other
    // overrides return fixed values: always active, axis 2, offset and base 0.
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

}  // namespace qv::test
