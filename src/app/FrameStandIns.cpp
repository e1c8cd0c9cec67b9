// Stand-ins for the scene state, bubble bursts, lure search and upload flag.
#include "app/FrameStandIns.h"

#include <mutex>

#include "app/ShellState.h"
#include "engine/GameServices.h"
#include "platform/window/Clock.h"

// Atomic because the upload thread writes it while RunFrame reads it and skips frames while it is
// nonzero.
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
    // Hands over the trace and leaves an empty one behind.
    return std::exchange(g_trace, {});
}

}  // namespace qv::standin

void BubbleBurstsUpdateStandIn(float dt) {
    qv::standin::Record("Bubbles.Update");
    // The game's entry runs only once the services carry it.
    if (TheGameServices.updateBubbleBursts != nullptr) TheGameServices.updateBubbleBursts(dt);
}
void LureSearchPass() {
    qv::standin::Record("LureSearchPass");
}
void ShibireListUpdateStandIn(float dt) {
    qv::standin::Record("Shibire.Update");
    if (TheGameServices.updateParalysis != nullptr) TheGameServices.updateParalysis(dt);
}
void PlayerUpdateMovementStandIn(PlayerGameObject*, double) {
    qv::standin::Record("Player.UpdateMovement");
}
