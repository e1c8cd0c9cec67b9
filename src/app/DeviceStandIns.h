// Device start-up steps whose subsystems are not in the tree yet. Each stand-in succeeds and
// does nothing; the input devices, the shaders and the power meters replace them.
#pragma once

#include "platform/common/Win32Types.h"

HRESULT InitDirectInput();
HRESULT InitInputActionFormat();
void ReleaseDirectInput();
HRESULT CreateShaders();
void ReleaseShaders();
// ThePowerMeterPair's Init, once the power meter exists.
void InitPowerMeters();
