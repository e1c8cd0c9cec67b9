// Sprite textures: their classes, reader, animation and drawing.
#include "engine/Texture.h"

#include <cstring>
#include <typeinfo>

#include "base/MathUtil.h"
#include "engine/DefinitionLines.h"
#include "engine/GameObject.h"
#include "engine/Orientation.h"
#include "engine/PlayerGameObject.h"
#include "engine/TextureDevice.h"
#include "engine/TextureResource.h"

using qv::engine::ReadKeyValueAt;

// The basic and animation kinds share the plain container, because ReadTextureDrawInfo reads no
// extra line for them. textureType is stored so the reader can choose which TextureAddInfo values
// to read. Unknown kinds give null.
std::unique_ptr<KONTENA_BasicTexture> NewTextureKontena(std::uint32_t textureType) {
    std::unique_ptr<KONTENA_BasicTexture> out;
    switch (textureType) {
        case kTextureBasic:
        case kTextureAnimation:
            out = std::make_unique<KONTENA_BasicTexture>();
            break;
        case kTextureNumber:
            out = std::make_unique<KONTENA_NumberTexture>();
            break;
        case kTexturePalette:
            out = std::make_unique<KONTENA_PaletteTexture>();
            break;
        case kTextureFlip:
            out = std::make_unique<KONTENA_FlipTexture>();
            break;
        case kTextureAnimIndexEvent:
            out = std::make_unique<KONTENA_AIET>();
            break;
        default:
            return nullptr;
    }
    out->textureType = textureType;
    return out;
}

// The caller owns the new texture. Unknown types give null.
BasicTexture* NewTextureOfType(std::uint32_t textureType) {
    switch (textureType) {
        case kTextureBasic:
            return new BasicTexture;
        case kTextureNumber:
            return new NumberTexture;
        case kTextureAnimation:
            return new AnimationTexture;
        case kTexturePalette:
            return new PaletteTexture;
        case kTextureFlip:
            return new FlipTexture;
        case kTextureAnimIndexEvent:
            return new AnimIndexEventTexture;
        default:
            return nullptr;
    }
}

// --- BasicTexture

void BasicTexture::InitFromKontena(const KONTENA_BasicTexture* c) {
    // The colour is stored as packed ARGB and converted here. Only the low byte of originAtCentre
    // is kept.
    if (c == nullptr) return;
    textureType = c->textureType;
    pivot = c->pivot;
    rotationOffset = static_cast<float>(c->rotationOffset);
    taiouState = c->taiouState;
    xFlipAllowed = c->xFlipAllowed;
    yFlipAllowed = c->yFlipAllowed;
    colourMode = c->colourMode;
    colour = ColourFromArgb(c->colour);
    originAtCentre = static_cast<std::uint8_t>(c->originAtCentre & 0xFF);
}

namespace {

// The first frame (or the whole still image) as an inclusive rectangle.
void TakeResource(BasicTexture& t, BasicTextureResource* r) {
    // For a frame-strip resource that is not a still file, source covers one frame rather than the
    // whole sheet. A 16x24 frame gives RECT{0,0,15,23}, because right and bottom are inclusive.
    t.resource = r;
    Vector2 size = r->textureSize;
    const auto* strip = dynamic_cast<const NumberTextureResource*>(r);
    if (r->fileType != kTextureFileStill && strip != nullptr) size = strip->framePixelSize;
    t.source = RECT{0, 0, static_cast<std::int32_t>(size.x - 1.0f),
                    static_cast<std::int32_t>(size.y - 1.0f)};
}

// The orientation's draw position plus the optional offset; the caller must pass a non-null
// orientation.
Vector2 DrawPositionOf(BasicOrientation* orientation, const Vector2* offset) {
    Vector2 at{0.0f, 0.0f};
    orientation->GetDrawPosition(&at);
    if (offset != nullptr) {
        at.x += offset->x;
        at.y += offset->y;
    }
    return at;
}

}  // namespace

// An unknown name leaves the current resource and source untouched.
void BasicTexture::SetTexture(const char* name) {
    BasicTextureResource* r = TheTextureResourceMap.Find(name);
    if (r != nullptr) TakeResource(*this, r);
}

void BasicTexture::Update(double) {}

void BasicTexture::Draw(BasicOrientation* orientation, BasicGameObject* owner,
                        const Vector2* offset) {
    if (orientation == nullptr) return;
    const Vector2 at = DrawPositionOf(orientation, offset);
    DrawSprite(orientation, owner, &source, &at);
}

// Moves the source rectangle right by whole frame widths and wraps onto the rows below once it
// passes the sheet width. With no resource or a zero width there is no wrapping.
void BasicTexture::GetFrameRect(RECT* out, std::int32_t frame) const {
    if (out == nullptr) return;
    const std::int32_t w = source.right - source.left + 1;
    const std::int32_t h = source.bottom - source.top + 1;
    const double step = static_cast<double>(w) * frame;
    std::int32_t left = static_cast<std::int32_t>(source.left + step);
    std::int32_t right = static_cast<std::int32_t>(source.right + step);
    std::int32_t top = source.top;
    std::int32_t bottom = source.bottom;
    const float width = resource != nullptr ? resource->textureSize.x : 0.0f;
    // Example: source {0,0,15,23} on a sheet 64 wide, frame 5. The step is 80, so left is 80 and
    // right is 95. That gives rows = 1 and across = 64, so the result is {16,24,31,47}.
    if (width > 0.0f && static_cast<float>(left) >= width) {
        const auto rows = static_cast<std::int32_t>(static_cast<float>(left) / width);
        const auto across = static_cast<std::int32_t>(static_cast<float>(rows) * width);
        left -= across;
        right -= across;
        top += rows * h;
        bottom += rows * h;
    }
    *out = RECT{left, top, right, bottom};
}

// Mode 1 uses the colour as it is. Mode 2 round-trips it through packed bytes, clamping and
// rounding each channel. Mode 4 inverts every packed channel including alpha, so opaque white
// becomes transparent black. Mode 10 maps -1..1 onto 0..1, so 0 becomes 0.5. Any other mode gives
// opaque white.
Colour4 SpriteModeColour(std::uint32_t mode, const Colour4& c) {
    switch (mode) {
        case 1:
            return c;
        case 2: {
            const std::uint32_t argb = PackSpriteColour(c);
            return ColourFromArgb(argb);
        }
        case 4:
            return ColourFromArgb(~PackSpriteColour(c));
        case 10:
            return Colour4{(c.r + 1.0f) * 0.5f, (c.g + 1.0f) * 0.5f, (c.b + 1.0f) * 0.5f,
                           (c.a + 1.0f) * 0.5f};
        default:
            return Colour4{1.0f, 1.0f, 1.0f, 1.0f};
    }
}

// Each channel is clamped to 0..1 and rounded, so 0.5 gives 128. Channels are packed alpha, red,
// green, blue from the high byte down, the D3DCOLOR order.
std::uint32_t PackSpriteColour(const Colour4& c) {
    auto byte = [](float v) -> std::uint32_t {
        if (v >= 1.0f) return 255;
        if (v <= 0.0f) return 0;
        return static_cast<std::uint32_t>(v * 255.0f + 0.5f);
    };
    return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// A background fade takes precedence over the modal dimming. Scene 3 scales the colour by f toward
// black and raises alpha toward 1 as f falls: f = 0.25 and alpha 0.6 give 1 - 0.25 * 0.4 = 0.9.
// Scene 5 blends toward grey by f. The modal state moves each channel halfway toward kDim. A dead
// fish's alpha is forced to 0.7 after all of this.
Colour4 ApplyGlobalColourChanges(Colour4 c, std::int32_t ownerTypeId) {
    const SpriteFrameState& frame = TheSpriteFrameState;
    if (IsBackgroundFading != 0) {
        const float f = frame.fadeFactor;
        if (frame.scene == 3) {
            c.r *= f;
            c.g *= f;
            c.b *= f;
            c.a = 1.0f - f * (1.0f - c.a);
        } else if (frame.scene == 5) {
            constexpr float kGrey = 0.50196081f;
            c.r += (kGrey - c.r) * f;
            c.g += (kGrey - c.g) * f;
            c.b += (kGrey - c.b) * f;
            c.a += (1.0f - c.a) * f;
        }
    } else if (frame.isModal != 0) {
        constexpr float kDim = 0.18823531f;
        c.r += (kDim - c.r) * 0.5f;
        c.g += (kDim - c.g) * 0.5f;
        c.b += (kDim - c.b) * 0.5f;
        c.a += (1.0f - c.a) * 0.5f;
    }
    if (ownerTypeId == kTypeDeadFish) c.a = 0.7f;
    return c;
}

void BasicTexture::DrawSprite(BasicOrientation* orientation, BasicGameObject* owner,
                              const RECT* rect, const Vector2* position) {
    // Nothing is drawn without a resource texture, an orientation and the sprite interface.
    if (resource == nullptr || resource->texture == nullptr || orientation == nullptr) return;
    if (D3DSprite == nullptr) return;
    const RECT drawn = rect != nullptr ? *rect : source;
    Vector2 at{0.0f, 0.0f};
    if (position != nullptr) {
        at = *position;
    } else {
        orientation->GetDrawPosition(&at);
    }
    const std::uint32_t effects = owner != nullptr ? owner->effectBits : 0;
    // The rolling effect replaces the orientation's angle. rotationOffset is added in degrees
    // before the sum is turned into radians.
    const std::int16_t angle =
        (effects & kEffectBitRolling) != 0 ? owner->effectRolling : orientation->drawnAngle;
    const float rotation = (static_cast<float>(angle) + rotationOffset) * 0.017453292f;
    // An owner's colour effect replaces the mode colour. The global fade and modal changes apply
    // to either one.
    Colour4 c = (effects & kEffectBitColour) != 0 ? owner->effectColour
                                                  : SpriteModeColour(colourMode, colour);
    c = ApplyGlobalColourChanges(c, owner != nullptr ? owner->typeId : 0);
    const D3DCOLOR packed = PackSpriteColour(c);

    // The flash is drawn only outside fades and the modal state. The texture stage interpolates
    // between the diffuse colour and the texel, weighted by the flash colour. After the draw the
    // stage goes back to modulating the texel with the current colour.
    const bool flash = TheSpriteFrameState.isModal == 0 && IsBackgroundFading == 0 &&
                       (effects & kEffectBitFlash) != 0 && D3DDevice != nullptr;
    if (flash) {
        D3DDevice->SetRenderState(D3DRS_TEXTUREFACTOR, PackSpriteColour(owner->effectColour));
        D3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_LERP);
        D3DDevice->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_TFACTOR);
        D3DDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        D3DDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    }
    const D3DXVECTOR2 scaling(orientation->spriteScaling.x, orientation->spriteScaling.y);
    // Scaling and rotation pivot on scaledPivot, not on the pivot read from the file.
    const D3DXVECTOR2 centre(scaledPivot.x, scaledPivot.y);
    const D3DXVECTOR2 translation(at.x, at.y);
    D3DSprite->Draw(resource->texture, &drawn, &scaling, &centre, rotation, &translation, packed);
    if (flash) {
        D3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        D3DDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        D3DDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    }
}

void BasicTexture::Reset() {}

// Mode 1 needs an exact match and mode 2 any shared bit; other modes never match. With a
// taiouState of 0x6 and bits 0x2, mode 1 gives 0 and mode 2 gives 1.
std::uint32_t BasicTexture::MatchTaiouState(std::uint32_t bits, std::int32_t mode) const {
    if (mode == 1) return taiouState == bits ? 1u : 0u;
    if (mode == 2) return (taiouState & bits) != 0 ? 1u : 0u;
    return 0;
}

// The resource pointer is shared, not duplicated. The subclass Assign methods call this first and
// then copy their own fields.
void BasicTexture::Assign(const BasicTexture& s) {
    resource = s.resource;
    source = s.source;
    textureType = s.textureType;
    pivot = s.pivot;
    scaledPivot = s.scaledPivot;
    rotationOffset = s.rotationOffset;
    taiouState = s.taiouState;
    xFlipAllowed = s.xFlipAllowed;
    yFlipAllowed = s.yFlipAllowed;
    colourMode = s.colourMode;
    colour = s.colour;
    originAtCentre = s.originAtCentre;
}

// --- NumberTexture

void NumberTexture::InitFromKontena(const KONTENA_BasicTexture* c) {
    BasicTexture::InitFromKontena(c);
    // The extra fields are taken only from a container whose class is exactly
    // KONTENA_NumberTexture. The offsets get their real spacing only in SetTexture, once the frame
    // width is known.
    if (c == nullptr || typeid(*c) != typeid(KONTENA_NumberTexture)) return;
    const auto& n = static_cast<const KONTENA_NumberTexture&>(*c);
    numberKind = n.numberKind;
    maxDigits = n.maxDigits;
    digitOffsets.reset();
    if (maxDigits > 0) digitOffsets = std::make_unique<Vector2[]>(maxDigits);
}

void NumberTexture::SetTexture(const char* name) {
    BasicTextureResource* r = TheTextureResourceMap.Find(name);
    // Only a frame-strip resource is accepted. After it is taken, the digit offsets are rebuilt
    // with the strip's frame width.
    if (dynamic_cast<NumberTextureResource*>(r) == nullptr) return;
    TakeResource(*this, r);
    if (maxDigits > 0 && digitOffsets) SetMaxDigits(maxDigits);
}

// Offsets right-align digits in a field of n places. With n = 5 and width 10 they are 40, 30, 20,
// 10, 0 for i = 0 to 4. Without a resource, the array stays freed.
void NumberTexture::SetMaxDigits(std::uint32_t n) {
    digitOffsets.reset();
    maxDigits = n;
    const auto* strip = dynamic_cast<const NumberTextureResource*>(resource);
    if (n == 0 || resource == nullptr) return;
    digitOffsets = std::make_unique<Vector2[]>(n);
    const float width = strip != nullptr ? strip->frameSize.x : 0.0f;
    for (std::uint32_t i = 0; i < n; ++i) {
        digitOffsets[i] = Vector2{static_cast<float>(n - 1 - i) * width, 0.0f};
    }
}

void NumberTexture::Draw(BasicOrientation* orientation, BasicGameObject* owner,
                         const Vector2* offset) {
    // A missing counter, or a value of 0, draws nothing.
    if (value == nullptr || orientation == nullptr) return;
    std::uint32_t v = *value;
    // A number too wide for its field shows nothing this frame; the counter is game data and
    // is never touched here.
    if (v == 0 || v >= 0x80000000u) return;
    const auto n = static_cast<std::uint32_t>(CountDecimalDigits(static_cast<std::int32_t>(v)));
    // Nothing is drawn when the number has more digits than the field or the offsets were never
    // built.
    if (n > maxDigits || !digitOffsets) return;
    const Vector2 at = DrawPositionOf(orientation, offset);
    const Vector2 s = orientation->spriteScaling;
    std::uint32_t power = 1;
    // power starts at 10^(n-1). For 42 the loop draws 4 at offsets[1] and then 2 at offsets[0],
    // the rightmost place. Each digit's value is its frame index in the strip, and offsets are
    // scaled by spriteScaling.
    for (std::uint32_t i = 1; i < n; ++i) power *= 10;
    for (std::int32_t i = static_cast<std::int32_t>(n) - 1; i >= 0; --i) {
        const std::uint32_t digit = v / power;
        v -= digit * power;
        power /= 10;
        RECT rect;
        GetFrameRect(&rect, static_cast<std::int32_t>(digit));
        const Vector2 place{at.x + digitOffsets[i].x * s.x, at.y + digitOffsets[i].y * s.y};
        DrawSprite(orientation, owner, &rect, &place);
    }
}

// The offsets are copied deeply, but value is shared, so both textures show the same counter.
void NumberTexture::Assign(const NumberTexture& s) {
    BasicTexture::Assign(s);
    numberKind = s.numberKind;
    value = s.value;
    maxDigits = s.maxDigits;
    digitOffsets.reset();
    if (s.digitOffsets && s.maxDigits > 0) {
        digitOffsets = std::make_unique<Vector2[]>(s.maxDigits);
        std::memcpy(digitOffsets.get(), s.digitOffsets.get(), s.maxDigits * sizeof(Vector2));
    }
}

// --- AnimationTexture

AnimationTexture::~AnimationTexture() {
    DropCommands();
}

// The texture owns the command array, and it is freed with delete[].
void AnimationTexture::DropCommands() {
    delete[] commands;
    commands = nullptr;
    commandCount = 0;
}

void AnimationTexture::SetTexture(const char* name) {
    BasicTextureResource* r = TheTextureResourceMap.Find(name);
    // Only an animation resource is accepted. frameCount and intervals are rebuilt by
    // ResetIntervals, not here.
    if (dynamic_cast<AnimationTextureResource*>(r) == nullptr) return;
    TakeResource(*this, r);
}

namespace {

// One step of the frame loop shared by the animation classes: whether interval[frame] is
// reached by t. A loop of frames that all last no time would never end; after one such full
// loop the update stops.
struct FrameStepGuard {
    explicit FrameStepGuard(std::uint32_t frames) : limit(frames) {}
    // Counts consecutive intervals that are zero or negative; any positive interval resets the
    // run. With 3 frames, the fourth zero step in a row reports a stall.
    bool Stalled(float interval) {
        zeroRun = interval <= 0.0f ? zeroRun + 1 : 0;
        return zeroRun > limit;
    }
    std::uint32_t limit;
    std::uint32_t zeroRun = 0;
};

}  // namespace

// Leftover time carries across frame ends, so one long dt can pass several frames. Example:
// intervals {0.1,0.1}, timeInFrame 0.05, dt 0.2. The first step leaves dt 0.15 at frame 1. The
// next leaves dt 0.05 and wraps to frame 0, running the commands. 0.05 is less than 0.1, so
// timeInFrame ends at 0.05.
void AnimationTexture::Update(double dt) {
    if (frameCount == 0 || !intervals) return;
    FrameStepGuard guard(frameCount);
    double t = timeInFrame + dt;
    while (intervals[frame] <= t && !guard.Stalled(intervals[frame])) {
        dt -= intervals[frame] - timeInFrame;
        timeInFrame = 0.0;
        frame += 1;
        if (frame >= frameCount) {
            frame = 0;
            if (commands != nullptr) ExecuteCommands(&commandCount, &commands);
        }
        t = dt;
    }
    timeInFrame += dt;
}

void AnimationTexture::Draw(BasicOrientation* orientation, BasicGameObject* owner,
                            const Vector2* offset) {
    if (orientation == nullptr) return;
    RECT rect;
    GetFrameRect(&rect, static_cast<std::int32_t>(frame));
    const Vector2 at = DrawPositionOf(orientation, offset);
    DrawSprite(orientation, owner, &rect, &at);
}

void AnimationTexture::SlowDown(std::uint8_t kind) {
    // Kinds 0, 1 and 3 are left alone; any other kind stretches every interval by 1.5, so 0.2
    // becomes 0.3. Repeated calls multiply again.
    if (kind == 0 || kind == 1 || kind == 3 || !intervals) return;
    for (std::uint32_t i = 0; i < frameCount; ++i) intervals[i] *= 1.5f;
}

void AnimationTexture::SetIntervalsFromPlayer(std::uint8_t kind, bool scaled) {
    if (CurrentPlayer == nullptr || !intervals) return;
    // Kind 1 reads row 0, kinds 0 and 2 read row 11, kind 3 reads row 22 and kinds 4 and above
    // read row 29 of the player's factorTable. Without a current player nothing changes.
    std::uint32_t first = 11;  // kinds 2 and 0
    std::uint32_t count = 11;
    if (kind == 1) {
        first = 0;
    } else if (kind == 3) {
        first = 22;
        count = 7;
    } else if (kind >= 4) {
        first = 29;
        count = 7;
    }
    // When scaled, kinds 1 and 2 are halved and all others multiplied by 0.3. For example, kind 3
    // gives 0.5 * 0.96 * 0.3 = 0.144 for its first frame. Frames past the row keep their old
    // intervals.
    const float factor = !scaled ? 1.0f : (kind == 1 || kind == 2) ? 0.5f : 0.3f;
    // A texture with fewer frames than the table row takes only as many.
    const std::uint32_t n = count < frameCount ? count : frameCount;
    for (std::uint32_t i = 0; i < n; ++i) {
        intervals[i] = CurrentPlayer->factorTable[first + i] * factor;
    }
}

void AnimationTexture::Reset() {
    timeInFrame = 0.0;
    // Pending commands run once, then only commandCount is cleared; the array stays until
    // DropCommands.
    if (commands != nullptr) ExecuteCommands(&commandCount, &commands);
    commandCount = 0;
    frame = 0;
}

// Rewinds, drops the commands and rebuilds the intervals from the resource. This discards any
// SlowDown or SetIntervalsFromPlayer timing.
void AnimationTexture::Restart() {
    timeInFrame = 0.0;
    frame = 0;
    DropCommands();
    ResetIntervals();
}

void AnimationTexture::ResetIntervals() {
    // With no resource the intervals are kept. A non-animation resource leaves frameCount 0 and no
    // intervals, so every Update returns at once.
    if (resource == nullptr) return;
    const auto* anim = dynamic_cast<const AnimationTextureResource*>(resource);
    intervals.reset();
    frameCount = anim ? anim->frameCount : 0;
    if (frameCount > 0) {
        intervals = std::make_unique<float[]>(frameCount);
        SetSpeedFactor(1.0f);
    }
}

// Always computed from the resource's own intervals, so repeated calls do not compound: a factor
// of 2 turns 0.1 into 0.2 each time.
void AnimationTexture::SetSpeedFactor(float factor) {
    const auto* anim = dynamic_cast<const AnimationTextureResource*>(resource);
    if (anim == nullptr || !anim->intervals || !intervals) return;
    const std::uint32_t n = frameCount < anim->frameCount ? frameCount : anim->frameCount;
    for (std::uint32_t i = 0; i < n; ++i) intervals[i] = factor * anim->intervals[i];
}

void AnimationTexture::Assign(const AnimationTexture& s) {
    BasicTexture::Assign(s);
    timeInFrame = s.timeInFrame;
    frame = s.frame;
    // A source without intervals copies as zero frames. The command array is not part of the copy.
    frameCount = s.intervals ? s.frameCount : 0;
    intervals.reset();
    if (frameCount > 0) {
        intervals = std::make_unique<float[]>(frameCount);
        std::memcpy(intervals.get(), s.intervals.get(), frameCount * sizeof(float));
    }
}

// --- PaletteTexture

void PaletteTexture::InitFromKontena(const KONTENA_BasicTexture* c) {
    BasicTexture::InitFromKontena(c);
    if (c == nullptr || typeid(*c) != typeid(KONTENA_PaletteTexture)) return;
    paletteKind = static_cast<const KONTENA_PaletteTexture&>(*c).paletteKind;
}

void PaletteTexture::SetTexture(const char* name) {
    BasicTextureResource* r = TheTextureResourceMap.Find(name);
    // Like a number texture, a palette needs a frame-strip resource, because the frame is chosen
    // by value.
    if (dynamic_cast<NumberTextureResource*>(r) == nullptr) return;
    TakeResource(*this, r);
}

void PaletteTexture::Draw(BasicOrientation* orientation, BasicGameObject* owner,
                          const Vector2* offset) {
    if (orientation == nullptr) return;
    RECT rect;
    // The frame is the bound value, or 0 without one; GetFrameRect wraps large values onto later
    // rows.
    GetFrameRect(&rect, value != nullptr ? static_cast<std::int32_t>(*value) : 0);
    const Vector2 at = DrawPositionOf(orientation, offset);
    DrawSprite(orientation, owner, &rect, &at);
}

void PaletteTexture::Assign(const PaletteTexture& s) {
    BasicTexture::Assign(s);
    paletteKind = s.paletteKind;
    value = s.value;
}

// --- FlipTexture

void FlipTexture::InitFromKontena(const KONTENA_BasicTexture* c) {
    BasicTexture::InitFromKontena(c);
    if (c == nullptr || typeid(*c) != typeid(KONTENA_FlipTexture)) return;
    flipAxis = static_cast<std::int8_t>(static_cast<const KONTENA_FlipTexture&>(*c).flipAxis);
}

void FlipTexture::Assign(const FlipTexture& s) {
    AnimationTexture::Assign(s);
    flipAxis = s.flipAxis;
    direction = s.direction;
    lastFrame = s.lastFrame;
    halfWay = s.halfWay;
    // A copy has no owner until Restart attaches one, so until then it sends no events and does
    // not mirror.
    owner = nullptr;
}

void FlipTexture::Restart(BasicGameObject* newOwner) {
    AnimationTexture::Restart();
    owner = newOwner;
}

void FlipTexture::SetTexture(const char* name) {
    BasicTextureResource* r = TheTextureResourceMap.Find(name);
    auto* anim = dynamic_cast<AnimationTextureResource*>(r);
    if (anim == nullptr) return;
    TakeResource(*this, r);
    // A one-frame animation gives lastFrame 0, which makes Update end the turn on its first frame
    // step.
    lastFrame = anim->frameCount - 1;
}

void FlipTexture::StartTurn(std::int8_t turnDirection) {
    // Any direction of 0 or more gives s = -1, and a negative one gives +1. Axis 1 mirrors y, axis
    // 2 mirrors x, and any other axis passes a zero vector.
    const float s = turnDirection >= 0 ? -1.0f : 1.0f;
    Vector2 v{0.0f, 0.0f};
    if (flipAxis == 1) v.y = s;
    if (flipAxis == 2) v.x = s;
    BasicOrientation* o = owner != nullptr ? owner->orientation : nullptr;
    // Only a plain dynamic orientation mirrors; with any other the turn runs unmirrored.
    if (o != nullptr && typeid(*o) == typeid(DynamicOrientation)) {
        auto* dynamic = static_cast<DynamicOrientation*>(o);
        dynamic->SetQuadrant(&v);
        dynamic->ApplyFlip(false);
    }
    const float angle = o != nullptr ? static_cast<float>(o->drawnAngle) : 0.0f;
    // With s = -1, 180 degrees is added: direction 1 at a drawn angle of 30 gives a rotationOffset
    // of 210.
    rotationOffset = angle + (s == -1.0f ? 180.0f : 0.0f);
    direction = turnDirection;
    halfWay = 0;
}

void FlipTexture::FinishTurn() {
    // Past the halfway frame the same direction is started again. Before it, direction 0 becomes 1
    // and any other direction becomes 0. The owner then gets event -1 with the new direction.
    if (halfWay != 0) {
        StartTurn(direction);
    } else {
        StartTurn(direction == 0 ? 1 : 0);
    }
    if (owner != nullptr) {
        owner->OnTextureEvent(this, -1, 0, static_cast<std::uint32_t>(direction));
    }
    frame = 0;
    timeInFrame = 0.0;
}

void FlipTexture::Update(double dt) {
    // Stays idle while direction is 0. A turn reports event 0 when it starts at frame 0 with no
    // time elapsed.
    if (direction == 0 || frameCount == 0 || !intervals) return;
    if (timeInFrame == 0.0 && frame == 0 && owner != nullptr) {
        owner->OnTextureEvent(this, 0, 0, static_cast<std::uint32_t>(direction));
    }
    FrameStepGuard guard(frameCount);
    double t = timeInFrame + dt;
    while (intervals[frame] <= t && !guard.Stalled(intervals[frame])) {
        dt -= intervals[frame] - timeInFrame;
        timeInFrame = 0.0;
        frame += 1;
        // halfWay is set once frame reaches half the count, so 8 frames set it at frame 4.
        if (frame >= frameCount / 2) halfWay = 1;
        // d keeps the finished turn's direction, because StartTurn(0) has already cleared
        // direction by the time the -1 event is sent.
        const std::int8_t d = direction;
        std::int32_t event = static_cast<std::int32_t>(frame);
        if (lastFrame == 0 || frame >= frameCount) {
            event = -1;
            frame = 0;
            StartTurn(0);
            if (commands != nullptr) ExecuteCommands(&commandCount, &commands);
        }
        if (owner != nullptr) owner->OnTextureEvent(this, event, 0, static_cast<std::uint32_t>(d));
        t = dt;
    }
    timeInFrame += dt;
}

// --- AnimIndexEventTexture

void AnimIndexEventTexture::InitFromKontena(const KONTENA_BasicTexture* c) {
    BasicTexture::InitFromKontena(c);
    if (c == nullptr || typeid(*c) != typeid(KONTENA_AIET)) return;
    eventId = static_cast<std::uint8_t>(static_cast<const KONTENA_AIET&>(*c).eventId);
}

void AnimIndexEventTexture::Update(double dt) {
    if (frameCount == 0 || !intervals) return;
    // Event 0 fires whenever frame 0 is entered with no elapsed time. That includes the next call
    // after a cycle ends.
    if (timeInFrame == 0.0 && frame == 0 && owner != nullptr) owner->OnAnimIndexEvent(eventId, 0);
    FrameStepGuard guard(frameCount);
    double t = timeInFrame + dt;
    while (intervals[frame] <= t && !guard.Stalled(intervals[frame])) {
        dt -= intervals[frame] - timeInFrame;
        timeInFrame = 0.0;
        frame += 1;
        // After the last frame the owner gets -1, the commands run, and the texture rewinds and
        // returns; the leftover time is dropped.
        if (frame >= frameCount) {
            if (owner != nullptr) owner->OnAnimIndexEvent(eventId, -1);
            if (commands != nullptr) ExecuteCommands(&commandCount, &commands);
            timeInFrame = 0.0;
            frame = 0;
            return;
        }
        if (owner != nullptr) owner->OnAnimIndexEvent(eventId, static_cast<std::int32_t>(frame));
        t = dt;
    }
    timeInFrame += dt;
}

void AnimIndexEventTexture::Assign(const AnimIndexEventTexture& s) {
    AnimationTexture::Assign(s);
    eventId = s.eventId;
    // The copy starts without an owner; Restart attaches one.
    owner = nullptr;
}

void AnimIndexEventTexture::Restart(BasicGameObject* newOwner) {
    AnimationTexture::Restart();
    owner = newOwner;
}

// --- copies

namespace {

template <typename T>
std::uint32_t AssignExact(BasicTexture* d, const BasicTexture* s) {
    // Both textures must be exactly of class T, so a FlipTexture passed with the animation type is
    // refused with 0.
    if (typeid(*d) != typeid(T) || typeid(*s) != typeid(T)) return 0;
    static_cast<T*>(d)->Assign(*static_cast<const T*>(s));
    return 1;
}

}  // namespace

std::uint32_t CloneTextureByKind(BasicTexture* d, const BasicTexture* s, std::uint32_t type) {
    if (d == nullptr || s == nullptr) return 0;
    switch (type) {
        case kTextureBasic:
            // The basic type copies only the base fields, whatever the classes of the two
            // textures.
            d->BasicTexture::Assign(*s);
            return 1;
        case kTextureNumber:
            return AssignExact<NumberTexture>(d, s);
        case kTextureAnimation:
            return AssignExact<AnimationTexture>(d, s);
        case kTexturePalette:
            return AssignExact<PaletteTexture>(d, s);
        case kTextureFlip:
            return AssignExact<FlipTexture>(d, s);
        case kTextureAnimIndexEvent:
            return AssignExact<AnimIndexEventTexture>(d, s);
        default:
            return 0;
    }
}

// --- the texture sub-block

void ReadTextureDrawInfo(NUV_File* file, KONTENA_BasicTexture* c, ParseFileInfo* record) {
    // The TextureDrawInfo line holds pivot x and y, the rotation, the x and y flip flags, the
    // colour mode, the hex colour, the centre flag and the mask flag. The locals start at 0, so
    // any value the reader does not fill is stored as 0.
    NUV_File& f = *file;
    ParseFileInfo& info = *record;
    std::int32_t rotation = 0;
    std::int32_t xFlip = 0;
    std::int32_t yFlip = 0;
    std::int32_t mode = 0;
    std::uint32_t argb = 0;
    std::int32_t centre = 0;
    std::int32_t hasMask = 0;
    ReadKeyValueAt(f, info, "TextureDrawInfo", KeyLine::kDirect, ",%f,%f,%d,%d,%d,%d,%x,%d,%d",
                   &c->pivot.x, &c->pivot.y, &rotation, &xFlip, &yFlip, &mode, &argb, &centre,
                   &hasMask);
    c->rotationOffset = rotation;
    c->xFlipAllowed = static_cast<std::uint32_t>(xFlip);
    c->yFlipAllowed = static_cast<std::uint32_t>(yFlip);
    c->colourMode = static_cast<std::uint32_t>(mode);
    c->colour = argb;
    c->originAtCentre = static_cast<std::uint32_t>(centre);
    c->hasTaiouState = static_cast<std::uint32_t>(hasMask);
    // The TaiouState line is read only when the mask flag is nonzero, so the file must contain it
    // exactly then.
    if (c->hasTaiouState != 0) {
        ReadKeyValueAt(f, info, "TaiouState", KeyLine::kDirect, ",%x", &c->taiouState);
    }
    std::int32_t a = 0;
    std::int32_t b = 0;
    // The extra line depends on the type NewTextureKontena stored. Numbers read two values, the
    // number kind and the maximum digits. Palette, flip and event textures read one, assigned by
    // the container's class. If the class does not match, the value is read but discarded.
    switch (c->textureType) {
        case kTextureNumber:
            ReadKeyValueAt(f, info, "TextureAddInfo", KeyLine::kDirect, ",%d,%d", &a, &b);
            if (auto* n = dynamic_cast<KONTENA_NumberTexture*>(c)) {
                n->numberKind = static_cast<std::uint32_t>(a);
                n->maxDigits = static_cast<std::uint32_t>(b);
            }
            break;
        case kTexturePalette:
        case kTextureFlip:
        case kTextureAnimIndexEvent:
            ReadKeyValueAt(f, info, "TextureAddInfo", KeyLine::kDirect, ",%d", &a);
            if (auto* p = dynamic_cast<KONTENA_PaletteTexture*>(c)) {
                p->paletteKind = static_cast<std::uint32_t>(a);
            } else if (auto* fl = dynamic_cast<KONTENA_FlipTexture*>(c)) {
                fl->flipAxis = static_cast<std::uint32_t>(a);
            } else if (auto* e = dynamic_cast<KONTENA_AIET*>(c)) {
                e->eventId = static_cast<std::uint32_t>(a);
            }
            break;
        default:
            break;
    }
}
