// TheGameSystem, the one object the factory, spawner and file members are called on.
#include "base/GameSystem.h"

GameSystem TheGameSystem;
