// The shell's part of the game services and their installation at start-up.
#pragma once

#include "engine/GameServices.h"

// The shell's entries: the input configuration screen, the worker-dialog starters and the
// posting of window commands.
void FillShellServices(GameServices& s);

// The whole table: the game's entries and the shell's.
GameServices BuildGameServices();

// Installs the table. When an entry is missing nothing is installed, a box names the entry
// and the start ends: false.
bool StartGameServices(const GameServices& services);
