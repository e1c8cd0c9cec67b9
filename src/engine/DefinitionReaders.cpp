// The sub-block readers of object definitions, one per parameter container.
#include "engine/DefinitionReaders.h"

#include <cstring>
#include <vector>

#include "base/GameSystem.h"
#include "engine/Commands.h"
#include "engine/DefinitionLines.h"
#include "engine/EngineTypes.h"
#include "engine/GameObject.h"
#include "engine/Orientation.h"
#include "engine/PlayerGameObject.h"
#include "engine/Texture.h"

using qv::engine::CopyValueAfterComma;
using qv::engine::ReadBareKeyLine;
using qv::engine::ReadKeyValueAt;
using qv::engine::RequireKey;

namespace {

// The count value of ",%d" lines, taken as unsigned.
std::uint32_t ReadCount(NUV_File& f, ParseFileInfo& info, const char* key, KeyLine where) {
    // A negative count such as -1 comes back as 4294967295; the callers' range checks or the
    // file's end then stop the reading.
    std::int32_t n = 0;
    ReadKeyValueAt(f, info, key, where, ",%d", &n);
    return static_cast<std::uint32_t>(n);
}

// The name rule of the line and bait objects: an "ObjectName" line and its value, else the
// line is passed over; then the "GeneralFactoryInfo" key line and its five numbers.
void ReadPartHead(NUV_File& f, ParseFileInfo& info, char (&name)[32], std::int32_t head[5]) {
    // A part without an "ObjectName" line keeps this empty name.
    name[0] = '\0';
    ReadDirectLine(f, info);
    // When the first line lacks "ObjectName" it is dropped, and the next line must then hold
    // "GeneralFactoryInfo".
    if (std::strstr(info.lastLine, "ObjectName") != nullptr) {
        info.lastKey = "ObjectName";
        ReadDirectLine(f, info);
        // The name is bounded to the 32-character buffer the caller passes.
        CopyValueAfterComma(info, name, sizeof name);
    }
    ReadDirectLine(f, info);
    RequireKey(info, "GeneralFactoryInfo");
    // The five numbers sit on the line after the key line, which ReadFiveIntLine reads itself.
    ReadFiveIntLine(&f, head, &info);
}

}  // namespace

void ReadFiveIntLine(NUV_File* file, std::int32_t out[5], ParseFileInfo* errorInfo) {
    // No key is checked here, so the caller must already have matched the key line.
    ReadDirectLine(*file, *errorInfo);
    ScanValueLine(*errorInfo, 5, ",%d,%d,%d,%d,%d", &out[0], &out[1], &out[2], &out[3], &out[4]);
}

// The kind selects the concrete container, so the right extra fields exist for the lines that
// ReadOrientationInfo reads next.
std::unique_ptr<KONTENA_BasicOrientation> NewOrientationKontena(std::int32_t kind) {
    std::unique_ptr<KONTENA_BasicOrientation> out;
    switch (kind) {
        case kOrientationBasic:
            out = std::make_unique<KONTENA_BasicOrientation>();
            break;
        case kOrientationDynamic:
            out = std::make_unique<KONTENA_DynamicOrientation>();
            break;
        case kOrientationWater:
            out = std::make_unique<KONTENA_WaterOrientation>();
            break;
        default:
            // An unknown kind gets no container, and its kind is not recorded; callers must test
            // for null.
            return nullptr;
    }
    // The recorded kind later decides how many extra lines ReadOrientationInfo reads.
    out->kind = static_cast<std::uint32_t>(kind);
    return out;
}

void ReadOrientationInfo(NUV_File* file, KONTENA_BasicOrientation* c, ParseFileInfo* errorInfo) {
    NUV_File& f = *file;
    ParseFileInfo& info = *errorInfo;
    ReadDirectLine(f, info);
    // The last value is scanned with %hd, so angleLimit must be a short.
    ScanValueLine(info, 10, ",%f,%f,%f,%f,%f,%f,%f,%f,%f,%hd", &c->position.x, &c->position.y,
                  &c->baseSize.x, &c->baseSize.y, &c->halfSize.x, &c->halfSize.y, &c->scale.x,
                  &c->scale.y, &c->angle, &c->angleLimit);
    // Water objects read the dynamic line as well, so both kinds go on from here; a basic kind
    // stops after the ten values.
    if (c->kind != kOrientationDynamic && c->kind != kOrientationWater) return;
    auto* d = dynamic_cast<KONTENA_DynamicOrientation*>(c);
    // A container whose kind says dynamic but whose type is not dynamic is refused as a key
    // mismatch.
    if (d == nullptr) RaiseReadError(info, kReadErrKeyMismatch);
    ReadKeyValueAt(f, info, "DynamicOrientationAddInfo", KeyLine::kDirect,
                   ",%d,%f,%f,%lf,%lf,%f,%d", &d->movePointType, &d->minSpeed, &d->maxSpeed,
                   &d->wanderDurationMin, &d->wanderDurationMax, &d->reach, &d->directionCount);
    if (c->kind != kOrientationWater) return;
    auto* w = dynamic_cast<KONTENA_WaterOrientation*>(c);
    if (w == nullptr) RaiseReadError(info, kReadErrKeyMismatch);
    ReadKeyValueAt(f, info, "WaterOrientationAddInfo", KeyLine::kDirect, ",%f,%f,%f,%f,%f,%f,%f,%d",
                   &w->wanderRadius.x, &w->wanderRadius.y, &w->stayChance, &w->waitMin, &w->waitMax,
                   &w->mouthOffset.x, &w->mouthOffset.y, &w->spareValue);
    // The reaction layers sit between the water line and the power meter line.
    ReadReactionLayers(file, w, errorInfo);
    // A water object re-plans its path until the frame's time is used up: a path that ends at
    // once would never use it, and the swim durations divide by the speed.
    bool moves = d->maxSpeed > 0.0f && d->wanderDurationMin > 0.0 && d->wanderDurationMax > 0.0;
    // A single layer with a chaseTime of 0 refuses the block; with no layers at all, the result
    // from the speed test stands.
    for (const KONTENA_ReactionLayer& layer : w->layers) moves = moves && layer.chaseTime > 0.0f;
    // A 100 percent stay chance with no positive wait would keep the object standing forever.
    if (w->stayChance >= 100.0f && w->waitMax <= 0.0f) moves = false;
    if (!moves) RaiseReadError(info, kReadErrBadValue);
    char name[kDefinitionLineSize] = {};
    // %255s stops at the first blank, so a file name containing spaces is cut there.
    ReadKeyValueAt(f, info, "PowerMeterFileName", KeyLine::kDirect, ",%255s", name);
    // Any name containing "NULL", such as "NULL" or "NULL.txt", means no hook meter and is stored
    // as empty.
    if (std::strstr(name, "NULL") != nullptr) name[0] = '\0';
    CopyName(w->hookMeterFileName, name);
}

void ReadReactionLayers(NUV_File* file, KONTENA_WaterOrientation* c, ParseFileInfo* errorInfo) {
    NUV_File& f = *file;
    ParseFileInfo& info = *errorInfo;
    // The count is stored before any layer is read, so a read error part way through leaves fewer
    // layers than layerCount.
    c->layerCount = ReadCount(f, info, "NumReactionLayer", KeyLine::kDirect);
    c->layers.clear();
    // Filled as read: a count the file cannot back ends at its end, not in memory.
    for (std::uint32_t i = 0; i < c->layerCount; ++i) {
        // The layer is added before its values are read, so each read fills the vector's own
        // element.
        KONTENA_ReactionLayer& layer = c->layers.emplace_back();
        ReadKeyValueAt(f, info, "ReactionLayerInfo", KeyLine::kDirect, ",%d,%d,%f,%f,%f",
                       &layer.layerValue, &layer.transform, &layer.aimSpreadX, &layer.aimSpreadY,
                       &layer.chaseTime);
        layer.mapCount = ReadCount(f, info, "NumRMap", KeyLine::kDirect);
        for (std::uint32_t m = 0; m < layer.mapCount; ++m) {
            std::int32_t shape = 0;
            std::int32_t absolute = 0;
            ReadKeyValueAt(f, info, "ReactionMapInfo", KeyLine::kDirect, ",%d,%d", &shape,
                           &absolute);
            // No shape of another kind exists to collide with: the value line is refused.
            if (shape < 1 || shape > 3) RaiseScanError(info, 0);
            // The "ReactionMapAddInfo" key line carries no values; the shape's numbers are on the
            // line after it.
            ReadBareKeyLine(f, info, "ReactionMapAddInfo", KeyLine::kDirect);
            std::unique_ptr<KONTENA_BasicReactionMap> map;
            // Shape 1 is read as a circle of three floats, shape 2 as a rectangle of four ints,
            // and shape 3 as a triangle of six floats.
            if (shape == 1) {
                auto circle = std::make_unique<KONTENA_CircleReactionMap>();
                ReadDirectLine(f, info);
                ScanValueLine(info, 3, ",%f,%f,%f", &circle->centreX, &circle->centreY,
                              &circle->radius);
                map = std::move(circle);
            } else if (shape == 2) {
                auto rect = std::make_unique<KONTENA_RectReactionMap>();
                ReadDirectLine(f, info);
                ScanValueLine(info, 4, ",%d,%d,%d,%d", &rect->left, &rect->top, &rect->right,
                              &rect->bottom);
                map = std::move(rect);
            } else {
                auto tri = std::make_unique<KONTENA_TriangleReactionMap>();
                Vector2* p = tri->triangle.corners;
                ReadDirectLine(f, info);
                ScanValueLine(info, 6, ",%f,%f,%f,%f,%f,%f", &p[0].x, &p[0].y, &p[1].x, &p[1].y,
                              &p[2].x, &p[2].y);
                map = std::move(tri);
            }
            map->shapeKind = shape;
            map->absolute = absolute;
            layer.maps.push_back(std::move(map));
        }
    }
}

void ReadStateInfo(NUV_File* file, KONTENA_BasicGameState* c, ParseFileInfo* errorInfo) {
    NUV_File& f = *file;
    ParseFileInfo& info = *errorInfo;
    // The value line is always consumed, even for the kinds that scan nothing from it.
    ReadDirectLine(f, info);
    // Only kind 3 is a stage state with values and item slots; every other kind stops here.
    if (c->kind != 3) return;
    auto* stage = dynamic_cast<KONTENA_StageState*>(c);
    if (stage == nullptr) RaiseReadError(info, kReadErrKeyMismatch);
    ScanValueLine(info, 3, ",%d,%d,%d", &stage->chances, &stage->time, &stage->waterLine);
    const std::uint32_t slots = ReadCount(f, info, "NumItemSlot", KeyLine::kDirect);
    // Values the stage state cannot hold are refused on their value line.
    if (slots > kItemSlotCount) RaiseScanError(info, 0);
    for (std::uint32_t s = 0; s < slots; ++s) {
        KONTENA_ItemSlot& slot = stage->itemSlots[s];
        slot.slotId = ReadCount(f, info, "ItemSlotID", KeyLine::kDirect);
        // Slot ids are numbered from 1, so 0 and anything above kItemSlotCount are refused.
        if (slot.slotId < 1 || slot.slotId > kItemSlotCount) RaiseScanError(info, 0);
        const std::uint32_t items = ReadCount(f, info, "NumSlotItem", KeyLine::kDirect);
        slot.itemLevels.clear();
        for (std::uint32_t i = 0; i < items; ++i) {
            unsigned int level = 0;
            ReadKeyValueAt(f, info, "BasicItemInfo", KeyLine::kDirect, ",%u", &level);
            // Items exist only at levels 1 to 4; their tables have no other rows.
            if (level < 1 || level > 4) RaiseReadError(info, kReadErrKeyMismatch);
            // The level is already known to be between 1 and 4, so the mask changes nothing and
            // the value fits in a byte.
            slot.itemLevels.push_back(static_cast<std::uint8_t>(level & 0xFF));
        }
    }
}

void ReadTextureSubBlock(NUV_File* file, ParseFileInfo* errorInfo, BasicGameObject* object,
                         PtrList* list, std::uint32_t maxType) {
    NUV_File& f = *file;
    ParseFileInfo& info = *errorInfo;
    std::int32_t type = 0;
    ReadKeyValueAt(f, info, "TextureType", KeyLine::kDirect, ",%d", &type);
    // Only these types have a container and a texture class.
    if (type < 1 || static_cast<std::uint32_t>(type) > maxType) RaiseScanError(info, 0);
    std::unique_ptr<KONTENA_BasicTexture> container =
        NewTextureKontena(static_cast<std::uint32_t>(type));
    ReadKeyLine(f, info, "TextureName", KeyLine::kDirect);
    // The name is bounded to the container's own buffer.
    CopyValueAfterComma(info, container->textureName, sizeof container->textureName);
    ReadTextureDrawInfo(file, container.get(), errorInfo);
    // The texture is created only after every line of the sub-block has been read, so a read error
    // adds nothing to the object.
    BasicTexture* texture = object->AddTexture(type, list);
    texture->InitFromKontena(container.get());
    // The texture file is set by the name read above, after the container's values are in place.
    texture->SetTexture(container->textureName);
}

std::int32_t GameSystem::ReadPlayerParts(NUV_File* file, PlayerGameObject* player,
                                         ParseFileInfo* errorInfo) {
    NUV_File& f = *file;
    ParseFileInfo& info = *errorInfo;

    // The player part is laid out as the second-level textures, then the fishing line part, then
    // the bait part, each behind its own key line.
    ReadBareKeyLine(f, info, "Level2TextureInfo", KeyLine::kAfterComments);
    const std::uint32_t second = ReadCount(f, info, "NumTexture", KeyLine::kDirect);
    for (std::uint32_t i = 0; i < second; ++i) {
        ReadTextureSubBlock(file, errorInfo, player, &player->secondTextures,
                            kTextureAnimIndexEvent);
    }

    char name[32];
    std::int32_t head[5] = {};
    ReadBareKeyLine(f, info, "FishStringInfo", KeyLine::kAfterComments);
    ReadPartHead(f, info, name, head);
    // The old line object is freed and the pointer cleared, so a failed creation leaves null
    // rather than a freed pointer.
    delete player->line;
    player->line = nullptr;
    // The five head values go to CreateGameObject in order; a failed creation returns 0 without
    // raising a read error.
    if (CreateGameObject(&player->line, head[0], head[1], head[2], head[3], head[4]) == nullptr) {
        return 0;
    }
    // The number of texture sub-blocks comes from the created object, not from the file.
    for (std::uint32_t i = 0; i < player->line->textureCount; ++i) {
        ReadTextureSubBlock(file, errorInfo, player->line, nullptr, kTexturePalette);
    }
    // The line's name is copied before the bait's head read reuses the same buffer.
    CopyName(player->line->objectName, name);

    ReadBareKeyLine(f, info, "BaitInfo", KeyLine::kAfterComments);
    ReadPartHead(f, info, name, head);
    delete player->bait;
    player->bait = nullptr;
    if (CreateGameObject(&player->bait, head[0], head[1], head[2], head[3], head[4]) == nullptr) {
        return 0;
    }
    BasicGameObject* bait = player->bait;
    // The third head value selects the orientation kind; for example, the water kind makes a water
    // container, which then needs the water lines.
    std::unique_ptr<KONTENA_BasicOrientation> container = NewOrientationKontena(head[2]);
    // The bait's orientation values need an orientation kind to go to (the third value).
    if (!container || bait->orientation == nullptr) RaiseScanError(info, 2);
    ReadBareKeyLine(f, info, "BasicOrientationInfo", KeyLine::kDirect);
    ReadOrientationInfo(file, container.get(), errorInfo);
    bait->orientation->InitFromKontena(container.get());
    // The container is only needed to initialise the orientation, and it is freed here.
    container.reset();
    for (std::uint32_t i = 0; i < bait->textureCount; ++i) {
        ReadTextureSubBlock(file, errorInfo, bait, nullptr, kTexturePalette);
    }
    CopyName(bait->objectName, name);
    return 1;
}

void GameSystem::ReadTimeCommandHeaders(NUV_File* file, ParseFileInfo* errorInfo) {
    NUV_File& f = *file;
    ParseFileInfo& info = *errorInfo;
    const std::uint32_t headers = ReadCount(f, info, "NumTimeCommandHeader", KeyLine::kDirect);
    for (std::uint32_t h = 0; h < headers; ++h) {
        float time = 0.0f;
        std::int32_t count = 0;
        ReadKeyValueAt(f, info, "TimeCommandHeader", KeyLine::kAfterComments, ",%f,%d", &time,
                       &count);
        std::vector<CommandEntry> entries;  // freed on a read error; nothing reaches the queue
        // A negative count becomes a very large one, and reading then stops only at an error, such
        // as the end of the file.
        for (std::uint32_t c = 0; c < static_cast<std::uint32_t>(count); ++c) {
            CommandEntry& entry = entries.emplace_back();
            ReadKeyValueAt(f, info, "CommandInfo", KeyLine::kAfterComments, ",%d", &entry.type);
            ReadBareKeyLine(f, info, "CommandAddInfo", KeyLine::kDirect);
            if (entry.type == kCmdCreateTempObject) {
                auto command = std::make_unique<CS_CreateTempObject>();
                std::int32_t managerKind = 0;
                ReadDirectLine(f, info);
                // %259[^,] takes the file name up to the next comma, so the name itself cannot
                // contain a comma.
                ScanValueLine(info, 2, ",%259[^,],%d", command->templateFileName, &managerKind);
                // A spawn needs a manager to go into (the second value).
                if (managerKind < 1 || managerKind > 3) RaiseScanError(info, 1);
                command->managerKind = static_cast<std::uint32_t>(managerKind);
                // Ownership of the command passes to the raw pointer in the entry.
                entry.command = command.release();
            }
            // Every other type has no value line and no command: a stage list cannot name the
            // object the others act on, and running the entry does nothing.
        }
        TimeCommandHeader header;
        header.time = time;
        header.count = static_cast<std::uint32_t>(entries.size());
        // The entries are copied into a new array sized to what was actually read; a header with
        // no entries gets a null array.
        header.entries = header.count > 0 ? new CommandEntry[header.count] : nullptr;
        for (std::uint32_t i = 0; i < header.count; ++i) header.entries[i] = entries[i];
        TheTimeCommandQueue.PushBack(&header);
    }
}
