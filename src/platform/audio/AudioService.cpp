// The installed sound service.
#include "platform/audio/AudioService.h"

namespace qv::audio {

namespace {
AudioService* installed = nullptr;
}  // namespace

void SetAudioService(AudioService* service) {
    installed = service;
}

AudioService* InstalledAudioService() {
    return installed;
}

}  // namespace qv::audio
