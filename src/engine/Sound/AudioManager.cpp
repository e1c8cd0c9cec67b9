// The sound manager.
#include "engine/Sound/AudioManager.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <utility>

#include "base/DebugLog.h"
#include "base/Random.h"
#include "base/ShellGlobals.h"
#include "platform/fs/Paths.h"
#include "platform/ui/MessageBox.h"

// The single manager. Its destructor runs Release at program exit.
AudioManager TheAudioManager;

namespace {

// id is the number PlaySound and PlayMusic look up, name is the file in the audio folder, and
// loops is handed to PlaySecondary.
struct SoundFile {
    std::uint16_t id;
    const char* name;
    bool loops;
};

// Load order: effects as numbered, then the music. Only the water loops among the effects.
constexpr SoundFile kEffectFiles[] = {
    {kSoundHitSmall, "HitSmall.wav", false},
    {kSoundHitBig, "HitBig.wav", false},
    {kSoundGetSmall, "GetSmall.wav", false},
    {kSoundGetBig, "GetBig.wav", false},
    {kSoundHighScore, "HighScore.wav", false},
    {kSoundQuorvanta, "Quorvanta.wav", false},
    {kSoundScore, "Score.wav", false},
    {kSoundCommandChange, "CommandChange.wav", false},
    {kSoundCommandEnter, "CommandEnter.wav", false},
    {kSoundLost, "Lost.wav", false},
    {kSoundItemThrow, "ItemThrow.wav", false},
    {kSoundWave, "Wave.wav", true},
    {kSoundShibireDama, "ShibireDama.wav", false},
    {kSoundShibireHit, "ShibireHit.wav", false},
    {kSoundLvl2Attack, "LVL2Attack.wav", false},
    {kSoundLvl3Attack, "LVL3Attack.wav", false},
    {kSoundFgUp, "FGUp.wav", false},
    {101, "WSMini01.wav", false},
    {102, "WSMini02.wav", false},
    {103, "WSMini03.wav", false},
    {104, "WSMini04.wav", false},
    {105, "WSMini05.wav", false},
    {111, "WSLvl01.wav", false},
    {112, "WSLvl02.wav", false},
    {113, "WSLvl03.wav", false},
    {114, "WSLvl04.wav", false},
    {kSoundBubblePopSmall01, "BubblePopSmall01.wav", false},
    {kSoundBubblePopSmall02, "BubblePopSmall02.wav", false},
    {kSoundBubblePopBig01, "BubblePopBig01.wav", false},
    {kSoundBubblePopBig02, "BubblePopBig02.wav", false},
};

// Every piece of music repeats without end.
constexpr SoundFile kMusicFiles[] = {
    {kMusic01, "Music01.wav", true},
    {kMusic02, "Music02.wav", true},
    {kMusic03, "Music03.wav", true},
    {kMusic04, "Music04.wav", true},
};

constexpr char kAudioFolder[] = "Audio";
// Caption of the message box shown when a sound file fails to load.
constexpr char kLoadBoxCaption[] = "InitAllAudioSegment";

// Only the low byte of SoundLevel is the volume level, and a 0 there makes CanPlay refuse
// everything.
std::uint8_t SettingsLevel() {
    return static_cast<std::uint8_t>(SoundLevel & 0xFF);
}

// Hundredths of a decibel for a volume level.
std::int32_t LevelVolume(std::uint8_t level) {
    // Levels 1 to 9 scale linearly. Level 1 gives -2727, level 5 gives 5 * 272.81818 - 3000 =
    // -1635.9, cast to -1635, and level 9 gives -544. Level 10 and above is full volume.
    if (level == 0) return -9600;
    if (level >= 10) return 0;
    return static_cast<std::int32_t>(level * 272.81818 - 3000.0);
}

// Draws from RandomInt with 1 and count as its bounds. The pickers add the result to the id just
// below a group.
std::int32_t PickOneOf(std::int32_t count) {
    const std::int32_t min = 1;
    return RandomInt(kKeepRandomSeed, &min, &count);
}

}  // namespace

AudioManager::AudioManager() = default;

AudioManager::~AudioManager() {
    Release();
}

// The steps run in a fixed order: service, open, folder, effects, volume, music. deviceOpen_ is
// set right after Open so that Release closes the device even if a later step fails. ready_ is set
// only at the very end, so after any E_FAIL nothing plays.
HRESULT AudioManager::Init() {
    service_ = qv::audio::InstalledAudioService();
    if (service_ == nullptr) return E_FAIL;

    if (!service_->Open()) {
        WriteDebugLog("Failed Performance8->InitAudio()\n\n");
        return E_FAIL;
    }
    deviceOpen_ = true;

    char folder[kMaxPath];
    // A folder path that cannot be built stops Init before any file is loaded.
    if (!qv::fs::JoinDataPath(folder, sizeof folder, BaseDirectory, kAudioFolder, "")) {
        char line[kMaxPath + 64];
        std::snprintf(line, sizeof line, "Failed MusicLoader->SetSearchDirectory(%s/%s)\n\n",
                      BaseDirectory, kAudioFolder);
        WriteDebugLog(line);
        return E_FAIL;
    }

    if (!LoadSegments(folder, false)) {
        WriteDebugLog("Failed InitAllAudioSegment\n\n");
        return E_FAIL;
    }
    // The volume is set here already, so the first effects before any music are not too loud.
    ApplyVolume(SettingsLevel());
    if (!LoadSegments(folder, true)) {
        WriteDebugLog("Failed InitAllMusicSegment\n\n");
        return E_FAIL;
    }
    ready_ = 1;
    return S_OK;
}

// The first failing file is logged and shown in a message box, and loading stops. Entries loaded
// before it stay in the vector until Release.
bool AudioManager::LoadSegments(const char* folder, bool music) {
    const SoundFile* files = music ? kMusicFiles : kEffectFiles;
    const std::size_t count = music ? std::size(kMusicFiles) : std::size(kEffectFiles);
    std::vector<SoundEntry>& into = music ? music_ : effects_;
    for (std::size_t i = 0; i < count; ++i) {
        const SoundFile& file = files[i];
        char path[kMaxPath];
        std::unique_ptr<qv::audio::Segment> segment;
        // A path that cannot be built leaves segment null and is reported like a failed load.
        if (qv::fs::JoinDataPath(path, sizeof path, folder, "", file.name)) {
            segment = service_->Load(path);
        }
        if (segment == nullptr) {
            char line[128];
            std::snprintf(line, sizeof line, "Failed lpDML8->LoadObjectFromFile(%s)\n", file.name);
            WriteDebugLog(line);
            MessageBox(MainWindowHandle, line, kLoadBoxCaption, MB_ICONSTOP);
            return false;
        }
        into.push_back(SoundEntry{file.id, std::move(segment), file.loops});
    }
    return true;
}

// Everything is stopped before the segments are freed, and the device is closed only after them.
// The service pointer is only dropped, not deleted. A second call finds deviceOpen_ false and just
// resets the fields.
void AudioManager::Release() {
    if (service_ != nullptr && deviceOpen_) service_->StopAll();
    effects_.clear();
    music_.clear();
    if (service_ != nullptr && deviceOpen_) service_->Close();
    deviceOpen_ = false;
    service_ = nullptr;
    ready_ = 0;
    waveLooping_ = 0;
    currentMusic_ = 0;
}

// Needs both a completed Init and a nonzero level in SoundLevel.
bool AudioManager::CanPlay() const {
    return ready_ != 0 && SettingsLevel() != 0;
}

AudioManager::SoundEntry* AudioManager::Find(std::vector<SoundEntry>& list, std::uint16_t id) {
    for (SoundEntry& entry : list) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

// This has no CanPlay check, so Init can set the volume before ready_ is set. service_ must not be
// null.
void AudioManager::ApplyVolume(std::uint8_t level) {
    service_->SetMasterVolume(LevelVolume(level));
}

// The level is not stored. PlayMusic applies the SoundLevel byte again each time it starts a
// track.
void AudioManager::SetVolume(std::uint8_t level) {
    if (!CanPlay()) return;
    ApplyVolume(level);
}

// Unknown ids, including the 0 a picker may pass, do nothing. waveLooping_ is set only when the
// water actually started.
void AudioManager::PlaySound(std::uint16_t id) {
    if (!CanPlay()) return;
    SoundEntry* entry = Find(effects_, id);
    if (entry == nullptr) return;
    if (id == kSoundWave && waveLooping_ != 0) return;  // the water is never restarted
    if (service_->PlaySecondary(*entry->segment, entry->loops) && id == kSoundWave) {
        waveLooping_ = 1;
    }
}

// waveLooping_ is cleared only for the water sound and only when the service reports that it
// stopped.
void AudioManager::StopSound(std::uint16_t id) {
    if (!CanPlay()) return;
    SoundEntry* entry = Find(effects_, id);
    if (entry == nullptr) return;
    if (service_->Stop(*entry->segment) && id == kSoundWave) waveLooping_ = 0;
}

void AudioManager::StopAllSounds() {
    if (!CanPlay()) return;
    service_->StopAllSecondary();
    waveLooping_ = 0;
}

// Asking for the track already playing does not restart it. The old track is stopped first, and
// currentMusic_ changes only when PlayPrimary succeeds. An unknown id therefore leaves no music
// playing if the old track stopped.
void AudioManager::PlayMusic(std::int16_t id) {
    if (!CanPlay()) return;
    if (id == currentMusic_) return;
    if (currentMusic_ != 0) StopMusic(static_cast<std::uint16_t>(currentMusic_));
    SoundEntry* entry = Find(music_, static_cast<std::uint16_t>(id));
    if (entry == nullptr) return;
    SetVolume(SettingsLevel());
    if (service_->PlayPrimary(*entry->segment)) currentMusic_ = id;
}

// Does nothing while no music is recorded as playing. currentMusic_ returns to 0 only when the
// service confirms the stop.
void AudioManager::StopMusic(std::uint16_t id) {
    if (!CanPlay()) return;
    if (currentMusic_ == 0) return;
    SoundEntry* entry = Find(music_, id);
    if (entry == nullptr) return;
    if (service_->Stop(*entry->segment)) currentMusic_ = 0;
}

std::uint16_t AudioManager::PlayHitSound(std::int32_t fishLevel) {
    if (!CanPlay()) return 0;
    // Only levels 3 and 4 count as big; every other level, including 0 and negatives, gets the
    // small sound.
    const std::uint16_t id = (fishLevel == 3 || fishLevel == 4) ? kSoundHitBig : kSoundHitSmall;
    PlaySound(id);
    return id;
}

std::uint16_t AudioManager::PlayGetSound(std::int32_t fishLevel) {
    if (!CanPlay()) return 0;
    const std::uint16_t id = (fishLevel == 3 || fishLevel == 4) ? kSoundGetBig : kSoundGetSmall;
    PlaySound(id);
    return id;
}

// Level 0 picks among the five mini splashes; a draw of 3 gives 101 - 1 + 3 = 103. Levels 1 to 4
// map to 111 to 114, so level 2 gives 112. Any other level leaves id 0, which PlaySound ignores,
// and 0 is returned.
std::uint16_t AudioManager::PlaySplashSound(std::int32_t level) {
    if (!CanPlay()) return 0;
    std::uint16_t id = 0;
    if (level == 0) {
        id = static_cast<std::uint16_t>(kSoundWsMini01 - 1 + PickOneOf(5));
    } else if (level >= 1 && level <= 4) {
        id = static_cast<std::uint16_t>(kSoundWsLvl01 - 1 + level);
    }
    PlaySound(id);
    return id;
}

// A size up to 1 picks a small pop and a size up to 2 picks a big pop; a draw of 2 for big gives
// 203 - 1 + 2 = 204. Larger sizes keep BubblePopSmall01.
std::uint16_t AudioManager::PlayBubblePopSound(float size) {
    if (!CanPlay()) return 0;
    std::uint16_t id = kSoundBubblePopSmall01;
    if (size <= 1.0f) {
        id = static_cast<std::uint16_t>(kSoundBubblePopSmall01 - 1 + PickOneOf(2));
    } else if (size <= 2.0f) {
        id = static_cast<std::uint16_t>(kSoundBubblePopBig01 - 1 + PickOneOf(2));
    }
    PlaySound(id);
    return id;
}
