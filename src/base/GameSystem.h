// GameSystem: the data-free global object on which the settings, the definition-file factory,
// the spawners and the high-score file functions are called. Each subsystem defines the
// members it owns.
#pragma once

#include <cstdint>

class BasicGameObject;
class GameObjectManager;
class HighScoreTables;
class NUV_File;
class ParseFileInfo;
class PlayerGameObject;
struct Vector2;

class GameSystem {
  public:
    // Reads "Setting.txt" from the player's folder (PlayerDirectory); 1 on success, raises
    // EXEP_BasicErrAtFileRead.
    std::int32_t LoadSettings();

    // The definition-file factory (engine). Every read failure raises EXEP_BasicErrAtFileRead.
    // The object made from the "Template" file, already in the manager and initialised; null
    // for a block of category 0 or 400.
    BasicGameObject* CreateObjectFromTemplate(GameObjectManager* manager, const char* templateName,
                                              ParseFileInfo* errorInfo);
    // The same template's object as a child of parent (which owns it).
    BasicGameObject* CreateChildObjectFromTemplate(BasicGameObject* parent,
                                                   const char* templateName,
                                                   ParseFileInfo* errorInfo);
    // One definition block from the file's current line. With a null manager the caller owns
    // the object.
    BasicGameObject* CreateObjectFromStream(GameObjectManager* manager, NUV_File* file,
                                            ParseFileInfo* errorInfo);
    // One block whose object becomes a child of parent (which owns it).
    BasicGameObject* CreateChildObjectFromStream(BasicGameObject* parent, NUV_File* file,
                                                 ParseFileInfo* errorInfo);
    // The bare object for a block head; null (and *out null) for category 0.
    BasicGameObject* CreateGameObject(BasicGameObject** out, std::int32_t category,
                                      std::int32_t typeId, std::int32_t orientationKind,
                                      std::int32_t textureCount, std::int32_t gameStateKind);
    // A fish or enemy from a template, swimming in towards spawnPosition (null: its own depth).
    BasicGameObject* SpawnWaterObject(GameObjectManager* manager, const char* templateName,
                                      const Vector2* spawnPosition);
    // The angler's second texture set, line and bait; 0 when the line or bait has category 0.
    std::int32_t ReadPlayerParts(NUV_File* file, PlayerGameObject* player,
                                 ParseFileInfo* errorInfo);
    // The enemies' attack clouds in the stage list at point (game-event effects).
    BasicGameObject* SpawnIkaSumiEffect(const Vector2* point);
    BasicGameObject* SpawnSkullAttackEffect(const Vector2* point);
    // The headers of a category-400 block, appended to TheTimeCommandQueue.
    void ReadTimeCommandHeaders(NUV_File* file, ParseFileInfo* errorInfo);

    // The local high-score file (high-score library). Saving: 1 when the whole file was
    // written; 0 for no tables or any failure, the old file then intact. Loading appends the
    // file's tables and sets the count; a missing or unusable file is replaced by the defaults
    // first. 0 when no tables could be had.
    std::int32_t SaveHighScores(const HighScoreTables* tables);
    std::uint32_t LoadHighScores(HighScoreTables* tables);

    // The game-event spawners (game). Each builds its object from a template of the
    // "Template" folder and starts its effects; read errors pass on.
    BasicGameObject* SpawnHitEffect();
    BasicGameObject* SpawnGetEffect();
    BasicGameObject* SpawnLostEffect();
    BasicGameObject* SpawnScorePopup(std::int32_t score);
    // 1 catch count, 2 combo, 4 paralysis.
    BasicGameObject* SpawnRecordNotice(std::int32_t kind);
    BasicGameObject* SpawnChainedFishEffect();
    BasicGameObject* SpawnBubble(const Vector2* point, float size);

  private:
    BasicGameObject* ReadTemplate(GameObjectManager* manager, BasicGameObject* parent,
                                  const char* templateName, ParseFileInfo* errorInfo);
};

extern GameSystem TheGameSystem;
