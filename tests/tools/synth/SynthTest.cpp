/*
 * Tests the synth tool's three stages: recipe text parsed into a recipe, the recipe rendered to
 * audio, and audio encoded as WAV bytes. Parser tests check that each bad recipe is refused with
 * the line at fault and a phrase of the error. Renderer tests measure the rendered samples
 * themselves: length at 44100 a second, peak level, frequency by zero crossings, a seamless loop
 * and identical output on repeat. The WAV test reads header fields and 16-bit samples at fixed
 * byte offsets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "RecipeParser.h"
#include "Renderer.h"
#include "WavWriter.h"

namespace qv::synth {
namespace {

// A parse failure is a non-fatal failure carrying the line and error; an empty Audio comes back so
// the calling test goes on and fails on its own checks.
Audio RenderText(const std::string& text) {
    ParseResult parsed = ParseRecipe(text);
    EXPECT_TRUE(parsed.recipe.has_value()) << parsed.line << ": " << parsed.error;
    return parsed.recipe ? Render(*parsed.recipe) : Audio{};
}

// Peak magnitude in dB of full scale: a peak of 0.7079 gives about -3.0. Silent or empty input
// takes log10(0), negative infinity.
double PeakDb(const std::vector<float>& x) {
    float peak = 0;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    return 20.0 * std::log10(peak);
}

// Each recipe holds one fault; the parser must give no recipe, the 1-based line of the fault, and
// an error containing the phrase.
TEST(RecipeParserTest, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        int line;
        const char* what;
    };
    const Case cases[] = {
        {"length 1\ninst a wave=sawx\n", 2, "unknown wave"},
        {"length 1\nlength 2\n", 2, "given twice"},
        {"length 601\n", 1, "out of range"},
        {"channels 3\nlength 1\n", 1, "out of range"},
        {"length 1\nnote b at=0 dur=1\n", 2, "unknown instrument"},
        {"length 1\ninst a\nnote a at=2 dur=0.1\n", 3, "starts after the end"},
        {"length 1\ninst a\nnote a at=0\n", 3, "at= and dur="},
        {"length 1\ninst a\npat p H4:1\n", 3, "not a note"},
        {"tempo 120\nbars 1\nloop\ninst a\npat p C4:5\ntrack t inst=a\nplay t p\n", 7,
         "past the end"},
        {"tempo 120\nbars 1\ntrack t inst=a\n", 3, "unknown instrument"},
        {"tempo 120\nbars 1\ninst a\ntrack t inst=a\npat p C4\nplay t p*2000\n", 6,
         "repeats out of range"},
        {"inst a\n\n", 2, "length or bars"},
        {"length 1\ninst a\nnote a at=0 dur=0.1 times=2000\n", 3, "times out of range"},
        {"length 1\nloop\nfade 0.1\n", 3, "no fades"},
        {"length 600\ninst a\nnote a at=0 dur=600 times=1000\n", 3, "too much sound"},
        {"length 1\nbogus 3\n", 2, "unknown statement"},
    };
    for (const Case& c : cases) {
        ParseResult r = ParseRecipe(c.text);
        EXPECT_FALSE(r.recipe.has_value()) << c.text;
        EXPECT_EQ(r.line, c.line) << c.text;
        EXPECT_NE(r.error.find(c.what), std::string::npos) << c.text << " -> " << r.error;
    }
}

TEST(RecipeParserTest, NoteNames) {
    // C4 lies nine semitones below A4: 440 * 2^(-9/12) ≈ 261.6256; A3, an octave down, is exactly
    // half of 440.
    EXPECT_DOUBLE_EQ(*NoteFrequency("A4"), 440.0);
    EXPECT_NEAR(*NoteFrequency("C4"), 261.6256, 1e-3);
    EXPECT_DOUBLE_EQ(*NoteFrequency("C#5"), *NoteFrequency("Db5"));
    EXPECT_NEAR(*NoteFrequency("A3"), 220.0, 1e-9);
    for (const char* bad : {"H4", "C", "C10", "c4", "A#", "r"})
        EXPECT_FALSE(NoteFrequency(bad)) << bad;
}

// One line holds both a trailing "# ..." comment and the note F#4; the sharp must survive: 440 *
// 2^(-3/12) ≈ 369.994.
TEST(RecipeParserTest, SharpIsNotAComment) {
    ParseResult r =
        ParseRecipe("length 1 # one second\ninst a\nnote a at=0 dur=0.1 pitch=F#4 # sharp\n");
    ASSERT_TRUE(r.recipe) << r.error;
    ASSERT_EQ(r.recipe->notes.size(), 1u);
    EXPECT_NEAR(r.recipe->notes[0].freq, 369.994, 1e-3);
}

TEST(RendererTest, ToneHasItsFrequencyLengthAndPeak) {
    const Audio a = RenderText(
        "length 1\nlevel peak -3\ninst s wave=sine a=0.01 d=0 s=1 r=0.01\n"
        "note s at=0 dur=0.9 pitch=A4\n");
    // One second of mono: with no channels statement the right channel stays empty.
    ASSERT_EQ(a.left.size(), 44100u);
    EXPECT_TRUE(a.right.empty());
    EXPECT_NEAR(PeakDb(a.left), -3.0, 0.01);
    int crossings = 0;
    // Sign changes are counted over the 0.9 s the note is held; a cycle crosses twice, so 792
    // crossings / 2 / 0.9 = 440 Hz.
    for (std::size_t i = 1; i < 44100 * 9 / 10; ++i)
        crossings += (a.left[i - 1] < 0) != (a.left[i] < 0);
    EXPECT_NEAR(crossings / 2.0 / 0.9, 440.0, 2.0);
    EXPECT_LT(std::fabs(a.left.front()), 1e-4f);  // faded edges
    EXPECT_LT(std::fabs(a.left.back()), 1e-4f);
}

TEST(RendererTest, LoopWrapsTailsIntoTheStartWithoutASeam) {
    const Audio a = RenderText(
        "length 0.5\nchannels 2\nloop\nlevel rms -18\nreverb mix=0.5\n"
        "inst s wave=saw a=0.01 d=0.2 s=0.5 r=0.3 rev=1 filter=low cutoff=2000\n"
        "note s at=0.3 dur=0.15 pitch=C4\n");
    ASSERT_EQ(a.left.size(), 22050u);
    ASSERT_EQ(a.right.size(), 22050u);
    for (const auto* ch : {&a.left, &a.right}) {
        const auto& x = *ch;
        float maxStep = 0;
        for (std::size_t i = 1; i < x.size(); ++i)
            maxStep = std::max(maxStep, std::fabs(x[i] - x[i - 1]));
        // The note ends at 0.45 s and releases for 0.3 s, past the 0.5 s end; looping wraps that
        // tail to the start.
        EXPECT_GT(std::fabs(x[100]), 0.0f);  // the release sounds at the start
        // No seam: the jump from last to first sample, and from the first to the extrapolation of
        // the last two, stays within the largest step inside the buffer.
        EXPECT_LE(std::fabs(x.front() - x.back()), maxStep);
        const float predicted = 2 * x.back() - x[x.size() - 2];
        EXPECT_LE(std::fabs(x.front() - predicted), maxStep);
    }
}

TEST(RendererTest, SameRecipeSameSamples) {
    const char* text = "length 0.2\ninst n wave=noise\nnote n at=0 dur=0.1\n";
    EXPECT_EQ(RenderText(text).left, RenderText(text).left);
}

TEST(WavWriterTest, HeaderAndSamples) {
    Audio a;
    a.channels = 2;
    a.left = {0.0f, 1.0f, -2.0f};
    a.right = {0.5f, -1.0f, 0.0f};
    const auto bytes = EncodeWav(a);
    // A 44-byte header plus 3 frames × 2 channels × 2 bytes = 12 data bytes.
    ASSERT_EQ(bytes.size(), 44u + 12u);
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(bytes[22], 2);                       // channels
    // Little-endian: 44100 is 0xAC44, so byte 24 holds 0x44 and byte 25 holds 0xAC.
    EXPECT_EQ(bytes[24] | bytes[25] << 8, 44100);  // rate
    EXPECT_EQ(std::memcmp(bytes.data() + 36, "data", 4), 0);
    EXPECT_EQ(bytes[40], 12);
    auto sample = [&](int i) {
        return static_cast<std::int16_t>(bytes[44 + 2 * i] | bytes[45 + 2 * i] << 8);
    };
    // Interleaved left, right: 0, 0.5, 1, -1, -2, 0; the -2 clamps to the same -32767 as -1.
    const std::int16_t expected[] = {0, 16384, 32767, -32767, -32767, 0};  // clamped
    for (int i = 0; i < 6; ++i) EXPECT_EQ(sample(i), expected[i]) << i;
}

}  // namespace
}  // namespace qv::synth
