// Stand-ins for the start-up steps still to come (see DeviceStandIns.h).
#include "app/DeviceStandIns.h"

#include "app/DeviceSetup.h"

HRESULT InitDirectInput() { return S_OK; }
HRESULT InitInputActionFormat() { return S_OK; }
void ReleaseDirectInput() {}
HRESULT CreateShaders() { return S_OK; }
void ReleaseShaders() {}
void InitPowerMeters() {}

// The texture list and the three general object lists come with the engine and its textures.
HRESULT LoadGeneralLists() { return S_OK; }
