// "Debug.txt" in the player's folder: written only when the settings ask for it (DEBUGREPORT 1).
// The entry opens it,
// the device shutdown closes it; any layer may add a line.
#pragma once

#include <cstdint>

#include "base/NuvFile.h"

extern std::int32_t DebugReport;  // the setting; 0 keeps the log shut
extern NUV_File TheDebugLog;

// Writes text to the log while DebugReport is set.
void WriteDebugLog(const char* text);
