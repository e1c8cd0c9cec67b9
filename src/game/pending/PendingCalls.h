// What the stand-ins of the angler and fish code were asked. The tests install an observer;
// the game leaves it null and the stand-ins only do their small part.
#pragma once

class BasicGameObject;

extern void (*PendingCallObserver)(const char* call, const BasicGameObject* object, float value);

// Tells the observer, when one is installed.
void ObservePendingCall(const char* call, const BasicGameObject* object, float value);
