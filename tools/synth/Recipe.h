// The plain data a recipe describes: the output format, the instruments and every note laid out
// in samples. The parser fills it, the renderer only reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::synth {

enum class Wave : std::uint8_t { Sine, Square, Saw, Triangle, Noise };
enum class FilterKind : std::uint8_t { None, Low, High, Band };
enum class LevelMode : std::uint8_t { Peak, Rms };

struct Instrument {
    std::string name;
    Wave wave = Wave::Sine;
    double pulseWidth = 0.5;  // square only
    Wave wave2 = Wave::Sine;
    double mix2 = 0.0;     // level of the second oscillator
    double detune2 = 0.0;  // cents
    double semi2 = 0.0;    // semitones
    double noise = 0.0;    // white noise added to the oscillators
    double fmRatio = 0.0;  // sine modulator frequency / carrier frequency; 0 = off
    double fmIndex = 0.0;  // modulation index in radians
    double fmDecay = 0.0;  // seconds for the index to fall to 1/e; 0 = constant
    double attack = 0.005, decay = 0.1, sustain = 0.8, release = 0.1;  // seconds, level
    FilterKind filter = FilterKind::None;
    double cutoff = 2000.0, cutoffEnd = 0.0;  // Hz; end 0 = no sweep
    double filterTime = 0.0;                  // sweep seconds; 0 = the note's sounding length
    double q = 0.707;
    double pitchEnv = 0.0;                                 // semitones above the note at the onset
    double pitchTime = 0.05;                               // seconds for the offset to fall to 1/e
    double vibRate = 0.0, vibDepth = 0.0, vibDelay = 0.0;  // Hz, semitones, seconds
    double tremRate = 0.0, tremDepth = 0.0;                // Hz, 0..1
    double volume = 1.0, pan = 0.0;
    double reverbSend = 0.0, echoSend = 0.0;
    double defaultFreq = 261.6256;  // the pitch of an "x" step
};

// One sounding note: start and gate in samples, the release follows the gate.
struct Note {
    std::uint32_t instrument = 0;
    std::int64_t start = 0;
    std::int64_t gate = 0;
    double freq = 440.0, freqEnd = 0.0;  // end 0 = no glide
    double velocity = 1.0;
    double volume = 1.0, pan = 0.0;
    double reverbSend = 0.0, echoSend = 0.0;
};

struct Reverb {
    double mix = 0.0;  // wet level; 0 = off
    double size = 0.7, damp = 0.4;
};

struct Echo {
    double seconds = 0.0;  // 0 = off
    double feedback = 0.3, mix = 0.0;
};

struct Recipe {
    int sampleRate = 44100;
    int channels = 1;
    std::int64_t frames = 0;
    bool loop = false;
    std::uint32_t seed = 1;
    LevelMode levelMode = LevelMode::Peak;
    double levelDb = -3.0;
    double fadeSeconds = 0.005;
    Reverb reverb;
    Echo echo;
    std::vector<Instrument> instruments;
    std::vector<Note> notes;
};

}  // namespace qv::synth
