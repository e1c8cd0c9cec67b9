// Shared texture resources, loaded once from the texture list and found by file name. The
// device texture itself is added with the graphics layer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/Vector2.h"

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
    virtual ~BasicTextureResource() = default;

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
    BasicTextureResource* Find(const char* name) const;
    // Stores the resource under its file name, replacing (and destroying) an earlier one.
    void Insert(std::unique_ptr<BasicTextureResource> resource);
    void Clear() { resources_.clear(); }
    std::size_t Count() const { return resources_.size(); }

  private:
    std::map<std::string, std::unique_ptr<BasicTextureResource>> resources_;
};

extern TextureResourceMap TheTextureResourceMap;
