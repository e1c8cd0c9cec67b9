// SDL2_mixer backend of the sound service.
#include "platform/audio/SdlMixerAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstdio>

namespace qv::audio {

namespace {

constexpr int kFrequency = 44100;
constexpr int kChannelsOut = 2;
constexpr int kChunkFrames = 1024;
constexpr int kPrimaryChannel = 0;
constexpr int kFirstChannels = 32;
// Beyond this many overlapping effects a new one is refused rather than growing without bound.
constexpr int kMaxChannels = 1024;

class ChunkSegment : public Segment {
  public:
    explicit ChunkSegment(Mix_Chunk* chunk) : chunk_(chunk) {}
    // Mix_FreeChunk halts the channels still playing it.
    ~ChunkSegment() override { Mix_FreeChunk(chunk_); }
    ChunkSegment(const ChunkSegment&) = delete;
    ChunkSegment& operator=(const ChunkSegment&) = delete;
    Mix_Chunk* Chunk() const { return chunk_; }

  private:
    Mix_Chunk* chunk_;
};

Mix_Chunk* ChunkOf(const Segment& segment) {
    const auto* own = dynamic_cast<const ChunkSegment*>(&segment);
    return own != nullptr ? own->Chunk() : nullptr;
}

int ChannelCount() {
    return Mix_AllocateChannels(-1);
}

}  // namespace

int MixerVolume(std::int32_t hundredthsOfDecibel) {
    if (hundredthsOfDecibel >= 0) return MIX_MAX_VOLUME;
    const double gain = std::pow(10.0, static_cast<double>(hundredthsOfDecibel) / 2000.0);
    return static_cast<int>(std::lround(gain * MIX_MAX_VOLUME));
}

SdlMixerAudio::~SdlMixerAudio() {
    Close();
}

bool SdlMixerAudio::Open() {
    if (open_) return true;
    // The game goes on silent after its notice; the reason is only here.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "SDL audio: %s, no sound\n", SDL_GetError());
        return false;
    }
    if (Mix_OpenAudio(kFrequency, AUDIO_S16SYS, kChannelsOut, kChunkFrames) != 0) {
        std::fprintf(stderr, "SDL audio: %s, no sound\n", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(kFirstChannels);
    Mix_ReserveChannels(1);  // the primary track's channel; effects never take it
    Mix_MasterVolume(MIX_MAX_VOLUME);
    open_ = true;
    return true;
}

void SdlMixerAudio::Close() {
    if (!open_) return;
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
}

std::unique_ptr<Segment> SdlMixerAudio::Load(const char* path) {
    if (!open_ || path == nullptr) return nullptr;
    SDL_RWops* file = SDL_RWFromFile(path, "rb");
    if (file == nullptr) return nullptr;
    // The mixer leaks a file it was asked to close when it cannot tell the format, so the
    // file stays ours.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 0);
    SDL_RWclose(file);
    if (chunk == nullptr) return nullptr;
    return std::make_unique<ChunkSegment>(chunk);
}

bool SdlMixerAudio::PlaySecondary(Segment& segment, bool loopForever) {
    Mix_Chunk* chunk = ChunkOf(segment);
    if (!open_ || chunk == nullptr) return false;
    const int loops = loopForever ? -1 : 0;
    for (;;) {
        if (Mix_PlayChannel(-1, chunk, loops) >= 0) return true;
        const int count = ChannelCount();
        if (count >= kMaxChannels) return false;
        Mix_AllocateChannels(count * 2 < kMaxChannels ? count * 2 : kMaxChannels);
    }
}

bool SdlMixerAudio::PlayPrimary(Segment& segment) {
    Mix_Chunk* chunk = ChunkOf(segment);
    if (!open_ || chunk == nullptr) return false;
    return Mix_PlayChannel(kPrimaryChannel, chunk, -1) == kPrimaryChannel;
}

bool SdlMixerAudio::Stop(Segment& segment) {
    Mix_Chunk* chunk = ChunkOf(segment);
    if (!open_ || chunk == nullptr) return false;
    // Only this thread starts playbacks, so a channel seen with the chunk keeps it or falls
    // silent before the halt; either way the halt is right.
    const int count = ChannelCount();
    for (int channel = 0; channel < count; ++channel) {
        if (Mix_Playing(channel) != 0 && Mix_GetChunk(channel) == chunk) Mix_HaltChannel(channel);
    }
    return true;
}

void SdlMixerAudio::StopAllSecondary() {
    if (!open_) return;
    const int count = ChannelCount();
    for (int channel = 0; channel < count; ++channel) {
        if (channel != kPrimaryChannel) Mix_HaltChannel(channel);
    }
}

void SdlMixerAudio::StopAll() {
    if (open_) Mix_HaltChannel(-1);
}

bool SdlMixerAudio::SetMasterVolume(std::int32_t hundredthsOfDecibel) {
    if (!open_) return false;
    Mix_MasterVolume(MixerVolume(hundredthsOfDecibel));
    return true;
}

int SdlMixerAudio::ActivePlaybacks(const Segment& segment) const {
    Mix_Chunk* chunk = ChunkOf(segment);
    if (!open_ || chunk == nullptr) return 0;
    int active = 0;
    const int count = ChannelCount();
    for (int channel = 0; channel < count; ++channel) {
        if (Mix_Playing(channel) != 0 && Mix_GetChunk(channel) == chunk) ++active;
    }
    return active;
}

}  // namespace qv::audio
