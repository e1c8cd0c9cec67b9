/*
 * Checks the recording sound service that the headless tests use in place of a device. Each call
 * is kept as an AudioCall holding its operation, the file's base name, a flag, a volume and the
 * call's result, and Calls() returns them in order. Load needs an open device and a file that
 * exists. SetFailing forces one operation to fail until it is cleared. LiveSegments counts the
 * loaded segments that are still alive.
 */
#include "platform/audio/RecordingAudio.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/Folders.h"

namespace {

using qv::audio::AudioCall;
using qv::audio::AudioOp;
using qv::audio::RecordingAudio;
using qv::audio::Segment;

class RecordingAudioTest : public testing::Test {
  protected:
    std::string Touch(const std::string& name) {
        const std::string path = dir_->Path() + name;
        std::ofstream(path) << "RIFF";
        return path;
    }

    std::optional<qv::fs::PrivateTempFolder> dir_ = qv::fs::PrivateTempFolder::Create();
    RecordingAudio audio_;
};

TEST_F(RecordingAudioTest, WithoutADeviceNothingLoads) {
    const std::string path = Touch("a.wav");
    // Without a device Open fails and Load returns null even for a file that exists. Both calls
    // are still recorded, as failures.
    audio_.SetDevicePresent(false);
    EXPECT_FALSE(audio_.Open());
    EXPECT_EQ(audio_.Load(path.c_str()), nullptr);
    // The recorded name is the base name "a.wav", not the full path, and the last field is the
    // call's result.
    const std::vector<AudioCall> expected = {{AudioOp::kOpen, "", false, 0, false},
                                             {AudioOp::kLoad, "a.wav", false, 0, false}};
    EXPECT_EQ(audio_.Calls(), expected);
}

TEST_F(RecordingAudioTest, RecordsCallsByFileNameAndCountsLiveSegments) {
    ASSERT_TRUE(audio_.Open());
    std::unique_ptr<Segment> a = audio_.Load(Touch("a.wav").c_str());
    ASSERT_NE(a, nullptr);
    // A missing file fails to load and adds nothing to LiveSegments.
    EXPECT_EQ(audio_.Load((dir_->Path() + "missing.wav").c_str()), nullptr);
    EXPECT_EQ(audio_.LiveSegments(), 1);

    EXPECT_TRUE(audio_.PlaySecondary(*a, true));
    // While kPlayPrimary is set to fail, PlayPrimary returns false and is recorded as failed. Once
    // cleared, the same call succeeds.
    audio_.SetFailing(AudioOp::kPlayPrimary, true);
    EXPECT_FALSE(audio_.PlayPrimary(*a));
    audio_.SetFailing(AudioOp::kPlayPrimary, false);
    EXPECT_TRUE(audio_.PlayPrimary(*a));
    EXPECT_TRUE(audio_.SetMasterVolume(-544));

    class Foreign : public Segment {
    } foreign;  // made by another service
    // A segment made outside this service is refused by Stop, and the call is recorded with no
    // name.
    EXPECT_FALSE(audio_.Stop(foreign));

    const std::vector<AudioCall> expected = {
        {AudioOp::kOpen, "", false, 0, true},
        {AudioOp::kLoad, "a.wav", false, 0, true},
        {AudioOp::kLoad, "missing.wav", false, 0, false},
        {AudioOp::kPlaySecondary, "a.wav", true, 0, true},
        {AudioOp::kPlayPrimary, "a.wav", false, 0, false},
        {AudioOp::kPlayPrimary, "a.wav", false, 0, true},
        {AudioOp::kSetMasterVolume, "", false, -544, true},
        {AudioOp::kStop, "", false, 0, false},
    };
    EXPECT_EQ(audio_.Calls(), expected);

    // Destroying the last live segment brings the count back to zero.
    a.reset();
    EXPECT_EQ(audio_.LiveSegments(), 0);
}

}  // namespace
