// The real angler from the game's own template on the software device, in a small stage with
// water at y 160: its textures are plain pictures of the sizes and frame times of the game's
// texture list, fish and dead fish come from small templates, sounds go to a recording backend,
// and frames run in the frame driver's order of play.
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "base/GameSystem.h"
#include "base/ShellGlobals.h"
#include "engine/Buffer/PowerMeter.h"
#include "engine/Buffer/Shaders.h"
#include "engine/GameServices.h"
#include "engine/Sound/AudioManager.h"
#include "engine/TextureResource.h"
#include "engine/TextureTestSupport.h"
#include "engine/WaterOrientation.h"
#include "game/angler/Angler.h"
#include "game/scene/SceneState.h"
#include "game/scene/StageFlow.h"
#include "highscore/PlayResult.h"
#include "platform/audio/RecordingAudio.h"
#include "support/RecordingServices.h"

namespace qv::test {

inline std::string RepoFile(const std::string& path) {
    // The path is taken two directories above QV_FIXTURES. A missing file records a non-fatal
    // failure and yields an empty string, so the caller still runs on empty text.
    std::ifstream in(std::string(QV_FIXTURES) + "/../../" + path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the recording services saw.
struct AnglerCalls {
    std::vector<float> scores;  // points handed to the score
    // Indexed by ButtonIndex and handed to the game through the inputFlags service; Hold and
    // Release write it, and SetUp zeroes it with the rest of Calls().
    std::uint32_t flags[kButtonCount] = {};
};
inline AnglerCalls& Calls() {
    // A function-local static outlives each test, which is why SetUp resets it. The captureless
    // service lambdas can reach it without captures.
    static AnglerCalls calls;
    return calls;
}

// A meter file: red above the first line, green from the second.
inline std::string MeterFile(float period, int sweeps, float redTo, float greenFrom) {
    // Period and sweeps go into BasicMeterInfo, and redTo and greenFrom each go into a YLineInfo.
    // With std::to_string, MeterFile(1.0f, -1, 64.0f, 64.0f) writes ",1.000000,-1," and two lines
    // at 64.000000.
    return "[LineYSpecific]\n,1\n[PMOType]\n,2\n[BasicMeterInfo]\n," + std::to_string(period) +
           "," + std::to_string(sweeps) +
           ",ff00ff00,ffff0000\n[HookMeterInfo]\n,0.5\n[NumYLine]\n,2\n" + "[YLineInfo]\n," +
           std::to_string(redTo) + ",ffff0000\n[YLineInfo]\n," + std::to_string(greenFrom) +
           ",ff00ff00\n";
}

class AnglerTest : public TextureDeviceTest {
  protected:
    AnglerTest() {
        // Set in the constructor, before TextureDeviceTest::SetUp runs.
        width_ = 640;
        height_ = 480;
    }

    void SetUp() override {
        TextureDeviceTest::SetUp();
        Calls() = AnglerCalls{};
        // Services go in before anything is loaded. Shaders are created before the power meter
        // pair is initialised, and textures, sounds and every template are packed before the
        // general list is loaded below.
        InstallServices();
        Pack("2DTrans.vsh", RepoFile("data/Shader/2DTrans.vsh"), "Shader");
        Pack("ps.psh", RepoFile("data/Shader/ps.psh"), "Shader");
        ASSERT_EQ(CreateShaders(), D3D_OK);
        ThePowerMeterPair.Init();
        WriteTextures();
        StartSound();
        Pack("Angler.txt", RepoFile("data/Template/Angler.txt"), "Template");
        Pack("GeneralObjectList.txt",
             "[NumListObject]\n,1\n[FactoryInfoType]\n,1\n[TemplateFileName]\n,Angler.txt\n");
        for (int stage = 1; stage <= 3; ++stage) {
            // Each of stages 1 to 3 gets the same list: five chances and 120 seconds.
            Pack("Stage0" + std::to_string(stage) + "ObjectList.txt", StageList(5, 120));
        }
        Pack("StageIntroObjectList.txt", "[NumListObject]\n,1\n" + Still(10, 500, 220, 40));
        Pack("StageOutroObjectList.txt", "[NumListObject]\n,4\n" + Still(10, 500, 220, 40) +
                                             Still(500, 1, 200, 300) + Still(500, 2, 200, 350) +
                                             Still(500, 3, 200, 400));
        std::filesystem::create_directories(data_ / "Effect");
        data_.Write("Effect/ElectricFlash01.txt", EngineFixture("Effect/BlueTint.txt"));
        CopyGameEffects();
        PackGameTemplates();
        // Fish of all four levels are struck on the same "Hit.txt" meter packed below.
        for (int level = 1; level <= 4; ++level) PackFish(level, "Hit.txt");
        // Dead-fish templates exist only for levels 1 to 3, in a plain and a "_Hard" file each.
        for (int level = 1; level <= 3; ++level) {
            const std::string l = std::to_string(level);
            Pack("Fish0" + l + "_Dead.txt", DeadFish("Fish" + l + "_Dead"), "Template");
            Pack("Fish0" + l + "_Dead_Hard.txt", DeadFish("Fish" + l + "_DeadHard"), "Template");
        }
        Pack("Hit.txt", MeterFile(1.0f, -1, 64.0f, 64.0f), "PowerMeter");
        TheGeneralObjectManager.LoadObjectList(kListGeneral, "GeneralObjectList.txt");
        // FindPlayer sets CurrentPlayer from the loaded list; without it, no test in this fixture
        // has an angler.
        TheGeneralObjectManager.FindPlayer();
        ASSERT_NE(CurrentPlayer, nullptr);
        angler = CurrentPlayer;
    }

    void TearDown() override {
        // Shared globals are put back one by one so that the next test starts from a fresh scene,
        // default services, an empty meter pair and no audio service.
        TheSceneState.Reset();
        TheSceneState.scene = kSceneNone;
        TheSceneState.running = 0;
        TheGameServices = GameServices{};
        ThePowerMeterPair.Reset();
        TheAudioManager.Release();
        SoundLevel = 0;
        qv::audio::SetAudioService(nullptr);
        ReleaseShaders();
        ResetEngineGlobals();
        TextureDeviceTest::TearDown();
    }

    // Every entry set: the scene's and the angler's own, the rest recording, the input from
    // Calls().flags.
    void InstallServices() {
        // Recording entries come first. The two Fill calls then overwrite theirs with the real
        // ones, and only after that is addScore read, so the wrapper forwards to the real scoring
        // they installed.
        GameServices s = RecordingServices();
        s.inputFlags = []() -> const std::uint32_t* { return Calls().flags; };
        FillSceneServices(s);
        FillAnglerServices(s);
        realAddScore_ = s.addScore;
        // The lambda is stored where a plain function pointer was, so it cannot capture; it
        // reaches the recorded scores and the real function through statics.
        s.addScore = [](float points, std::uint32_t kind) {
            Calls().scores.push_back(points);
            return realAddScore_(points, kind);
        };
        // A null result from InstallGameServices is taken as success.
        ASSERT_EQ(InstallGameServices(s), nullptr);
    }

    // Plain pictures for every entry of the angler's texture list, with its sizes and times,
    // and the splash and dead-fish strips.
    void WriteTextures() {
        std::string list = RepoFile("data/TextureList/Angler.txt");
        // The splash and dead-fish strips are appended to the angler's own list, so they are
        // loaded with it and matched by the regex below like any other entry.
        list +=
            "\n[TextureFileType]\n,3\n[TextureFileName]\n,WaterSplash.bmp\n[DisplaySize]\n,512,"
            "128\n[TransColor]\n,0\n[KomaSize]\n,128,128\n[NumKoma]\n,4\n[KomaInterval]\n,0.1,0.1,"
            "0.1,0.1\n";
        list +=
            "\n[TextureFileType]\n,3\n[TextureFileName]\n,DeadFish.png\n[DisplaySize]\n,128,"
            "16\n[TransColor]\n,0\n[KomaSize]\n,32,16\n[NumKoma]\n,4\n[KomaInterval]\n,0.2,0.2,"
            "0.2,0.2\n";
        // This captures the name, width and height of each entry. An entry whose name is not
        // followed directly by its DisplaySize gets no picture and is not counted. The appended
        // splash entry yields "WaterSplash.bmp", 512 and 128.
        const std::regex entry(R"(\[TextureFileName\]\n,([^\n]+)\n\[DisplaySize\]\n,(\d+),(\d+))");
        int count = 0;
        for (std::sregex_iterator i(list.begin(), list.end(), entry), end; i != end; ++i) {
            const int w = std::stoi((*i)[2]);
            const int h = std::stoi((*i)[3]);
            const std::string name = (*i)[1];
            // "AN_Line.png" gets a colour of its own; every other picture shares one.
            WriteSolid(name, w, h, name == "AN_Line.png" ? 0xFFFF0000u : 0xFF808080u);
            ++count;
        }
        // NumListObject must match the entries found above, and loading the list is expected to
        // return 1.
        WriteList("[NumListObject]\n," + std::to_string(count) + "\n" + list);
        ASSERT_EQ(TheTextureResourceMap.LoadTextureList("GeneralTextureFile.txt"), 1);
    }

    void StartSound() {
        std::filesystem::create_directories(data_ / "Audio");
        for (const auto& file :
             std::filesystem::directory_iterator(std::string(QV_FIXTURES) + "/../../data/Audio")) {
            // For each file in the repository's audio folder, a stub ".wav" of the same stem is
            // written, holding only "RIFF".
            data_.Write("Audio/" + file.path().stem().string() + ".wav", "RIFF");
        }
        qv::audio::SetAudioService(&audio_);
        SoundLevel = 5;
        ASSERT_EQ(TheAudioManager.Init(), S_OK);
        // Calls made during Init are dropped, so TakeSounds reports only sounds played by the
        // test.
        audio_.ClearCalls();
    }
    // The sound files played since the last call.
    std::vector<std::string> TakeSounds() {
        std::vector<std::string> played;
        // Only primary and secondary plays are kept. Clearing afterwards makes each call report
        // just the plays since the one before.
        for (const auto& c : audio_.Calls()) {
            if (c.op == qv::audio::AudioOp::kPlaySecondary ||
                c.op == qv::audio::AudioOp::kPlayPrimary) {
                played.push_back(c.name);
            }
        }
        audio_.ClearCalls();
        return played;
    }

    static std::string Still(int category, int typeId, int x, int y) {
        // Only the category, type id and position vary; every other field is fixed.
        return "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n," + std::to_string(category) + "," +
               std::to_string(typeId) + ",1,0,0\n[BasicOrientationInfo]\n," + std::to_string(x) +
               "," + std::to_string(y) + ",200,40,100,20,1,1,0,0\n";
    }
    static std::string StageList(int chances, int seconds) {
        // A still of category 2, type 100 at the origin, then a state object carrying the chances,
        // the seconds and 160, the water line of this stage.
        return "[NumListObject]\n,2\n" + Still(2, 100, 0, 0) +
               "[FactoryInfoType]\n,0\n[GeneralFactoryInfo]\n,5,2,0,0,3\n[StateInfo]\n," +
               std::to_string(chances) + "," + std::to_string(seconds) +
               ",160\n[NumItemSlot]\n,0\n";
    }
    static std::string DeadFish(const std::string& name) {
        // The name is filled in and the look is the "DeadFish.png" strip appended in
        // WriteTextures.
        return "[ObjectName]\n," + name +
               "\n[GeneralFactoryInfo]\n,1,50,2,1,0\n[BasicOrientationInfo]\n,0,0,32,16,16,8,1,1,"
               "0,180\n[DynamicOrientationAddInfo]\n,1,0,100,0.2,0.2,10,4\n[TextureType]\n,3\n"
               "[TextureName]\n,DeadFish.png\n[TextureDrawInfo]\n,16,8,0,0,0,1,ffffffff,0,1\n"
               "[TaiouState]\n,10000008\n";
    }
    // "Fish0<level>.txt": the engine's level-1 fish made level <level>, struck on meter.
    void PackFish(int level, const std::string& meter) {
        std::string text = EngineFixture("Template/Fish01.txt");
        const std::string l = std::to_string(level);
        // For level 3, ",1,11,3,2,0" becomes ",1,13,3,2,0". Level 1 leaves the text as it was.
        text = std::regex_replace(text, std::regex(",1,11,3,2,0"), ",1,1" + l + ",3,2,0");
        text = std::regex_replace(text, std::regex("Fish1_Small"), "Fish" + l + "_Small");
        text = std::regex_replace(text, std::regex("HookNULL.txt"), meter);
        Pack("Fish0" + l + ".txt", text, "Template");
    }
    BasicGameObject* NewFish(int level) {
        ParseFileInfo info;
        const std::string name = "Fish0" + std::to_string(level) + ".txt";
        // The fish joins the stage object manager. The parse info is local and dropped on return.
        return TheGameSystem.CreateObjectFromTemplate(&TheStageObjectManager, name.c_str(), &info);
    }
    static WaterOrientation* Water(BasicGameObject* o) {
        // Null when the object's orientation is not water movement.
        return dynamic_cast<WaterOrientation*>(o->orientation);
    }

    // Into play on the stage through its intro.
    void Play(std::uint8_t stage) {
        ChangeScene(kSceneIntro, &stage);
        // Skips the intro, so play starts in the same call; the ASSERTs end only this helper on
        // failure.
        OnDecideOrSkip(1);
        ASSERT_EQ(TheSceneState.scene, kScenePlay);
        ASSERT_NE(CurrentStageState, nullptr);
    }

    // One frame of play in the frame driver's order.
    void Frame(double dt = 0.016) {
        if (TheSceneState.scene == kScenePlay) {
            TheGeneralObjectManager.Update(dt);
            TheStageObjectManager.Update(dt);
        } else if (TheSceneState.running) {
            TheSceneState.UpdateIntroOutro(dt);
        }
        TheUIObjectManager.Update(dt);
        TheEffectManager.Update(dt);
        ThePowerMeterPair.Update(dt);
        if (TheSceneState.scene == kScenePlay) {
            // The player's movement update runs first. The loop then skips it, so only the other
            // general objects get PostUpdate before the stage's.
            CurrentPlayer->UpdateMovement(dt);
            for (PtrListNode* n = TheGeneralObjectManager.objects.Head(); n; n = n->next) {
                auto* o = reinterpret_cast<BasicGameObject*>(n->value);
                if (o != CurrentPlayer) o->PostUpdate();
            }
            TheStageObjectManager.PostUpdate();
        }
        TheEffectManager.ApplyAll();
        TheGeneralObjectManager.ApplyEffectValues();
        TheStageObjectManager.ApplyEffectValues();
        // Stage objects are drawn under general ones within one sprite batch; the meter pair draws
        // after the batch ends.
        D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        D3DSprite->Begin();
        TheStageObjectManager.Draw();
        TheGeneralObjectManager.Draw();
        D3DSprite->End();
        ThePowerMeterPair.Draw();
    }
    void Frames(int n, double dt = 0.016) {
        for (int i = 0; i < n; ++i) Frame(dt);
    }
    // 10-ms frames while the condition holds, at most the seconds; the seconds they took.
    template <typename Condition>
    double FramesWhile(Condition holds, double most = 10.0) {
        double t = 0.0;
        // The 1e-9 keeps the accumulated 0.01 steps from adding a frame. A limit of 0.79 runs 79
        // frames, and a condition false at the start runs none and returns 0.
        while (holds() && t < most - 1e-9) {
            Frame(0.01);
            t += 0.01;
        }
        return t;
    }
    // A direction (raise, lower, right, left) held or not.
    void Hold(ButtonIndex button, bool held) { Calls().flags[button] = held ? 1 : 0; }
    void Release() {
        for (std::uint32_t& f : Calls().flags) f = 0;
    }
    // Frames until the angler takes input again (at most 10 s).
    void WaitUntilFree() {
        // Gives up silently after 1000 frames of 0.016 s.
        for (int i = 0; i < 1000 && (angler->paused != 0 || angler->busy != 0); ++i) Frame();
    }
    // The hook lowered by about the pixels (at most 1000 frames).
    void Lower(float pixels) {
        Hold(kButtonDown, true);
        // The hook goes lower as centre.y grows, and stepping stops once it reaches the target.
        // Stopping short is a non-fatal failure.
        for (int i = 0; i < 1000 && angler->bait->orientation->centre.y < pixels; ++i) Frame();
        Release();
        if (angler->bait->orientation->centre.y < pixels) {
            ADD_FAILURE() << "the hook stopped at " << angler->bait->orientation->centre.y
                          << ", above " << pixels;
        }
    }
    void RaiseToTip() {
        Hold(kButtonUp, true);
        // Raises until the bait leaves the water, or 1000 frames pass, with no failure either way.
        for (int i = 0; i < 1000 && angler->baitInWater != 0; ++i) Frame();
        Release();
    }
    // The fish bites, a drawn frame shows the meter, the raise reads it.
    void BiteAndRaise(BasicGameObject* fish) {
        OnWaterObjectBite(fish, angler->bait);
        // On failure, only this helper returns; the caller carries on.
        ASSERT_EQ(angler->hooked, 1u);
        Frame();
        Hold(kButtonUp, true);
        Frame();
        Release();
        WaitUntilFree();
    }
    std::vector<BasicGameObject*> StageObjects(std::int32_t typeId) const {
        std::vector<BasicGameObject*> found;
        for (PtrListNode* n = TheStageObjectManager.objects.Head(); n; n = n->next) {
            auto* o = reinterpret_cast<BasicGameObject*>(n->value);
            // Objects already marked kStateRemove are left out.
            if (o->typeId == typeId && o->stateBits != kStateRemove) found.push_back(o);
        }
        return found;
    }

    PlayerGameObject* angler = nullptr;
    qv::audio::RecordingAudio audio_;
    // Static, so the captureless addScore wrapper can call it; InstallServices sets it on each
    // SetUp.
    static inline std::int32_t (*realAddScore_)(float, std::uint32_t) = nullptr;
};

}  // namespace qv::test
