// Stand-in for the fish population: replacements for caught, eaten and killed fish. Until the
// population code lands no replacement is made.
#pragma once

class BasicGameObject;

// The replacement swimming in for a fish that left the water, or null.
BasicGameObject* CloneFishAtSpawn(BasicGameObject* fish);
