// musicgen: renders a text score to a seamlessly looping stereo WAV file.
//
//   musicgen SCORE OUT.wav
//
// A score is a line-oriented text ('#' starts a comment):
//
//   rate 22050                      sample rate of the output
//   tempo 80                        beats per minute
//   beats 4                         beats per bar
//   chords Fmaj7 Dm7 Bbmaj7 C       one chord per bar, appended in order;
//                                   "Dm7,G7" splits a bar into equal parts
//   instrument NAME WAVE key=value...
//       WAVE: sine, triangle, warm (detuned sine pair with soft overtones),
//       pluck (plucked string), bell (soft FM electric piano), breath
//       (filtered noise); keys: attack decay sustain release (seconds or
//       level), volume, pan (-1..1), vibrato (Hz), depth (semitones)
//   voice NAME INSTRUMENT STYLE key=value...
//       STYLE chord  - holds the bar's chord (keys: octave, bars=A-B)
//       STYLE root   - plays the chord's root (octave, rhythm=beats,beats,...)
//       STYLE arp    - walks the chord tones (octave, step=beats,
//                      order=0,1,2,...; indices past the chord climb octaves)
//       STYLE melody - plays the notes given by "melody" lines
//   melody VOICE BAR NOTE/BEATS ...  notes from the start of BAR (1-based):
//       NOTE is like C4, F#5, Bb3, or r for a rest; BEATS may be a fraction
//       like 1.5
//   echo time=SECONDS feedback=F mix=M
//   reverb room=R damp=D mix=M
//
// The piece lasts exactly as many bars as "chords" gives.  Notes still
// sounding at the end, the echo and the reverb tail are folded back onto the
// start, and the effects run over the piece twice so that their state at the
// seam is the state of a piece that has been looping: the file loops with no
// click and no gap.  All randomness comes from a fixed-seed generator, so the
// same score gives the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;

enum class Wave { sine, triangle, warm, pluck, bell, breath };

struct Instrument {
    Wave wave = Wave::sine;
    double attack = 0.01, decay = 0.2, sustain = 0.7, release = 0.3;
    double volume = 0.2, pan = 0.0, vibrato = 0.0, depth = 0.0;
};

enum class Style { chord, root, arp, melody };

struct Voice {
    std::string name;
    std::string instrument;
    Style style = Style::chord;
    int octave = 4;
    int first_bar = 1, last_bar = 1 << 30;
    std::vector<double> rhythm{4.0};
    double step = 0.5;
    std::vector<int> order{0, 1, 2, 3};
};

struct Chord {
    int root = 0;                 // semitone 0..11 from C
    std::vector<int> intervals;   // from the root, ascending
};

struct ChordSlot {
    double beat = 0, length = 0;  // position and length in beats
    Chord chord;
};

struct Note {
    std::string instrument;
    double start = 0, length = 0;  // beats
    int midi = 60;
};

struct Score {
    int rate = 22050;
    double tempo = 80;
    int beats = 4;
    int bars = 0;
    std::vector<ChordSlot> chords;
    std::map<std::string, Instrument> instruments;
    std::vector<Voice> voices;
    std::vector<Note> notes;
    double echo_time = 0, echo_feedback = 0, echo_mix = 0;
    double reverb_room = 0.8, reverb_damp = 0.4, reverb_mix = 0;
};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
    std::exit(1);
}

// Fixed-seed generator: the same score always renders the same bytes.
struct Rng {
    uint32_t state = 0x12345678u;
    double next() {  // -1..1
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1u << 23) - 1.0;
    }
};

int note_semitone(char c) {
    static constexpr int table[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    return table[c - 'A'];
}

// "C4", "F#5", "Bb3" -> MIDI number; -1 on error.
int parse_note(const std::string& s) {
    if (s.size() < 2 || s[0] < 'A' || s[0] > 'G') return -1;
    int semi = note_semitone(s[0]);
    size_t i = 1;
    if (s[i] == '#') { ++semi; ++i; }
    else if (s[i] == 'b') { --semi; ++i; }
    if (i >= s.size()) return -1;
    char* end = nullptr;
    long octave = std::strtol(s.c_str() + i, &end, 10);
    if (*end != 0 || octave < 0 || octave > 8) return -1;
    return int((octave + 1) * 12 + semi);
}

bool parse_chord(const std::string& s, Chord* out) {
    if (s.empty() || s[0] < 'A' || s[0] > 'G') return false;
    int root = note_semitone(s[0]);
    size_t i = 1;
    if (i < s.size() && s[i] == '#') { ++root; ++i; }
    else if (i < s.size() && s[i] == 'b') { --root; ++i; }
    struct Quality { const char* name; std::vector<int> intervals; };
    static const Quality qualities[] = {
        {"", {0, 4, 7}},          {"m", {0, 3, 7}},         {"7", {0, 4, 7, 10}},
        {"maj7", {0, 4, 7, 11}},  {"m7", {0, 3, 7, 10}},    {"sus2", {0, 2, 7}},
        {"sus4", {0, 5, 7}},      {"add9", {0, 4, 7, 14}},  {"6", {0, 4, 7, 9}},
        {"m6", {0, 3, 7, 9}},     {"m9", {0, 3, 7, 10, 14}}, {"maj9", {0, 4, 7, 11, 14}},
    };
    std::string q = s.substr(i);
    for (const Quality& cand : qualities) {
        if (q == cand.name) {
            out->root = (root + 12) % 12;
            out->intervals = cand.intervals;
            return true;
        }
    }
    return false;
}

std::vector<double> parse_numbers(const std::string& s, const std::string& where) {
    std::vector<double> v;
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, ',')) {
        char* end = nullptr;
        double d = std::strtod(item.c_str(), &end);
        if (item.empty() || *end != 0) fail(where, "bad number list '" + s + "'");
        v.push_back(d);
    }
    if (v.empty()) fail(where, "empty number list");
    return v;
}

double parse_number(const std::string& s, const std::string& where) {
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    if (s.empty() || *end != 0) fail(where, "bad number '" + s + "'");
    return d;
}

// Splits "key=value" words; anything else is an error.
std::map<std::string, std::string> parse_keys(const std::vector<std::string>& words, size_t from,
                                              const std::string& where) {
    std::map<std::string, std::string> keys;
    for (size_t i = from; i < words.size(); ++i) {
        size_t eq = words[i].find('=');
        if (eq == std::string::npos || eq == 0) fail(where, "expected key=value, got '" + words[i] + "'");
        keys[words[i].substr(0, eq)] = words[i].substr(eq + 1);
    }
    return keys;
}

Score read_score(const char* path) {
    std::ifstream in(path);
    if (!in) fail(path, "cannot open");
    Score sc;
    std::string line;
    int line_no = 0;
    struct PendingMelody { std::string voice; int bar; std::vector<std::string> tokens; std::string where; };
    std::vector<PendingMelody> melodies;
    while (std::getline(in, line)) {
        ++line_no;
        std::string where = std::string(path) + ":" + std::to_string(line_no);
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::stringstream ss(line);
        std::vector<std::string> w;
        for (std::string t; ss >> t;) w.push_back(t);
        if (w.empty()) continue;
        const std::string& cmd = w[0];
        if (cmd == "rate" && w.size() == 2) {
            sc.rate = int(parse_number(w[1], where));
            if (sc.rate < 8000 || sc.rate > 96000) fail(where, "rate out of range");
        } else if (cmd == "tempo" && w.size() == 2) {
            sc.tempo = parse_number(w[1], where);
            if (sc.tempo < 20 || sc.tempo > 300) fail(where, "tempo out of range");
        } else if (cmd == "beats" && w.size() == 2) {
            sc.beats = int(parse_number(w[1], where));
            if (sc.beats < 1 || sc.beats > 16) fail(where, "beats out of range");
        } else if (cmd == "chords") {
            for (size_t i = 1; i < w.size(); ++i) {
                if (w[i] == "|") continue;
                std::vector<std::string> parts;
                std::stringstream cs(w[i]);
                for (std::string p; std::getline(cs, p, ',');) parts.push_back(p);
                double part_len = double(sc.beats) / double(parts.size());
                for (size_t k = 0; k < parts.size(); ++k) {
                    ChordSlot slot;
                    slot.beat = sc.bars * sc.beats + k * part_len;
                    slot.length = part_len;
                    if (!parse_chord(parts[k], &slot.chord)) fail(where, "unknown chord '" + parts[k] + "'");
                    sc.chords.push_back(slot);
                }
                ++sc.bars;
            }
        } else if (cmd == "instrument" && w.size() >= 3) {
            Instrument ins;
            static const std::map<std::string, Wave> waves = {
                {"sine", Wave::sine}, {"triangle", Wave::triangle}, {"warm", Wave::warm},
                {"pluck", Wave::pluck}, {"bell", Wave::bell}, {"breath", Wave::breath}};
            auto it = waves.find(w[2]);
            if (it == waves.end()) fail(where, "unknown wave '" + w[2] + "'");
            ins.wave = it->second;
            for (auto& [k, v] : parse_keys(w, 3, where)) {
                double d = parse_number(v, where);
                if (k == "attack") ins.attack = d;
                else if (k == "decay") ins.decay = d;
                else if (k == "sustain") ins.sustain = d;
                else if (k == "release") ins.release = d;
                else if (k == "volume") ins.volume = d;
                else if (k == "pan") ins.pan = std::clamp(d, -1.0, 1.0);
                else if (k == "vibrato") ins.vibrato = d;
                else if (k == "depth") ins.depth = d;
                else fail(where, "unknown instrument key '" + k + "'");
            }
            ins.attack = std::max(ins.attack, 0.002);
            ins.release = std::max(ins.release, 0.005);
            sc.instruments[w[1]] = ins;
        } else if (cmd == "voice" && w.size() >= 4) {
            Voice v;
            v.name = w[1];
            v.instrument = w[2];
            if (!sc.instruments.count(v.instrument)) fail(where, "unknown instrument '" + v.instrument + "'");
            static const std::map<std::string, Style> styles = {
                {"chord", Style::chord}, {"root", Style::root}, {"arp", Style::arp}, {"melody", Style::melody}};
            auto it = styles.find(w[3]);
            if (it == styles.end()) fail(where, "unknown style '" + w[3] + "'");
            v.style = it->second;
            for (auto& [k, val] : parse_keys(w, 4, where)) {
                if (k == "octave") v.octave = int(parse_number(val, where));
                else if (k == "bars") {
                    size_t dash = val.find('-');
                    if (dash == std::string::npos) fail(where, "bars=A-B expected");
                    v.first_bar = int(parse_number(val.substr(0, dash), where));
                    v.last_bar = int(parse_number(val.substr(dash + 1), where));
                } else if (k == "rhythm") v.rhythm = parse_numbers(val, where);
                else if (k == "step") v.step = parse_number(val, where);
                else if (k == "order") {
                    v.order.clear();
                    for (double d : parse_numbers(val, where)) v.order.push_back(int(d));
                } else fail(where, "unknown voice key '" + k + "'");
            }
            for (double r : v.rhythm)
                if (r <= 0) fail(where, "rhythm values must be positive");
            if (v.step <= 0) fail(where, "step must be positive");
            sc.voices.push_back(v);
        } else if (cmd == "melody" && w.size() >= 3) {
            PendingMelody m{w[1], int(parse_number(w[2], where)), {w.begin() + 3, w.end()}, where};
            melodies.push_back(m);
        } else if (cmd == "echo" || cmd == "reverb") {
            for (auto& [k, v] : parse_keys(w, 1, where)) {
                double d = parse_number(v, where);
                if (cmd == "echo" && k == "time") sc.echo_time = d;
                else if (cmd == "echo" && k == "feedback") sc.echo_feedback = std::clamp(d, 0.0, 0.9);
                else if (cmd == "echo" && k == "mix") sc.echo_mix = d;
                else if (cmd == "reverb" && k == "room") sc.reverb_room = std::clamp(d, 0.0, 0.98);
                else if (cmd == "reverb" && k == "damp") sc.reverb_damp = std::clamp(d, 0.0, 1.0);
                else if (cmd == "reverb" && k == "mix") sc.reverb_mix = d;
                else fail(where, "unknown " + cmd + " key '" + k + "'");
            }
        } else {
            fail(where, "cannot read '" + line + "'");
        }
    }
    if (sc.bars == 0) fail(path, "no chords: the piece has no length");

    // Voices that follow the chords.
    double total = double(sc.bars) * sc.beats;
    for (const Voice& v : sc.voices) {
        double from = double(v.first_bar - 1) * sc.beats;
        double to = std::min(total, double(v.last_bar) * sc.beats);
        for (const ChordSlot& slot : sc.chords) {
            if (slot.beat < from || slot.beat >= to) continue;
            int base = (v.octave + 1) * 12 + slot.chord.root;
            switch (v.style) {
            case Style::chord:
                for (int iv : slot.chord.intervals)
                    sc.notes.push_back({v.instrument, slot.beat, slot.length, base + iv});
                break;
            case Style::root: {
                double t = 0;
                for (size_t i = 0; t < slot.length - 1e-9; ++i) {
                    double len = std::min(v.rhythm[i % v.rhythm.size()], slot.length - t);
                    sc.notes.push_back({v.instrument, slot.beat + t, len, base});
                    t += len;
                }
                break;
            }
            case Style::arp: {
                size_t n = slot.chord.intervals.size();
                double t = 0;
                for (size_t i = 0; t < slot.length - 1e-9; ++i) {
                    int idx = v.order[i % v.order.size()];
                    int octave_up = idx >= 0 ? idx / int(n) : 0;
                    int iv = slot.chord.intervals[size_t(std::abs(idx)) % n];
                    double len = std::min(v.step, slot.length - t);
                    sc.notes.push_back({v.instrument, slot.beat + t, len, base + iv + 12 * octave_up});
                    t += len;
                }
                break;
            }
            case Style::melody:
                break;
            }
        }
    }
    for (const PendingMelody& m : melodies) {
        auto vit = std::find_if(sc.voices.begin(), sc.voices.end(),
                                [&](const Voice& v) { return v.name == m.voice; });
        if (vit == sc.voices.end()) fail(m.where, "unknown voice '" + m.voice + "'");
        if (m.bar < 1 || m.bar > sc.bars) fail(m.where, "bar out of range");
        double t = double(m.bar - 1) * sc.beats;
        for (const std::string& tok : m.tokens) {
            size_t slash = tok.find('/');
            if (slash == std::string::npos) fail(m.where, "note '" + tok + "' needs /BEATS");
            double len = parse_number(tok.substr(slash + 1), m.where);
            if (len <= 0) fail(m.where, "note length must be positive");
            std::string name = tok.substr(0, slash);
            if (name != "r") {
                int midi = parse_note(name);
                if (midi < 0) fail(m.where, "bad note '" + name + "'");
                sc.notes.push_back({vit->instrument, t, len, midi});
            }
            t += len;
        }
        if (t > total + 1e-9) fail(m.where, "melody runs past the end of the piece");
    }
    return sc;
}

double midi_hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Envelope level at time t (seconds) of a note held for `held` seconds.
double envelope(const Instrument& ins, double t, double held) {
    auto adsr = [&](double x) {
        if (x < ins.attack) return x / ins.attack;
        x -= ins.attack;
        if (x < ins.decay) return 1.0 - (1.0 - ins.sustain) * (x / ins.decay);
        return ins.sustain;
    };
    if (t < held) return adsr(t);
    double r = t - held;
    if (r >= ins.release) return 0.0;
    // Smooth (raised-cosine) release so that no note ends with a step.
    return adsr(held) * 0.5 * (1.0 + std::cos(M_PI * r / ins.release));
}

// Adds one note into the stereo buffer (length frames; positions wrap).
void render_note(const Score& sc, const Note& n, std::vector<float>& left, std::vector<float>& right,
                 Rng& rng) {
    const Instrument& ins = sc.instruments.at(n.instrument);
    const double rate = sc.rate;
    const double beat_sec = 60.0 / sc.tempo;
    const double start = n.start * beat_sec;
    const double held = n.length * beat_sec;
    const double f = midi_hz(n.midi);
    const size_t frames = left.size();
    const double gain_l = ins.volume * std::sqrt(0.5 * (1.0 - ins.pan));
    const double gain_r = ins.volume * std::sqrt(0.5 * (1.0 + ins.pan));
    double extra = ins.release;
    if (ins.wave == Wave::pluck || ins.wave == Wave::bell) extra = std::max(extra, 1.5);
    const size_t count = size_t((held + extra) * rate);
    const size_t first = size_t(start * rate);

    // Plucked string: a Karplus-Strong delay line seeded with soft noise.
    std::vector<double> line;
    size_t line_pos = 0;
    if (ins.wave == Wave::pluck) {
        line.resize(std::max<size_t>(2, size_t(rate / f)));
        double prev = 0;
        for (double& s : line) {
            prev = 0.7 * prev + 0.3 * rng.next();  // a soft, rounded pluck
            s = prev;
        }
    }
    double phase = 0, phase2 = 0, mod_phase = 0, lp = 0;
    for (size_t i = 0; i < count; ++i) {
        double t = i / rate;
        double env = envelope(ins, t, held);
        if (env <= 0 && t > held) break;
        double vib = ins.vibrato > 0 ? std::pow(2.0, ins.depth / 12.0 * std::sin(kTwoPi * ins.vibrato * t) *
                                                         std::min(1.0, t / 0.6))
                                     : 1.0;
        double freq = f * vib;
        double s = 0;
        switch (ins.wave) {
        case Wave::sine:
            s = std::sin(phase);
            break;
        case Wave::triangle: {
            double x = phase / kTwoPi;
            s = 4.0 * std::fabs(x - std::floor(x + 0.5)) - 1.0;
            break;
        }
        case Wave::warm:
            s = 0.55 * std::sin(phase) + 0.45 * std::sin(phase2) + 0.18 * std::sin(2 * phase) +
                0.07 * std::sin(3 * phase2);
            break;
        case Wave::pluck: {
            size_t next = (line_pos + 1) % line.size();
            double out = line[line_pos];
            line[line_pos] = 0.996 * 0.5 * (line[line_pos] + line[next]);
            line_pos = next;
            s = out * 2.2;
            break;
        }
        case Wave::bell: {
            double index = 1.2 * std::exp(-t * 3.0) + 0.15;
            s = std::sin(phase + index * std::sin(mod_phase)) * std::exp(-t * 1.1);
            break;
        }
        case Wave::breath: {
            lp += 0.08 * (rng.next() - lp);
            s = 3.0 * lp * (0.6 + 0.4 * std::sin(phase));
            break;
        }
        }
        phase = std::fmod(phase + kTwoPi * freq / rate, kTwoPi);
        phase2 = std::fmod(phase2 + kTwoPi * freq * 1.004 / rate, kTwoPi);
        mod_phase = std::fmod(mod_phase + kTwoPi * freq * 2.0 / rate, kTwoPi);
        double v = s * env;
        size_t at = (first + i) % frames;  // the tail wraps onto the start
        left[at] += float(v * gain_l);
        right[at] += float(v * gain_r);
    }
}

// Schroeder/Freeverb-style reverb: parallel damped combs into allpasses.
struct Reverb {
    struct Comb { std::vector<float> buf; size_t pos = 0; float store = 0; };
    struct Allpass { std::vector<float> buf; size_t pos = 0; };
    Comb combs[6];
    Allpass passes[2];
    float feedback, damp;
    Reverb(int rate, float room, float damp_, int spread) : feedback(0.7f + 0.28f * room), damp(damp_) {
        static constexpr int comb_len[6] = {1116, 1188, 1277, 1356, 1422, 1491};
        static constexpr int pass_len[2] = {556, 441};
        for (int i = 0; i < 6; ++i) combs[i].buf.assign(size_t((comb_len[i] + spread) * rate / 44100), 0.f);
        for (int i = 0; i < 2; ++i) passes[i].buf.assign(size_t((pass_len[i] + spread) * rate / 44100), 0.f);
        feedback = std::min(feedback, 0.97f);
    }
    float process(float in) {
        float out = 0;
        for (Comb& c : combs) {
            float y = c.buf[c.pos];
            c.store = y * (1 - damp) + c.store * damp;
            c.buf[c.pos] = in + c.store * feedback;
            c.pos = (c.pos + 1) % c.buf.size();
            out += y;
        }
        out *= 1.0f / 6.0f;
        for (Allpass& a : passes) {
            float b = a.buf[a.pos];
            a.buf[a.pos] = out + b * 0.5f;
            out = b - out;
            a.pos = (a.pos + 1) % a.buf.size();
        }
        return out;
    }
};

void write_le(std::ofstream& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: musicgen SCORE OUT.wav\n");
        return 2;
    }
    Score sc = read_score(argv[1]);
    const size_t frames = size_t(double(sc.bars) * sc.beats * 60.0 / sc.tempo * sc.rate);
    std::vector<float> left(frames, 0.f), right(frames, 0.f);
    Rng rng;
    for (const Note& n : sc.notes) render_note(sc, n, left, right, rng);

    // Effects run over two passes of the loop; only the second is kept, so
    // the echo and reverb carry over the seam exactly as in endless play.
    std::vector<float> out_l(frames), out_r(frames);
    size_t echo_len = sc.echo_time > 0 ? std::max<size_t>(1, size_t(sc.echo_time * sc.rate)) : 0;
    std::vector<float> echo_l(echo_len ? echo_len : 1, 0.f), echo_r(echo_len ? echo_len : 1, 0.f);
    size_t echo_pos = 0;
    Reverb rev_l(sc.rate, float(sc.reverb_room), float(sc.reverb_damp), 0);
    Reverb rev_r(sc.rate, float(sc.reverb_room), float(sc.reverb_damp), 23);
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < frames; ++i) {
            float l = left[i], r = right[i];
            if (echo_len) {
                // Ping-pong: each repeat crosses to the other side.
                float el = echo_l[echo_pos], er = echo_r[echo_pos];
                echo_l[echo_pos] = r + er * float(sc.echo_feedback);
                echo_r[echo_pos] = l + el * float(sc.echo_feedback);
                echo_pos = (echo_pos + 1) % echo_len;
                l += float(sc.echo_mix) * el;
                r += float(sc.echo_mix) * er;
            }
            float in = 0.5f * (l + r);
            float wl = rev_l.process(in), wr = rev_r.process(in);
            out_l[i] = l + float(sc.reverb_mix) * wl;
            out_r[i] = r + float(sc.reverb_mix) * wr;
        }
    }

    // Normalise to -1 dBFS; a gentle soft clip guards the rare peak.
    float peak = 1e-6f;
    for (size_t i = 0; i < frames; ++i) peak = std::max({peak, std::fabs(out_l[i]), std::fabs(out_r[i])});
    const float scale = 0.89f / peak;

    std::ofstream out(argv[2], std::ios::binary);
    if (!out) fail(argv[2], "cannot write");
    const uint32_t data_bytes = uint32_t(frames * 4);
    out.write("RIFF", 4);
    write_le(out, 36 + data_bytes, 4);
    out.write("WAVEfmt ", 8);
    write_le(out, 16, 4);
    write_le(out, 1, 2);  // PCM
    write_le(out, 2, 2);  // stereo
    write_le(out, uint32_t(sc.rate), 4);
    write_le(out, uint32_t(sc.rate) * 4, 4);
    write_le(out, 4, 2);
    write_le(out, 16, 2);
    out.write("data", 4);
    write_le(out, data_bytes, 4);
    for (size_t i = 0; i < frames; ++i) {
        for (float s : {out_l[i] * scale, out_r[i] * scale}) {
            s = std::tanh(s * 1.1f) / std::tanh(1.1f);
            write_le(out, uint32_t(int16_t(std::lround(std::clamp(s, -1.f, 1.f) * 32767.f))) & 0xFFFF, 2);
        }
    }
    out.close();
    if (!out) fail(argv[2], "write failed");
    return 0;
}
