// An effect file as anything at all, loaded for each value type an effect drives and then
// played for a few frames.
#include <cstdint>

#include "FuzzEngine.h"
#include "FuzzSupport.h"
#include "engine/Effect.h"
#include "engine/EngineGlobals.h"
#include "engine/GameObject.h"

namespace {

template <typename T>
void Load(T* live, T* slot, BasicGameObject& object) {
    qv::fuzz::ReportingReadErrors(
        [&] { TheEffectManager.LoadEffect<T>("E.txt", live, slot, &object, 1); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::StartEngine();
    qv::fuzz::WriteInput("Effect/E.txt", data, size);
    {
        BasicGameObject object;
        Load<Vector2>(&object.effectScale, &object.effectPosition, object);
        Load<Colour4>(&object.effectColour, &object.effectColour, object);
        std::int16_t angle = 0;
        std::int16_t slot = 0;
        Load<std::int16_t>(&angle, &slot, object);
        for (int i = 0; i < 8; ++i) {
            TheEffectManager.Update(0.25);
            TheEffectManager.ApplyAll();
        }
        TheEffectManager.Clear();
    }
    ClearEngineState();
    return 0;
}
