// Recording backend of the sound service.
#include "platform/audio/RecordingAudio.h"

#include <cstdio>
#include <utility>

namespace qv::audio {

namespace {

// The segment a successful Load hands out holds only the file name. It shares the live counter
// with RecordingAudio, counting itself in on construction and out on destruction, so LiveSegments
// reports segments still held. The shared_ptr keeps the counter valid even if a segment outlives
// the backend.
class RecordedSegment : public Segment {
  public:
    RecordedSegment(std::string name, std::shared_ptr<int> live)
        : name_(std::move(name)), live_(std::move(live)) {
        ++*live_;
    }
    ~RecordedSegment() override { --*live_; }
    // Copies are refused because each destroyed object counts out once, and a copy would count out
    // a segment that was counted in only once.
    RecordedSegment(const RecordedSegment&) = delete;
    RecordedSegment& operator=(const RecordedSegment&) = delete;
    const std::string& Name() const { return name_; }

  private:
    std::string name_;
    std::shared_ptr<int> live_;
};

// Keeps what follows the last '/': "sfx/boom.wav" gives "boom.wav", a path without a slash is kept
// whole, and "dir/" gives "".
std::string FileNameOf(const char* path) {
    const std::string text = path;
    const std::size_t slash = text.find_last_of('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// Only checks that the file opens for reading; nothing is read or decoded.
bool CanOpen(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

}  // namespace

RecordingAudio::~RecordingAudio() = default;

// ok is read before the move empties call, and it is returned so each operation can end with
// return Record(...).
bool RecordingAudio::Record(AudioCall call) {
    const bool ok = call.ok;
    calls_.push_back(std::move(call));
    return ok;
}

// Null for a segment made by another backend, so play and stop calls on it fail and record an
// empty name.
const std::string* RecordingAudio::NameOf(const Segment& segment) const {
    const auto* own = dynamic_cast<const RecordedSegment*>(&segment);
    return own != nullptr ? &own->Name() : nullptr;
}

void RecordingAudio::SetFailing(AudioOp op, bool failing) {
    if (failing) {
        failing_.insert(op);
    } else {
        failing_.erase(op);
    }
}

// The result follows devicePresent_ alone, since SetFailing has no effect on opening.
bool RecordingAudio::Open() {
    open_ = devicePresent_;
    return Record({AudioOp::kOpen, "", false, 0, open_});
}

// Recorded as succeeded even when nothing was open.
void RecordingAudio::Close() {
    Record({AudioOp::kClose, "", false, 0, true});
    open_ = false;
}

// A null path returns before anything is recorded; a closed backend or an unreadable file records
// the name with ok false and yields no segment.
std::unique_ptr<Segment> RecordingAudio::Load(const char* path) {
    if (path == nullptr) return nullptr;
    const std::string name = FileNameOf(path);
    const bool ok = open_ && CanOpen(path);
    Record({AudioOp::kLoad, name, false, 0, ok});
    if (!ok) return nullptr;
    return std::make_unique<RecordedSegment>(name, liveSegments_);
}

bool RecordingAudio::PlaySecondary(Segment& segment, bool loopForever) {
    const std::string* name = NameOf(segment);
    const bool ok = open_ && name != nullptr && failing_.count(AudioOp::kPlaySecondary) == 0;
    return Record({AudioOp::kPlaySecondary, name ? *name : "", loopForever, 0, ok});
}

bool RecordingAudio::PlayPrimary(Segment& segment) {
    const std::string* name = NameOf(segment);
    const bool ok = open_ && name != nullptr && failing_.count(AudioOp::kPlayPrimary) == 0;
    return Record({AudioOp::kPlayPrimary, name ? *name : "", false, 0, ok});
}

bool RecordingAudio::Stop(Segment& segment) {
    const std::string* name = NameOf(segment);
    const bool ok = open_ && name != nullptr && failing_.count(AudioOp::kStop) == 0;
    return Record({AudioOp::kStop, name ? *name : "", false, 0, ok});
}

// Recorded as succeeded whether or not the backend is open.
void RecordingAudio::StopAllSecondary() {
    Record({AudioOp::kStopAllSecondary, "", false, 0, true});
}

void RecordingAudio::StopAll() {
    Record({AudioOp::kStopAll, "", false, 0, true});
}

bool RecordingAudio::SetMasterVolume(std::int32_t hundredthsOfDecibel) {
    const bool ok = open_ && failing_.count(AudioOp::kSetMasterVolume) == 0;
    // The requested level is recorded even when the call fails.
    return Record({AudioOp::kSetMasterVolume, "", false, hundredthsOfDecibel, ok});
}

}  // namespace qv::audio
