#include "engine/TextureResource.h"

TextureResourceMap TheTextureResourceMap;

BasicTextureResource* TextureResourceMap::Find(const char* name) const {
    if (name == nullptr) return nullptr;
    const auto it = resources_.find(name);
    return it == resources_.end() ? nullptr : it->second.get();
}

void TextureResourceMap::Insert(std::unique_ptr<BasicTextureResource> resource) {
    if (!resource) return;
    std::string key(resource->fileName);
    resources_[key] = std::move(resource);
}
