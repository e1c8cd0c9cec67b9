// Stand-ins for the angler's bite dispatch, which the fish code calls when a mouth reaches its
// target. Until the angler code lands a bite does nothing but tell an observer a test set.
#pragma once

class BasicGameObject;

void OnWaterObjectBite(BasicGameObject* biter, BasicGameObject* target);

namespace qv::pending {

// Set by tests; null in the game.
extern void (*BiteObserver)(BasicGameObject* biter, BasicGameObject* target);

}  // namespace qv::pending
