// The five screens and the way between them: which scene is current, its menus with their
// cursors, highlight and commands, and the timer of the intro and outro.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ObjectManager.h"

class Effect;

enum SceneId : std::uint8_t {
    kSceneNone = 0,
    kSceneMainMenu = 1,
    kSceneStageSelect = 2,
    kSceneIntro = 3,
    kScenePlay = 4,
    kSceneOutro = 5,
};

enum MenuCommand : std::uint8_t {
    kCommandMainMenu = 1,
    kCommandExit = 2,
    kCommandStageSelect = 3,
    kCommandStartStage = 4,
    kCommandInputConfig = 5,
    kCommandHighScores = 6,
    kCommandStartStageFromSelect = 12,
};

class SceneState {
  public:
    SceneState();
    SceneState(const SceneState&) = delete;
    SceneState& operator=(const SceneState&) = delete;
    ~SceneState();

    void Setup(std::uint8_t newScene, const std::uint8_t* param);
    void LeaveScene(std::uint8_t next);
    void Reset();
    void MoveMenuCursor(std::int8_t delta);
    void MoveStageCursor(std::int8_t delta);

    // The intro and the outro.
    void StartIntroOutro();
    void UpdateIntroOutro(double dt);
    // Decide during the intro, or during the outro while it runs; false after a read error.
    bool SkipIntroOutro();

    std::uint8_t scene = kSceneNone;
    std::uint8_t stage = 0;
    std::uint8_t menuEntryCount = 0;
    MenuEntry* menuEntries = nullptr;  // new[] array, owned
    std::int8_t menuCursor = 0;
    std::uint8_t focus = 0;  // stage select: 0 the stage pictures, 1 the menu
    std::uint8_t stageEntryCount = 0;
    MenuEntry* stageEntries = nullptr;  // new[] array, owned
    std::uint8_t stageCursor = 0;
    Effect* highlight = nullptr;  // lives in the effect manager
    std::vector<std::uint8_t> commands;
    std::uint8_t running = 0;
    float elapsed = 0.0f;
    std::uint8_t bounces = 0;
    float fade = 0.0f;
    float duration = 4.0f;
    float dropTime = 3.0f;
    // Counts the starts of scenes and of the result screen: input raised before the latest
    // start is not meant for the screen now up.
    std::uint32_t starts = 0;

  private:
    // The end of the intro (play begins) or of the outro (the result screen); false after a
    // read error, which has then ended the program.
    bool FinishIntroOutro();
};

extern SceneState TheSceneState;

void ChangeScene(std::uint8_t scene, const std::uint8_t* param);
// The program's end: every scene's objects, effects and lists released and the scene state as
// at start-up, so that a later start in the same process begins as the first did.
void ReleaseScenes();
void EnterScene(std::uint8_t scene, const std::uint8_t* param);
void MoveMenuCursorBy(std::int8_t n);
void MoveStageCursorBy(std::int8_t n);
// Runs the selected entry's command: 0 without menu entries, else 1.
std::int32_t MenuDecide();
void OnDecideOrSkip(std::uint8_t pressed);
