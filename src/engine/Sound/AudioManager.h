// The sound manager: the game's effects and music, loaded once from the "Audio" folder and
// played by number through the installed sound service.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/AudioService.h"
#include "platform/common/Win32Types.h"

// The sounds by number; each names its file in "Audio".
enum SoundId : std::uint16_t {
    kSoundHitSmall = 1,       // "HitSmall.wav"
    kSoundHitBig = 2,         // "HitBig.wav"
    kSoundGetSmall = 3,       // "GetSmall.wav"
    kSoundGetBig = 4,         // "GetBig.wav"
    kSoundHighScore = 5,      // "HighScore.wav"
    kSoundQuorvanta = 6,      // "Quorvanta.wav"
    kSoundScore = 7,          // "Score.wav"
    kSoundCommandChange = 8,  // "CommandChange.wav"
    kSoundCommandEnter = 9,   // "CommandEnter.wav"
    kSoundLost = 10,          // "Lost.wav"
    kSoundItemThrow = 11,     // "ItemThrow.wav"
    kSoundWave = 12,          // "Wave.wav", loops without end
    kSoundShibireDama = 13,   // "ShibireDama.wav"
    kSoundShibireHit = 14,    // "ShibireHit.wav"
    kSoundLvl2Attack = 15,    // "LVL2Attack.wav"
    kSoundLvl3Attack = 16,    // "LVL3Attack.wav"
    kSoundFgUp = 17,          // "FGUp.wav"
    kSoundWsMini01 = 101,     // "WSMini01.wav" to "WSMini05.wav": 101 to 105
    kSoundWsMini05 = 105,
    kSoundWsLvl01 = 111,  // "WSLvl01.wav" to "WSLvl04.wav": 111 to 114
    kSoundWsLvl04 = 114,
    kSoundBubblePopSmall01 = 201,  // "BubblePopSmall01.wav"
    kSoundBubblePopSmall02 = 202,  // "BubblePopSmall02.wav"
    kSoundBubblePopBig01 = 203,    // "BubblePopBig01.wav"
    kSoundBubblePopBig02 = 204,    // "BubblePopBig02.wav"
    kMusic01 = 1001,               // "Music01.wav": main menu and stage select
    kMusic02 = 1002,               // "Music02.wav": stages 1 and 2
    kMusic03 = 1003,               // "Music03.wav": stage 3
    kMusic04 = 1004,               // "Music04.wav": outro
};

class AudioManager {
  public:
    // Does no work: the program's start-up calls Init.
    AudioManager();
    ~AudioManager();
    AudioManager(const AudioManager&) = delete;
    AudioManager& operator=(const AudioManager&) = delete;

    // Opens the device through the installed service and loads every sound. S_OK or E_FAIL;
    // after a failure the manager stays silent and keeps what it made until Release.
    HRESULT Init();
    // Stops everything, frees every sound and closes the device; safe to call more than once.
    void Release();

    // Everything below does nothing (the pickers return 0) before a successful Init or while
    // the low 8 bits of SoundLevel are 0.
    void SetVolume(std::uint8_t level);
    void PlaySound(std::uint16_t id);
    void StopSound(std::uint16_t id);
    void StopAllSounds();
    void PlayMusic(std::int16_t id);
    void StopMusic(std::uint16_t id);
    // Each returns the id it played.
    std::uint16_t PlayHitSound(std::int32_t fishLevel);
    std::uint16_t PlayGetSound(std::int32_t fishLevel);
    std::uint16_t PlaySplashSound(std::int32_t level);
    std::uint16_t PlayBubblePopSound(float size);

    bool IsReady() const { return ready_ != 0; }
    bool IsWaveLooping() const { return waveLooping_ != 0; }
    std::int32_t CurrentMusic() const { return currentMusic_; }

  private:
    struct SoundEntry {
        std::uint16_t id = 0;
        std::unique_ptr<qv::audio::Segment> segment;
        bool loops = false;
    };
    bool CanPlay() const;
    void ApplyVolume(std::uint8_t level);
    // Loads the effects or the music in table order; false at the first file that fails.
    bool LoadSegments(const char* folder, bool music);
    static SoundEntry* Find(std::vector<SoundEntry>& list, std::uint16_t id);

    // The device was opened by Init and must be closed by Release.
    bool deviceOpen_ = false;
    std::uint8_t ready_ = 0;
    // The installed service Init found; it loads and plays every segment and must outlive
    // the manager's use of it (Release drops it).
    qv::audio::AudioService* service_ = nullptr;
    std::vector<SoundEntry> effects_;
    std::vector<SoundEntry> music_;
    std::uint8_t waveLooping_ = 0;
    std::int32_t currentMusic_ = 0;
};

extern AudioManager TheAudioManager;
