// Shared texture resources, loaded once from the texture list "GeneralTextureFile.txt" and
// found by file name; each holds its device texture and the geometry that maps it on screen.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/Vector2.h"
#include "platform/gfx/Surface.h"

enum TextureFileType : std::uint32_t {
    kTextureFileStill = 1,
    kTextureFileStrip = 2,
    kTextureFileAnimation = 3,
};

class BasicTextureResource {
  public:
    BasicTextureResource() = default;
    BasicTextureResource(const BasicTextureResource&) = delete;
    BasicTextureResource& operator=(const BasicTextureResource&) = delete;
    virtual ~BasicTextureResource();

    IDirect3DTexture8* texture = nullptr;  // one reference, released by the destructor
    char fileName[260] = {};
    std::uint32_t fileType = kTextureFileStill;
    Vector2 displaySize{0.0f, 0.0f};
    Vector2 scale{0.0f, 0.0f};        // screen pixels per texel
    Vector2 textureSize{0.0f, 0.0f};  // texels of level 0
};

class NumberTextureResource : public BasicTextureResource {
  public:
    Vector2 frameSize{0.0f, 0.0f};       // screen pixels
    Vector2 framePixelSize{0.0f, 0.0f};  // texels
};

class AnimationTextureResource : public NumberTextureResource {
  public:
    std::uint32_t frameCount = 0;
    std::unique_ptr<float[]> intervals;  // frameCount seconds; null when 0
};

// The table of resources by file name (case-sensitive); owns them for the whole run.
class TextureResourceMap {
  public:
    // Loads every entry of the list in the base folder into the table: 1. Any failure raises
    // EXEP_BasicErrAtFileRead; entries loaded before it stay.
    int LoadTextureList(const char* listFileName);
    BasicTextureResource* Find(const char* name) const;
    // Stores the resource under its file name, replacing (and destroying) an earlier one.
    void Insert(std::unique_ptr<BasicTextureResource> resource);
    void Clear() { resources_.clear(); }
    std::size_t Count() const { return resources_.size(); }

  private:
    std::map<std::string, std::unique_ptr<BasicTextureResource>> resources_;
};

extern TextureResourceMap TheTextureResourceMap;
