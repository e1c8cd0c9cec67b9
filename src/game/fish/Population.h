// Keeping the stage stocked: the replacement of a fish that goes, and the per-frame pass that
// lets wandering fish and enemies look for something to chase.
#pragma once

class BasicGameObject;
struct GameServices;

// A new fish like the one that goes, swimming in towards its spawn position; null when the
// object has no water orientation.
BasicGameObject* CloneFishAtSpawn(BasicGameObject* fish);

// The fish code's entries of the game services: the behaviour class of orientation kind 3 and
// the per-frame lure pass.
void FillFishServices(GameServices& s);
