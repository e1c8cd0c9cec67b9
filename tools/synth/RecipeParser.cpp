// The recipe language. One statement a line; words are separated by blanks; a word starting
// with "#" begins a comment to the end of the line (a "#" inside a word is a sharp: F#4);
// settings are key=value words in any order.
//
// Header (each at most once, anywhere in the file):
//   rate HZ                 sample rate, 8000..96000 (default 44100)
//   channels 1|2            (default 1)
//   length SECONDS          the file's length, up to 600
//   tempo BPM               beats per minute, 20..400 (needed by bars, pat and play)
//   meter BEATS             beats per bar, 1..16 (default 4)
//   bars N                  the length in bars instead of seconds
//   loop                    render circularly: tails, echo and reverb wrap into the start, so
//                           the file repeats without a seam (no edge fades)
//   seed N                  noise seed (default 1)
//   level peak|rms DB       normalise the peak or the RMS to DB dBFS (default peak -3); an RMS
//                           target is held below a peak of -1 dBFS
//   fade SECONDS            fade in and out at the edges of a one-shot (default 0.005)
//   reverb mix= size= damp= a small stereo room fed by each sound's rev= send
//   echo time=S|beats=B feedback= mix=   a feedback delay fed by each sound's echo= send
//
// Instruments:
//   inst NAME key=value...
//     preset=kick|snare|hat|openhat   start from a drum (must come first)
//     wave=sine|square|saw|triangle|noise  pw=   (pulse width of square)
//     wave2=  mix2=  detune2=CENTS  semi2=SEMITONES   a second oscillator
//     noise=LEVEL                     white noise added to the oscillators
//     fm=RATIO fmindex=RADIANS fmdecay=SECONDS       sine phase modulation of the oscillators
//     a= d= s= r=                     ADSR: seconds, sustain level 0..1
//     filter=none|low|high|band cutoff=HZ cutoffend=HZ ftime=SECONDS q=
//                                     a resonant filter, swept exponentially to cutoffend
//                                     over ftime (default: the note's held length)
//     penv=SEMITONES ptime=SECONDS    the pitch starts this far up and falls back (drums, zaps)
//     vib=HZ vibdepth=SEMITONES vibdelay=SECONDS     trem=HZ tremdepth=0..1
//     vol= pan=-1..1 rev= echo=       level, placement and effect sends
//     pitch=NOTE|HZ                   the pitch of an "x" step (default C4)
//
// One-shot events (times in seconds):
//   note INST at=S dur=S pitch=NOTE|freq=HZ [to=NOTE|HZ] [vel=] [vol=] [pan=]
//        [times=N every=S rise=SEMITONES fall=FACTOR]
//     dur is the held length (the release follows); to glides the pitch over dur; times repeats
//     the note every S seconds, each rise semitones higher and its velocity times fall.
//
// Music (times in beats):
//   pat NAME STEP...        a pattern; more lines with the same name append to it
//     STEP = PITCH[:BEATS][@VEL]; PITCH = a note (C4, F#3, Bb2), a chord (C4+E4+G4), x (the
//     instrument's pitch) or r (rest); BEATS is a number or a fraction (1/3) and carries on to
//     the following steps of the pattern (default 1)
//   track NAME inst=INST [vol= pan= rev= echo= transpose=SEMITONES gate=0.05..1]
//     gate is the held part of each step (default 0.9)
//   play TRACK ITEM...      ITEM = PATTERN or PATTERN*N, appended at the track's end
//     In a loop no track may run past the end.
#include "RecipeParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <sstream>
#include <utility>

namespace qv::synth {
namespace {

constexpr double kMaxSeconds = 600.0;
constexpr std::size_t kMaxLine = 4096;
constexpr std::size_t kMaxInstruments = 64;
constexpr std::size_t kMaxPatterns = 256;
constexpr std::size_t kMaxTracks = 32;
constexpr std::size_t kMaxSteps = 4096;
constexpr std::size_t kMaxNotes = 200000;
constexpr int kMaxRepeats = 1024;
constexpr double kMaxVoiceSamples = 1e9;  // all notes' lengths together, about an hour of sound

struct Failure {
    int line;
    std::string what;
};

[[noreturn]] void Fail(int line, std::string what) {
    throw Failure{line, std::move(what)};
}

std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r') ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// "#" starts a comment at the start of a line or after a blank; inside a word it is a sharp.
std::string_view WithoutComment(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '#' && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t')) return s.substr(0, i);
    }
    return s;
}

std::optional<double> ToNumber(std::string_view s) {
    double v = 0.0;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string Text(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

double Number(int line, std::string_view key, std::string_view s, double lo, double hi) {
    auto v = ToNumber(s);
    if (!v) Fail(line, std::string(key) + ": not a number: " + std::string(s));
    if (*v < lo || *v > hi) {
        Fail(line, std::string(key) + " out of range (" + Text(lo) + " to " + Text(hi) +
                       "): " + std::string(s));
    }
    return *v;
}

// A frequency written as a note name or in Hz.
double Pitch(int line, std::string_view key, std::string_view s) {
    if (auto f = NoteFrequency(s)) return *f;
    return Number(line, key, s, 10.0, 20000.0);
}

struct KeyValue {
    std::string_view key, value;
};

std::vector<KeyValue> Settings(int line, const std::vector<std::string_view>& words,
                               std::size_t from) {
    std::vector<KeyValue> out;
    for (std::size_t i = from; i < words.size(); ++i) {
        auto eq = words[i].find('=');
        if (eq == std::string_view::npos || eq == 0 || eq + 1 == words[i].size()) {
            Fail(line, "expected key=value: " + std::string(words[i]));
        }
        out.push_back({words[i].substr(0, eq), words[i].substr(eq + 1)});
    }
    return out;
}

Wave WaveNamed(int line, std::string_view s) {
    if (s == "sine") return Wave::Sine;
    if (s == "square") return Wave::Square;
    if (s == "saw") return Wave::Saw;
    if (s == "triangle") return Wave::Triangle;
    if (s == "noise") return Wave::Noise;
    Fail(line, "unknown wave: " + std::string(s));
}

FilterKind FilterNamed(int line, std::string_view s) {
    if (s == "none") return FilterKind::None;
    if (s == "low") return FilterKind::Low;
    if (s == "high") return FilterKind::High;
    if (s == "band") return FilterKind::Band;
    Fail(line, "unknown filter: " + std::string(s));
}

void ApplyPreset(int line, std::string_view s, Instrument& in) {
    if (s == "kick") {
        in.wave = Wave::Sine;
        in.pitchEnv = 30.0, in.pitchTime = 0.025;
        in.attack = 0.001, in.decay = 0.35, in.sustain = 0.0, in.release = 0.05;
        in.defaultFreq = 48.0;
    } else if (s == "snare") {
        in.wave = Wave::Triangle, in.noise = 1.2;
        in.pitchEnv = 7.0, in.pitchTime = 0.02;
        in.attack = 0.001, in.decay = 0.16, in.sustain = 0.0, in.release = 0.04;
        in.filter = FilterKind::Band, in.cutoff = 3000.0, in.q = 0.5;
        in.defaultFreq = 190.0;
    } else if (s == "hat" || s == "openhat") {
        in.wave = Wave::Noise;
        in.attack = 0.001, in.decay = s == "hat" ? 0.045 : 0.25, in.sustain = 0.0;
        in.release = 0.03;
        in.filter = FilterKind::High, in.cutoff = 7500.0, in.q = 0.8;
    } else {
        Fail(line, "unknown preset: " + std::string(s));
    }
}

Instrument ParseInstrument(int line, std::string_view name, const std::vector<KeyValue>& kv) {
    Instrument in;
    in.name = std::string(name);
    struct Field {
        const char* key;
        double Instrument::*member;
        double lo, hi;
    };
    static constexpr Field kFields[] = {
        {"pw", &Instrument::pulseWidth, 0.05, 0.95},
        {"mix2", &Instrument::mix2, 0.0, 4.0},
        {"detune2", &Instrument::detune2, -1200.0, 1200.0},
        {"semi2", &Instrument::semi2, -48.0, 48.0},
        {"noise", &Instrument::noise, 0.0, 4.0},
        {"fm", &Instrument::fmRatio, 0.0, 32.0},
        {"fmindex", &Instrument::fmIndex, 0.0, 50.0},
        {"fmdecay", &Instrument::fmDecay, 0.0, 60.0},
        {"a", &Instrument::attack, 0.0, 60.0},
        {"d", &Instrument::decay, 0.0, 60.0},
        {"s", &Instrument::sustain, 0.0, 1.0},
        {"r", &Instrument::release, 0.0, 60.0},
        {"cutoff", &Instrument::cutoff, 10.0, 20000.0},
        {"cutoffend", &Instrument::cutoffEnd, 10.0, 20000.0},
        {"ftime", &Instrument::filterTime, 0.0, 600.0},
        {"q", &Instrument::q, 0.3, 20.0},
        {"penv", &Instrument::pitchEnv, -96.0, 96.0},
        {"ptime", &Instrument::pitchTime, 0.0005, 60.0},
        {"vib", &Instrument::vibRate, 0.0, 50.0},
        {"vibdepth", &Instrument::vibDepth, 0.0, 12.0},
        {"vibdelay", &Instrument::vibDelay, 0.0, 60.0},
        {"trem", &Instrument::tremRate, 0.0, 50.0},
        {"tremdepth", &Instrument::tremDepth, 0.0, 1.0},
        {"vol", &Instrument::volume, 0.0, 4.0},
        {"pan", &Instrument::pan, -1.0, 1.0},
        {"rev", &Instrument::reverbSend, 0.0, 2.0},
        {"echo", &Instrument::echoSend, 0.0, 2.0},
    };
    for (std::size_t i = 0; i < kv.size(); ++i) {
        const auto& [key, value] = kv[i];
        if (key == "preset") {
            if (i != 0) Fail(line, "preset must be the first setting");
            ApplyPreset(line, value, in);
        } else if (key == "wave") {
            in.wave = WaveNamed(line, value);
        } else if (key == "wave2") {
            in.wave2 = WaveNamed(line, value);
        } else if (key == "filter") {
            in.filter = FilterNamed(line, value);
        } else if (key == "pitch") {
            in.defaultFreq = Pitch(line, key, value);
        } else {
            const std::string_view name = key;  // clang 14 cannot capture a structured binding
            auto f = std::find_if(std::begin(kFields), std::end(kFields),
                                  [name](const Field& x) { return name == x.key; });
            if (f == std::end(kFields))
                Fail(line, "unknown instrument setting: " + std::string(key));
            in.*(f->member) = Number(line, key, value, f->lo, f->hi);
        }
    }
    return in;
}

struct Step {
    std::vector<double> freqs;  // empty: a rest; 0: the instrument's own pitch
    double beats = 1.0;
    double velocity = 1.0;
};

struct Pattern {
    std::vector<Step> steps;
    double beats = 0.0;
    double lastBeats = 1.0;  // carried on to the pattern's next line
};

struct Track {
    std::uint32_t instrument = 0;
    double volume, pan, reverbSend, echoSend;
    double transpose = 0.0, gate = 0.9;
    double cursor = 0.0;  // beats
    int lastLine = 0;
};

// A note whose times are still in seconds or beats, kept with its line for the final checks.
struct PendingNote {
    Note note;
    double start, held;  // seconds, or beats when inBeats
    bool inBeats;
    int line;
};

double Beats(int line, std::string_view s) {
    auto slash = s.find('/');
    if (slash == std::string_view::npos) return Number(line, "beats", s, 1.0 / 64, 256.0);
    double num = Number(line, "beats", s.substr(0, slash), 1.0, 256.0);
    double den = Number(line, "beats", s.substr(slash + 1), 1.0, 256.0);
    return num / den;
}

Step ParseStep(int line, std::string_view word, double& lastBeats) {
    Step st;
    auto at = word.find('@');
    if (at != std::string_view::npos) {
        st.velocity = Number(line, "velocity", word.substr(at + 1), 0.0, 2.0);
        word = word.substr(0, at);
    }
    auto colon = word.find(':');
    if (colon != std::string_view::npos) {
        lastBeats = Beats(line, word.substr(colon + 1));
        word = word.substr(0, colon);
    }
    st.beats = lastBeats;
    if (word == "r") return st;
    if (word == "x") {
        st.freqs.push_back(0.0);
        return st;
    }
    while (true) {
        auto plus = word.find('+');
        auto name = word.substr(0, plus);
        auto f = NoteFrequency(name);
        if (!f) Fail(line, "not a note: " + std::string(name));
        if (st.freqs.size() >= 16) Fail(line, "too many notes in a chord");
        st.freqs.push_back(*f);
        if (plus == std::string_view::npos) break;
        word = word.substr(plus + 1);
    }
    return st;
}

class Parser {
  public:
    Recipe Run(std::string_view text) {
        int line = 0;
        while (!text.empty()) {
            ++line;
            auto nl = text.find('\n');
            auto raw = text.substr(0, nl);
            text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
            if (raw.size() > kMaxLine) Fail(line, "line too long");
            raw = WithoutComment(raw);
            auto words = Words(raw);
            if (!words.empty()) Statement(line, words);
        }
        lines_ = std::max(line, 1);
        return Finish();
    }

  private:
    void Once(int line, std::string_view what) {
        if (!seen_.emplace(std::string(what), line).second)
            Fail(line, std::string(what) + " given twice");
    }

    void Args(int line, const std::vector<std::string_view>& w, std::size_t n) {
        if (w.size() != n + 1) {
            Fail(line, std::string(w[0]) + " takes " + std::to_string(n) + " value(s)");
        }
    }

    void Statement(int line, const std::vector<std::string_view>& w) {
        const auto cmd = w[0];
        if (cmd == "rate") {
            Once(line, cmd), Args(line, w, 1);
            r_.sampleRate = static_cast<int>(Number(line, cmd, w[1], 8000, 96000));
        } else if (cmd == "channels") {
            Once(line, cmd), Args(line, w, 1);
            r_.channels = static_cast<int>(Number(line, cmd, w[1], 1, 2));
        } else if (cmd == "length") {
            Once(line, cmd), Args(line, w, 1);
            seconds_ = Number(line, cmd, w[1], 0.01, kMaxSeconds);
        } else if (cmd == "tempo") {
            Once(line, cmd), Args(line, w, 1);
            tempo_ = Number(line, cmd, w[1], 20, 400);
        } else if (cmd == "meter") {
            Once(line, cmd), Args(line, w, 1);
            meter_ = std::floor(Number(line, cmd, w[1], 1, 16));
        } else if (cmd == "bars") {
            Once(line, cmd), Args(line, w, 1);
            bars_ = std::floor(Number(line, cmd, w[1], 1, 1000));
            barsLine_ = line;
        } else if (cmd == "loop") {
            Once(line, cmd), Args(line, w, 0);
            r_.loop = true;
        } else if (cmd == "seed") {
            Once(line, cmd), Args(line, w, 1);
            r_.seed = static_cast<std::uint32_t>(Number(line, cmd, w[1], 0, 4294967295.0));
        } else if (cmd == "level") {
            Once(line, cmd), Args(line, w, 2);
            if (w[1] == "peak") {
                r_.levelMode = LevelMode::Peak;
            } else if (w[1] == "rms") {
                r_.levelMode = LevelMode::Rms;
            } else {
                Fail(line, "level is peak or rms");
            }
            r_.levelDb = Number(line, cmd, w[2], -60, 0);
        } else if (cmd == "fade") {
            Once(line, cmd), Args(line, w, 1);
            r_.fadeSeconds = Number(line, cmd, w[1], 0, 10);
        } else if (cmd == "reverb") {
            Once(line, cmd);
            for (const auto& [k, v] : Settings(line, w, 1)) {
                if (k == "mix") {
                    r_.reverb.mix = Number(line, k, v, 0, 2);
                } else if (k == "size") {
                    r_.reverb.size = Number(line, k, v, 0, 0.98);
                } else if (k == "damp") {
                    r_.reverb.damp = Number(line, k, v, 0, 1);
                } else {
                    Fail(line, "unknown reverb setting: " + std::string(k));
                }
            }
        } else if (cmd == "echo") {
            Once(line, cmd);
            for (const auto& [k, v] : Settings(line, w, 1)) {
                if (k == "time") {
                    echoSeconds_ = Number(line, k, v, 0.001, 5);
                } else if (k == "beats") {
                    echoBeats_ = Beats(line, v);
                } else if (k == "feedback") {
                    r_.echo.feedback = Number(line, k, v, 0, 0.95);
                } else if (k == "mix") {
                    r_.echo.mix = Number(line, k, v, 0, 2);
                } else {
                    Fail(line, "unknown echo setting: " + std::string(k));
                }
            }
            if (echoSeconds_ == 0.0 && echoBeats_ == 0.0) Fail(line, "echo needs time= or beats=");
            echoLine_ = line;
        } else if (cmd == "inst") {
            if (w.size() < 2) Fail(line, "inst needs a name");
            if (instIndex_.count(std::string(w[1])))
                Fail(line, "instrument defined twice: " + std::string(w[1]));
            if (r_.instruments.size() >= kMaxInstruments) Fail(line, "too many instruments");
            instIndex_[std::string(w[1])] = static_cast<std::uint32_t>(r_.instruments.size());
            r_.instruments.push_back(ParseInstrument(line, w[1], Settings(line, w, 2)));
        } else if (cmd == "note") {
            OneShot(line, w);
        } else if (cmd == "pat") {
            if (w.size() < 3) Fail(line, "pat needs a name and steps");
            auto it = patterns_.find(std::string(w[1]));
            if (it == patterns_.end()) {
                if (patterns_.size() >= kMaxPatterns) Fail(line, "too many patterns");
                it = patterns_.emplace(std::string(w[1]), Pattern{}).first;
            }
            double& last = it->second.lastBeats;
            for (std::size_t i = 2; i < w.size(); ++i) {
                if (it->second.steps.size() >= kMaxSteps) Fail(line, "pattern too long");
                it->second.steps.push_back(ParseStep(line, w[i], last));
                it->second.beats += it->second.steps.back().beats;
            }
        } else if (cmd == "track") {
            DefineTrack(line, w);
        } else if (cmd == "play") {
            Play(line, w);
        } else {
            Fail(line, "unknown statement: " + std::string(cmd));
        }
    }

    const Instrument& InstrumentNamed(int line, std::string_view name, std::uint32_t& index) {
        auto it = instIndex_.find(std::string(name));
        if (it == instIndex_.end()) Fail(line, "unknown instrument: " + std::string(name));
        index = it->second;
        return r_.instruments[index];
    }

    void AddNote(PendingNote n) {
        if (pending_.size() >= kMaxNotes) Fail(n.line, "too many notes");
        pending_.push_back(n);
    }

    void OneShot(int line, const std::vector<std::string_view>& w) {
        if (w.size() < 2) Fail(line, "note needs an instrument");
        PendingNote p{};
        const Instrument& in = InstrumentNamed(line, w[1], p.note.instrument);
        p.note.volume = in.volume, p.note.pan = in.pan;
        p.note.reverbSend = in.reverbSend, p.note.echoSend = in.echoSend;
        p.note.freq = in.defaultFreq;
        p.line = line;
        p.held = -1.0;
        int times = 1;
        double every = 0.0, rise = 0.0, fall = 1.0;
        bool haveAt = false;
        for (const auto& [k, v] : Settings(line, w, 2)) {
            if (k == "at") {
                p.start = Number(line, k, v, 0, kMaxSeconds), haveAt = true;
            } else if (k == "dur") {
                p.held = Number(line, k, v, 0, kMaxSeconds);
            } else if (k == "pitch" || k == "freq") {
                p.note.freq = Pitch(line, k, v);
            } else if (k == "to") {
                p.note.freqEnd = Pitch(line, k, v);
            } else if (k == "vel") {
                p.note.velocity = Number(line, k, v, 0, 2);
            } else if (k == "vol") {
                p.note.volume = Number(line, k, v, 0, 4);
            } else if (k == "pan") {
                p.note.pan = Number(line, k, v, -1, 1);
            } else if (k == "times") {
                times = static_cast<int>(Number(line, k, v, 1, kMaxRepeats));
            } else if (k == "every") {
                every = Number(line, k, v, 0, kMaxSeconds);
            } else if (k == "rise") {
                rise = Number(line, k, v, -48, 48);
            } else if (k == "fall") {
                fall = Number(line, k, v, 0, 2);
            } else {
                Fail(line, "unknown note setting: " + std::string(k));
            }
        }
        if (!haveAt || p.held < 0) Fail(line, "note needs at= and dur=");
        for (int i = 0; i < times; ++i) {
            PendingNote n = p;
            n.start = p.start + every * i;
            const double shift = std::pow(2.0, rise * i / 12.0);
            n.note.freq *= shift;
            if (n.note.freqEnd > 0) n.note.freqEnd *= shift;
            n.note.velocity *= std::pow(fall, i);
            AddNote(n);
        }
    }

    void DefineTrack(int line, const std::vector<std::string_view>& w) {
        if (w.size() < 3) Fail(line, "track needs a name and inst=");
        if (tracks_.count(std::string(w[1])))
            Fail(line, "track defined twice: " + std::string(w[1]));
        if (tracks_.size() >= kMaxTracks) Fail(line, "too many tracks");
        auto kv = Settings(line, w, 2);
        auto inst =
            std::find_if(kv.begin(), kv.end(), [](const KeyValue& x) { return x.key == "inst"; });
        if (inst == kv.end()) Fail(line, "track needs inst=");
        Track t{};
        const Instrument& in = InstrumentNamed(line, inst->value, t.instrument);
        t.volume = in.volume, t.pan = in.pan, t.reverbSend = in.reverbSend,
        t.echoSend = in.echoSend;
        t.gate = 0.9;
        for (const auto& [k, v] : kv) {
            if (k == "inst") {
                continue;
            } else if (k == "vol") {
                t.volume = Number(line, k, v, 0, 4);
            } else if (k == "pan") {
                t.pan = Number(line, k, v, -1, 1);
            } else if (k == "rev") {
                t.reverbSend = Number(line, k, v, 0, 2);
            } else if (k == "echo") {
                t.echoSend = Number(line, k, v, 0, 2);
            } else if (k == "transpose") {
                t.transpose = Number(line, k, v, -48, 48);
            } else if (k == "gate") {
                t.gate = Number(line, k, v, 0.05, 1);
            } else {
                Fail(line, "unknown track setting: " + std::string(k));
            }
        }
        tracks_.emplace(std::string(w[1]), t);
    }

    void Play(int line, const std::vector<std::string_view>& w) {
        if (w.size() < 3) Fail(line, "play needs a track and patterns");
        auto ti = tracks_.find(std::string(w[1]));
        if (ti == tracks_.end()) Fail(line, "unknown track: " + std::string(w[1]));
        Track& t = ti->second;
        t.lastLine = line;
        const double shift = std::pow(2.0, t.transpose / 12.0);
        const double own = r_.instruments[t.instrument].defaultFreq;
        for (std::size_t i = 2; i < w.size(); ++i) {
            auto item = w[i];
            int repeats = 1;
            if (auto star = item.find('*'); star != std::string_view::npos) {
                repeats = static_cast<int>(
                    Number(line, "repeats", item.substr(star + 1), 1, kMaxRepeats));
                item = item.substr(0, star);
            }
            auto pi = patterns_.find(std::string(item));
            if (pi == patterns_.end()) Fail(line, "unknown pattern: " + std::string(item));
            for (int rep = 0; rep < repeats; ++rep) {
                for (const Step& st : pi->second.steps) {
                    for (double f : st.freqs) {
                        PendingNote p{};
                        p.note.instrument = t.instrument;
                        p.note.freq = f == 0.0 ? own : f * shift;
                        p.note.velocity = st.velocity;
                        p.note.volume = t.volume, p.note.pan = t.pan;
                        p.note.reverbSend = t.reverbSend, p.note.echoSend = t.echoSend;
                        p.start = t.cursor, p.held = st.beats * t.gate;
                        p.inBeats = true, p.line = line;
                        AddNote(p);
                    }
                    t.cursor += st.beats;
                }
                if (t.cursor > 1e6) Fail(line, "track too long");
            }
        }
    }

    Recipe Finish() {
        const bool beatsUsed = bars_ > 0 || echoBeats_ > 0 || !tracks_.empty();
        if (beatsUsed && tempo_ == 0.0)
            Fail(lines_, "tempo is needed for bars, tracks and beat echoes");
        const double secondsPerBeat = tempo_ > 0 ? 60.0 / tempo_ : 0.0;
        if (bars_ > 0 && seconds_ > 0) Fail(barsLine_, "give length or bars, not both");
        const double seconds = bars_ > 0 ? bars_ * meter_ * secondsPerBeat : seconds_;
        if (seconds <= 0) Fail(lines_, "length or bars is needed");
        if (seconds > kMaxSeconds) Fail(barsLine_ ? barsLine_ : lines_, "longer than 600 seconds");
        r_.frames = std::llround(seconds * r_.sampleRate);
        r_.echo.seconds = echoBeats_ > 0 ? echoBeats_ * secondsPerBeat : echoSeconds_;
        if (r_.echo.seconds > seconds) Fail(echoLine_, "echo longer than the sound");
        if (r_.loop) {
            const double totalBeats = seconds / (secondsPerBeat > 0 ? secondsPerBeat : 1);
            for (const auto& [name, t] : tracks_) {
                if (t.cursor > totalBeats + 1e-6) {
                    Fail(t.lastLine, "track " + name + " runs past the end of the loop (" +
                                         Text(t.cursor) + " of " + Text(totalBeats) + " beats)");
                }
            }
        }
        const double rate = r_.sampleRate;
        double voiceSamples = 0.0;
        for (const PendingNote& p : pending_) {
            const double scale = p.inBeats ? secondsPerBeat : 1.0;
            Note n = p.note;
            n.start = std::llround(p.start * scale * rate);
            n.gate = std::max<std::int64_t>(1, std::llround(p.held * scale * rate));
            if (n.start >= r_.frames) Fail(p.line, "note starts after the end");
            voiceSamples +=
                static_cast<double>(n.gate) + r_.instruments[n.instrument].release * rate;
            if (voiceSamples > kMaxVoiceSamples) Fail(p.line, "too much sound to render");
            r_.notes.push_back(n);
        }
        if (r_.loop && seen_.count("fade")) Fail(seen_["fade"], "a loop has no fades");
        if (!r_.loop && r_.fadeSeconds * 2 > seconds) {
            Fail(seen_.count("fade") ? seen_["fade"] : lines_, "fades longer than the sound");
        }
        return std::move(r_);
    }

    Recipe r_;
    std::map<std::string, int> seen_;
    std::map<std::string, std::uint32_t> instIndex_;
    std::map<std::string, Pattern> patterns_;
    std::map<std::string, Track> tracks_;
    std::vector<PendingNote> pending_;
    double seconds_ = 0.0, tempo_ = 0.0, meter_ = 4.0, bars_ = 0.0;
    double echoSeconds_ = 0.0, echoBeats_ = 0.0;
    int barsLine_ = 0, echoLine_ = 0, lines_ = 1;
};

}  // namespace

std::optional<double> NoteFrequency(std::string_view name) {
    static constexpr int kSemis[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return std::nullopt;
    int semi = kSemis[name[0] - 'A'];
    std::size_t i = 1;
    if (name[i] == '#') {
        ++semi, ++i;
    } else if (name[i] == 'b') {
        --semi, ++i;
    }
    auto rest = name.substr(i);
    if (rest.size() != 1 || rest[0] < '0' || rest[0] > '9') return std::nullopt;
    const int midi = 12 * (rest[0] - '0' + 1) + semi;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

ParseResult ParseRecipe(std::string_view text) {
    ParseResult out;
    try {
        out.recipe = Parser().Run(text);
    } catch (const Failure& f) {
        out.line = f.line;
        out.error = f.what;
    }
    return out;
}

}  // namespace qv::synth
