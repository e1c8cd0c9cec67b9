// Sprite textures of game objects: the six texture classes with their virtual slots, their
// parameter containers, the texture sub-block reader, the per-frame animation and the sprite
// drawing with its colour rules.
#pragma once

#include <cstdint>
#include <memory>

#include "base/ReadError.h"
#include "base/Vector2.h"
#include "engine/Commands.h"
#include "engine/EngineTypes.h"
#include "platform/common/Win32Types.h"

class BasicGameObject;
class BasicOrientation;
class BasicTextureResource;

enum TextureType : std::uint32_t {
    kTextureBasic = 1,
    kTextureNumber = 2,
    kTextureAnimation = 3,
    kTexturePalette = 4,
    kTextureFlip = 5,
    kTextureAnimIndexEvent = 6,
};

// Values of one texture sub-block.
class KONTENA_BasicTexture {
  public:
    virtual ~KONTENA_BasicTexture() = default;

    char textureName[256] = {};
    std::uint32_t textureType = 0;
    Vector2 pivot{0.0f, 0.0f};
    std::int32_t rotationOffset = 0;  // whole degrees
    std::uint32_t hasTaiouState = 0;
    std::uint32_t taiouState = 0;
    std::uint32_t xFlipAllowed = 0;
    std::uint32_t yFlipAllowed = 0;
    std::uint32_t colourMode = 0;
    std::uint32_t colour = 0;  // ARGB
    std::uint32_t originAtCentre = 0;
};

class KONTENA_NumberTexture : public KONTENA_BasicTexture {
  public:
    std::uint32_t numberKind = 0;
    std::uint32_t maxDigits = 0;
};

class KONTENA_PaletteTexture : public KONTENA_BasicTexture {
  public:
    std::uint32_t paletteKind = 0;
};

class KONTENA_FlipTexture : public KONTENA_BasicTexture {
  public:
    std::uint32_t flipAxis = 0;
};

class KONTENA_AIET : public KONTENA_BasicTexture {
  public:
    std::uint32_t eventId = 0;
};

// The container class for a texture type 1 to 6; null for any other type.
std::unique_ptr<KONTENA_BasicTexture> NewTextureKontena(std::uint32_t textureType);

class BasicTexture {
  public:
    BasicTexture() = default;
    BasicTexture(const BasicTexture&) = delete;
    BasicTexture& operator=(const BasicTexture&) = delete;
    virtual ~BasicTexture() = default;

    virtual void InitFromKontena(const KONTENA_BasicTexture* container);
    virtual void SetTexture(const char* name);
    virtual void Update(double dt);
    virtual void Draw(BasicOrientation* orientation, BasicGameObject* owner, const Vector2* offset);
    virtual void Reset();

    // Mode 1: the mask equals bits; mode 2: they share a bit; other modes: 0.
    std::uint32_t MatchTaiouState(std::uint32_t bits, std::int32_t mode) const;
    void Assign(const BasicTexture& source);

    // The source rectangle of a frame of a strip: frames run left to right and go on in the
    // next row after the texture's right edge.
    void GetFrameRect(RECT* out, std::int32_t frame) const;
    // One sprite through the sprite object; source null: the own rectangle; position null:
    // the orientation's draw position.
    void DrawSprite(BasicOrientation* orientation, BasicGameObject* owner, const RECT* source,
                    const Vector2* position);

    BasicTextureResource* resource = nullptr;  // shared, not owned
    RECT source{0, 0, 0, 0};                   // right and bottom inclusive
    std::uint32_t textureType = kTextureBasic;
    Vector2 pivot{0.0f, 0.0f};
    Vector2 scaledPivot{0.0f, 0.0f};
    float rotationOffset = 0.0f;
    std::uint32_t taiouState = 0;
    std::uint32_t xFlipAllowed = 0;
    std::uint32_t yFlipAllowed = 0;
    std::uint32_t colourMode = 0;
    Colour4 colour;
    std::uint8_t originAtCentre = 0;
};

class NumberTexture : public BasicTexture {
  public:
    NumberTexture() { textureType = kTextureNumber; }
    void InitFromKontena(const KONTENA_BasicTexture* container) override;
    void SetTexture(const char* name) override;
    void Draw(BasicOrientation* orientation, BasicGameObject* owner,
              const Vector2* offset) override;
    void Assign(const NumberTexture& source);
    void SetMaxDigits(std::uint32_t n);

    std::uint32_t numberKind = 0;
    std::uint32_t* value = nullptr;  // the bound counter, not owned
    std::uint32_t maxDigits = 0;
    std::unique_ptr<Vector2[]> digitOffsets;  // maxDigits entries
};

class AnimationTexture : public BasicTexture {
  public:
    AnimationTexture() { textureType = kTextureAnimation; }
    ~AnimationTexture() override;
    void SetTexture(const char* name) override;
    void Update(double dt) override;
    void Draw(BasicOrientation* orientation, BasicGameObject* owner,
              const Vector2* offset) override;
    void Reset() override;
    void Assign(const AnimationTexture& source);

    void Restart();
    void ResetIntervals();
    void SetSpeedFactor(float factor);
    // Kinds 0, 1 and 3 change nothing; any other makes every interval 1.5 times longer.
    void SlowDown(std::uint8_t kind);
    // The angler's landing intervals of a catch level over the first frames.
    void SetIntervalsFromPlayer(std::uint8_t kind, bool scaled);
    // Drops pending end-of-loop commands without running them.
    void DropCommands();

    double timeInFrame = 0.0;
    std::uint32_t frame = 0;
    std::uint32_t commandCount = 0;
    CommandEntry* commands = nullptr;  // new[] array of commandCount, null when empty
    std::uint32_t frameCount = 0;
    std::unique_ptr<float[]> intervals;  // frameCount seconds
};

class PaletteTexture : public BasicTexture {
  public:
    PaletteTexture() { textureType = kTexturePalette; }
    void InitFromKontena(const KONTENA_BasicTexture* container) override;
    void SetTexture(const char* name) override;
    void Draw(BasicOrientation* orientation, BasicGameObject* owner,
              const Vector2* offset) override;
    void Assign(const PaletteTexture& source);

    std::uint32_t paletteKind = 0;
    std::uint32_t* value = nullptr;  // the bound frame index, not owned
};

class FlipTexture : public AnimationTexture {
  public:
    FlipTexture() { textureType = kTextureFlip; }
    void InitFromKontena(const KONTENA_BasicTexture* container) override;
    void SetTexture(const char* name) override;
    void Update(double dt) override;
    void Assign(const FlipTexture& source);

    void Restart(BasicGameObject* newOwner);
    void StartTurn(std::int8_t turnDirection);
    void FinishTurn();

    std::int8_t flipAxis = 0;
    std::uint32_t lastFrame = 0;
    std::int8_t direction = 0;
    std::uint8_t halfWay = 0;
    BasicGameObject* owner = nullptr;  // not owned
};

class AnimIndexEventTexture : public AnimationTexture {
  public:
    AnimIndexEventTexture() { textureType = kTextureAnimIndexEvent; }
    void InitFromKontena(const KONTENA_BasicTexture* container) override;
    void Update(double dt) override;
    void Assign(const AnimIndexEventTexture& source);

    void Restart(BasicGameObject* newOwner);

    std::uint8_t eventId = 0;
    BasicGameObject* owner = nullptr;  // not owned
};

// The colour of a sprite colour mode for the texture colour c.
Colour4 SpriteModeColour(std::uint32_t mode, const Colour4& c);
// Colour floats to ARGB: 255 at 1.0 and above, 0 at 0.0 and below, else c * 255 + 0.5 cut.
std::uint32_t PackSpriteColour(const Colour4& c);
// The fade, the modal dimming and the dead fish's transparency, in this order.
Colour4 ApplyGlobalColourChanges(Colour4 c, std::int32_t ownerTypeId);

// An empty texture of the class for a type 1 to 6; null for any other type.
BasicTexture* NewTextureOfType(std::uint32_t textureType);

// Copies source into destination by type; 1 when copied, 0 when the classes do not match.
std::uint32_t CloneTextureByKind(BasicTexture* destination, const BasicTexture* source,
                                 std::uint32_t textureType);

// Reads the keys after "TextureName" into the container.
void ReadTextureDrawInfo(NUV_File* file, KONTENA_BasicTexture* container, ParseFileInfo* record);
