/*
 * Checks the exact backend calls AudioManager makes by running it against a recording audio
 * backend and a recording message-box backend. SetUp writes a file for every effect and music id
 * into a test Audio folder. It then installs both recorders, sets the shell globals the manager
 * reads (window handle, sound level 5, debug reporting) and opens the debug log; TearDown releases
 * the manager and undoes those steps in reverse. Most tests call InitReady so the load calls are
 * dropped, then capture one action's calls with CallsOf. The last test swaps in the SDL2_mixer
 * backend with generated wave files.
 */
#include "engine/Sound/AudioManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/DebugLog.h"
#include "base/Random.h"
#include "base/ShellGlobals.h"
#include "platform/audio/RecordingAudio.h"
#include "platform/audio/SdlMixerAudio.h"
#include "platform/audio/TinyWave.h"
#include "platform/ui/MessageBox.h"
#include "support/TestFolder.h"

namespace {

using qv::audio::AudioCall;
using qv::audio::AudioOp;
using qv::audio::RecordingAudio;
using qv::test::TestFolder;

// Pairs the id the manager is asked to play with the file name the backend is expected to load and
// play for it.
struct NamedSound {
    std::uint16_t id;
    const char* file;
};

// Effects in the order Init is expected to load them: 30 entries, which with the four music
// entries make the 34 live segments after a full Init. Id 12 is the only effect expected to play
// looping.
const NamedSound kEffects[] = {
    {1, "HitSmall.wav"},
    {2, "HitBig.wav"},
    {3, "GetSmall.wav"},
    {4, "GetBig.wav"},
    {5, "HighScore.wav"},
    {6, "Quorvanta.wav"},
    {7, "Score.wav"},
    {8, "CommandChange.wav"},
    {9, "CommandEnter.wav"},
    {10, "Lost.wav"},
    {11, "ItemThrow.wav"},
    {12, "Wave.wav"},
    {13, "ShibireDama.wav"},
    {14, "ShibireHit.wav"},
    {15, "LVL2Attack.wav"},
    {16, "LVL3Attack.wav"},
    {17, "FGUp.wav"},
    {101, "WSMini01.wav"},
    {102, "WSMini02.wav"},
    {103, "WSMini03.wav"},
    {104, "WSMini04.wav"},
    {105, "WSMini05.wav"},
    {111, "WSLvl01.wav"},
    {112, "WSLvl02.wav"},
    {113, "WSLvl03.wav"},
    {114, "WSLvl04.wav"},
    {201, "BubblePopSmall01.wav"},
    {202, "BubblePopSmall02.wav"},
    {203, "BubblePopBig01.wav"},
    {204, "BubblePopBig02.wav"},
};
// Music ids, loaded after every effect and after the one volume call.
const NamedSound kMusic[] = {
    {1001, "Music01.wav"}, {1002, "Music02.wav"}, {1003, "Music03.wav"}, {1004, "Music04.wav"}};

// Stored in MainWindowHandle by SetUp; the error-box test expects this handle as the box owner.
const HWND kMainWindow = reinterpret_cast<HWND>(std::uintptr_t{0x1000});
// Master volume, in hundredths of a decibel, that the manager sends for sound level 5; it matches
// entry 5 of the table in VolumeLevelsInHundredthsOfADecibel.
constexpr std::int32_t kLevel5 = -1635;

// Builds the expected record of one backend call; ok false marks a call the backend reported as
// failed, and the defaults describe a successful call with no name, no loop and volume 0.
AudioCall Call(AudioOp op, std::string name = "", bool loop = false, std::int32_t volume = 0,
               bool ok = true) {
    return AudioCall{op, std::move(name), loop, volume, ok};
}
AudioCall Loaded(const char* name) {
    return Call(AudioOp::kLoad, name);
}
AudioCall Effect(const char* name, bool loop = false) {
    return Call(AudioOp::kPlaySecondary, name, loop);
}
AudioCall Music(const char* name) {
    return Call(AudioOp::kPlayPrimary, name);
}
AudioCall Stopped(const char* name) {
    return Call(AudioOp::kStop, name);
}
// The level goes in the volume field; the name stays empty and loop false.
AudioCall Volume(std::int32_t hundredths) {
    return Call(AudioOp::kSetMasterVolume, "", false, hundredths);
}

class AudioManagerTest : public testing::Test {
  protected:
    void SetUp() override {
        // Every expected file is created, so Init finds them all unless a test removes or rewrites
        // one to make loading fail.
        std::filesystem::create_directory(dir_ / "Audio");
        for (const auto& sound : kEffects) dir_.Write(std::string("Audio/") + sound.file, "RIFF");
        for (const auto& sound : kMusic) dir_.Write(std::string("Audio/") + sound.file, "RIFF");
        // Both recorders are installed before any manager call, so all backend and box traffic is
        // captured.
        qv::audio::SetAudioService(&audio_);
        qv::ui::SetMessageBoxBackend(&boxes_);
        MainWindowHandle = kMainWindow;
        // Level 5 makes Init send kLevel5 as the master volume.
        SoundLevel = 5;
        DebugReport = 1;
        StartLog();
    }
    void TearDown() override {
        // Release runs first, while the recorder is still the installed service, so its stop and
        // close calls reach a live backend; the globals are then put back to zero and null.
        manager_.Release();
        TheDebugLog.Close();
        DebugReport = 0;
        SoundLevel = 0;
        MainWindowHandle = nullptr;
        qv::ui::SetMessageBoxBackend(nullptr);
        qv::audio::SetAudioService(nullptr);
    }

    // Opened as the program opens it: text mode, reads and writes moving the position.
    void StartLog() {
        // Text write mode truncates the file, so each StartLog begins an empty log.
        ASSERT_TRUE(TheDebugLog.Open((dir_ / "Debug.txt").c_str(), "wt"));
        TheDebugLog.SetAdvance(3);
    }
    std::string Log() {
        TheDebugLog.Close();
        return dir_.Read("Debug.txt").value_or("<none>");
    }
    void InitReady() {
        // Asserts a successful Init, then drops its open, load and volume calls so the test sees
        // only what follows.
        ASSERT_EQ(manager_.Init(), S_OK);
        audio_.ClearCalls();
    }
    // The calls the action makes on the backend.
    std::vector<AudioCall> CallsOf(const std::function<void()>& action) {
        // Clearing first keeps earlier calls, such as Init's loads, out of the result.
        audio_.ClearCalls();
        action();
        return audio_.Calls();
    }

    TestFolder dir_;
    RecordingAudio audio_;
    qv::ui::RecordingMessageBoxes boxes_;
    AudioManager manager_;  // last, so it is released before the backend goes
};

TEST_F(AudioManagerTest, InitLoadsEffectsThenMusicAndPlaysEachByItsNumber) {
    ASSERT_EQ(manager_.Init(), S_OK);
    // Expected order: open, each effect load in table order, one volume call, then each music
    // load.
    std::vector<AudioCall> expected = {Call(AudioOp::kOpen)};
    for (const auto& sound : kEffects) expected.push_back(Loaded(sound.file));
    expected.push_back(Volume(kLevel5));
    for (const auto& sound : kMusic) expected.push_back(Loaded(sound.file));
    EXPECT_EQ(audio_.Calls(), expected);
    EXPECT_TRUE(manager_.IsReady());
    // 30 effects plus 4 music files stay loaded.
    EXPECT_EQ(audio_.LiveSegments(), 34);
    EXPECT_TRUE(boxes_.Shown().empty());
    EXPECT_EQ(Log(), "");

    for (const auto& sound : kEffects) {
        // Every effect plays on the secondary path, and only id 12 is expected to loop.
        EXPECT_EQ(CallsOf([&] { manager_.PlaySound(sound.id); }),
                  std::vector<AudioCall>{Effect(sound.file, sound.id == 12)})
            << sound.id;
    }
    for (const auto& sound : kMusic) {
        const auto calls =
            CallsOf([&] { manager_.PlayMusic(static_cast<std::int16_t>(sound.id)); });
        ASSERT_FALSE(calls.empty());
        // Only the last call is checked, because switching music may also stop the previous piece
        // and set the volume first.
        EXPECT_EQ(calls.back(), Music(sound.file)) << sound.id;
    }
}

TEST_F(AudioManagerTest, WithoutADeviceInitFailsAndNothingPlays) {
    // The open call is recorded as failed; afterwards plays and even Release send nothing, unlike
    // the missing-file case where Release still stops and closes.
    audio_.SetDevicePresent(false);
    EXPECT_EQ(manager_.Init(), E_FAIL);
    EXPECT_FALSE(manager_.IsReady());
    EXPECT_EQ(audio_.Calls(), std::vector<AudioCall>{Call(AudioOp::kOpen, "", false, 0, false)});
    EXPECT_TRUE(CallsOf([&] {
                    manager_.PlaySound(1);
                    manager_.PlayMusic(1001);
                    manager_.Release();
                }).empty());
    EXPECT_EQ(Log(), "Failed Performance8->InitAudio()\n\n");
}

TEST_F(AudioManagerTest, WithoutAnInstalledServiceInitFails) {
    // With no service installed, Init fails before making any backend call.
    qv::audio::SetAudioService(nullptr);
    EXPECT_EQ(manager_.Init(), E_FAIL);
    EXPECT_TRUE(audio_.Calls().empty());
}

// A missing file stops the loading there: its box and log lines, the entries before it kept
// until Release, and the manager silent.
TEST_F(AudioManagerTest, MissingWaveFileShowsTheBoxAndKeepsTheEntriesBefore) {
    // loadedBefore is the file's position in load order: Wave.wav is the 12th effect, so 11 are
    // loaded; Music01.wav follows all 30 effects; Music04.wav follows 33 files. lastLine tells an
    // effect failure from a music failure.
    const struct {
        const char* file;
        int loadedBefore;
        const char* lastLine;
    } cases[] = {
        {"HitSmall.wav", 0, "Failed InitAllAudioSegment\n\n"},
        {"Wave.wav", 11, "Failed InitAllAudioSegment\n\n"},
        {"BubblePopBig02.wav", 29, "Failed InitAllAudioSegment\n\n"},
        {"Music01.wav", 30, "Failed InitAllMusicSegment\n\n"},
        {"Music04.wav", 33, "Failed InitAllMusicSegment\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir_ / (std::string("Audio/") + c.file);
        std::filesystem::remove(path);
        audio_.ClearCalls();
        boxes_.Clear();
        // Log() closed the log in the previous case, so it is reopened empty here.
        StartLog();

        EXPECT_EQ(manager_.Init(), E_FAIL);
        // The same line is expected both in the log and as the box text.
        const std::string line = std::string("Failed lpDML8->LoadObjectFromFile(") + c.file + ")\n";
        EXPECT_EQ(Log(), line + c.lastLine);
        const auto shown = boxes_.Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].owner, kMainWindow);
        EXPECT_EQ(shown[0].text, line);
        // The caption stays InitAllAudioSegment even when a music file is the one missing.
        EXPECT_EQ(shown[0].caption, "InitAllAudioSegment");
        EXPECT_EQ(shown[0].style, MB_ICONSTOP);
        EXPECT_EQ(audio_.LiveSegments(), c.loadedBefore);
        EXPECT_EQ(audio_.Calls().back(), Call(AudioOp::kLoad, c.file, false, 0, false));
        EXPECT_FALSE(manager_.IsReady());
        EXPECT_TRUE(CallsOf([&] {
                        manager_.PlaySound(1);
                        manager_.PlayMusic(1001);
                    }).empty());

        // After a failed Init, Release still stops all, closes and frees the segments kept before
        // the failing file.
        EXPECT_EQ(CallsOf([&] { manager_.Release(); }),
                  (std::vector<AudioCall>{Call(AudioOp::kStopAll), Call(AudioOp::kClose)}));
        EXPECT_EQ(audio_.LiveSegments(), 0);
        // The file is restored so the next case fails only on its own file.
        dir_.Write(std::string("Audio/") + c.file, "RIFF");
    }
}

// Only the low 8 bits of the level count; while they are 0 nothing reaches the backend, the
// pickers return 0 and draw nothing.
TEST_F(AudioManagerTest, SoundLevelZeroKeepsEveryCallFromTheBackend) {
    const struct {
        std::int32_t level;
        bool plays;
    } cases[] = {{0, false}, {0x100, false}, {0x7F00, false}, {0x105, true}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        SoundLevel = c.level;
        InitReady();
        // A fixed seed lets the silent case check that no random draw was used: the next draw must
        // equal the first draw after reseeding with 77.
        SeedRandom(77);
        std::vector<std::uint16_t> picked;
        const auto calls = CallsOf([&] {
            manager_.SetVolume(5);
            manager_.PlaySound(12);
            manager_.StopSound(12);
            manager_.StopAllSounds();
            manager_.PlayMusic(1001);
            manager_.StopMusic(1001);
            picked = {manager_.PlayHitSound(3), manager_.PlayGetSound(1),
                      manager_.PlaySplashSound(0), manager_.PlayBubblePopSound(0.5f)};
        });
        if (c.plays) {
            EXPECT_FALSE(calls.empty());
            // PlayHitSound(3) gives 2, the same as the level-3 row of PickersChooseByLevelAndSize.
            EXPECT_EQ(picked[0], 2);
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(picked, (std::vector<std::uint16_t>{0, 0, 0, 0}));
            const std::int32_t next = DrawRandom();
            SeedRandom(77);
            EXPECT_EQ(next, DrawRandom());
        }
        manager_.Release();
    }
}

TEST_F(AudioManagerTest, BeforeInitNothingReachesTheBackend) {
    // Before Init the manager is not ready, so every call is dropped and the hit picker returns 0.
    EXPECT_TRUE(CallsOf([&] {
                    manager_.SetVolume(3);
                    manager_.PlaySound(1);
                    manager_.PlayMusic(1001);
                    EXPECT_EQ(manager_.PlayHitSound(1), 0);
                }).empty());
}

// One action on the manager and recorder, the calls it must make, and the IsWaveLooping value
// expected afterwards.
struct Step {
    const char* what;
    std::function<void(AudioManager&, RecordingAudio&)> action;
    std::vector<AudioCall> calls;
    bool waveLooping;
};

TEST_F(AudioManagerTest, TheWaterLoopStartsOnceUntilStopped) {
    const auto play = [](std::uint16_t id) {
        return [id](AudioManager& m, RecordingAudio&) { m.PlaySound(id); };
    };
    const auto stop = [](std::uint16_t id) {
        return [id](AudioManager& m, RecordingAudio&) { m.StopSound(id); };
    };
    const auto stopAll = [](AudioManager& m, RecordingAudio&) { m.StopAllSounds(); };
    // Makes op fail for this one call only, then clears the failure so later steps are unaffected.
    const auto failing = [](AudioOp op, bool on, std::uint16_t id, bool stopIt) {
        return [=](AudioManager& m, RecordingAudio& a) {
            a.SetFailing(op, on);
            stopIt ? m.StopSound(id) : m.PlaySound(id);
            a.SetFailing(op, false);
        };
    };
    const AudioCall wave = Effect("Wave.wav", true);
    // Id 12 latches: a second play sends nothing until StopSound(12) or StopAllSounds clears the
    // latch. A failed stop keeps the latch set, while a failed play leaves it clear, so the next
    // play retries. Other effects never latch and play every time, and unknown ids send nothing
    // and leave the latch as it was.
    const Step steps[] = {
        {"first play", play(12), {wave}, true},
        {"second play", play(12), {}, true},
        {"stop", stop(12), {Stopped("Wave.wav")}, false},
        {"play after stop", play(12), {wave}, true},
        {"stop all", stopAll, {Call(AudioOp::kStopAllSecondary)}, false},
        {"play after stop all", play(12), {wave}, true},
        {"failed stop",
         failing(AudioOp::kStop, true, 12, true),
         {Call(AudioOp::kStop, "Wave.wav", false, 0, false)},
         true},
        {"still latched", play(12), {}, true},
        {"stop all again", stopAll, {Call(AudioOp::kStopAllSecondary)}, false},
        {"failed play",
         failing(AudioOp::kPlaySecondary, true, 12, false),
         {Call(AudioOp::kPlaySecondary, "Wave.wav", true, 0, false)},
         false},
        {"play after failure", play(12), {wave}, true},
        {"effects overlap",
         [](AudioManager& m, RecordingAudio&) {
             m.PlaySound(1);
             m.PlaySound(1);
         },
         {Effect("HitSmall.wav"), Effect("HitSmall.wav")},
         true},
        {"stop another effect", stop(1), {Stopped("HitSmall.wav")}, true},
        {"unknown id",
         [](AudioManager& m, RecordingAudio&) {
             m.PlaySound(99);
             m.StopSound(0);
         },
         {},
         true},
    };
    // The steps share one manager, so each expectation depends on the steps before it.
    InitReady();
    for (const Step& step : steps) {
        EXPECT_EQ(CallsOf([&] { step.action(manager_, audio_); }), step.calls) << step.what;
        EXPECT_EQ(manager_.IsWaveLooping(), step.waveLooping) << step.what;
    }
}

TEST_F(AudioManagerTest, MusicSwitchesOnlyWhenTheIdChanges) {
    const auto music = [](std::int16_t id) {
        return [id](AudioManager& m, RecordingAudio&) { m.PlayMusic(id); };
    };
    // current is the CurrentMusic value expected after the step. The same id sends nothing, and a
    // new id stops the old piece, sets the volume, then plays. An unknown id only stops the old
    // piece, leaving 0. A failed play leaves 0 although the volume was sent, a failed stop keeps
    // the piece, and StopAllSounds leaves music alone.
    const struct {
        Step step;
        std::int32_t current;
    } steps[] = {
        {{"menu", music(1001), {Volume(kLevel5), Music("Music01.wav")}, false}, 1001},
        {{"menu again", music(1001), {}, false}, 1001},
        {{"outro",
          music(1004),
          {Stopped("Music01.wav"), Volume(kLevel5), Music("Music04.wav")},
          false},
         1004},
        {{"no such music", music(1005), {Stopped("Music04.wav")}, false}, 0},
        {{"stop without music",
          [](AudioManager& m, RecordingAudio&) { m.StopMusic(1004); },
          {},
          false},
         0},
        {{"failed play",
          [](AudioManager& m, RecordingAudio& a) {
              a.SetFailing(AudioOp::kPlayPrimary, true);
              m.PlayMusic(1002);
              a.SetFailing(AudioOp::kPlayPrimary, false);
          },
          {Volume(kLevel5), Call(AudioOp::kPlayPrimary, "Music02.wav", false, 0, false)},
          false},
         0},
        {{"intro", music(1002), {Volume(kLevel5), Music("Music02.wav")}, false}, 1002},
        {{"failed stop keeps the music",
          [](AudioManager& m, RecordingAudio& a) {
              a.SetFailing(AudioOp::kStop, true);
              m.StopMusic(1002);
              a.SetFailing(AudioOp::kStop, false);
          },
          {Call(AudioOp::kStop, "Music02.wav", false, 0, false)},
          false},
         1002},
        {{"effects stop, music stays",
          [](AudioManager& m, RecordingAudio&) { m.StopAllSounds(); },
          {Call(AudioOp::kStopAllSecondary)},
          false},
         1002},
        {{"stop",
          [](AudioManager& m, RecordingAudio&) { m.StopMusic(1002); },
          {Stopped("Music02.wav")},
          false},
         0},
    };
    InitReady();
    for (const auto& s : steps) {
        EXPECT_EQ(CallsOf([&] { s.step.action(manager_, audio_); }), s.step.calls) << s.step.what;
        EXPECT_EQ(manager_.CurrentMusic(), s.current) << s.step.what;
    }
}

TEST_F(AudioManagerTest, VolumeLevelsInHundredthsOfADecibel) {
    // Level 0 gives -9600; levels 1 to 9 rise by 272 or 273 each, from -2727 to -544; level 10 and
    // above give 0.
    const std::int32_t expected[] = {-9600, -2727, -2454, -2181, -1908, -1635, -1363,
                                     -1090, -817,  -544,  0,     0,     0};
    InitReady();
    for (int level = 0; level <= 12; ++level) {
        EXPECT_EQ(CallsOf([&] { manager_.SetVolume(static_cast<std::uint8_t>(level)); }),
                  std::vector<AudioCall>{Volume(expected[level])})
            << level;
    }
    // Levels far past 12, such as 255, still send 0 rather than reading past the table.
    EXPECT_EQ(CallsOf([&] { manager_.SetVolume(255); }), std::vector<AudioCall>{Volume(0)});
}

TEST_F(AudioManagerTest, PickersChooseByLevelAndSize) {
    // Hit gives 1 at levels 1 and 2 and 2 at 3 and 4; get gives 3 or 4 the same way. Splash gives
    // 111 to 114 for levels 1 to 4 and 0 for -1, 5 and 0x10003, so the whole value counts here,
    // not its low bits.
    const struct {
        std::int32_t level;
        std::uint16_t hit, get, splash;
    } levels[] = {{-1, 1, 3, 0},  {1, 1, 3, 111}, {2, 1, 3, 112},    {3, 2, 4, 113},
                  {4, 2, 4, 114}, {5, 1, 3, 0},   {0x10003, 1, 3, 0}};
    InitReady();
    for (const auto& c : levels) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(manager_.PlayHitSound(c.level), c.hit);
        EXPECT_EQ(manager_.PlayGetSound(c.level), c.get);
        const auto calls = CallsOf([&] { EXPECT_EQ(manager_.PlaySplashSound(c.level), c.splash); });
        // A splash pick of 0 sends no call.
        EXPECT_EQ(calls.size(), c.splash == 0 ? 0u : 1u);
    }

    // The played file always matches the returned id.
    const auto fileOf = [](std::uint16_t id) {
        // Returns an empty name for ids not in kEffects, which then fails the expected call.
        for (const auto& sound : kEffects) {
            if (sound.id == id) return std::string(sound.file);
        }
        return std::string();
    };
    const auto picks = [&](const std::function<std::uint16_t()>& pick) {
        // Runs a picker 200 times and checks that each pick plays exactly the file of the id it
        // returned.
        std::vector<std::uint16_t> ids;
        for (int i = 0; i < 200; ++i) {
            std::uint16_t id = 0;
            const auto calls = CallsOf([&] { id = pick(); });
            EXPECT_EQ(calls, std::vector<AudioCall>{Effect(fileOf(id).c_str())}) << id;
            ids.push_back(id);
        }
        return ids;
    };
    // One draw per pick from the running generator (never reseeded), 1 to n giving the n ids.
    const auto expectedPicks = [](std::int32_t n, std::uint16_t first) {
        std::vector<std::uint16_t> ids;
        const std::int32_t min = 1;
        for (int i = 0; i < 200; ++i) {
            ids.push_back(
                static_cast<std::uint16_t>(first - 1 + RandomInt(kKeepRandomSeed, &min, &n)));
        }
        return ids;
    };
    // Level 0 makes the splash picker choose at random among 101 to 105. Bubble sizes up to 1.0
    // choose 201 or 202, and sizes 1.5 and 2.0 choose 203 or 204.
    const struct {
        std::function<std::uint16_t()> pick;
        std::int32_t choices;
        std::uint16_t first;
    } random[] = {
        {[&] { return manager_.PlaySplashSound(0); }, 5, 101},
        {[&] { return manager_.PlayBubblePopSound(0.3f); }, 2, 201},
        {[&] { return manager_.PlayBubblePopSound(1.0f); }, 2, 201},
        {[&] { return manager_.PlayBubblePopSound(1.5f); }, 2, 203},
        {[&] { return manager_.PlayBubblePopSound(2.0f); }, 2, 203},
    };
    for (const auto& r : random) {
        // Both runs start from the same seed, so the picks must match the expected ids draw for
        // draw.
        SeedRandom(12345);
        const auto got = picks(r.pick);
        SeedRandom(12345);
        EXPECT_EQ(got, expectedPicks(r.choices, r.first)) << r.first;
        // Each id in the range must appear at least once in the 200 picks.
        for (std::uint16_t id = r.first; id < r.first + r.choices; ++id) {
            EXPECT_NE(std::count(got.begin(), got.end(), id), 0) << id;
        }
    }

    // Larger sizes and a size that is not a number always give 201, with no draw.
    for (float size : {2.5f, 100.0f, std::nanf("")}) {
        // Twenty tries each confirm the result does not vary.
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(CallsOf([&] { EXPECT_EQ(manager_.PlayBubblePopSound(size), 201); }),
                      std::vector<AudioCall>{Effect("BubblePopSmall01.wav")})
                << size;
        }
    }
}

TEST_F(AudioManagerTest, ReleaseStopsFreesAndClosesOnce) {
    // The manager is left with a latched wave and current music, so the test can see that Release
    // clears both.
    InitReady();
    manager_.PlaySound(12);
    manager_.PlayMusic(1001);
    EXPECT_EQ(CallsOf([&] { manager_.Release(); }),
              (std::vector<AudioCall>{Call(AudioOp::kStopAll), Call(AudioOp::kClose)}));
    EXPECT_EQ(audio_.LiveSegments(), 0);
    EXPECT_FALSE(manager_.IsReady());
    EXPECT_FALSE(manager_.IsWaveLooping());
    EXPECT_EQ(manager_.CurrentMusic(), 0);
    // A second Release and later plays send nothing once the manager is released.
    EXPECT_TRUE(CallsOf([&] {
                    manager_.Release();
                    manager_.PlaySound(1);
                }).empty());

    {
        // Destroying an initialised manager without Release frees its segments and closes the
        // backend.
        AudioManager local;
        EXPECT_EQ(local.Init(), S_OK);
        EXPECT_EQ(audio_.LiveSegments(), 34);
    }
    EXPECT_EQ(audio_.LiveSegments(), 0);
    EXPECT_FALSE(audio_.IsOpen());
}

// The whole manager on SDL2_mixer with SDL's dummy driver and generated wave files.
TEST_F(AudioManagerTest, PlaysGeneratedWavesThroughTheSdlDummyDriver) {
    struct DummyDriver {
        // The variable is set for this test and unset when the scope ends, including when an
        // ASSERT returns early.
        DummyDriver() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
        ~DummyDriver() { unsetenv("SDL_AUDIODRIVER"); }
    } driver;
    for (const auto& sound : kEffects) {
        // Each effect file gets a different wave, chosen from its id.
        dir_.Write(std::string("Audio/") + sound.file, qv::test::SineWave(0.02, 300.0 + sound.id));
    }
    for (const auto& sound : kMusic) {
        dir_.Write(std::string("Audio/") + sound.file, qv::test::SineWave(0.1, 200.0));
    }
    qv::audio::SdlMixerAudio mixer;
    qv::audio::SetAudioService(&mixer);
    AudioManager local;  // released before the mixer goes
    ASSERT_EQ(local.Init(), S_OK);
    local.PlayMusic(1001);
    local.PlaySound(12);
    // Fifty random splash picks play while music and the wave loop are running.
    for (int i = 0; i < 50; ++i) local.PlaySplashSound(0);
    EXPECT_EQ(local.CurrentMusic(), 1001);
    EXPECT_TRUE(local.IsWaveLooping());
    local.StopAllSounds();
    EXPECT_FALSE(local.IsWaveLooping());
    local.PlayMusic(1004);
    EXPECT_EQ(local.CurrentMusic(), 1004);
    local.Release();

    // A file that is not a wave fails like a missing one.
    dir_.Write("Audio/Lost.wav", "not a wave");
    EXPECT_EQ(local.Init(), E_FAIL);
    EXPECT_EQ(Log(), "Failed lpDML8->LoadObjectFromFile(Lost.wav)\nFailed InitAllAudioSegment\n\n");
    local.Release();
    // Uninstalls the mixer before it goes out of scope, so no installed service refers to it.
    qv::audio::SetAudioService(nullptr);
}

}  // namespace
