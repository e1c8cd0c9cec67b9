/*
 * Renders a parsed Recipe into float audio. Render takes each note in turn: RenderVoice builds it
 * dry and mono (oscillators, FM, pitch and filter movement, tremolo and amplitude envelope), then
 * AddAt pans it into the channel buffers and, scaled by the note's send levels, into separate echo
 * and reverb send buffers, wrapping round the end when the recipe loops. Echo and reverb then run
 * over their sends and add their output to the channels; for loops Passes warms them up so wrapped
 * tails are present from the first frame. Last come DC removal, end fades for non-loops and level
 * normalisation, in that order.
 */
#include "Renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace qv::synth {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Small, fast and the same on every machine.
struct Noise {
    // Must start nonzero: xorshift maps zero to zero, which would make Next return -1 forever.
    std::uint32_t state;
    float Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Spreads the full 32-bit range over roughly [-1, 1].
        return static_cast<float>(state) * (2.0f / 4294967295.0f) - 1.0f;
    }
};

// Gives each note its own noise seed from the recipe seed and the note's index; a zero hash is
// replaced so the Noise state is never zero.
std::uint32_t Mix(std::uint32_t seed, std::uint32_t index) {
    std::uint32_t h = seed * 0x9E3779B1u ^ (index + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15, h *= 0x2C1B3C6Du, h ^= h >> 12;
    return h == 0 ? 0x1234567u : h;
}

// PolyBLEP residual that rounds off the step of a saw or square at phase 0.
double Blep(double t, double dt) {
    // In the sample just after the wrap the residual runs from -1 at t=0 to 0 at t=dt.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    // In the sample just before the wrap it runs from 0 up to 1 at t=1.
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Phase is in [0,1) and dt is cycles per sample. Noise ignores phase, and triangle has no step, so
// it gets no correction.
double Oscillator(Wave w, double phase, double dt, double pw, Noise& noise) {
    switch (w) {
        case Wave::Sine:
            return std::sin(kTwoPi * phase);
        case Wave::Saw:
            return 2.0 * phase - 1.0 - Blep(phase, dt);
        case Wave::Square: {
            double v = phase < pw ? 1.0 : -1.0;
            v += Blep(phase, dt);
            // Shifts the phase so the falling edge at pw lands at 0; with pw 0.25, phase 0.25
            // gives p2 0.25+0.75, floored to 0. That edge steps down, so its residual is
            // subtracted.
            double p2 = phase + 1.0 - pw;
            p2 -= std::floor(p2);
            return v - Blep(p2, dt);
        }
        case Wave::Triangle:
            return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
        case Wave::Noise:
            return noise.Next();
    }
    return 0.0;
}

// Zero-delay state-variable filter; the band output is scaled to unity gain at its centre.
struct Svf {
    // ic1 and ic2 are the two integrator states; a1..a3 and k come from Set, which must run before
    // Run.
    double ic1 = 0, ic2 = 0, a1 = 0, a2 = 0, a3 = 0, k = 1;
    void Set(double cutoff, double q, double rate) {
        // Keeps tan finite below Nyquist; at 44100 Hz the cutoff tops out at 19845 Hz.
        cutoff = std::clamp(cutoff, 10.0, rate * 0.45);
        const double g = std::tan(3.141592653589793 * cutoff / rate);
        k = 1.0 / q;
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    double Run(double v0, FilterKind kind) {
        const double v3 = v0 - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        // Trapezoidal state update: each integrator state becomes twice its new output minus its
        // old state.
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        switch (kind) {
            case FilterKind::Low:
                return v2;
            case FilterKind::High:
                return v0 - k * v1 - v2;
            case FilterKind::Band:
                return k * v1;
            case FilterKind::None:
                break;
        }
        return v0;
    }
};

// Samples of the note's envelope still audible: the held part (cut short once a zero sustain has
// died away) and the release.
std::int64_t VoiceLength(const Instrument& in, const Note& n, double rate) {
    // With attack 0.01 s, decay 0.1 s, sustain 0 and release 0.2 s at 44100 Hz, a one-second gate
    // is cut to 13672 samples, and the voice lasts 13672+8820+1 = 22493.
    std::int64_t held = n.gate;
    if (in.sustain == 0.0) {
        held = std::min<std::int64_t>(held, std::llround((in.attack + 3.0 * in.decay) * rate) + 1);
    }
    return held + std::llround(in.release * rate) + 1;
}

// Renders one note, dry and mono, into out[0 .. VoiceLength).
void RenderVoice(const Instrument& in, const Note& n, double rate, std::uint32_t seed,
                 std::vector<float>& out) {
    const std::int64_t length = VoiceLength(in, n, rate);
    // Reuses the caller's buffer; earlier contents are discarded.
    out.assign(static_cast<std::size_t>(length), 0.0f);
    Noise noise{seed};
    const double gate = static_cast<double>(n.gate);

    // Envelope
    const double attack = std::max(1.0, in.attack * rate);
    // The decay closes the gap to sustain by a factor e^-4 over the decay time; zero decay jumps
    // straight to sustain.
    const double decayMul = in.decay > 0 ? std::exp(-4.0 / (in.decay * rate)) : 0.0;
    const double releaseLen = std::max(1.0, in.release * rate);
    // The release falls by e^-5 over its length and is also multiplied by a linear ramp, so it
    // reaches exactly zero.
    const double releaseMul = std::exp(-5.0 / releaseLen);
    double level = 0.0, releaseFrom = 0.0, releaseExp = 1.0;
    // Equals the held length from VoiceLength, since length is held + release + 1.
    const std::int64_t releaseAt =
        length - static_cast<std::int64_t>(std::llround(in.release * rate)) - 1;

    // Pitch
    const double glide = n.freqEnd > 0 ? std::pow(n.freqEnd / n.freq, 1.0 / gate) : 1.0;
    // Second oscillator ratio from semitones plus cents; semi2 7 gives about 1.498.
    const double ratio2 = std::pow(2.0, (in.semi2 + in.detune2 / 100.0) / 12.0);
    // The pitch offset decays by e^-1 each pitchTime; an fmMul of 1 keeps the FM index constant.
    const double pitchMul = in.pitchEnv != 0 ? std::exp(-1.0 / (in.pitchTime * rate)) : 0.0;
    const double fmMul = in.fmDecay > 0 ? std::exp(-1.0 / (in.fmDecay * rate)) : 1.0;
    double base = n.freq, pitchOffset = in.pitchEnv, fmIndex = in.fmIndex;
    double phase = 0.0, phase2 = 0.0, phaseM = 0.0;
    const bool pitchMoves = in.pitchEnv != 0.0 || in.vibDepth > 0.0;

    // Filter
    Svf filter;
    const bool filtered = in.filter != FilterKind::None;
    const double sweepLen = in.filterTime > 0 ? in.filterTime * rate : gate;
    // Logarithmic sweep, so 200 to 2000 Hz passes about 632 Hz halfway through sweepLen.
    const double sweep = in.cutoffEnd > 0 ? std::log(in.cutoffEnd / in.cutoff) : 0.0;

    const double amp = n.velocity;
    for (std::int64_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i);
        if (i < releaseAt) {
            if (t < attack) {
                level = t / attack;
            } else {
                level = in.sustain + (level - in.sustain) * decayMul;
                // The first sample after the attack is forced to full level, so the decay starts
                // from 1 rather than (attack-1)/attack.
                if (t < attack + 1) level = 1.0;
            }
            // Tracks the last held level so the release starts wherever the envelope stood.
            releaseFrom = level;
        } else {
            const double k = static_cast<double>(i - releaseAt);
            releaseExp *= releaseMul;
            // k reaches about releaseLen on the last sample, where the linear factor is zero.
            level = releaseFrom * releaseExp * std::max(0.0, 1.0 - k / releaseLen);
        }

        // The glide stops at the gate, so the release keeps the final pitch.
        double freq = base;
        if (i < n.gate) base *= glide;
        if (pitchMoves) {
            double semis = pitchOffset;
            pitchOffset *= pitchMul;
            if (in.vibDepth > 0 && t >= in.vibDelay * rate) {
                // Vibrato phase is measured from vibDelay, so it starts at zero.
                semis += in.vibDepth * std::sin(kTwoPi * in.vibRate * (t / rate - in.vibDelay));
            }
            freq *= std::exp2(semis / 12.0);
        }
        // Below 0.5 the two Blep regions cannot overlap.
        const double dt = std::min(freq / rate, 0.49);

        double pm = 0.0;
        if (in.fmRatio > 0) {
            // Phase modulation in cycles, with fmIndex in radians; the modulator runs at fmRatio
            // times the carrier. pm is added to each oscillator's phase but never stored, so it
            // does not build up.
            pm = fmIndex * std::sin(kTwoPi * phaseM) / kTwoPi;
            fmIndex *= fmMul;
            phaseM += dt * in.fmRatio;
            phaseM -= std::floor(phaseM);
        }
        double p = phase + pm;
        p -= std::floor(p);
        // The noise wave, a noise second wave and the noise mix all draw from one generator, so
        // each call moves the sequence on.
        double v = Oscillator(in.wave, p, dt, in.pulseWidth, noise);
        if (in.mix2 > 0) {
            double p2 = phase2 + pm;
            p2 -= std::floor(p2);
            v += in.mix2 *
                 Oscillator(in.wave2, p2, std::min(dt * ratio2, 0.49), in.pulseWidth, noise);
            phase2 += dt * ratio2;
            phase2 -= std::floor(phase2);
        }
        if (in.noise > 0) v += in.noise * noise.Next();
        phase += dt;
        phase -= std::floor(phase);

        if (filtered) {
            // Coefficients are refreshed every 16 samples, so the cutoff moves in steps; sample 0
            // always sets them.
            if ((i & 15) == 0) {
                const double cutoff = in.cutoff * std::exp(sweep * std::min(1.0, t / sweepLen));
                filter.Set(cutoff, in.q, rate);
            }
            v = filter.Run(v, in.filter);
        }
        if (in.tremDepth > 0) {
            // Gain starts at 1 and dips to 1 - tremDepth each cycle.
            v *= 1.0 - in.tremDepth * (0.5 - 0.5 * std::cos(kTwoPi * in.tremRate * t / rate));
        }
        // Volume and pan are applied later by Render.
        out[static_cast<std::size_t>(i)] = static_cast<float>(v * level * amp);
    }
}

// Adds src * gain into dst from position start, wrapping round the end in a loop and cut at
// the end otherwise.
void AddAt(std::vector<float>& dst, const std::vector<float>& src, std::int64_t start, float gain,
           bool loop) {
    if (gain == 0.0f) return;
    const std::int64_t frames = static_cast<std::int64_t>(dst.size());
    std::int64_t pos = start, i = 0;
    const std::int64_t n = static_cast<std::int64_t>(src.size());
    // Adds in runs up to the buffer end. With frames 100, start 90 and 25 source samples, 10 go to
    // 90..99 and 15 wrap to 0..14. A voice longer than the buffer wraps again and overlaps itself.
    while (i < n) {
        if (pos >= frames) {
            if (!loop) return;
            pos -= frames;
        }
        const std::int64_t run = std::min(n - i, frames - pos);
        float* d = dst.data() + pos;
        const float* s = src.data() + i;
        for (std::int64_t k = 0; k < run; ++k) d[k] += gain * s[k];
        i += run, pos += run;
    }
}

// How many times a loop's effects run over it so their tails wrap round in a steady state.
int Passes(const Recipe& r) {
    if (!r.loop) return 1;
    const double seconds = static_cast<double>(r.frames) / r.sampleRate;
    // Warms the effects up on at least 20 s of audio; a 2 s loop runs 11 passes, and only the last
    // is written out.
    return 1 + static_cast<int>(std::ceil(20.0 / seconds));
}

// A small Schroeder-Moorer room: eight damped combs and four allpasses a side.
void AddReverb(const Recipe& r, const std::vector<float>& send, std::vector<float>& left,
               std::vector<float>& right) {
    static constexpr std::array<int, 8> kCombs = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr std::array<int, 4> kAllpasses = {556, 441, 341, 225};
    constexpr int kSpread = 23;
    // Delay lengths are set for 44100 Hz and scaled; at 48000 Hz the first comb gets 1214 samples.
    const double scale = r.sampleRate / 44100.0;
    const float feedback = static_cast<float>(0.7 + 0.28 * r.reverb.size);
    const float damp = static_cast<float>(r.reverb.damp * 0.4);
    const float mix = static_cast<float>(r.reverb.mix);
    const std::size_t frames = send.size();
    // A mono recipe runs only side 0 into left; a stereo right side uses lines longer by kSpread
    // scaled samples.
    for (int side = 0; side < (r.channels == 2 ? 2 : 1); ++side) {
        std::vector<float>& out = side == 0 ? left : right;
        struct Line {
            std::vector<float> buf;
            std::size_t pos = 0;
            float store = 0;
        };
        std::array<Line, 8> combs;
        std::array<Line, 4> allpasses;
        for (std::size_t c = 0; c < combs.size(); ++c) {
            combs[c].buf.assign(static_cast<std::size_t>((kCombs[c] + side * kSpread) * scale),
                                0.0f);
        }
        for (std::size_t a = 0; a < allpasses.size(); ++a) {
            allpasses[a].buf.assign(
                static_cast<std::size_t>((kAllpasses[a] + side * kSpread) * scale), 0.0f);
        }
        const int passes = Passes(r);
        for (int pass = 0; pass < passes; ++pass) {
            // Line state carries over between passes, so the written pass starts with the tail
            // wrapped from the loop's end.
            const bool last = pass + 1 == passes;
            for (std::size_t i = 0; i < frames; ++i) {
                const float in = send[i] * 0.015f;
                float acc = 0.0f;
                for (Line& c : combs) {
                    const float y = c.buf[c.pos];
                    // One-pole lowpass in each comb's feedback; damp 1 gives a coefficient of 0.4.
                    c.store = y * (1.0f - damp) + c.store * damp;
                    c.buf[c.pos] = in + c.store * feedback;
                    if (++c.pos == c.buf.size()) c.pos = 0;
                    acc += y;
                }
                for (Line& a : allpasses) {
                    const float b = a.buf[a.pos];
                    a.buf[a.pos] = acc + b * 0.5f;
                    if (++a.pos == a.buf.size()) a.pos = 0;
                    // Allpass output is the delayed value minus its input.
                    acc = b - acc;
                }
                if (last) out[i] += acc * mix;
            }
        }
    }
}

void AddEcho(const Recipe& r, const std::vector<float>& send, std::vector<float>& left,
             std::vector<float>& right) {
    // At least one sample, so the line is never empty.
    const std::size_t delay = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::llround(r.echo.seconds * r.sampleRate)));
    std::vector<float> line(delay, 0.0f);
    std::size_t pos = 0;
    const float fb = static_cast<float>(r.echo.feedback), mix = static_cast<float>(r.echo.mix);
    const int passes = Passes(r);
    for (int pass = 0; pass < passes; ++pass) {
        const bool last = pass + 1 == passes;
        for (std::size_t i = 0; i < send.size(); ++i) {
            const float y = line[pos];
            line[pos] = send[i] + y * fb;
            if (++pos == delay) pos = 0;
            if (last) {
                left[i] += y * mix;
                // Both channels get the same echo; right is empty for mono.
                if (!right.empty()) right[i] += y * mix;
            }
        }
    }
}

void RemoveDc(std::vector<float>& x, bool loop, double rate) {
    if (x.empty()) return;
    // Loops get their mean subtracted, since a filter would begin from zero state at the first
    // frame while the loop's start follows its end.
    if (loop) {
        double sum = 0.0;
        for (float v : x) sum += v;
        const float mean = static_cast<float>(sum / static_cast<double>(x.size()));
        for (float& v : x) v -= mean;
        return;
    }
    // One-pole highpass near 15 Hz; at 44100 Hz the pole is about 0.99786.
    const double pole = 1.0 - kTwoPi * 15.0 / rate;
    double x1 = 0.0, y1 = 0.0;
    for (float& v : x) {
        const double y = v - x1 + pole * y1;
        x1 = v, y1 = y;
        v = static_cast<float>(y);
    }
}

void Normalise(const Recipe& r, Audio& a) {
    double peak = 0.0, sumSquares = 0.0;
    std::size_t count = 0;
    // Peak and RMS are taken over both channels together, so stereo balance is kept; an empty
    // right adds nothing.
    for (const auto* ch : {&a.left, &a.right}) {
        for (float v : *ch) {
            peak = std::max(peak, static_cast<double>(std::fabs(v)));
            sumSquares += static_cast<double>(v) * v;
        }
        count += ch->size();
    }
    // Silence is left untouched.
    if (peak == 0.0) return;
    const double target = std::pow(10.0, r.levelDb / 20.0);
    double gain = target / peak;
    if (r.levelMode == LevelMode::Rms) {
        gain = target / std::sqrt(sumSquares / static_cast<double>(count));
        // RMS mode targets the RMS but caps the gain so the peak stays at -1 dBFS; at -12 dB with
        // RMS 0.1 and peak 0.9, gain 2.51 is cut to about 0.99.
        gain = std::min(gain, std::pow(10.0, -1.0 / 20.0) / peak);
    }
    for (auto* ch : {&a.left, &a.right}) {
        for (float& v : *ch) v = static_cast<float>(v * gain);
    }
}

void Fade(const Recipe& r, std::vector<float>& x) {
    const std::size_t n =
        std::min(x.size() / 2, static_cast<std::size_t>(r.fadeSeconds * r.sampleRate));
    for (std::size_t i = 0; i < n; ++i) {
        // Sample i and its mirror from the end get the same raised-cosine gain.
        const float g = static_cast<float>(0.5 - 0.5 * std::cos(3.141592653589793 * (i + 0.5) / n));
        x[i] *= g;
        x[x.size() - 1 - i] *= g;
    }
}

}  // namespace

Audio Render(const Recipe& r) {
    Audio a;
    a.sampleRate = r.sampleRate;
    a.channels = r.channels;
    const std::size_t frames = static_cast<std::size_t>(r.frames);
    const bool stereo = r.channels == 2;
    a.left.assign(frames, 0.0f);
    if (stereo) a.right.assign(frames, 0.0f);
    const bool reverb = r.reverb.mix > 0, echo = r.echo.seconds > 0 && r.echo.mix > 0;
    std::vector<float> reverbSend(reverb ? frames : 0, 0.0f), echoSend(echo ? frames : 0, 0.0f);

    std::vector<float> voice;
    const double rate = r.sampleRate;
    for (std::size_t i = 0; i < r.notes.size(); ++i) {
        const Note& n = r.notes[i];
        // n.instrument must be a valid index into r.instruments.
        const Instrument& in = r.instruments[n.instrument];
        RenderVoice(in, n, rate, Mix(r.seed, static_cast<std::uint32_t>(i)), voice);
        // Constant-power pan: pan -1 gives angle 0 (left only), and pan 0 gives about 0.707 on
        // each side.
        const double angle = (n.pan + 1.0) * 3.141592653589793 / 4.0;
        const float g = static_cast<float>(n.volume);
        if (stereo) {
            AddAt(a.left, voice, n.start, g * static_cast<float>(std::cos(angle)), r.loop);
            AddAt(a.right, voice, n.start, g * static_cast<float>(std::sin(angle)), r.loop);
        } else {
            AddAt(a.left, voice, n.start, g, r.loop);
        }
        // Sends take the dry, unpanned voice times the note's volume, so the reverb does not hear
        // the echo.
        if (reverb) AddAt(reverbSend, voice, n.start, g * static_cast<float>(n.reverbSend), r.loop);
        if (echo) AddAt(echoSend, voice, n.start, g * static_cast<float>(n.echoSend), r.loop);
    }
    if (echo) AddEcho(r, echoSend, a.left, a.right);
    if (reverb) AddReverb(r, reverbSend, a.left, a.right);

    RemoveDc(a.left, r.loop, rate);
    RemoveDc(a.right, r.loop, rate);
    if (!r.loop) {
        Fade(r, a.left);
        Fade(r, a.right);
    }
    // Runs after the fades and DC removal, so it scales the finished signal.
    Normalise(r, a);
    return a;
}

}  // namespace qv::synth
