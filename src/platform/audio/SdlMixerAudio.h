// The desktop sound backend on SDL2_mixer. Every segment is a decoded chunk; channel 0 is kept
// for the primary track and the effect channels grow on demand so that effects never steal
// each other's channel.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/audio/AudioService.h"

namespace qv::audio {

class SdlMixerAudio : public AudioService {
  public:
    SdlMixerAudio() = default;
    ~SdlMixerAudio() override;
    SdlMixerAudio(const SdlMixerAudio&) = delete;
    SdlMixerAudio& operator=(const SdlMixerAudio&) = delete;

    bool Open() override;
    void Close() override;
    std::unique_ptr<Segment> Load(const char* path) override;
    bool PlaySecondary(Segment& segment, bool loopForever) override;
    bool PlayPrimary(Segment& segment) override;
    bool Stop(Segment& segment) override;
    void StopAllSecondary() override;
    void StopAll() override;
    bool SetMasterVolume(std::int32_t hundredthsOfDecibel) override;

    // Playbacks of the segment still sounding.
    int ActivePlaybacks(const Segment& segment) const;

  private:
    bool open_ = false;
};

// The mixer's volume (0 to 128) for a level in hundredths of a decibel (0 and above: 128).
int MixerVolume(std::int32_t hundredthsOfDecibel);

}  // namespace qv::audio
