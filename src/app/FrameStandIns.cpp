// Stand-ins for the scene state, bubble bursts, lure search and upload flag.
#include "app/FrameStandIns.h"

#include <mutex>

#include "app/ShellState.h"
#include "platform/window/Clock.h"

SceneState TheSceneState;
BubbleBurstList TheBubbleBurstList;
std::atomic<std::int32_t> IsNetworkBusy{0};

namespace qv::standin {
namespace {
std::mutex g_mutex;
std::vector<std::string> g_trace;
}  // namespace

void Record(std::string what) {
    std::lock_guard lock(g_mutex);
    if (g_trace.size() < 100000) g_trace.push_back(std::move(what));
}

std::vector<std::string> TakeTrace() {
    std::lock_guard lock(g_mutex);
    return std::exchange(g_trace, {});
}

}  // namespace qv::standin

void SceneState::UpdateIntroOutro(double) {
    qv::standin::Record("Scene.UpdateIntroOutro");
}
void SceneState::Reset() {
    qv::standin::Record("Scene.Reset");
}

void ChangeScene(std::uint8_t scene, const std::uint8_t*) {
    qv::standin::Record("ChangeScene " + std::to_string(scene));
    TheSceneState.Reset();
    TheSceneState.scene = scene;
    LastFrameTime = timeGetTime();
}

void BubbleBurstList::Update(float) {
    qv::standin::Record("Bubbles.Update");
}
void LureSearchPass() {
    qv::standin::Record("LureSearchPass");
}
void ShibireListUpdateStandIn(float) {
    qv::standin::Record("Shibire.Update");
}
void PlayerUpdateMovementStandIn(PlayerGameObject*, double) {
    qv::standin::Record("Player.UpdateMovement");
}
