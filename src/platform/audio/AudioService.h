// The sound service the game plays through: wave files loaded once as segments, effects that
// overlap freely (optionally looping without end), one looping primary track, and a master
// volume in hundredths of a decibel. The program installs the mixer backend, tests a recording
// one. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace qv::audio {

// A decoded wave, ready to play. Made by one service and only usable with it; it may outlive
// Close but never the service object itself.
class Segment {
  public:
    virtual ~Segment() = default;
};

class AudioService {
  public:
    virtual ~AudioService() = default;

    // Opens the output device. False when there is none; then every other call fails.
    virtual bool Open() = 0;
    // Stops everything and closes the device; safe when not open.
    virtual void Close() = 0;

    // Loads a wave file. Null when it cannot be read or decoded, or the device is not open.
    virtual std::unique_ptr<Segment> Load(const char* path) = 0;
    // Starts another playback of the segment over whatever plays already.
    virtual bool PlaySecondary(Segment& segment, bool loopForever) = 0;
    // Replaces the primary track with the segment, looping without end.
    virtual bool PlayPrimary(Segment& segment) = 0;
    // Stops every playback of the segment, primary or secondary. Stopping a silent segment
    // succeeds.
    virtual bool Stop(Segment& segment) = 0;
    // Stops every secondary playback; the primary track goes on.
    virtual void StopAllSecondary() = 0;
    // Stops every playback.
    virtual void StopAll() = 0;
    // Master volume of everything played; 0 is full volume, -9600 or less is silence.
    virtual bool SetMasterVolume(std::int32_t hundredthsOfDecibel) = 0;
};

// Installs the service used from now on (null: none, so the sound manager cannot start). The
// service must outlive its use.
void SetAudioService(AudioService* service);
AudioService* InstalledAudioService();

}  // namespace qv::audio
