// "Debug.txt": opened by the entry when the settings ask for it, closed at shutdown.
#include "base/DebugLog.h"

std::int32_t DebugReport = 0;
NUV_File TheDebugLog;

void WriteDebugLog(const char* text) {
    if (DebugReport != 0) TheDebugLog.WriteString(text);
}
