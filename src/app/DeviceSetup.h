// Bringing the devices up and down: the Direct3D object and device, the sprite, input, the
// shaders and the sound manager; the data that lives for the whole run; the restore after a
// device loss; the debug log with the capabilities report.
#pragma once

#include <cstdint>

#include "base/DebugLog.h"
#include "engine/TextureDevice.h"
#include "platform/common/Win32Types.h"
#include "platform/gfx/D3DX.h"
#include "platform/gfx/Device.h"

extern IDirect3D8* D3DObject;
extern std::uint32_t AdapterIndex;
extern D3DPRESENT_PARAMETERS PresentParameters;
extern std::int32_t DeviceResetRetryCount;
extern char WindowTitle[100];      // string-table entry 103; caption of the device error boxes
extern std::int32_t IsDeviceLost;  // set by a full-screen re-activation, cleared by the restore

// Starts the sound manager last, on a thread of its own; InitGameData waits for it at its end
// and shows the notice when it failed (FinishSoundStart).
HRESULT InitDevices();
HRESULT InitGameData();
// Waits for the sound manager's start begun by InitDevices; on its failure fills the notice
// and starts it on the worker (IsModal its result). Nothing when no start is pending.
void FinishSoundStart();
// Waits for that start without a notice (a start-up or run that ends); its result, S_OK when
// none was pending.
HRESULT WaitForSoundStart();
HRESULT LoadGeneralLists();
HRESULT CreateD3DDevice();
HRESULT CreateSprite();
HRESULT SetRenderStates();
HRESULT RestoreLostDevice();
void ShutdownDevices();  // safe to call more than once

void ReportDeviceCaps(const D3DCAPS8* caps);
