// GameSystem: the data-free global object on which the settings, the definition-file factory,
// the spawners and the high-score file functions are called. Each subsystem defines the
// members it owns.
#pragma once

#include <cstdint>

class GameSystem {
public:
    // Reads "Setting.txt" from the base folder; 1 on success, raises EXEP_BasicErrAtFileRead.
    std::int32_t LoadSettings();
};

extern GameSystem TheGameSystem;
