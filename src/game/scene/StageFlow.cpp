// Stage loading, the chances and the countdown, the intro and the outro.
#include "game/scene/StageFlow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/Random.h"
#include "base/ReadError.h"
#include "base/ShellGlobals.h"
#include "engine/Commands.h"
#include "engine/GameObject.h"
#include "engine/GameServices.h"
#include "engine/GameState.h"
#include "engine/ObjectManager.h"
#include "engine/Orientation.h"
#include "engine/PlayerGameObject.h"
#include "engine/Sound/AudioManager.h"
#include "engine/StageClock.h"
#include "game/fish/SpawnAreas.h"
#include "game/scene/SceneState.h"
#include "highscore/PlayResult.h"
#include "platform/window/Clock.h"

namespace {

constexpr float kBounceLineY = 240.0f;
constexpr std::uint8_t kMaxBounces = 2;
constexpr float kFadeRate = 1.0f;
constexpr char kIntroList[] = "StageIntroObjectList.txt";
constexpr char kOutroList[] = "StageOutroObjectList.txt";

GameObjectManager* IntroOutroManager(std::uint8_t scene) {
    if (scene == kSceneIntro) return &TheStageIntroObjectManager;
    if (scene == kSceneOutro) return &TheOutroObjectManager;
    return nullptr;
}

// Reads the intro's or the outro's list into its manager. Null for another scene, and after a
// read error, which has then ended the program.
GameObjectManager* LoadIntroOutroList(std::uint8_t scene) {
    GameObjectManager* manager = IntroOutroManager(scene);
    if (manager == nullptr) return nullptr;
    try {
        if (scene == kSceneIntro) {
            manager->LoadObjectList(kListIntro, kIntroList);
        } else {
            manager->LoadObjectList(kListOutro, kOutroList);
        }
    } catch (EXEP_BasicErrAtFileRead& error) {
        EndOnFatalReadError(error);
        return nullptr;
    }
    return manager;
}

// Leaves play for the outro, inside the frame in which the stage ended.
void StartOutro() {
    TheAudioManager.StopAllSounds();
    // The stage is over: a strike still running is no loss.
    if (CurrentPlayer != nullptr) CurrentPlayer->EndStrikeQuietly();
    TheSceneState.LeaveScene(kSceneOutro);
    EnterScene(kSceneOutro, nullptr);
}

// The bounce strength: [0.125, 0.225) for the first bounce, [0.05, 0.15) for the second.
float BounceStrength(std::uint8_t bounces) {
    const std::int32_t away = std::min(std::abs(static_cast<std::int32_t>(bounces) - 1), 3);
    const float m = 0.075f * static_cast<float>(3 - away);
    const float lo = m - 0.1f;
    return RandomFloat(kKeepRandomSeed, &lo, &m);
}

}  // namespace

void FillSceneServices(GameServices& s) {
    s.stageTimeUp = StartOutro;
}

HRESULT LoadStage(std::uint8_t stage) {
    CurrentStage = stage;
    TheTimeCommandQueue.Clear();
    TheStageObjectManager.Clear();
    // The clock starts on a whole second: what the last stage left in it is not this one's.
    TheStageObjectManager.accumulator = 0.0;
    char name[32];
    std::snprintf(name, sizeof name, "Stage0%dObjectList.txt", stage);
    try {
        TheStageObjectManager.LoadObjectList(kListStage, name);
    } catch (EXEP_BasicErrAtFileRead& error) {
        EndOnFatalReadError(error);
        return E_FAIL;
    }
    TheGeneralObjectManager.SetMoveBounds();
    TheStageObjectManager.SetMoveBounds();
    const std::int32_t hasBase = TheStageObjectManager.DetachBaseObject();
    const std::int32_t hasState = TheStageObjectManager.FindStageState();
    // Without either the stage runs on with what it has loaded.
    if (hasBase == 0 || hasState == 0) return S_OK;
    TheStageObjectManager.CountFishByLevel();
    if (CurrentPlayer != nullptr) {
        CurrentPlayer->ClearItemSlots();
        CurrentPlayer->SetupItemSlots(CurrentStageState->itemSlots);
    }
    if (TheGeneralObjectManager.BindNumberTextures() == 0) return S_OK;
    BuildSpawnAreas(&TheSpawnAreaTable, stage, &WaterRect);
    ThePlayResult.BeginStage(stage);
    return S_OK;
}

bool StageHasEnded() {
    return TheSceneState.scene == kSceneOutro;
}

std::int32_t AddChances(std::int32_t delta) {
    StageState* s = CurrentStageState;
    if (s == nullptr) return 0;
    std::int32_t n = s->chances + delta;
    if (n < 1) {
        n = 0;
        if (!StageHasEnded()) StartOutro();
    }
    // The chain on the line is gone.
    if (CurrentPlayer != nullptr) {
        if (CurrentPlayer->bait != nullptr) CurrentPlayer->bait->stateBits &= ~0xF0u;
        CurrentPlayer->SetCatchLevel(0);
    }
    if (CurrentStageState == s) s->chances = n;
    return n;
}

void SceneState::StartIntroOutro() {
    running = 1;
    elapsed = 0.0f;
    bounces = 0;
    fade = 0.0f;
    GameObjectManager* manager = LoadIntroOutroList(scene);
    if (manager == nullptr) return;
    manager->RemoveObjectsNotId500();
    manager->DropInFromTop();
    duration = 4.0f;
    dropTime = 3.0f;
}

void SceneState::UpdateIntroOutro(double dt) {
    const auto t = static_cast<float>(elapsed + dt);
    if (t >= duration) {
        FinishIntroOutro();
        return;
    }
    elapsed = t;
    GameObjectManager* manager = IntroOutroManager(scene);
    if (manager == nullptr) return;
    for (PtrListNode* n = manager->objects.Head(); n != nullptr; n = n->next) {
        BasicOrientation* o = reinterpret_cast<BasicGameObject*>(n->value)->orientation;
        if (o == nullptr) continue;
        bool bounced = false;
        if (elapsed < dropTime) {
            if (o->centre.y > kBounceLineY) {
                o->ClearPhysics();
                o->centre.y = kBounceLineY;
                // One count for all titles together; past it a title just stops on the line.
                if (bounces < kMaxBounces) {
                    bounces += 1;
                    o->AddBounceAndFreeFall(2, kBounceLineY, 0.0f, 0.0f, 0.0f,
                                            BounceStrength(bounces));
                    bounced = true;
                }
            }
        } else {
            if (o->physics.Head() == nullptr) o->AddFreeFall(2, o->centre.y, 0.0f, 0.0f);
            fade += static_cast<float>(dt) * kFadeRate;
        }
        if (!bounced) {
            o->Update(dt);
            o->PostUpdate();
        }
    }
}

bool SceneState::SkipIntroOutro() {
    running = 0;
    fade = 1.0f;
    return FinishIntroOutro();
}

bool SceneState::FinishIntroOutro() {
    running = 0;
    if (scene != kSceneIntro && scene != kSceneOutro) return true;
    GameObjectManager* manager = LoadIntroOutroList(scene);
    if (manager == nullptr) return false;
    manager->RemoveObjectsId500();
    if (scene == kSceneIntro) {
        const std::uint8_t playing = stage;
        ChangeScene(kScenePlay, &playing);
        return true;
    }
    TheOutroObjectManager.SetupOutroMenu();
    // A play that lost its last chance with time left does not rank.
    const StageState* s = CurrentStageState;
    const std::uint32_t noRanking =
        s != nullptr && s->remainingSeconds != 0 && s->chances == 0 ? 1 : 0;
    if (ThePlayResult.CheckNewRecords(noRanking) != 0) {
        SetModalFlag(static_cast<std::uint8_t>(TheGameServices.startNameEntryDialog()));
    }
    return true;
}

void OutroObjectManager::SetupOutroMenu() {
    SceneState& s = TheSceneState;
    s.Reset();
    ++s.starts;  // the result screen is a screen of its own
    MenuEntry* entries = nullptr;
    s.menuEntryCount = CollectMenuEntries(&entries);
    s.menuEntries = entries;
    s.commands.insert(s.commands.end(), {kCommandMainMenu, kCommandStageSelect, kCommandExit});
    s.MoveMenuCursor(0);
    BindNumberTextures();
    LastFrameTime = timeGetTime();
}
