// The power meters: their files, bar, triangle and the colour read under its tip.
#include "engine/Buffer/PowerMeter.h"

#include <cmath>
#include <cstring>

#include "base/BfeDecoder.h"
#include "base/DataFileCache.h"
#include "base/ReadError.h"
#include "base/ShellGlobals.h"
#include "base/TempFileGuard.h"
#include "engine/Buffer/Shaders.h"
#include "engine/DefinitionLines.h"
#include "engine/GameServices.h"
#include "engine/Orientation.h"
#include "engine/PlayerGameObject.h"
#include "engine/TextureDevice.h"
#include "platform/fs/Paths.h"

using qv::engine::ReadKeyValueAt;

// The one pair the game drives. Its meters have no orientation until Init runs, so until then
// Show, Move and the colour read all return at once.
PowerMeterPair ThePowerMeterPair;

namespace {

// More Y lines than a 64-pixel bar can show are a broken file, not an allocation.
constexpr std::uint32_t kMaxYLines = 1024;

std::uint32_t ColourByte(float c) {
    if (c >= 1.0f) return 255;
    if (c <= 0.0f) return 0;
    return static_cast<std::uint32_t>(c * 255.0f + 0.5f);
}

// Packs alpha into the top byte and then red, green and blue, the ARGB order of
// ScreenVertex::diffuse. For example, opaque red (1, 0, 0, 1) gives 0xFFFF0000.
std::uint32_t PackMeterColour(const D3DXCOLOR& c) {
    return ColourByte(c.a) << 24 | ColourByte(c.r) << 16 | ColourByte(c.g) << 8 | ColourByte(c.b);
}

// The inverse of PackMeterColour: each byte is multiplied by 1/255. For example, 0x80FF0000 gives
// red 1, green 0, blue 0 and alpha about 0.502.
D3DXCOLOR ColourOfArgb(std::uint32_t argb) {
    constexpr float kByte = 0.003921569f;
    return D3DXCOLOR(static_cast<float>((argb >> 16) & 0xFF) * kByte,
                     static_cast<float>((argb >> 8) & 0xFF) * kByte,
                     static_cast<float>(argb & 0xFF) * kByte,
                     static_cast<float>((argb >> 24) & 0xFF) * kByte);
}

// z 0 and rhw 1 make a pre-transformed vertex. x and y are relative to the meter's position, with
// y growing downwards from the top of the bar.
ScreenVertex Vertex(float x, float y, const D3DXCOLOR& c) {
    return ScreenVertex{x, y, 0.0f, 1.0f, PackMeterColour(c)};
}

// Closes only an open file, so the closer does no harm when the cache could not open one.
void CloseFile(NUV_File& file) {
    if (file.IsOpen()) file.Close();
}

// Closes the cached file on every way out of the reader.
struct FileCloser {
    explicit FileCloser(NUV_File& f) : file(f) {}
    ~FileCloser() { CloseFile(file); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;
    NUV_File& file;
};

}  // namespace

// --- KONTENA_PowerMeterPrim

KONTENA_PowerMeterPrim::KONTENA_PowerMeterPrim(const KONTENA_PowerMeterPrim& other) {
    *this = other;
}

// The guard is needed because SetNumYLine frees this object's arrays first; on self-assignment
// that would destroy the source before it is copied.
KONTENA_PowerMeterPrim& KONTENA_PowerMeterPrim::operator=(const KONTENA_PowerMeterPrim& other) {
    if (this == &other) return *this;
    sweeps = other.sweeps;
    // A source missing either array counts as having no Y lines, so the copy loop never reads a
    // null array.
    SetNumYLine(other.yLinePositions && other.yLineColours ? other.numYLine : 0);
    for (std::uint32_t i = 0; i < numYLine; ++i) {
        yLinePositions[i] = other.yLinePositions[i];
        yLineColours[i] = other.yLineColours[i];
    }
    colourA = other.colourA;
    colourB = other.colourB;
    period = other.period;
    return *this;
}

// Any previous arrays are freed before the new ones are made. For 0, both stay null, which Setup
// and operator= read as no Y lines.
void KONTENA_PowerMeterPrim::SetNumYLine(std::uint32_t n) {
    numYLine = n;
    yLinePositions.reset();
    yLineColours.reset();
    if (n == 0) return;
    yLinePositions = std::make_unique<float[]>(n);
    yLineColours = std::make_unique<D3DXCOLOR[]>(n);
}

// The values are cumulative: each band's percent of the 64-pixel height is added to the previous
// position. For example, {25, 50, 40} gives 16, then 48, then 73.6, which is capped to 64.
void YLinePercentToPixels(std::uint32_t n, float* values) {
    if (values == nullptr) return;
    float s = 0.0f;
    for (std::uint32_t i = 0; i < n; ++i) {
        s = s + PowerMeterHeight * values[i] * 0.01f;
        if (s > PowerMeterHeight) s = PowerMeterHeight;
        values[i] = s;
    }
}

// --- PowerMeterObject

PowerMeterObject::PowerMeterObject() {
    // The strip runs over rows of two vertices, left and right, from the top of the bar to its
    // bottom.
    primitiveType = D3DPT_TRIANGLESTRIP;
}

// The orientation is made only once. Later calls reuse it and just reset its size to the bar's.
void PowerMeterObject::CreateOrientation() {
    if (orientation == nullptr) orientation = new BasicOrientation;
    orientation->size = Vector2{PowerMeterWidth, PowerMeterHeight};
}

// Fills only the top row (colourB) and the bottom row (colourA). Setup fills the rows in between
// with the Y lines, and the strip shades each band between neighbouring rows.
void PowerMeterObject::BuildVertices(const KONTENA_PowerMeterPrim* k) {
    if (k == nullptr || !baseVertices || vertexCount < 4) return;
    baseVertices[0] = Vertex(0.0f, 0.0f, k->colourB);
    baseVertices[1] = Vertex(PowerMeterWidth, 0.0f, k->colourB);
    baseVertices[vertexCount - 2] = Vertex(0.0f, PowerMeterHeight, k->colourA);
    baseVertices[vertexCount - 1] = Vertex(PowerMeterWidth, PowerMeterHeight, k->colourA);
}

// Needs two vertices per Y line plus the top and bottom rows. For example, 2 lines give 8 vertices
// and 6 strip triangles. sweeps keeps only the low 16 bits, so a file's -1 becomes 0xFFFF, which
// never counts down.
void PowerMeterObject::Setup(const KONTENA_PowerMeterPrim* k) {
    if (k == nullptr) return;
    sweeps = static_cast<std::uint16_t>(k->sweeps & 0xFFFF);
    period = k->period;
    const std::uint32_t lines = k->yLinePositions && k->yLineColours ? k->numYLine : 0;
    MakeVertexArrays(2 * lines + 4);
    BuildVertices(k);
    for (std::uint32_t i = 0; i < lines; ++i) {
        baseVertices[2 + 2 * i] = Vertex(0.0f, k->yLinePositions[i], k->yLineColours[i]);
        baseVertices[3 + 2 * i] = Vertex(PowerMeterWidth, k->yLinePositions[i], k->yLineColours[i]);
    }
    primitiveCount = vertexCount - 2;
    // Only a meter with Y lines is set hidden here; without them the state stays as it was.
    if (lines > 0) state = kBufferHidden;
}

// The triangle goes on the side away from the bar, its position 8 pixels (half its height) above
// the bar's bottom. For example, anchor (100, 50) on side 1 puts the bar at x 100 and the triangle
// at (84, 106). On side -1 the bar moves to x 90 and the triangle sits at x 100.
void PowerMeterObject::Show(Vector2* anchor, std::int8_t meterSide) {
    if (anchor == nullptr || orientation == nullptr) return;
    side = meterSide;
    // A side changed while hidden must not keep the shown meter undrawn.
    sideChanged = 0;
    const Vector2 start = *anchor;
    if (meterSide < 0) anchor->x -= PowerMeterWidth;
    orientation->centre = *anchor;
    orientation->initialCentre = *anchor;
    state = kBufferShown;
    const Vector2 tipAt{meterSide > 0 ? start.x - PMTriangleSize.x : start.x,
                        start.y + PowerMeterHeight - PMTriangleSize.y * 0.5f};
    indicator.SetPosition(&tipAt);
    indicator.state = kBufferShown;
}

// The meter is flagged when its side differs from the last one. PowerMeterPair::Draw then skips
// meter1 until Show clears the flag. Only the triangle's x follows, so its climb in y goes on.
void PowerMeterObject::Move(Vector2* anchor, std::int8_t meterSide) {
    if (anchor == nullptr || orientation == nullptr) return;
    sideChanged = meterSide != side ? 1 : 0;
    side = meterSide;
    const float x0 = anchor->x;
    if (meterSide < 0) anchor->x -= PowerMeterWidth;
    orientation->centre = *anchor;
    if (indicator.orientation != nullptr) {
        indicator.orientation->centre.x = meterSide > 0 ? x0 - PMTriangleSize.x : x0;
    }
}

// The triangle climbs the full 64 pixels once per period. For example, with period 2 and elapsed
// 0.5 it is 16 pixels above its start.
void PowerMeterObject::Update(double dt) {
    if (state != kBufferShown) return;
    // A meter without a positive period has no pass to run.
    if (!(period > 0.0f)) return;
    elapsed = elapsed + dt;
    if (elapsed > period) {
        // 0xFFFF means endless passes. Otherwise each pass that ends counts one down, and the last
        // one reports meterId for the current player and leaves the triangle where it stopped.
        if (sweeps != 0xFFFF) {
            sweeps = static_cast<std::uint16_t>(sweeps - 1);
            if (sweeps == 0) {
                if (CurrentPlayer != nullptr)
                    TheGameServices.powerMeterResult(CurrentPlayer, meterId);
                return;
            }
        }
        // Keeps the time inside the new pass. For example, period 2 and elapsed 2.5 give 0.5.
        elapsed = std::fmod(elapsed, static_cast<double>(period));
    }
    if (indicator.orientation != nullptr) {
        indicator.orientation->centre.y = static_cast<float>(
            indicator.orientation->initialCentre.y - (PowerMeterHeight / period) * elapsed);
    }
}

// The bar is drawn first so the triangle lies over it.
void PowerMeterObject::Draw() {
    BasicBufferObject::Draw();
    indicator.Draw();
}

// sweeps and period keep their values; only Setup sets them again.
void PowerMeterObject::Reset() {
    state = kBufferHidden;
    elapsed = 0.0;
    indicator.state = kBufferHidden;
}

// Reads a one-pixel-high rectangle, 5 pixels wide from the bar's left edge, on the row 8 below the
// triangle's centre, where its tip is. The last pixel, 4 in from the edge, is read as a 32-bit
// ARGB value. For example, 0xFFCC0000 gives 204/255 = 0.8. The surface ref is released on every
// return.
float PowerMeterObject::ReadColourUnderIndicator() const {
    if (D3DDevice == nullptr || orientation == nullptr || indicator.orientation == nullptr) {
        return 0.0f;
    }
    IDirect3DSurface8* raw = nullptr;
    if (FAILED(D3DDevice->GetRenderTarget(&raw)) || raw == nullptr) return 0.0f;
    auto target = qv::gfx::ComRef<IDirect3DSurface8>::Adopt(raw);
    const auto top = static_cast<std::int32_t>(indicator.orientation->centre.y + 8.0f);
    const auto left = static_cast<std::int32_t>(orientation->centre.x);
    const auto right = static_cast<std::int32_t>(static_cast<float>(left) + 5.0f);
    const RECT rect{left, top, right, top + 1};
    D3DLOCKED_RECT locked{};
    if (FAILED(target->LockRect(&locked, &rect, D3DLOCK_READONLY)) || locked.pBits == nullptr) {
        return 0.0f;
    }
    const std::uint32_t argb = static_cast<const std::uint32_t*>(locked.pBits)[right - left - 1];
    target->UnlockRect();
    return static_cast<float>((argb >> 16) & 0xFF) * 0.003921569f;
}

// --- FishingPMObject

void FishingPMObject::Setup(const KONTENA_PowerMeterPrim* k) {
    // The threshold is taken only from a KONTENA_FishingPMP. Any other parameter set leaves the
    // previous threshold in place.
    PowerMeterObject::Setup(k);
    if (const auto* fishing = dynamic_cast<const KONTENA_FishingPMP*>(k)) {
        hookThreshold = fishing->hookThreshold;
    }
}

// A failed read gives 0, which still counts as a hit when the threshold is 0 or below.
std::uint32_t FishingPMObject::IsHookHit() const {
    return ReadColourUnderIndicator() >= hookThreshold ? 1u : 0u;
}

// --- PowerMeterPair

void PowerMeterPair::Init() {
    // Must run before loading or showing. It gives the meters ids 1 and 2, builds each triangle
    // and its orientation, and links each triangle back to its meter.
    PowerMeterObject* meters[] = {&meter1, &meter2};
    for (std::uint8_t i = 0; i < 2; ++i) {
        PowerMeterObject& m = *meters[i];
        m.CreateOrientation();
        m.meterId = static_cast<std::uint8_t>(i + 1);
        m.indicator.BuildVertices(nullptr);
        m.indicator.CreateOrientation();
        m.indicator.owner = &m;
    }
}

// The keys are read in a fixed order: LineYSpecific, PMOType, BasicMeterInfo, HookMeterInfo (type
// 2 only), NumYLine, then one YLineInfo per line. Every failure raises, so the only return value
// is 1.
std::int32_t PowerMeterPair::LoadPowerMeter(const char* fileName, PowerMeterObject* target) {
    ParseFileInfo info;
    char path[kMaxPath];
    const char* name = fileName != nullptr ? fileName : "";
    if (name[0] == '\0' || target == nullptr ||
        !qv::fs::JoinDataPath(path, sizeof path, BaseDirectory, "PowerMeter", name)) {
        // An empty name would name the folder itself.
        info.fileName = std::string(BaseDirectory) + "/PowerMeter/" + name;
        RaiseReadError(info, kReadErrOpen);
    }
    TempFileGuard guard;
    // The path is replaced by that of the decoded copy. The guard takes it only afterwards, so a
    // failed decode leaves nothing to delete.
    TheBfeDecoder.MakeDecodedTempFile(path, sizeof path);
    guard.Set(path);
    info.fileName = path;
    NUV_File& file = TheDataFileCache.Open(kDataFilePowerMeter, path, sizeof path, info);
    // Declared after the guard, so it is destroyed first: the file is closed before its decoded
    // copy is deleted.
    FileCloser closer(file);
    if (!file.IsOpen()) RaiseReadError(info, kReadErrOpen);
    info.file = &file;
    info.lineNumber = 0;

    std::int32_t lineYSpecific = 0;
    std::int32_t type = 0;
    ReadKeyValueAt(file, info, "LineYSpecific", KeyLine::kAfterComments, ",%d", &lineYSpecific);
    ReadKeyValueAt(file, info, "PMOType", KeyLine::kDirect, ",%d", &type);
    const bool hookMeter = dynamic_cast<FishingPMObject*>(target) != nullptr;
    // The hook meter needs the threshold of type 2; no other type has a container.
    if ((type != 1 && type != 2) || (hookMeter && type != 2)) RaiseScanError(info, 0);
    // k owns the parameters only for the load; Setup copies what the meter keeps.
    std::unique_ptr<KONTENA_PowerMeterPrim> k;
    if (type == 2) {
        k = std::make_unique<KONTENA_FishingPMP>();
    } else {
        k = std::make_unique<KONTENA_PowerMeterPrim>();
    }
    // Read as 16 bits and widened with its sign, so -1 becomes 0xFFFFFFFF, whose low 16 bits mean
    // endless passes.
    std::int16_t sweeps = 0;
    std::uint32_t argbA = 0;
    std::uint32_t argbB = 0;
    ReadKeyValueAt(file, info, "BasicMeterInfo", KeyLine::kDirect, ",%f,%hd,%x,%x", &k->period,
                   &sweeps, &argbA, &argbB);
    // The update divides by the period.
    if (!(k->period > 0.0f)) RaiseScanError(info, 0);
    k->sweeps = sweeps;
    k->colourA = ColourOfArgb(argbA);
    k->colourB = ColourOfArgb(argbB);
    if (type == 2) {
        ReadKeyValueAt(file, info, "HookMeterInfo", KeyLine::kDirect, ",%f",
                       &static_cast<KONTENA_FishingPMP&>(*k).hookThreshold);
    }
    std::int32_t lines = 0;
    ReadKeyValueAt(file, info, "NumYLine", KeyLine::kDirect, ",%d", &lines);
    // A negative count turns into a huge unsigned one. For example, -1 becomes 4294967295, which
    // the kMaxYLines check refuses.
    const auto count = static_cast<std::uint32_t>(lines);
    if (count > kMaxYLines) RaiseScanError(info, 0);
    k->SetNumYLine(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t argb = 0;
        ReadKeyValueAt(file, info, "YLineInfo", KeyLine::kDirect, ",%f,%x", &k->yLinePositions[i],
                       &argb);
        k->yLineColours[i] = ColourOfArgb(argb);
    }
    // LineYSpecific 2 gives the positions as percent bands; any other value keeps them as pixels.
    if (lineYSpecific == 2) YLinePercentToPixels(count, k->yLinePositions.get());
    target->Setup(k.get());
    return 1;
}

void PowerMeterPair::Update(double dt) {
    meter1.Update(dt);
    meter2.Update(dt);
}

// The FVF is set through SetVertexShader, so the meters draw with the fixed vertex path and the
// program's pixel shader. Pixel shader 0 afterwards returns to fixed-function pixels.
void PowerMeterPair::Draw() {
    if (D3DDevice == nullptr) return;
    D3DDevice->SetPixelShader(PixelShaderHandle);
    D3DDevice->SetVertexShader(kScreenVertexFvf);
    // Only meter1 is held back after a side change.
    if (meter1.state == kBufferShown && meter1.sideChanged == 0) meter1.Draw();
    if (meter2.state == kBufferShown) meter2.Draw();
    D3DDevice->SetPixelShader(0);
}

// Unlike PowerMeterObject::Reset, this leaves both triangles' states as they are.
void PowerMeterPair::Reset() {
    meter1.state = kBufferHidden;
    meter1.elapsed = 0.0;
    meter2.state = kBufferHidden;
    meter2.elapsed = 0.0;
}
