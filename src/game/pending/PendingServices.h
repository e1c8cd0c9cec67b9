// Stand-ins for the game services whose code is still to come: each does nothing (or the least
// the frame needs) and keeps the name of the function it stands in for. The code that replaces
// a subsystem drops its file here and its line in FillPendingServices.
#pragma once

struct GameServices;

// Fills every entry still served by a stand-in.
void FillPendingServices(GameServices& s);
