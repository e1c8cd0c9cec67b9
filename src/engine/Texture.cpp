#include "engine/Texture.h"

#include <cstring>
#include <typeinfo>

#include "engine/DefinitionLines.h"
#include "engine/TextureResource.h"

using qv::engine::ReadKeyValueAt;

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

// Resource lookup comes with the texture table's loader.
void BasicTexture::SetTexture(const char*) {}

void BasicTexture::Update(double) {}

// Sprite drawing comes with the renderer.
void BasicTexture::Draw(BasicOrientation*, BasicGameObject*, const Vector2*) {}

void BasicTexture::Reset() {}

std::uint32_t BasicTexture::MatchTaiouState(std::uint32_t bits, std::int32_t mode) const {
    if (mode == 1) return taiouState == bits ? 1u : 0u;
    if (mode == 2) return (taiouState & bits) != 0 ? 1u : 0u;
    return 0;
}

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
    if (c == nullptr || typeid(*c) != typeid(KONTENA_NumberTexture)) return;
    const auto& n = static_cast<const KONTENA_NumberTexture&>(*c);
    numberKind = n.numberKind;
    maxDigits = n.maxDigits;
    digitOffsets.reset();
    if (maxDigits > 0) digitOffsets = std::make_unique<Vector2[]>(maxDigits);
}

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

void AnimationTexture::DropCommands() {
    delete[] commands;
    commands = nullptr;
    commandCount = 0;
}

void AnimationTexture::Reset() {
    timeInFrame = 0.0;
    if (commands != nullptr) ExecuteCommands(&commandCount, &commands);
    commandCount = 0;
    frame = 0;
}

void AnimationTexture::Restart() {
    timeInFrame = 0.0;
    frame = 0;
    DropCommands();
    ResetIntervals();
}

void AnimationTexture::ResetIntervals() {
    if (resource == nullptr) return;
    const auto* anim = dynamic_cast<const AnimationTextureResource*>(resource);
    intervals.reset();
    frameCount = anim ? anim->frameCount : 0;
    if (frameCount > 0) {
        intervals = std::make_unique<float[]>(frameCount);
        SetSpeedFactor(1.0f);
    }
}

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
    owner = nullptr;
}

void FlipTexture::Restart(BasicGameObject* newOwner) {
    AnimationTexture::Restart();
    owner = newOwner;
}

// The turn itself is driven with the sprite animation.
void FlipTexture::StartTurn(std::int8_t turnDirection) {
    direction = turnDirection;
    halfWay = 0;
}

void FlipTexture::FinishTurn() {
    frame = 0;
    timeInFrame = 0.0;
}

// --- AnimIndexEventTexture

void AnimIndexEventTexture::InitFromKontena(const KONTENA_BasicTexture* c) {
    BasicTexture::InitFromKontena(c);
    if (c == nullptr || typeid(*c) != typeid(KONTENA_AIET)) return;
    eventId = static_cast<std::uint8_t>(static_cast<const KONTENA_AIET&>(*c).eventId);
}

void AnimIndexEventTexture::Assign(const AnimIndexEventTexture& s) {
    AnimationTexture::Assign(s);
    eventId = s.eventId;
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
    if (typeid(*d) != typeid(T) || typeid(*s) != typeid(T)) return 0;
    static_cast<T*>(d)->Assign(*static_cast<const T*>(s));
    return 1;
}

}  // namespace

std::uint32_t CloneTextureByKind(BasicTexture* d, const BasicTexture* s, std::uint32_t type) {
    if (d == nullptr || s == nullptr) return 0;
    switch (type) {
        case kTextureBasic:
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
    if (c->hasTaiouState != 0) {
        ReadKeyValueAt(f, info, "TaiouState", KeyLine::kDirect, ",%x", &c->taiouState);
    }
    std::int32_t a = 0;
    std::int32_t b = 0;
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
