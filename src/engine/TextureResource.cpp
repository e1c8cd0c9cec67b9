// The texture list and the shared texture resources it loads.
#include "engine/TextureResource.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "base/NuvFile.h"
#include "base/ReadError.h"
#include "base/ShellGlobals.h"
#include "engine/DefinitionLines.h"
#include "engine/EngineTypes.h"
#include "engine/TextureDevice.h"
#include "platform/fs/Paths.h"
#include "platform/gfx/D3DX.h"

using qv::engine::ReadKeyValueAt;

// The program-wide table that LoadTextureList fills. A pointer returned by Find stays valid until
// that name is replaced by Insert or the table is cleared.
TextureResourceMap TheTextureResourceMap;

// Releases the one reference LoadEntry added with AddRef. The creation reference held by the
// ComRef is dropped separately.
BasicTextureResource::~BasicTextureResource() {
    if (texture != nullptr) texture->Release();
}

// A null name finds nothing. Any other name must match the stored key exactly and with the same
// case; that key is the fileName the resource had when it was inserted.
BasicTextureResource* TextureResourceMap::Find(const char* name) const {
    if (name == nullptr) return nullptr;
    const auto it = resources_.find(name);
    return it == resources_.end() ? nullptr : it->second.get();
}

// The key is taken from the resource's own fileName. A null resource is ignored. A resource
// already stored under that name is destroyed by the assignment, which releases its texture.
void TextureResourceMap::Insert(std::unique_ptr<BasicTextureResource> resource) {
    if (!resource) return;
    std::string key(resource->fileName);
    resources_[key] = std::move(resource);
}

namespace {

// One list entry as it was read, kept until its texture is decoded. Fields that its file type does
// not use keep their zero defaults.
struct ListEntry {
    std::int32_t fileType = 0;
    char fileName[kDefinitionLineSize] = {};
    Vector2 displaySize{0.0f, 0.0f};
    std::uint32_t transColour = 0;
    Vector2 frameSize{0.0f, 0.0f};
    std::int32_t frameCount = 0;
    std::unique_ptr<float[]> intervals;  // the temporary interval array
    // Copied after the entry's last line is read. LoadEntry can then raise its errors at this
    // entry's place, even though it runs only after the whole list has been read.
    ParseFileInfo readTo;                // the reader's place after the entry's last line
};

// "KomaInterval": one value per frame, each after the next comma of the line.
void ReadIntervals(NUV_File& f, ParseFileInfo& info, ListEntry& e) {
    // Each scan expects its position to start at a comma. The first value is read at the start of
    // lastLine, and each later one after the next comma. Example: ",0.1,0.2" with two frames reads
    // 0.1 at the start, then strchr from the second character finds ",0.2". A missing comma raises
    // with count 0, and an unreadable number raises with sscanf's count.
    const auto n = static_cast<std::uint32_t>(e.frameCount);
    e.intervals = std::make_unique<float[]>(n);
    ReadKeyLine(f, info, "KomaInterval", KeyLine::kDirect);
    const char* at = info.lastLine;
    for (std::uint32_t i = 0; i < n; ++i) {
        // Searching from at + 1 skips the comma just used, so the next one is found.
        if (i > 0) at = at != nullptr ? std::strchr(at + 1, ',') : nullptr;
        if (at == nullptr) RaiseScanError(info, 0);
        float v = 0.0f;
        const int got = std::sscanf(at, ",%f", &v);
        if (got < 1) RaiseScanError(info, got);
        e.intervals[i] = v;
    }
}

// The keys must appear in this order. Only the first may follow comment lines; each later key must
// be on the very next line. KomaSize is read only for strips and animations, and NumKoma and
// KomaInterval only for animations.
void ReadEntry(NUV_File& f, ParseFileInfo& info, ListEntry& e) {
    ReadKeyValueAt(f, info, "TextureFileType", KeyLine::kAfterComments, ",%d", &e.fileType);
    ReadKeyValueAt(f, info, "TextureFileName", KeyLine::kDirect, ",%255s", e.fileName);
    StripNewline(e.fileName);
    ReadKeyValueAt(f, info, "DisplaySize", KeyLine::kDirect, ",%f,%f", &e.displaySize.x,
                   &e.displaySize.y);
    // Read as hexadecimal. CreateTexture passes it as the colour key of the first creation
    // attempt.
    ReadKeyValueAt(f, info, "TransColor", KeyLine::kDirect, ",%x", &e.transColour);
    if (e.fileType == kTextureFileStrip || e.fileType == kTextureFileAnimation) {
        ReadKeyValueAt(f, info, "KomaSize", KeyLine::kDirect, ",%f,%f", &e.frameSize.x,
                       &e.frameSize.y);
    }
    if (e.fileType == kTextureFileAnimation) {
        ReadKeyValueAt(f, info, "NumKoma", KeyLine::kDirect, ",%d", &e.frameCount);
        // With a frame count of 0, no KomaInterval line is read and the entry keeps no intervals.
        if (static_cast<std::uint32_t>(e.frameCount) > 0) ReadIntervals(f, info, e);
    }
}

// Type 1 gives the base class, 2 a NumberTextureResource and 3 an AnimationTextureResource. Any
// other type gives null, which LoadEntry raises as kReadErrTextureResource.
std::unique_ptr<BasicTextureResource> MakeResource(const ListEntry& e) {
    switch (e.fileType) {
        case kTextureFileStill:
            return std::make_unique<BasicTextureResource>();
        case kTextureFileStrip:
            return std::make_unique<NumberTextureResource>();
        case kTextureFileAnimation: {
            auto r = std::make_unique<AnimationTextureResource>();
            r->frameCount = static_cast<std::uint32_t>(e.frameCount);
            // The resource gets its own copy of the intervals because LoadTextureList frees the
            // entry's temporary array right after LoadEntry.
            if (r->frameCount > 0 && e.intervals) {
                r->intervals = std::make_unique<float[]>(r->frameCount);
                std::memcpy(r->intervals.get(), e.intervals.get(), r->frameCount * sizeof(float));
            }
            return r;
        }
        default:
            return nullptr;
    }
}

// The entry's texture from its image file; null when neither creation call succeeds. Any
// thread: each call makes objects of its own and only reads the device's fault flags.
qv::gfx::ComRef<IDirect3DTexture8> CreateTexture(const ListEntry& e) {
    char path[kMaxPath];
    // An empty result here makes LoadEntry raise kReadErrTextureObject, the same as a failed
    // decode.
    if (!qv::fs::JoinDataPath(path, sizeof path, BaseDirectory, "Texture", e.fileName)) return {};
    IDirect3DTexture8* texture = nullptr;
    // The first attempt asks for one level in A8R8G8B8 in the managed pool, using the entry's
    // TransColor as the colour key. Only if that fails does the second call load the file with
    // D3DX defaults and no colour key.
    if (FAILED(D3DXCreateTextureFromFileExA(D3DDevice, path, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                            D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                            D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER, D3DX_DEFAULT,
                                            e.transColour, nullptr, nullptr, &texture)) &&
        FAILED(D3DXCreateTextureFromFileA(D3DDevice, path, &texture))) {
        return {};
    }
    return qv::gfx::ComRef<IDirect3DTexture8>::Adopt(texture);
}

// Every entry's texture, decoded side by side (the decoding is most of the start-up); each in
// its entry's slot.
std::vector<qv::gfx::ComRef<IDirect3DTexture8>> CreateTextures(
    const std::vector<ListEntry>& entries) {
    // The vector is sized before any thread starts, so each worker writes only the slot of the
    // index it took.
    std::vector<qv::gfx::ComRef<IDirect3DTexture8>> made(entries.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // fetch_add hands out each index once. A worker stops when the index it receives is past
        // the end.
        for (std::size_t i; (i = next.fetch_add(1)) < entries.size();) {
            made[i] = CreateTexture(entries[i]);
        }
    };
    constexpr unsigned kMaxThreads = 8;
    // The thread count is the smallest of the core count (taken as 1 when it is reported as 0), 8,
    // and the number of entries. Example: 16 cores and 3 entries give this thread plus 2 helpers.
    // With no entries the count is 0, and work returns at once.
    const std::size_t threads = std::min<std::size_t>(
        {std::max(1u, std::thread::hardware_concurrency()), kMaxThreads, entries.size()});
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer helpers: this thread decodes the rest
        }
    }
    // The calling thread decodes too. Joining every helper before returning means each slot is
    // final.
    work();
    for (std::thread& h : helpers) h.join();
    return made;
}

// Stores the entry's resource; raises the entry's read error as its loading would.
void LoadEntry(TextureResourceMap& map, ListEntry& e, qv::gfx::ComRef<IDirect3DTexture8> held) {
    ParseFileInfo& info = e.readTo;
    if (held.Get() == nullptr) RaiseReadError(info, kReadErrTextureObject);
    IDirect3DTexture8* texture = held.Get();
    D3DSURFACE_DESC desc{};
    // Level 0 gives the decoded image's size in texels, which the scale below is measured against.
    held->GetLevelDesc(0, &desc);
    std::unique_ptr<BasicTextureResource> r = MakeResource(e);
    if (!r) RaiseReadError(info, kReadErrTextureResource);
    r->textureSize = Vector2{static_cast<float>(desc.Width), static_cast<float>(desc.Height)};
    r->displaySize = e.displaySize;
    // Screen pixels per texel. Example: a 128×64 texture shown at 64×64 gets a scale of (0.5, 1).
    r->scale = Vector2{e.displaySize.x / r->textureSize.x, e.displaySize.y / r->textureSize.y};
    r->fileType = static_cast<std::uint32_t>(e.fileType);
    CopyName(r->fileName, e.fileName);
    // Animation resources match too, since they derive from NumberTextureResource.
    if (auto* strip = dynamic_cast<NumberTextureResource*>(r.get())) {
        strip->frameSize = e.frameSize;
        // Converts the frame size from screen pixels back to texels. Example: a 32×32 frame at a
        // scale of (0.5, 1) is 64×32 texels.
        strip->framePixelSize = Vector2{e.frameSize.x / r->scale.x, e.frameSize.y / r->scale.y};
    }
    // The resource takes a reference of its own, which its destructor releases. `held` drops the
    // creation reference when this function returns.
    texture->AddRef();
    r->texture = texture;
    map.Insert(std::move(r));
}

}  // namespace

// The list path is relative to BaseDirectory. If the path cannot be built, the open error still
// carries a readable name built from the parts.
int TextureResourceMap::LoadTextureList(const char* listFileName) {
    ParseFileInfo info;
    char path[kMaxPath];
    if (!qv::fs::JoinDataPath(path, sizeof path, BaseDirectory, "", listFileName)) {
        info.fileName = std::string(BaseDirectory) + "/" + (listFileName ? listFileName : "");
        RaiseReadError(info, kReadErrOpen);
    }
    info.fileName = path;
    NUV_File file(path, "r", 3);
    if (!file.IsOpen()) RaiseReadError(info, kReadErrOpen);
    info.file = &file;
    std::int32_t count = 0;
    // NumListObject says how many entries follow.
    ReadKeyValueAt(file, info, "NumListObject", KeyLine::kAfterComments, ",%d", &count);
    // The list is read first and the images decoded together; the table is then filled in the
    // list's order, so the first error in the list's order is the one raised, after the entries
    // before it are stored, as when each entry is loaded once it is read.
    std::vector<ListEntry> entries;
    std::exception_ptr readError;
    // A read error is held rather than raised, so the entries read before it are still decoded and
    // stored, and it is rethrown afterwards.
    try {
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i) {
            ListEntry entry;
            ReadEntry(file, info, entry);
            entry.readTo = info;
            entries.push_back(std::move(entry));
        }
    } catch (...) {
        readError = std::current_exception();
    }
    std::vector<qv::gfx::ComRef<IDirect3DTexture8>> textures = CreateTextures(entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        LoadEntry(*this, entries[i], std::move(textures[i]));
        // Once LoadEntry has copied the intervals into the resource, the entry's temporary array
        // is no longer needed.
        entries[i].intervals.reset();
    }
    if (readError) std::rethrow_exception(readError);
    return 1;
}
