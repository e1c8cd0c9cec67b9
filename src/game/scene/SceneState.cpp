// The scene flow and the menus.
#include "game/scene/SceneState.h"

#include <cstdlib>

#include "base/ShellGlobals.h"
#include "base/WindowCommands.h"
#include "engine/Buffer/PowerMeter.h"
#include "engine/Effect.h"
#include "engine/EngineGlobals.h"
#include "engine/GameObject.h"
#include "engine/GameServices.h"
#include "engine/Orientation.h"
#include "engine/PlayerGameObject.h"
#include "engine/Sound/AudioManager.h"
#include "engine/TextureResource.h"
#include "game/fish/SpawnAreas.h"
#include "game/paralysis/BubbleBurst.h"
#include "game/paralysis/Shibire.h"
#include "game/scene/StageFlow.h"
#include "platform/window/Clock.h"

SceneState TheSceneState;

namespace {

void ReplaceEntries(MenuEntry** entries, std::uint8_t* count, MenuEntry* fresh,
                    std::uint8_t freshCount) {
    // The old array is freed with delete[], so fresh must come from new[] or be null. The count is
    // replaced along with it.
    delete[] * entries;
    *entries = fresh;
    *count = freshCount;
}

}  // namespace

SceneState::SceneState() {
    Reset();
}

SceneState::~SceneState() {
    // The effect manager frees its own effects; only the arrays are ours.
    delete[] menuEntries;
    delete[] stageEntries;
    menuEntries = stageEntries = nullptr;
    highlight = nullptr;
}

void SceneState::Reset() {
    menuEntryCount = 0;
    delete[] menuEntries;
    menuEntries = nullptr;
    // The highlight flash belongs to the effect manager, so it is removed there rather than
    // deleted.
    if (highlight != nullptr) TheEffectManager.RemoveEffect(highlight);
    highlight = nullptr;
    stageEntryCount = 0;
    delete[] stageEntries;
    stageEntries = nullptr;
    menuCursor = 0;
    stageCursor = 0;
    // Setup appends commands to the end of this list. Without the clear, each scene change would
    // stack a new command list after the old one.
    commands.clear();
}

void SceneState::Setup(std::uint8_t newScene, const std::uint8_t* param) {
    TheAudioManager.StopAllSounds();
    scene = newScene;
    ++starts;
    // Only the intro takes a stage from param. Other scenes keep the stored stage.
    if (newScene == kSceneIntro && param != nullptr) stage = *param;

    if (newScene == kSceneMainMenu || newScene == kSceneStageSelect) {
        GameObjectManager& manager = newScene == kSceneMainMenu
                                         ? static_cast<GameObjectManager&>(TheMainMenuObjectManager)
                                         : static_cast<GameObjectManager&>(TheSSObjectManager);
        MenuEntry* entries = nullptr;
        const std::uint8_t count = manager.CollectMenuEntries(&entries);
        ReplaceEntries(&menuEntries, &menuEntryCount, entries, count);
        // Stage entries are collected only for stage select. On the main menu they stay as Reset
        // left them.
        if (newScene == kSceneStageSelect) {
            const std::uint8_t stages = TheSSObjectManager.CollectStageEntries(&entries);
            ReplaceEntries(&stageEntries, &stageEntryCount, entries, stages);
        }
    }

    switch (newScene) {
        case kSceneMainMenu:
            // MenuDecide reads commands[menuCursor]. With the cursor on entry 2 of the main menu,
            // it picks kCommandHighScores.
            commands.insert(commands.end(), {kCommandStageSelect, kCommandInputConfig,
                                             kCommandHighScores, kCommandExit});
            TheMainMenuObjectManager.PlaceCursor();
            TheAudioManager.PlayMusic(kMusic01);
            break;
        case kSceneStageSelect:
            commands.insert(commands.end(), {kCommandMainMenu, kCommandStartStageFromSelect});
            TheAudioManager.PlayMusic(kMusic01);
            break;
        case kSceneIntro:
            // Stage 3 plays its own music; every other stage plays kMusic02.
            TheAudioManager.PlayMusic(stage == 3 ? kMusic03 : kMusic02);
            StartIntroOutro();
            break;
        case kScenePlay:
            TheAudioManager.StopSound(kSoundWave);
            TheAudioManager.PlaySound(kSoundWave);
            break;
        case kSceneOutro:
            TheAudioManager.PlayMusic(kMusic04);
            StartIntroOutro();
            break;
        default:
            break;
    }
}

void SceneState::LeaveScene(std::uint8_t next) {
    Reset();
    // Reset has already run, so menus and highlight are gone even when the outro keeps the stage.
    if (next == kSceneOutro) return;  // the stage stays on screen behind the outro
    if (CurrentPlayer != nullptr) CurrentPlayer->Reset();
    TheEffectManager.Clear();
    ThePowerMeterPair.Reset();
    TheUIObjectManager.RemoveAllObjects();
}

// Tears down everything a scene left. It resets the scene fields to their start values (duration
// 4, dropTime 3), releases running paralysis sparks and bubble bursts, then clears the engine
// state and the texture map.
void ReleaseScenes() {
    SceneState& s = TheSceneState;
    s.Reset();
    s.scene = kSceneNone;
    s.stage = 0;
    s.focus = 0;
    s.running = 0;
    s.elapsed = 0.0f;
    s.bounces = 0;
    s.fade = 0.0f;
    s.duration = 4.0f;
    s.dropTime = 3.0f;
    s.starts = 0;
    TheShibireList.ReleaseAll();
    TheBubbleBurstList.Clear();
    ThePowerMeterPair.Reset();
    TheSpawnAreaTable.Reset();
    ClearEngineState();
    TheTextureResourceMap.Clear();
}

void SceneState::MoveMenuCursor(std::int8_t delta) {
    if (menuEntryCount == 0 || menuEntries == nullptr) return;
    // Wraps at both ends. With 4 entries, 3 + 1 gives 0 and 0 - 1 gives 3. A delta of 0 keeps the
    // cursor but restarts the highlight.
    std::int32_t cursor = menuCursor + delta;
    if (cursor >= menuEntryCount) cursor = 0;
    if (cursor < 0) cursor = menuEntryCount - 1;
    menuCursor = static_cast<std::int8_t>(cursor);

    if (highlight != nullptr) TheEffectManager.RemoveEffect(highlight);
    BasicGameObject* selected = menuEntries[menuCursor].object;
    highlight = TheEffectManager.StartElectricFlashLoop(selected, 0.0f);

    // On the main menu, the cursor object's speed and target are set toward the chosen entry's
    // height.
    if (scene == kSceneMainMenu && selected != nullptr && selected->orientation != nullptr) {
        const float y = selected->orientation->centre.y;
        TheMainMenuObjectManager.UpdateCursorSpeed(y);
        TheMainMenuObjectManager.target.y = y;
    }
}

void SceneState::MoveStageCursor(std::int8_t delta) {
    // Always three stages: 2 + 1 wraps to 0 and 0 - 1 to 2.
    std::int32_t cursor = stageCursor + delta;
    if (cursor >= 3) cursor = 0;
    if (cursor < 0) cursor = 2;
    stageCursor = static_cast<std::uint8_t>(cursor);
    TheSSObjectManager.SelectStage(static_cast<std::int8_t>(stageCursor));
}

void ChangeScene(std::uint8_t scene, const std::uint8_t* param) {
    // LeaveScene empties commands and menu arrays before Setup refills them for the new scene.
    TheSceneState.LeaveScene(scene);
    EnterScene(scene, param);
}

void EnterScene(std::uint8_t scene, const std::uint8_t* param) {
    TheSceneState.Setup(scene, param);
    switch (scene) {
        case kSceneMainMenu:
            // A move of 0 highlights entry 0 after Reset put the cursor there.
            TheSceneState.MoveMenuCursor(0);
            break;
        case kSceneStageSelect:
            TheSceneState.MoveMenuCursor(+1);  // the start entry
            TheSceneState.MoveStageCursor(0);
            break;
        case kSceneIntro:
            // A null param loads the stage Setup kept from an earlier intro.
            LoadStage(param != nullptr ? *param : TheSceneState.stage);
            break;
        default:
            break;
    }
    // The loading time is not frame time.
    LastFrameTime = timeGetTime();
}

namespace {

// |n| single steps of the move in the direction of n, then the cursor sound.
void StepCursor(std::int8_t n, void (SceneState::*move)(std::int8_t)) {
    const std::int8_t step = n > 0 ? 1 : -1;
    // The value is widened before abs, so n = -128 still gives 128 steps. Each step wraps on its
    // own, and the sound plays once.
    for (std::int32_t i = 0; i < std::abs(static_cast<std::int32_t>(n)); ++i) {
        (TheSceneState.*move)(step);
    }
    TheAudioManager.PlaySound(kSoundCommandChange);
}

}  // namespace

void MoveMenuCursorBy(std::int8_t n) {
    // With no menu entries, there is no move and no sound.
    if (n == 0 || TheSceneState.menuEntryCount == 0) return;
    StepCursor(n, &SceneState::MoveMenuCursor);
}

void MoveStageCursorBy(std::int8_t n) {
    if (n == 0) return;
    StepCursor(n, &SceneState::MoveStageCursor);
}

std::int32_t MenuDecide() {
    SceneState& s = TheSceneState;
    // Returns 1 whenever there are entries. A cursor past the command list gives command 0, which
    // does nothing.
    if (s.menuEntryCount == 0) return 0;
    const auto index = static_cast<std::size_t>(s.menuCursor);
    // The scene change below empties the list; the command is taken first.
    const std::uint8_t command = index < s.commands.size() ? s.commands[index] : 0;
    switch (command) {
        case kCommandMainMenu:
            ChangeScene(kSceneMainMenu, nullptr);
            break;
        case kCommandExit:
            TheGameServices.postWindowCommand(IDM_EXIT);
            break;
        case kCommandStageSelect:
            ChangeScene(kSceneStageSelect, nullptr);
            break;
        case kCommandStartStage:
        case kCommandStartStageFromSelect: {
            // The cursor 0 to 2 becomes stage 1 to 3. The local is read by EnterScene during this
            // call.
            const auto stage = static_cast<std::uint8_t>(s.stageCursor + 1);
            ChangeScene(kSceneIntro, &stage);
            break;
        }
        case kCommandInputConfig:
            // The modal flag is raised only while the input configuration runs.
            SetModalFlag(1);
            TheGameServices.configureInput();
            SetModalFlag(0);
            break;
        case kCommandHighScores:
            // The flag is left at whatever the dialog start returned.
            SetModalFlag(static_cast<std::uint8_t>(TheGameServices.startHighScoreDialog()));
            break;
        default:
            break;
    }
    return 1;
}

void OnDecideOrSkip(std::uint8_t pressed) {
    if (pressed == 0) return;
    SceneState& s = TheSceneState;
    const std::uint8_t scene = s.scene;
    bool sound = true;
    // The intro, or a running outro, is skipped, and the skip decides the sound. A finished outro
    // acts as a menu.
    if (scene == kSceneIntro || (scene == kSceneOutro && s.running)) {
        sound = s.SkipIntroOutro();
    } else if (scene == kSceneMainMenu || scene == kSceneStageSelect || scene == kSceneOutro) {
        MenuDecide();
    }
    // The play scene never plays the enter sound.
    if (scene != kScenePlay && sound) TheAudioManager.PlaySound(kSoundCommandEnter);
}
