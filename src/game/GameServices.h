// The game's part of the game services: every entry the game serves, from each subsystem.
#pragma once

struct GameServices;

void FillGameServices(GameServices& s);
