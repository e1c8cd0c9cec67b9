// Device start-up, restore and shutdown, and the debug log.
#include "app/DeviceSetup.h"

#include <chrono>
#include <cstdio>
#include <future>

#include "BuildKeys.h"
#include "app/HighScoreSortState.h"
#include "app/InputDevices.h"
#include "app/Settings.h"
#include "app/WorkerDialogs.h"
#include "base/Blowfish.h"
#include "base/Random.h"
#include "base/ReadError.h"
#include "base/ShellGlobals.h"
#include "engine/Buffer/PowerMeter.h"
#include "engine/Buffer/Shaders.h"
#include "engine/ObjectManager.h"
#include "engine/Sound/AudioManager.h"
#include "engine/TextureDevice.h"
#include "engine/TextureResource.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/Clock.h"
#include "platform/window/Window.h"

// The Direct3D object from Direct3DCreate8. ChoosePresentationInterval and CreateD3DDevice query
// it, and ShutdownDevices releases it after the device.
IDirect3D8* D3DObject = nullptr;
std::uint32_t AdapterIndex = 0;
// The parameters as CreateD3DDevice built them, before CreateDevice could write into its own copy.
// RestoreLostDevice and RenderFrame reset the device with them.
D3DPRESENT_PARAMETERS PresentParameters{};
// Counts the restore calls that found the device not yet ready to reset. A successful reset clears
// it.
std::int32_t DeviceResetRetryCount = 0;
char WindowTitle[100] = {};

namespace {

// At one restore call per frame and 60 frames a second, 500 calls is about 8 seconds before
// RestoreLostDevice gives up.
constexpr std::int32_t kMaxRestoreAttempts = 500;

// The sound manager's start (the device, and its effects and music decoded) on a thread of its
// own beside the general data's loading: the main menu's first frame does not wait for it,
// its music does.
std::future<HRESULT> g_soundStart;

// Waits on any earlier start first. Otherwise replacing g_soundStart would block in the old
// future's destructor, and the window would not be serviced meanwhile.
void StartSound() {
    WaitForSoundStart();
    g_soundStart = std::async(std::launch::async, [] { return TheAudioManager.Init(); });
}

// The box has no owner window, and its caption is WindowTitle.
void ShowDeviceError(const char* text) {
    MessageBox(nullptr, text, WindowTitle, MB_ICONHAND);
}

// Nulling the pointer after Release lets the restore and ShutdownDevices run again without
// releasing the same object twice.
template <class T>
void ReleaseAndClear(T*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// The first presentation interval some device type offers, or 0 when none does.
UINT ChoosePresentationInterval() {
    // Device types are tried in this order. Intervals are tried in this order within the first
    // type that offers any of them.
    const D3DDEVTYPE types[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF, D3DDEVTYPE_SW};
    const UINT preferred[] = {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_ONE,
                              D3DPRESENT_INTERVAL_TWO, D3DPRESENT_INTERVAL_THREE,
                              D3DPRESENT_INTERVAL_FOUR};
    // The union of all five interval bits: a type whose caps share none of them is skipped.
    UINT any = 0;
    for (UINT bit : preferred) any |= bit;
    for (D3DDEVTYPE type : types) {
        D3DCAPS8 caps{};
        if (FAILED(D3DObject->GetDeviceCaps(AdapterIndex, type, &caps))) continue;
        if ((caps.PresentationIntervals & any) == 0) continue;
        // For example, caps offering ONE and TWO but not IMMEDIATE give ONE.
        for (UINT bit : preferred) {
            if ((caps.PresentationIntervals & bit) != 0) return bit;
        }
    }
    // In full screen, CreateD3DDevice treats 0 as failure.
    return 0;
}

}  // namespace

// Writes nothing unless DebugReport is set. The high byte of each version is the major number and
// the low byte the minor, each read as a signed 8-bit value: a version ending in 0x0101 prints
// Major = 1, Minor = 1.
void ReportDeviceCaps(const D3DCAPS8* caps) {
    if (DebugReport == 0 || caps == nullptr) return;
    char line[96];
    WriteDebugLog("[ DeviceCapsReport ]\n\n");
    std::snprintf(
        line, sizeof line, "VXShaderVersion Major = %d,Minor = %d\n",
        static_cast<int>(static_cast<std::int8_t>((caps->VertexShaderVersion >> 8) & 0xFF)),
        static_cast<int>(static_cast<std::int8_t>(caps->VertexShaderVersion & 0xFF)));
    WriteDebugLog(line);
    std::snprintf(
        line, sizeof line, "PXShaderVersion Major = %d,Minor = %d\n",
        static_cast<int>(static_cast<std::int8_t>((caps->PixelShaderVersion >> 8) & 0xFF)),
        static_cast<int>(static_cast<std::int8_t>(caps->PixelShaderVersion & 0xFF)));
    WriteDebugLog(line);
    WriteDebugLog("\n");
}

HRESULT CreateD3DDevice() {
    // Cleared first, so a failed creation leaves the stored parameters zeroed.
    PresentParameters = D3DPRESENT_PARAMETERS{};
    D3DPRESENT_PARAMETERS params{};
    AdapterIndex = 0;
    D3DDISPLAYMODE mode{};
    D3DObject->GetAdapterDisplayMode(AdapterIndex, &mode);

    // The back buffer is a fixed 640 by 480. Full screen uses A8R8G8B8, while windowed uses the
    // desktop's current format.
    params.BackBufferWidth = 640;
    params.BackBufferHeight = 480;
    params.BackBufferFormat = FullScreen != 0 ? D3DFMT_A8R8G8B8 : mode.Format;
    // A count of 0 is taken by Direct3D as one back buffer.
    params.BackBufferCount = 0;
    params.MultiSampleType = D3DMULTISAMPLE_NONE;
    params.SwapEffect = D3DSWAPEFFECT_FLIP;
    // In windowed mode the device window is left null, so the focus window passed to CreateDevice
    // serves instead.
    params.hDeviceWindow = FullScreen != 0 ? MainWindowHandle : nullptr;
    params.Windowed = FullScreen != 0 ? 0 : 1;
    params.EnableAutoDepthStencil = 0;
    params.AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    params.FullScreen_RefreshRateInHz = 0;
    params.FullScreen_PresentationInterval = 0;

    // Only full screen picks an interval; windowed keeps 0.
    if (FullScreen != 0) {
        params.FullScreen_PresentationInterval = ChoosePresentationInterval();
        if (params.FullScreen_PresentationInterval == 0) {
            ShowDeviceError("GetDeviceCapsに失敗しました。");
            return E_FAIL;
        }
    }

    // From the fastest to the most compatible: a pure hardware device, hardware vertex processing,
    // software vertex processing on the hardware, then the reference rasterizer.
    const struct {
        D3DDEVTYPE type;
        DWORD flags;
    } attempts[] = {
        {D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE},
        {D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
    };
    HRESULT hr = E_FAIL;
    for (const auto& attempt : attempts) {
        // Each attempt gets a fresh copy because CreateDevice may write into the parameters. That
        // way params, and so PresentParameters, keep the original request.
        D3DPRESENT_PARAMETERS tried = params;
        hr = D3DObject->CreateDevice(AdapterIndex, attempt.type, MainWindowHandle, attempt.flags,
                                     &tried, &D3DDevice);
        if (SUCCEEDED(hr)) break;
    }
    // hr is the last attempt's result, so this runs only when all four attempts failed.
    if (FAILED(hr)) {
        ShowDeviceError("Direct3DDeviceの作成に失敗しました。");
        return E_FAIL;
    }
    PresentParameters = params;
    D3DCAPS8 caps{};
    // These are the caps of the device actually created, not of the per-type queries above.
    D3DDevice->GetDeviceCaps(&caps);
    ReportDeviceCaps(&caps);
    return S_OK;
}

// Releases any earlier sprite first, so the same call serves both start-up and the restore after a
// reset.
HRESULT CreateSprite() {
    ReleaseAndClear(D3DSprite);
    if (FAILED(D3DXCreateSprite(D3DDevice, &D3DSprite))) {
        D3DSprite = nullptr;
        return E_FAIL;
    }
    return S_OK;
}

// Standard alpha blending, source times alpha plus destination times one minus alpha, with stage 0
// modulating the texture by the current colour. The result returned is the MINFILTER call's only.
HRESULT SetRenderStates() {
    D3DDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    D3DDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    D3DDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    D3DDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    D3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    D3DDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    D3DDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    D3DDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    D3DDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    const HRESULT hr = D3DDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    // With lighting off, vertex colours are used as given; with culling off, quads draw whichever
    // way they wind.
    D3DDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    return hr;
}

// The session ends at the closing brace, before anything else is created.
HRESULT InitDevices() {
    {
        // Keyed for the .bfe files read from here on; the decoder keys it again per file.
        BlowfishSession keyed(TheBlowfish, qv::keys::kAssetKey, 16);
    }
    D3DObject = Direct3DCreate8(D3D_SDK_VERSION);
    if (D3DObject == nullptr) {
        ShowDeviceError("Direct3Dの作成に失敗しました。");
        // ShutdownDevices copes with a half-built state because each release checks for null.
        ShutdownDevices();
        return E_FAIL;
    }
    using Step = HRESULT (*)();
    // Run in order: the sprite and shaders need the device made by the first step. The first
    // failure shuts everything down and returns that step's code.
    const Step steps[] = {CreateD3DDevice, CreateSprite, InitDirectInput, InitInputActionFormat,
                          CreateShaders};
    HRESULT hr = S_OK;
    for (auto step : steps) {
        hr = step();
        if (FAILED(hr)) {
            ShutdownDevices();
            return hr;
        }
    }
    // The sound thread starts only once every step has succeeded.
    StartSound();
    return hr;
}

// get() leaves the future invalid, so a second call returns S_OK at once. The wait polls every 16
// ms.
HRESULT WaitForSoundStart() {
    if (!g_soundStart.valid()) return S_OK;
    // A box of the sound manager's (a file it cannot read) waits on its thread: the window
    // answers the desktop meanwhile, as under a box of the main thread.
    while (g_soundStart.wait_for(std::chrono::milliseconds(16)) != std::future_status::ready)
        qv::window::KeepWindowsAlive();
    return g_soundStart.get();
}

void FinishSoundStart() {
    // Shows nothing when no start is pending or the start succeeded. Otherwise it fills
    // NoticeRequest and starts the notice thread, whose result sets the modal flag.
    if (!g_soundStart.valid() || SUCCEEDED(WaitForSoundStart())) return;
    NoticeRequest.Set(MainWindowHandle,
                      "音楽再生に適したデバイスが見つかりませんでした。\nゲーム中は、音声出力が"
                      "行われません。",
                      "オーディオデバイス未検出", MB_ICONINFORMATION);
    SetModalFlag(static_cast<std::uint8_t>(StartNoticeThread()));
}

// The lists load while the sound thread decodes. FinishSoundStart comes last, so the main menu
// waits for sound only at the end.
HRESULT InitGameData() {
    const HRESULT hr = LoadGeneralLists();
    if (FAILED(hr)) {
        WaitForSoundStart();  // the start-up ends: no notice
        return hr;
    }
    SetRenderStates();
    ThePowerMeterPair.Init();
    // The frames' own clock: a run on the manual clock replays the same draws.
    SeedRandom(timeGetTime());
    FinishSoundStart();
    return S_OK;
}

// A read error in any list stops the remaining lists. The fix-ups below run only when all four
// lists loaded, since they work on the loaded objects.
HRESULT LoadGeneralLists() {
    try {
        TheTextureResourceMap.LoadTextureList("GeneralTextureFile.txt");
        TheMainMenuObjectManager.LoadObjectList(kListMainMenu, "MainMenuObjectList.txt");
        TheSSObjectManager.LoadObjectList(kListStageSelect, "StageSelectObjectList.txt");
        TheGeneralObjectManager.LoadObjectList(kListGeneral, "GeneralObjectList.txt");
    } catch (EXEP_BasicErrAtFileRead& error) {
        ReportFatalFileReadError(error);
        return E_FAIL;
    }
    TheGeneralObjectManager.FindPlayer();
    TheGeneralObjectManager.BindPaletteTextures();
    TheMainMenuObjectManager.FindCursorObject();
    TheSSObjectManager.DetachActors();
    return S_OK;
}

HRESULT RestoreLostDevice() {
    // With no device there is nothing to restore, and this counts as success.
    if (D3DDevice == nullptr) return S_OK;
    const HRESULT state = D3DDevice->TestCooperativeLevel();
    // Only D3DERR_DEVICENOTRESET allows a Reset. Both a still-lost device and one that reports
    // ready while flagged lost count one more attempt.
    if (state != D3DERR_DEVICENOTRESET) {
        // Lost, or fine while still marked lost: either way one more attempt.
        DeviceResetRetryCount += 1;
        return DeviceResetRetryCount > kMaxRestoreAttempts ? E_FAIL : S_OK;
    }
    // The shaders and the sprite are released before Reset and rebuilt after it.
    ReleaseShaders();
    ReleaseAndClear(D3DSprite);
    // This is a copy, so whatever Reset writes leaves PresentParameters as originally built.
    D3DPRESENT_PARAMETERS params = PresentParameters;
    // On failure the count and IsDeviceLost stay as they are, and RunFrame then posts IDM_EXIT.
    if (FAILED(D3DDevice->Reset(&params))) return E_FAIL;
    CreateSprite();
    CreateShaders();
    SetRenderStates();  // a Reset brings back the default states
    DeviceResetRetryCount = 0;
    IsDeviceLost = 0;
    return S_OK;
}

void ShutdownDevices() {
    // Waits for the sound thread first. The device's objects are released before the device, and
    // the device before the Direct3D object.
    WaitForSoundStart();
    FreeSortDirectionArrays();
    ReleaseShaders();
    ReleaseAndClear(D3DSprite);
    ReleaseAndClear(D3DDevice);
    ReleaseAndClear(D3DObject);
    ReleaseDirectInput();
    // The Direct3D library is our own code, linked in: there is no module to give back.
    if (HasModalThread()) CloseModalThread();
    if (DebugReport != 0) TheDebugLog.Close();
}
