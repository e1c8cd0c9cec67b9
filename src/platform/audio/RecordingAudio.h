// The headless sound backend: plays nothing, records every call with its segment's file name,
// and fails on request. A load succeeds when the file can be opened (its bytes are not decoded).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/AudioService.h"

namespace qv::audio {

enum class AudioOp {
    kOpen,
    kClose,
    kLoad,
    kPlaySecondary,
    kPlayPrimary,
    kStop,
    kStopAllSecondary,
    kStopAll,
    kSetMasterVolume,
};

struct AudioCall {
    AudioOp op = AudioOp::kOpen;
    std::string name;         // file name (after the last "/") of the segment or of the loaded path
    bool loop = false;        // kPlaySecondary: loops without end
    std::int32_t volume = 0;  // kSetMasterVolume
    bool ok = false;          // what the call returned (true for calls that return nothing)

    bool operator==(const AudioCall&) const = default;
};

class RecordingAudio : public AudioService {
  public:
    RecordingAudio() = default;
    ~RecordingAudio() override;
    RecordingAudio(const RecordingAudio&) = delete;
    RecordingAudio& operator=(const RecordingAudio&) = delete;

    bool Open() override;
    void Close() override;
    std::unique_ptr<Segment> Load(const char* path) override;
    bool PlaySecondary(Segment& segment, bool loopForever) override;
    bool PlayPrimary(Segment& segment) override;
    bool Stop(Segment& segment) override;
    void StopAllSecondary() override;
    void StopAll() override;
    bool SetMasterVolume(std::int32_t hundredthsOfDecibel) override;

    // Whether a device is there to open (default: yes).
    void SetDevicePresent(bool present) { devicePresent_ = present; }
    // Makes every later call of op fail (play, stop and volume calls only).
    void SetFailing(AudioOp op, bool failing);

    const std::vector<AudioCall>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    bool IsOpen() const { return open_; }
    // Segments made and not yet destroyed.
    int LiveSegments() const { return *liveSegments_; }

  private:
    bool Record(AudioCall call);
    const std::string* NameOf(const Segment& segment) const;

    bool devicePresent_ = true;
    bool open_ = false;
    std::set<AudioOp> failing_;
    std::vector<AudioCall> calls_;
    // Shared with the segments so that each can count itself out when destroyed.
    std::shared_ptr<int> liveSegments_ = std::make_shared<int>(0);
};

}  // namespace qv::audio
