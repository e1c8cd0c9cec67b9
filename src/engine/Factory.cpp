// The definition-file factory: object lists, templates and definition blocks.
#include <cstring>
#include <string>

#include "base/BfeDecoder.h"
#include "base/BoundedCopy.h"
#include "base/DataFileCache.h"
#include "base/GameSystem.h"
#include "base/ShellGlobals.h"
#include "base/TempFileGuard.h"
#include "engine/DefinitionLines.h"
#include "engine/DefinitionReaders.h"
#include "engine/Effect.h"
#include "engine/EngineTypes.h"
#include "engine/GameObject.h"
#include "engine/GameServices.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"
#include "engine/PlayerGameObject.h"
#include "engine/Texture.h"
#include "engine/WaterOrientation.h"
#include "platform/fs/Paths.h"

using qv::engine::CopyValueAfterComma;
using qv::engine::CopyWholeValue;
using qv::engine::FileCloser;
using qv::engine::ReadKeyValueAt;
using qv::engine::RequireKey;

namespace {

// Lets a nested file's reading use the caller's record, then gives the caller back its file
// name, file and line count.
class RecordScope {
  public:
    explicit RecordScope(ParseFileInfo& info)
        : info_(info), fileName_(info.fileName), file_(info.file), line_(info.lineNumber) {}
    ~RecordScope() {
        info_.fileName = fileName_;
        info_.file = file_;
        info_.lineNumber = line_;
    }
    RecordScope(const RecordScope&) = delete;
    RecordScope& operator=(const RecordScope&) = delete;

  private:
    ParseFileInfo& info_;
    std::string fileName_;
    NUV_File* file_;
    std::int32_t line_;
};

// Builds BaseDirectory/folder/name into out. When JoinDataPath reports failure, the unjoined path
// is put into info.fileName so the open error names the file that was asked for, and the open
// error is then raised.
void JoinOrRaise(char* out, std::size_t cap, const char* folder, const char* name,
                 ParseFileInfo& info) {
    if (!qv::fs::JoinDataPath(out, cap, BaseDirectory, folder, name)) {
        info.fileName = std::string(BaseDirectory) + "/" + folder + "/" + name;
        RaiseReadError(info, kReadErrOpen);
    }
}

// The names before the head: "TemplateFileName" and "ObjectName", each optional; the record
// ends at the line after them.
struct BlockNames {
    // Zero-filled, so a name that the block leaves out stays an empty string. CopyName later
    // copies it as such.
    char templateName[32] = {};
    char objectName[32] = {};
};

// Each name's value sits on the line after its key, and a further line is read after it. This
// leaves info.lastLine on the line after the names, which ReadBlock then checks for
// "GeneralFactoryInfo". A key counts as present when its text appears anywhere in the line. The
// template name takes the whole value, and the object name takes only what follows the comma.
BlockNames ReadBlockNames(NUV_File& f, ParseFileInfo& info) {
    BlockNames names;
    ReadSkippingLine(f, info);
    if (std::strstr(info.lastLine, "TemplateFileName") != nullptr) {
        info.lastKey = "TemplateFileName";
        ReadDirectLine(f, info);
        CopyWholeValue(info, names.templateName, sizeof names.templateName);
        ReadDirectLine(f, info);
    }
    if (std::strstr(info.lastLine, "ObjectName") != nullptr) {
        info.lastKey = "ObjectName";
        ReadDirectLine(f, info);
        CopyValueAfterComma(info, names.objectName, sizeof names.objectName);
        ReadDirectLine(f, info);
    }
    return names;
}

// Only orientation kinds 1 to 3 and game-state kinds 1 to 7 have a component to take their
// values: any other is refused on the head's value line (the third or fifth value).
void RequireComponents(const BasicGameObject& object, ParseFileInfo& info) {
    // These checks run before ReadComponents because that function calls through orientation and
    // gameState without testing for null. A null part means the factory had no component for the
    // kind given in the head.
    if (object.orientationKind != kOrientationNone && object.orientation == nullptr) {
        RaiseScanError(info, 2);
    }
    if (object.gameStateKind != kStateNone && object.gameState == nullptr) {
        RaiseScanError(info, 4);
    }
}

// The sub-blocks the head announced: orientation, textures, game state.
void ReadComponents(NUV_File& f, ParseFileInfo& info, BasicGameObject& object) {
    // Sub-blocks are read in file order: orientation, then textureCount textures, then state. The
    // values go into a temporary container of the matching kind and are then copied into the
    // object's own component. The unique_ptr frees the container when the block ends.
    if (object.orientationKind != kOrientationNone) {
        qv::engine::ReadBareKeyLine(f, info, "BasicOrientationInfo", KeyLine::kDirect);
        std::unique_ptr<KONTENA_BasicOrientation> container =
            NewOrientationKontena(object.orientationKind);
        ReadOrientationInfo(&f, container.get(), &info);
        object.orientation->InitFromKontena(container.get());
    }
    for (std::uint32_t i = 0; i < object.textureCount; ++i) {
        ReadTextureSubBlock(&f, &info, &object, nullptr, kTextureAnimIndexEvent);
    }
    if (object.gameStateKind != kStateNone) {
        qv::engine::ReadBareKeyLine(f, info, "StateInfo", KeyLine::kDirect);
        std::unique_ptr<KONTENA_BasicGameState> container;
        // Only the stage kind gets the larger StageState container. Its kind is stored so that
        // ReadStateInfo reads the right set of values.
        if (object.gameStateKind == kStateStage)
            container = std::make_unique<KONTENA_StageState>();
        else
            container = std::make_unique<KONTENA_BasicGameState>();
        container->kind = static_cast<std::uint32_t>(object.gameStateKind);
        ReadStateInfo(&f, container.get(), &info);
        object.gameState->SetFromKontena(container.get());
    }
}

// A fish or enemy without any texture has marked itself removed and ended the run; the box
// names the file and the object that lack it.
void RequireWaterTexture(const BasicGameObject& object, const char* objectName,
                         ParseFileInfo& info) {
    // Objects that are not water, and water objects that found a texture in Init, pass this check.
    // The object's name is put into lastLine under "ObjectName" so that the error report shows it.
    if (object.category != kCategoryWater || object.currentTexture != nullptr) return;
    if (objectName[0] != '\0') {
        info.lastKey = "ObjectName";
        CopyBounded(info.lastLine, sizeof info.lastLine, objectName);
    }
    RaiseReadError(info, kReadErrTextureObject);
}

// Steps shared by blocks in a manager and child blocks.
BasicGameObject* ReadBlock(GameSystem& factory, GameObjectManager* manager, BasicGameObject* parent,
                           NUV_File& f, ParseFileInfo& info) {
    // A child is attached to its parent, never to a manager, and its Init gets no owner. A
    // top-level block read with a null manager is attached to nothing and reaches the caller only
    // through the return value.
    const bool asChild = parent != nullptr;
    const BlockNames names = ReadBlockNames(f, info);
    RequireKey(info, "GeneralFactoryInfo");
    std::int32_t head[5] = {};
    // The five head values are, in order: category, type id, orientation kind, texture count and
    // game state kind, as passed to CreateGameObject.
    ReadFiveIntLine(&f, head, &info);
    const std::int32_t category = head[0];
    // A time-command block makes no object. Its headers go to the time command reader and the
    // caller gets null.
    if (category == kCategoryTimeCommands) {
        factory.ReadTimeCommandHeaders(&f, &info);
        return nullptr;
    }
    BasicGameObject* object = nullptr;
    // CreateGameObject gives null only for kCategoryNone. In that case no component sub-block is
    // read.
    if (factory.CreateGameObject(&object, category, head[1], head[2], head[3], head[4]) ==
        nullptr) {
        return nullptr;
    }
    if (asChild) {
        parent->AddChild(object);
    } else if (manager != nullptr) {
        manager->Append(object);
    }
    RequireComponents(*object, info);
    ReadComponents(f, info, *object);
    // Only top-level player blocks carry player parts. If the player hook returns an object that
    // is not a PlayerGameObject, the parts are not read.
    if (!asChild && category == kCategoryPlayer) {
        if (auto* player = dynamic_cast<PlayerGameObject*>(object)) {
            if (factory.ReadPlayerParts(&f, player, &info) == 0) {
                RaiseReadError(info, kReadErrPlayerParts);
            }
        }
    }
    CopyName(object->objectName, names.objectName);
    CopyName(object->templateFileName, names.templateName);
    // Init must come after the textures are read, because it restarts them and picks the default
    // state's texture. The water check follows Init because currentTexture is set only there.
    object->Init(asChild ? nullptr : manager);
    RequireWaterTexture(*object, names.objectName, info);
    return object;
}

}  // namespace

// *out is cleared first so it is null whenever null is returned. A player comes from the installed
// game's newPlayer hook when one is set. The orientation and state factories may return null for a
// kind they lack, and RequireComponents reports that case.
BasicGameObject* GameSystem::CreateGameObject(BasicGameObject** out, std::int32_t category,
                                              std::int32_t typeId, std::int32_t orientationKind,
                                              std::int32_t textureCount,
                                              std::int32_t gameStateKind) {
    *out = nullptr;
    if (category == kCategoryNone) return nullptr;
    BasicGameObject* object = nullptr;
    if (category != kCategoryPlayer)
        object = new BasicGameObject;
    else if (TheGameServices.newPlayer != nullptr)
        object = TheGameServices.newPlayer();
    else
        object = new PlayerGameObject;  // no game installed: a plain one
    object->category = category;
    object->typeId = typeId;
    object->orientationKind = orientationKind;
    object->textureCount = static_cast<std::uint32_t>(textureCount);
    object->gameStateKind = gameStateKind;
    object->orientation = NewOrientationOfKind(orientationKind);
    object->gameState = NewGameStateOfKind(gameStateKind);
    *out = object;
    return object;
}

BasicGameObject* GameSystem::CreateObjectFromStream(GameObjectManager* manager, NUV_File* file,
                                                    ParseFileInfo* errorInfo) {
    return ReadBlock(*this, manager, nullptr, *file, *errorInfo);
}

BasicGameObject* GameSystem::CreateChildObjectFromStream(BasicGameObject* parent, NUV_File* file,
                                                         ParseFileInfo* errorInfo) {
    // A null parent returns null without reading anything from the stream.
    if (parent == nullptr) return nullptr;
    return ReadBlock(*this, nullptr, parent, *file, *errorInfo);
}

BasicGameObject* GameSystem::CreateObjectFromTemplate(GameObjectManager* manager,
                                                      const char* templateName,
                                                      ParseFileInfo* errorInfo) {
    return ReadTemplate(manager, nullptr, templateName, errorInfo);
}

BasicGameObject* GameSystem::CreateChildObjectFromTemplate(BasicGameObject* parent,
                                                           const char* templateName,
                                                           ParseFileInfo* errorInfo) {
    if (parent == nullptr) return nullptr;
    return ReadTemplate(nullptr, parent, templateName, errorInfo);
}

// The caller's file name, file and line count are restored when scope ends, whether by return or
// by unwinding. Locals are destroyed in reverse order: closer first, then guard, then scope. This
// means the template file is closed before the guard is destroyed, and the record is restored
// last.
BasicGameObject* GameSystem::ReadTemplate(GameObjectManager* manager, BasicGameObject* parent,
                                          const char* templateName, ParseFileInfo* errorInfo) {
    ParseFileInfo& info = *errorInfo;
    RecordScope scope(info);
    char path[kMaxPath];
    JoinOrRaise(path, sizeof path, "Template", templateName, info);
    TempFileGuard guard;
    TheBfeDecoder.MakeDecodedTempFile(path, sizeof path);
    guard.Set(path);
    info.fileName = path;
    // The template is opened through the data cache, unlike the list file. The line count restarts
    // at 0 so errors count lines within the template.
    NUV_File& file = TheDataFileCache.Open(kDataFileTemplate, path, sizeof path, info);
    FileCloser closer(file);
    if (!file.IsOpen()) RaiseReadError(info, kReadErrOpen);
    info.file = &file;
    info.lineNumber = 0;
    if (parent != nullptr) return CreateChildObjectFromStream(parent, &file, &info);
    return CreateObjectFromStream(manager, &file, &info);
}

// The local record starts with the template name as its file name. If the template is
// water-oriented, it gets the water's bounds, starts escaping from spawnPosition, and is scaled by
// the game's hook if one is installed.
BasicGameObject* GameSystem::SpawnWaterObject(GameObjectManager* manager, const char* templateName,
                                              const Vector2* spawnPosition) {
    ParseFileInfo info;
    info.fileName = templateName;
    BasicGameObject* object = CreateObjectFromTemplate(manager, templateName, &info);
    if (object == nullptr) return nullptr;
    auto* water = dynamic_cast<WaterOrientation*>(object->orientation);
    // Spawning moves the object through the water as a fish or an enemy: a template of another
    // orientation kind (the third head value) is refused.
    if (water == nullptr) {
        info.fileName = templateName;
        info.lastKey = "GeneralFactoryInfo";
        RaiseScanError(info, 2);
    }
    water->bounds = WaterRect;
    water->StartEscape(spawnPosition);
    if (TheGameServices.startSpawnScaling != nullptr) TheGameServices.startSpawnScaling(object);
    return object;
}

// Releases paralysis through the hook, empties the manager and records the list kind before
// reading anything. The list file is decoded to a temporary file and opened directly. For each of
// the NumListObject entries, the object comes either from a named template (type 1) or from a
// block written inline in the list. Every error is raised, so any return is 0.
std::int32_t GameObjectManager::LoadObjectList(std::uint32_t kind, const char* fileName) {
    if (TheGameServices.releaseAllParalysis != nullptr) TheGameServices.releaseAllParalysis();
    RemoveAllObjects();
    listKind = kind;

    ParseFileInfo info;
    char path[kMaxPath];
    JoinOrRaise(path, sizeof path, "", fileName, info);
    TempFileGuard guard;
    TheBfeDecoder.MakeDecodedTempFile(path, sizeof path);
    guard.Set(path);
    info.fileName = path;
    NUV_File file(path, "rt", 3);
    if (!file.IsOpen()) RaiseReadError(info, kReadErrOpen);
    info.file = &file;

    std::int32_t count = 0;
    ReadKeyValueAt(file, info, "NumListObject", KeyLine::kAfterComments, ",%d", &count);
    // factoryType outlives each entry. An entry with no "FactoryInfoType" line reuses the previous
    // entry's type, and before any such line the type is 0, meaning inline blocks.
    std::int32_t factoryType = 0;
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i) {
        ReadSkippingLine(file, info);
        if (std::strstr(info.lastLine, "FactoryInfoType") != nullptr) {
            info.lastKey = "FactoryInfoType";
            ReadDirectLine(file, info);
            ScanValueLine(info, 1, ",%d", &factoryType);
        }
        if (factoryType == 1) {
            ReadDirectLine(file, info);
            if (std::strstr(info.lastLine, "TemplateFileName") == nullptr) {
                RaiseReadError(info, kReadErrTemplateName);
            }
            info.lastKey = "TemplateFileName";
            ReadDirectLine(file, info);
            char name[kDefinitionLineSize] = {};
            // The newline is stripped so it does not become part of the scanned name. %255s stops
            // at whitespace and writes at most 255 characters plus a terminator.
            StripNewline(info.lastLine);
            ScanValueLine(info, 1, ",%255s", name);
            TheGameSystem.CreateObjectFromTemplate(this, name, &info);
        } else {
            TheGameSystem.CreateObjectFromStream(this, &file, &info);
        }
    }
    file.Close();
    return 0;
}
