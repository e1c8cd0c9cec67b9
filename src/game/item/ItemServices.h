// The game services served by the paralysis and bubble lists and the event effects.
#pragma once

struct GameServices;

void FillItemServices(GameServices& s);
