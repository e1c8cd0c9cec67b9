#include "base/GameSystem.h"

GameSystem TheGameSystem;
