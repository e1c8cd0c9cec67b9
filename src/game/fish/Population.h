// Keeping the stage stocked: the replacement of a fish that goes, and the per-frame pass that
// lets wandering fish and enemies look for something to chase.
#pragma once

class BasicGameObject;
struct GameServices;

// A new fish like the one that goes, swimming in towards its spawn position; null when the
// object has no water orientation.
BasicGameObject* CloneFishAtSpawn(BasicGameObject* fish);

// Each frame of play, from the frame driver: wandering fish and enemies look for something to
// chase.
void LureSearchPass();

// The fish code's entry of the game services: the behaviour class of orientation kind 3.
void FillFishServices(GameServices& s);
