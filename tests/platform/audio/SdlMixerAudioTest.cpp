/*
 * Tests the SDL_mixer sound service against SDL's own audio drivers, chosen through
 * SDL_AUDIODRIVER: a name that does not exist, the dummy driver for real playback, and the disk
 * driver whose output file is read back. MixerVolume turns hundredths of a decibel into the
 * mixer's 0 to 128 scale. ScopedEnv picks the driver for one test. SineWave supplies the wave
 * files, and SamplesFrom decodes what the disk driver wrote.
 */
#include "platform/audio/SdlMixerAudio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/TinyWave.h"
#include "platform/fs/Folders.h"
#include "support/Waits.h"

namespace {

using qv::audio::MixerVolume;
using qv::audio::SdlMixerAudio;
using qv::audio::Segment;
using qv::test::WaitUntil;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    // The old value is saved before it is overwritten. A variable that was unset is unset again on
    // the way out, not left set to an empty string.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the object. The string literals passed
    // here do.
    const char* name_;
    std::optional<std::string> old_;
};

class SdlMixerAudioTest : public testing::Test {
  protected:
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = dir_->Path() + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string PathOf(const std::string& name) const { return dir_->Path() + name; }

    std::optional<qv::fs::PrivateTempFolder> dir_ = qv::fs::PrivateTempFolder::Create();
};

std::vector<std::int16_t> SamplesFrom(const std::string& path, std::size_t fromByte) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples;
    // Decoding starts at fromByte rounded down to an even offset and drops a trailing odd byte.
    // For example, fromByte 5 starts at byte 4, and the bytes 0x01 0xFF decode as the
    // little-endian sample -255.
    for (std::size_t i = fromByte & ~std::size_t{1}; i + 1 < bytes.size(); i += 2) {
        samples.push_back(static_cast<std::int16_t>(
            static_cast<std::uint8_t>(bytes[i]) | (static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
    }
    return samples;
}

bool AllSilent(const std::vector<std::int16_t>& samples) {
    for (std::int16_t s : samples) {
        if (s != 0) return false;
    }
    return true;
}

TEST(MixerVolumeTest, HundredthsOfDecibelToMixerScale) {
    const struct {
        std::int32_t hundredths;
        int volume;
    } cases[] = {{0, 128}, {300, 128}, {-544, 68}, {-2000, 13}, {-2727, 6}, {-6000, 0}, {-9600, 0}};
    for (const auto& c : cases) EXPECT_EQ(MixerVolume(c.hundredths), c.volume) << c.hundredths;
}

TEST_F(SdlMixerAudioTest, WithoutADeviceNothingOpensOrLoads) {
    // With an unknown driver Open fails. After that, Load and SetMasterVolume fail too, and Close
    // is still called.
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    const std::string tone = Write("tone.wav", qv::test::SineWave());
    SdlMixerAudio audio;
    EXPECT_FALSE(audio.Open());
    EXPECT_EQ(audio.Load(tone.c_str()), nullptr);
    EXPECT_FALSE(audio.SetMasterVolume(0));
    audio.Close();
}

// Real playback through SDL's dummy driver: one-shots end on their own, overlapping beyond the
// first channel allocation; the loop and the primary track go on until stopped.
TEST_F(SdlMixerAudioTest, PlaysWaveFilesThroughTheDummyDriver) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    Write("shot.wav", qv::test::SineWave(0.05, 880.0));
    Write("long.wav", qv::test::SineWave(20.0, 660.0));
    Write("loop.wav", qv::test::SineWave(0.1, 220.0));
    Write("music.wav", qv::test::SineWave(0.2, 330.0, 44100));
    // broken.wav starts like a RIFF file but stops after 7 bytes, and text.wav is not a wave at
    // all. Both must be rejected, just like a file that does not exist.
    Write("broken.wav", std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 1, 2, 3});
    Write("text.wav", std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'});

    SdlMixerAudio audio;
    ASSERT_TRUE(audio.Open());
    std::unique_ptr<Segment> shot = audio.Load(PathOf("shot.wav").c_str());
    std::unique_ptr<Segment> longShot = audio.Load(PathOf("long.wav").c_str());
    std::unique_ptr<Segment> loop = audio.Load(PathOf("loop.wav").c_str());
    std::unique_ptr<Segment> music = audio.Load(PathOf("music.wav").c_str());
    ASSERT_NE(shot, nullptr);
    ASSERT_NE(longShot, nullptr);
    ASSERT_NE(loop, nullptr);
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(audio.Load(PathOf("broken.wav").c_str()), nullptr);
    EXPECT_EQ(audio.Load(PathOf("text.wav").c_str()), nullptr);
    EXPECT_EQ(audio.Load(PathOf("missing.wav").c_str()), nullptr);
    EXPECT_TRUE(audio.SetMasterVolume(-1635));

    ASSERT_TRUE(audio.PlayPrimary(*music));
    // The music plays as the primary track and the loop as a looping secondary sound. Both must
    // keep playing through the one-shots that follow.
    ASSERT_TRUE(audio.PlaySecondary(*loop, true));
    // Counted while all still play, however slowly this thread runs: 20 s each.
    constexpr int kOverlapping = 40;
    for (int i = 0; i < kOverlapping; ++i) ASSERT_TRUE(audio.PlaySecondary(*longShot, false)) << i;
    // ActivePlaybacks counts the playbacks of one segment, and one Stop ends all 40 at once.
    EXPECT_EQ(audio.ActivePlaybacks(*longShot), kOverlapping);
    EXPECT_TRUE(audio.Stop(*longShot));
    EXPECT_EQ(audio.ActivePlaybacks(*longShot), 0);

    for (int i = 0; i < kOverlapping; ++i) ASSERT_TRUE(audio.PlaySecondary(*shot, false)) << i;
    // The 0.05 s one-shots end by themselves. WaitUntil polls until none is left while the loop
    // and the music keep playing.
    ASSERT_TRUE(WaitUntil([&] { return audio.ActivePlaybacks(*shot) == 0; }))
        << audio.ActivePlaybacks(*shot) << " one-shots still play";
    EXPECT_EQ(audio.ActivePlaybacks(*loop), 1);
    EXPECT_EQ(audio.ActivePlaybacks(*music), 1);

    // StopAllSecondary ends the loop but leaves the primary track playing.
    audio.StopAllSecondary();
    EXPECT_EQ(audio.ActivePlaybacks(*loop), 0);
    EXPECT_EQ(audio.ActivePlaybacks(*music), 1);

    ASSERT_TRUE(audio.PlayPrimary(*loop));  // replaces the primary track
    EXPECT_EQ(audio.ActivePlaybacks(*music), 0);
    EXPECT_EQ(audio.ActivePlaybacks(*loop), 1);
    EXPECT_TRUE(audio.Stop(*loop));
    EXPECT_EQ(audio.ActivePlaybacks(*loop), 0);
    EXPECT_TRUE(audio.Stop(*loop));  // stopping a silent segment succeeds

    audio.StopAll();
    audio.Close();
    // Once the device is closed, playing fails.
    EXPECT_FALSE(audio.PlaySecondary(*shot, false));
    // The segments are freed after the device closed.
}

// The disk driver writes what the mixer sends: silence at -96 dB, the tone at full volume.
TEST_F(SdlMixerAudioTest, DiskDriverHearsTheMasterVolume) {
    const std::string out = PathOf("out.raw");
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    // The raw mixer output goes to out.raw, and both variables are set before Open reads them.
    ScopedEnv file("SDL_DISKAUDIOFILE", out);
    Write("tone.wav", qv::test::SineWave(0.1, 440.0, 44100, 0.8));

    SdlMixerAudio audio;
    ASSERT_TRUE(audio.Open());
    std::unique_ptr<Segment> tone = audio.Load(PathOf("tone.wav").c_str());
    ASSERT_NE(tone, nullptr);
    // -96 dB maps to volume 0, so the disk file should fill with zeros.
    ASSERT_TRUE(audio.SetMasterVolume(-9600));
    ASSERT_TRUE(audio.PlayPrimary(*tone));

    // 44100 frames a second at 4 bytes per stereo 16-bit frame is 176400 bytes a second, so a
    // quarter second is 44100 bytes. size() * 2 turns the sample count into bytes.
    constexpr std::size_t kQuarterSecond = 44100 * 4 / 4;  // stereo 16-bit
    ASSERT_TRUE(WaitUntil([&] { return SamplesFrom(out, 0).size() * 2 >= kQuarterSecond; }));
    EXPECT_TRUE(AllSilent(SamplesFrom(out, 0)));

    // heard marks how far the output got while silent. After the volume rises to 0 dB, only the
    // samples past that mark are searched for sound.
    const std::size_t heard = SamplesFrom(out, 0).size() * 2;
    ASSERT_TRUE(audio.SetMasterVolume(0));
    EXPECT_TRUE(WaitUntil([&] { return !AllSilent(SamplesFrom(out, heard)); }));
    audio.Close();
}

}  // namespace
