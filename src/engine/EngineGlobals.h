// The engine's global state as a whole.
#pragma once

// Every object list emptied and unbound, the stage's own objects, the select screen's actors
// and walk, the clocks' fractions, the time commands, the effects and the data cache gone, and
// no stage or player current: the engine as before its first list. The program's end runs it,
// and so does a process that loads many lists one after another (the data check, the tests,
// the fuzz targets).
void ClearEngineState();
