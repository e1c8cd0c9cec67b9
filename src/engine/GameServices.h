// The one table through which a lower layer calls up: the engine into the game, the game into
// the shell. The shell calls the game by the game's headers, not through here. Start-up fills
// it (the game's entries by the game, the shell's by the shell), checks that every entry is set
// and installs it; an empty entry never reaches a call. Tests install recording entries of
// their own.
#pragma once

#include <cstdint>

#include "base/Vector2.h"
#include "platform/common/Win32Types.h"

class BasicGameObject;
class PlayerGameObject;
class WaterOrientation;

struct GameServices {
    // Filled by the game: what the engine asks of it.
    void (*stageTimeUp)();  // the stage clock reached 0
    void (*powerMeterResult)(PlayerGameObject* player, std::uint8_t meterId);
    void (*startDeadFishSurfacing)(BasicGameObject* owner);
    void (*splash)(BasicGameObject* owner, const Vector2& at, std::int32_t level);
    void (*hookShock)(BasicGameObject* hazard);
    float (*halfFishScore)(std::int32_t level);
    void (*startSpawnScaling)(BasicGameObject* object);   // a new or respawned water object
    void (*releaseAllParalysis)();                        // before an object list is loaded
    void (*releaseParalysisOf)(BasicGameObject* object);  // before the object is deleted
    PlayerGameObject* (*newPlayer)();                     // the angler object the factory builds
    // Adds a catch's points to the stage score with its pop-up; the new whole score.
    std::int32_t (*addScore)(float points, std::uint32_t popUpKind);
    WaterOrientation* (*newWaterOrientation)();  // the behaviour class of orientation kind 3

    // Filled by the shell: what play asks of it.
    // The button flags of this frame by ButtonIndex; in play the four directions held.
    const std::uint32_t* (*inputFlags)();

    // Filled by the shell: what the scenes ask of it.
    void (*configureInput)();                 // the input configuration screen, modal
    std::uint32_t (*startHighScoreDialog)();  // 1 when its worker started
    std::uint32_t (*startNameEntryDialog)();  // 1 when its worker started
    void (*postWindowCommand)(WPARAM command);
};

// The installed table; all entries null until InstallGameServices.
extern GameServices TheGameServices;

// The name of the first entry left null ("stageTimeUp", ...), or null when all are set.
const char* FirstMissingGameService(const GameServices& services);

// Installs the table when it is complete and returns null; otherwise installs nothing and
// returns the name of the missing entry.
const char* InstallGameServices(const GameServices& services);
