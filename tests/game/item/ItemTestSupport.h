// Shared set-up of the item tests: a 640 x 480 software device with the game's shaders, the
// recorded sound backend with every sound file present, the effect files and templates the
// items and effects ask for, an angler at (320, 128) on a stage with its water line at 160,
// and the items' game services installed. The angler and fish stand-ins report to a log.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "engine/Buffer/PowerMeter.h"
#include "engine/Buffer/Shaders.h"
#include "engine/GameServices.h"
#include "engine/GameState.h"
#include "engine/Sound/AudioManager.h"
#include "engine/StageClock.h"
#include "engine/TextureTestSupport.h"
#include "engine/WaterOrientation.h"
#include "game/fish/WaterCreatureOrientation.h"
#include "game/item/AfloatItem.h"
#include "game/item/Item.h"
#include "game/item/ItemServices.h"
#include "game/paralysis/BubbleBurst.h"
#include "game/paralysis/Shibire.h"
#include "highscore/PlayResult.h"
#include "platform/audio/AudioService.h"
#include "platform/audio/RecordingAudio.h"
#include "support/RecordingServices.h"

namespace qv::test {

// Reads a whole file from the data directory beside the fixtures, in binary. A missing file adds a
// non-fatal failure that names the path, and the test goes on with whatever the stream gave.
inline std::string DataFile(const std::string& path) {
    std::ifstream in(std::string(QV_FIXTURES) + "/../../data/" + path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An effect of one segment from a start to an end value over a time, with an optional delete.
inline std::string SimpleEffect(int type, const char* endValue, const char* mask, double time,
                                bool deletes) {
    // Builds two end points. The first carries the time and the mask. The second carries the
    // effect type and its end value. std::to_string prints a double with six decimals, so a time
    // of 1.0 is written as ",1.000000,0.0,0,0".
    std::string s = "[NumEPoint]\n,2\n[EPInfo]\n,1,2,0,0,0,0," + std::string(mask) +
                    "\n[BasicEffectElementInfo]\n," + std::to_string(time) +
                    ",0.0,0,0\n[EPInfo]\n,1,1,0,0,0,1," + mask + "\n[ABSEPAddInfo]\n," +
                    std::to_string(type) + "\n[EPValueInfo]\n," + endValue +
                    "\n[BasicEffectElementInfo]\n,0.0,0.0,0,0\n[SegmentEndPoint]\n"
                    "[BasicEffectElementInfo]\n,0.0,0.0,0,0\n";
    // With deletes set, one command of type 2 aimed at REFBGO_THIS comes before the closing
    // [UpdateAtDeleteEM] section; without it, the effect only runs out.
    if (deletes) s += "[NumCommand]\n,1\n[CommandInfo]\n,2\n[CommandAddInfo]\n,REFBGO_THIS\n";
    return s + "[UpdateAtDeleteEM]\n,0\n";
}

// A template of one object: category, type id, orientation kind, one texture of a type.
inline std::string OneObject(const std::string& name, int category, int typeId, int kind,
                             int textureType, const std::string& extra = "") {
    // For example, OneObject("Hit", 3, 0, 2, 1) writes ",3,0,2,1,0" under [GeneralFactoryInfo], a
    // fixed 16 x 16 orientation record, and then the extra section below because kind is 2.
    std::string s = "[ObjectName]\n," + name + "\n[GeneralFactoryInfo]\n," +
                    std::to_string(category) + "," + std::to_string(typeId) + "," +
                    std::to_string(kind) + ",1,0\n[BasicOrientationInfo]\n,0,0,16,16,8,8,1,1,0,0\n";
    // Only kind 2 gets the dynamic orientation record; other kinds go straight on to the texture
    // sections.
    if (kind == 2) s += "[DynamicOrientationAddInfo]\n,0,0,1,1,1,0,4\n";
    // Any extra text goes last, after [TaiouState], so a caller can add sections such as
    // [TextureAddInfo].
    s += "[TextureType]\n," + std::to_string(textureType) +
         "\n[TextureName]\n,None.png\n[TextureDrawInfo]\n,8,8,0,0,0,1,ffffffff,0,1\n"
         "[TaiouState]\n,1\n" +
         extra;
    return s;
}

// Fixture shared by the item tests: a 640 x 480 device with the game's shaders, the stage, the
// angler, audio and items' services, all rebuilt for each test and torn down after it.
class ItemTest : public TextureDeviceTest {
  protected:
    // The size is set in the constructor, so it is already in place when TextureDeviceTest::SetUp
    // runs.
    ItemTest() {
        width_ = 640;
        height_ = 480;
    }
    // The order matters: the shader sources are packed before CreateShaders, the sound files exist
    // before the audio manager starts, and the services are installed before any stage or angler
    // object is made.
    void SetUp() override {
        TextureDeviceTest::SetUp();
        Pack("2DTrans.vsh", DataFile("Shader/2DTrans.vsh"), "Shader");
        Pack("ps.psh", DataFile("Shader/ps.psh"), "Shader");
        // An ASSERT here ends SetUp, so no test body runs on a device without shaders.
        ASSERT_EQ(CreateShaders(), D3D_OK);
        // The meter pair is reset, and meter 1 is put on side 1, before any test reads its place
        // or drives it.
        ThePowerMeterPair.Init();
        ThePowerMeterPair.Reset();
        ThePowerMeterPair.meter1.side = 1;
        WriteSounds();
        WriteEffects();
        WriteTemplates();
        // Every other entry records; the items' entries are the game's own.
        GameServices services = RecordingServices();
        FillItemServices(services);
        TheGameServices = services;
        SetBubblePopLevel(2);
        // No record of an earlier test may stand: a shock would beat it and show its notice.
        ThePlayResult.Reset();
        MakeStage();
        MakeAngler();
    }
    // Undoes SetUp roughly in reverse. The shock and bubble lists are emptied before the engine
    // globals are reset. The audio service is unset only after the manager is released. The
    // shaders go before the device itself.
    void TearDown() override {
        TheShibireList.ReleaseAll();
        TheBubbleBurstList.Clear();
        ResetEngineGlobals();
        TheGameServices = GameServices{};
        TheUIObjectManager.ringIndex = 0;
        ThePowerMeterPair.Reset();
        TheAudioManager.Release();
        qv::audio::SetAudioService(nullptr);
        SoundLevel = 0;
        ReleaseShaders();
        TextureDeviceTest::TearDown();
    }

    // Writes one four-byte "RIFF" file for each of the 34 names, so every sound the items may ask
    // for exists when TheAudioManager.Init runs.
    void WriteSounds() {
        const char* names[] = {"HitSmall",
                               "HitBig",
                               "GetSmall",
                               "GetBig",
                               "HighScore",
                               "Quorvanta",
                               "Score",
                               "CommandChange",
                               "CommandEnter",
                               "Lost",
                               "ItemThrow",
                               "Wave",
                               "ShibireDama",
                               "ShibireHit",
                               "LVL2Attack",
                               "LVL3Attack",
                               "FGUp",
                               "WSMini01",
                               "WSMini02",
                               "WSMini03",
                               "WSMini04",
                               "WSMini05",
                               "WSLvl01",
                               "WSLvl02",
                               "WSLvl03",
                               "WSLvl04",
                               "BubblePopSmall01",
                               "BubblePopSmall02",
                               "BubblePopBig01",
                               "BubblePopBig02",
                               "Music01",
                               "Music02",
                               "Music03",
                               "Music04"};
        std::filesystem::create_directories(data_ / "Audio");
        for (const char* n : names) data_.Write(std::string("Audio/") + n + ".wav", "RIFF");
        // The recording backend must be installed before Init, and SoundLevel 5 lets the calls go
        // through. ClearCalls then drops the calls made while loading, so Sounds() shows only what
        // a test itself plays.
        qv::audio::SetAudioService(&audio_);
        SoundLevel = 5;
        ASSERT_EQ(TheAudioManager.Init(), S_OK);
        audio_.ClearCalls();
    }
    void WriteEffects() {
        std::filesystem::create_directories(data_ / "Effect");
        for (const char* n : {"Death02.txt", "ElectricHit01.txt", "ElectricHit_WithDeath.txt",
                              "ElectricBallReverseFlash01.txt", "Bubble_XMove01.txt",
                              "Bubble_YMove01.txt", "ElectricFlash01.txt"}) {
            data_.Write(std::string("Effect/") + n, DataFile(std::string("Effect/") + n));
        }
        // Type 7 towards "00FFFFFF" with mask "1" over one second, then delete. ExpiryTest looks
        // for Death01.txt on the dying item.
        const std::string fade = SimpleEffect(7, "00FFFFFF", "1", 1.0, true);
        for (const char* n :
             {"Death01.txt", "GetScore_DColor01.txt", "HSDColor01.txt", "FishHit_DColor01.txt"}) {
            data_.Write(std::string("Effect/") + n, fade);
        }
        // Type 6 towards "0,0" with mask "0" over half a second, and no delete.
        const std::string hold = SimpleEffect(6, "0,0", "0", 0.5, false);
        for (const char* n : {"SpawnScaling01.txt", "GetScore_Position01.txt",
                              "FishHit_Position01.txt", "DFGUP_Position_01.txt"}) {
            data_.Write(std::string("Effect/") + n, hold);
        }
        CopyGameEffects();
    }
    // The game's templates come first. Next are three real effect templates from the data
    // directory, then built objects for the hit label, the four score plates and the score.
    void WriteTemplates() {
        PackGameTemplates();
        Pack("ShibireEffect_01.txt", DataFile("Template/ShibireEffect_01.txt"), "Template");
        Pack("BubbleEffect_01.txt", DataFile("Template/BubbleEffect_01.txt"), "Template");
        Pack("HSE_Shibire_01.txt", DataFile("Template/HSE_Shibire_01.txt"), "Template");
        Pack("HitEffect_01.txt", OneObject("Hit", 3, 0, 2, 1), "Template");
        // d runs from 1 to 4, giving GetScoreBack_01.txt to GetScoreBack_04.txt with objects
        // Plate01 to Plate04.
        for (int d = 1; d <= 4; ++d) {
            const std::string name = "GetScoreBack_0" + std::to_string(d) + ".txt";
            Pack(name, OneObject("Plate0" + std::to_string(d), 3, 0, 2, 1), "Template");
        }
        // The score is the only object with texture type 2, and it gets an extra [TextureAddInfo]
        // section.
        Pack("Score_01.txt", OneObject("Score", 3, 0, 2, 2, "[TextureAddInfo]\n,0,8\n"),
             "Template");
    }
    // A holder object in the general manager carries the stage state. waterLine 160 is the height
    // at which a thrown item lands, as ThrowTest checks. CurrentStageState points at the same
    // state.
    void MakeStage() {
        auto* holder = new BasicGameObject;
        auto* state = new StageState;
        KONTENA_StageState k;
        k.kind = 3;
        k.chances = 3;
        k.time = 9999;
        k.waterLine = 160;
        state->SetFromKontena(&k);
        holder->gameState = state;
        holder->gameStateKind = kStateStage;
        TheGeneralObjectManager.Append(holder);
        CurrentStageState = state;
    }
    // The angler is 64 x 64 with its centre at (320, 128), above the water line at 160. Its bait
    // gets its own DynamicOrientation, which ParalysedBiteTest changes. CurrentPlayer points at
    // the angler; each call replaces angler_.
    void MakeAngler() {
        angler_ = new PlayerGameObject;
        angler_->category = kCategoryPlayer;
        angler_->typeId = kTypePlayer;
        auto* o = new DynamicOrientation;
        o->baseSize = o->size = Vector2{64.0f, 64.0f};
        o->halfSize = Vector2{32.0f, 32.0f};
        o->centre = Vector2{320.0f, 128.0f};
        angler_->orientation = o;
        angler_->bait = new BasicGameObject;
        angler_->bait->orientation = new DynamicOrientation;
        TheGeneralObjectManager.Append(angler_);
        CurrentPlayer = angler_;
    }

    // Slot n (1 or 2) filled with items of the levels.
    void FillSlot(std::uint32_t n, std::vector<std::uint8_t> levels) {
        KONTENA_ItemSlot slots[4];
        slots[0].slotId = n;
        slots[0].itemLevels = std::move(levels);
        angler_->SetupItemSlots(slots);
    }
    // A fresh item already in the water at (x, y).
    BasicItem* Afloat(std::uint8_t kind, std::uint8_t level, float x = 300.0f, float y = 200.0f) {
        return AfloatItem(kind, level, x, y);
    }
    // A fish (kind 2) or an enemy (kind 1) of a level, w x h, at (x, y).
    BasicGameObject* Water(std::uint32_t kind, std::uint32_t level, float x, float y,
                           float hitPoints = 0.0f, float w = 40.0f, float h = 20.0f) {
        auto* object = new BasicGameObject;
        object->category = kCategoryWater;
        object->typeId = static_cast<std::int32_t>(kind == kWaterObjectFish ? 10 + level : level);
        object->orientationKind = kOrientationWater;
        auto* w3 = new WaterCreatureOrientation;
        w3->baseSize = w3->size = Vector2{w, h};
        w3->halfSize = Vector2{w * 0.5f, h * 0.5f};
        w3->centre = Vector2{x, y};
        w3->bounds = WaterRect;
        w3->waterKind = kind;
        w3->level = level;
        w3->hitPoints = hitPoints;
        object->orientation = w3;
        BasicTexture* t = object->AddTexture(kTextureBasic, nullptr);
        t->taiouState = 0x1;
        object->textureCount = 1;
        TheStageObjectManager.Append(object);
        object->Init(&TheStageObjectManager);
        return object;
    }
    // Yields null when the object's orientation is not a WaterOrientation.
    static WaterOrientation* WaterOf(BasicGameObject* o) {
        return dynamic_cast<WaterOrientation*>(o->orientation);
    }

    // One frame of play in the frame driver's order.
    void Frame(double dt) {
        TheStageObjectManager.Update(dt);
        TheUIObjectManager.Update(dt);
        TheEffectManager.Update(dt);
        ThePowerMeterPair.Update(dt);
        TheBubbleBurstList.Update(static_cast<float>(dt));
        TheShibireList.Update(static_cast<float>(dt));
        TheStageObjectManager.PostUpdate();
        TheUIObjectManager.PostUpdate();
        TheEffectManager.ApplyAll();
        TheStageObjectManager.ApplyEffectValues();
        TheUIObjectManager.ApplyEffectValues();
    }
    // The target is cleared to opaque black first, so the pixels read afterwards come from the
    // meters alone.
    void DrawMeters() {
        D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        ThePowerMeterPair.Draw();
    }

    // The sound files asked for, in order.
    std::vector<std::string> Sounds() const {
        std::vector<std::string> out;
        for (const auto& c : audio_.Calls()) {
            if (c.op == qv::audio::AudioOp::kPlaySecondary) out.push_back(c.name);
        }
        return out;
    }
    // Walks the manager's list and counts each object whose typeId matches; a count of zero means
    // none is present.
    static std::size_t CountType(const GameObjectManager& m, std::int32_t typeId) {
        std::size_t n = 0;
        for (PtrListNode* p = m.Objects().Head(); p != nullptr; p = p->next) {
            if (reinterpret_cast<BasicGameObject*>(p->value)->typeId == typeId) ++n;
        }
        return n;
    }
    // Returns the first effect with both this file name and this owner; null list entries are
    // skipped, and when there is no match the result is null.
    static Effect* FindEffect(const char* name, const BasicGameObject* object) {
        for (PtrListNode* p = TheEffectManager.Effects().Head(); p != nullptr; p = p->next) {
            auto* e = reinterpret_cast<Effect*>(p->value);
            if (e != nullptr && std::string(e->name) == name && e->object == object) return e;
        }
        return nullptr;
    }

    // Installed as the audio service in WriteSounds, and unset in TearDown after the manager is
    // released.
    qv::audio::RecordingAudio audio_;
    PlayerGameObject* angler_ = nullptr;
};

}  // namespace qv::test
