// musicgen: renders a text score to a seamlessly looping stereo WAV file.
//
//   musicgen SCORE OUT.wav
//
// A score is a line-oriented text (a word starting with '#' starts a comment):
//
//   rate 22050                      sample rate of the output
//   tempo 80                        beats per minute
//   beats 4                         beats per bar
//   chords Fmaj7 Dm7 Bbmaj7 C       one chord per bar, appended in order;
//                                   "Dm7,G7" splits a bar into equal parts;
//                                   "C/G" names the bass note of a chord
//   repeat A-B transpose=N          appends bars A..B again: their chords and
//                                   their melody notes, N semitones higher
//                                   (transpose is optional): a section played
//                                   twice, or again in a new key
//   swing AMOUNT unit=BEATS         delays every second UNIT (default 0.5, an
//                                   eighth): AMOUNT is the first UNIT's share
//                                   of each pair, 0.5 straight, 0.67 shuffle
//   instrument NAME WAVE key=value...
//       WAVE, pitched: sine, triangle, warm (detuned sine pair with soft
//       overtones), pluck (plucked string), bell (soft FM electric piano),
//       breath (filtered noise), square and saw (soft, band-limited leads),
//       reed (two detuned saws: an accordion), strings (three detuned saws:
//       a string pad), choir (a pad sung on "oo"), flute, marimba, glass (a
//       celesta / music box);
//       WAVE, percussion: kick, tom (sine sweeps), snare, brush, hat, shaker
//       (shaped noise), wood (a wood block);
//       keys: attack decay sustain release (seconds or level), volume, pan
//       (-1..1), vibrato (Hz), depth (semitones), cutoff (Hz: a soft low-pass;
//       square, saw, reed, strings and choir have one by default), echo and
//       reverb (how much of the instrument the effects get, 0..1, default 1).
//       Percussion ignores sustain and release: it rings for about six times
//       its decay, which is the time its level takes to fall to a third.
//   voice NAME INSTRUMENT STYLE key=value...
//       every style: bars=A-B (where it plays), gain (its loudness, default
//       1), humanize (a random spread of loudness, 0..1)
//       STYLE chord  - holds the bar's chord (octave; rhythm=beats,... strikes
//                      it again on each value instead, a negative value rests)
//       STYLE root   - plays the chord's root or bass note (octave,
//                      rhythm=beats,beats,... with negative values resting,
//                      tones=I,J,... which chord tone each note of a chord
//                      plays in turn, rests not counted: 0 the root, 1 the
//                      next tone up, -1 the top tone an octave down; 0 plays
//                      the named bass note of a "C/G" chord)
//       STYLE arp    - walks the chord tones (octave, step=beats,
//                      order=0,1,2,...; indices past the chord climb octaves)
//       STYLE melody - plays the notes given by "melody" lines
//       STYLE drums  - plays pattern=x..xX.o. (one step per character, step
//                      beats each, default 0.25: X accent, x hit, o soft,
//                      '.' rest; a pattern repeats to fill the bar, and
//                      "p1|p2|..." takes one pattern per bar in turn); note=C2
//                      tunes a kick, tom, snare or wood block
//   melody VOICE BAR NOTE/BEATS ...  notes from the start of BAR (1-based):
//       NOTE is like C4, F#5, Bb3, or r for a rest; BEATS may be a fraction
//       like 1.5
//   echo time=SECONDS feedback=F mix=M
//   reverb room=R damp=D mix=M
//   level rms=R                     the loudness of the result: its RMS level
//                                   (0..1 of full scale); without it the
//                                   loudest peak is set to -1 dBFS.  Pieces
//                                   that play one after another keep one level
//                                   this way, whatever their crest factor.
//
// The piece lasts exactly as many bars as "chords" and "repeat" give.  Notes
// still sounding at the end, the echo and the reverb tail are folded back
// onto the start, and the effects run over the piece twice so that their
// state at the seam is the state of a piece that has been looping: the file
// loops with no click and no gap.  All randomness comes from fixed-seed
// generators, so the same score gives the same bytes.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;

enum class Wave {
    sine, triangle, warm, pluck, bell, breath, square, saw, reed, strings, choir, flute, marimba, glass,
    kick, tom, snare, brush, hat, shaker, wood
};

// What the renderer needs to know of a wave beyond its sound.
struct WaveInfo {
    const char* name;
    Wave wave;
    bool percussion;      // rings by itself; ADSR sustain and release unused
    bool rings_on;        // pitched, but keeps ringing after release
    int default_note;     // MIDI note a drum voice plays unless told
    double cutoff;        // default low-pass in Hz (0: none)
};

constexpr WaveInfo kWaves[] = {
    {"sine", Wave::sine, false, false, 60, 0},       {"triangle", Wave::triangle, false, false, 60, 0},
    {"warm", Wave::warm, false, false, 60, 0},       {"pluck", Wave::pluck, false, true, 60, 0},
    {"bell", Wave::bell, false, true, 60, 0},        {"breath", Wave::breath, false, false, 60, 0},
    {"square", Wave::square, false, false, 60, 2600}, {"saw", Wave::saw, false, false, 60, 2400},
    {"reed", Wave::reed, false, false, 60, 2200},    {"strings", Wave::strings, false, false, 60, 2000},
    {"choir", Wave::choir, false, false, 60, 3000},  {"flute", Wave::flute, false, false, 60, 4000},
    {"marimba", Wave::marimba, false, true, 60, 0},  {"glass", Wave::glass, false, true, 60, 0},
    {"kick", Wave::kick, true, false, 33, 0},        {"tom", Wave::tom, true, false, 45, 0},
    {"snare", Wave::snare, true, false, 55, 0},      {"brush", Wave::brush, true, false, 60, 0},
    {"hat", Wave::hat, true, false, 60, 0},          {"shaker", Wave::shaker, true, false, 60, 0},
    {"wood", Wave::wood, true, false, 79, 0},
};
static_assert(sizeof(kWaves) / sizeof(kWaves[0]) == size_t(Wave::wood) + 1, "one entry per wave");

const WaveInfo& wave_info(Wave w) { return kWaves[size_t(w)]; }

struct Instrument {
    Wave wave = Wave::sine;
    double attack = 0.01, decay = 0.2, sustain = 0.7, release = 0.3;
    double volume = 0.2, pan = 0.0, vibrato = 0.0, depth = 0.0;
    double cutoff = 0.0;                // Hz; 0: no low-pass
    double echo = 1.0, reverb = 1.0;    // effect sends
};

enum class Style { chord, root, arp, melody, drums };

struct Voice {
    std::string name;
    std::string instrument;
    Style style = Style::chord;
    int octave = 4;
    int first_bar = 1, last_bar = 1 << 30;
    std::vector<double> rhythm{4.0};
    bool has_rhythm = false;
    double step = 0.5;
    bool has_step = false;
    std::vector<int> order{0, 1, 2, 3};
    std::vector<int> tones{0};
    std::vector<std::string> patterns;
    int note = -1;                      // drums: MIDI note, -1 for the wave's own
    double gain = 1.0, humanize = 0.0;
};

struct Chord {
    int root = 0;                 // semitone 0..11 from C
    std::vector<int> intervals;   // from the root, ascending
    int bass = -1;                // semitone 0..11 of a named bass note, or -1
};

struct ChordSlot {
    double beat = 0, length = 0;  // position and length in beats
    Chord chord;
};

struct Note {
    std::string instrument;
    double start = 0, length = 0;  // beats
    int midi = 60;
    double velocity = 1.0;
};

// Bars copied by "repeat": beats [from, to) again from `at`, `transpose` up.
struct Repeat {
    double from = 0, to = 0, at = 0;
    int transpose = 0;
};

struct Score {
    int rate = 22050;
    double tempo = 80;
    int beats = 4;
    int bars = 0;
    std::vector<ChordSlot> chords;
    std::vector<Repeat> repeats;
    std::map<std::string, Instrument> instruments;
    std::vector<Voice> voices;
    std::vector<Note> notes;
    double swing = 0.5, swing_unit = 0.5;
    double echo_time = 0, echo_feedback = 0, echo_mix = 0;
    double reverb_room = 0.8, reverb_damp = 0.4, reverb_mix = 0;
    double level_rms = 0;   // 0: normalise the peak instead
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

// "G", "F#", "Bb" -> semitone 0..11; -1 on error.
int parse_pitch_class(const std::string& s) {
    if (s.empty() || s.size() > 2 || s[0] < 'A' || s[0] > 'G') return -1;
    int semi = note_semitone(s[0]);
    if (s.size() == 2) {
        if (s[1] == '#') ++semi;
        else if (s[1] == 'b') --semi;
        else return -1;
    }
    return (semi + 12) % 12;
}

bool parse_chord(const std::string& text, Chord* out) {
    std::string s = text;
    int bass = -1;
    if (size_t slash = s.find('/'); slash != std::string::npos) {
        bass = parse_pitch_class(s.substr(slash + 1));
        if (bass < 0) return false;
        s.erase(slash);
    }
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
        {"9", {0, 4, 7, 10, 14}}, {"madd9", {0, 3, 7, 14}}, {"7sus4", {0, 5, 7, 10}},
        {"dim", {0, 3, 6}},       {"dim7", {0, 3, 6, 9}},   {"m7b5", {0, 3, 6, 10}},
        {"aug", {0, 4, 8}},       {"mmaj7", {0, 3, 7, 11}}, {"5", {0, 7}},
        {"7b9", {0, 4, 7, 10, 13}},
    };
    std::string q = s.substr(i);
    for (const Quality& cand : qualities) {
        if (q == cand.name) {
            out->root = (root + 12) % 12;
            out->intervals = cand.intervals;
            out->bass = bass;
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

// "A-B" -> {A, B}.
std::pair<int, int> parse_range(const std::string& s, const std::string& where) {
    size_t dash = s.find('-');
    if (dash == std::string::npos) fail(where, "A-B expected, got '" + s + "'");
    return {int(parse_number(s.substr(0, dash), where)), int(parse_number(s.substr(dash + 1), where))};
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

// Loudness of one drum-pattern step; < 0 for a character that is not one.
double pattern_velocity(char c) {
    switch (c) {
    case 'X': return 1.0;
    case 'x': return 0.72;
    case 'o': return 0.42;
    case '.': return 0.0;
    default: return -1.0;
    }
}

// The notes a voice that follows the chords plays.  `rng` spreads loudness
// when the voice asks for it.
void voice_notes(const Score& sc, const Voice& v, Rng& rng, std::vector<Note>& out) {
    const double total = double(sc.bars) * sc.beats;
    const double from = double(v.first_bar - 1) * sc.beats;
    const double to = std::min(total, double(v.last_bar) * sc.beats);
    auto add = [&](double start, double length, int midi, double accent) {
        double vel = v.gain * accent;
        if (v.humanize > 0) vel *= 1.0 + v.humanize * rng.next();
        out.push_back({v.instrument, start, length, midi, vel});
    };
    if (v.style == Style::drums) {
        const Instrument& ins = sc.instruments.at(v.instrument);
        int midi = v.note >= 0 ? v.note : wave_info(ins.wave).default_note;
        for (int bar = std::max(1, v.first_bar); bar <= std::min(sc.bars, v.last_bar); ++bar) {
            const std::string& pat = v.patterns[size_t(bar - v.first_bar) % v.patterns.size()];
            double bar_start = double(bar - 1) * sc.beats;
            for (size_t i = 0;; ++i) {
                double t = double(i) * v.step;
                if (t > sc.beats - 1e-9) break;
                double accent = pattern_velocity(pat[i % pat.size()]);
                if (accent <= 0) continue;
                add(bar_start + t, std::min(v.step, sc.beats - t), midi, accent);
            }
        }
        return;
    }
    for (const ChordSlot& slot : sc.chords) {
        if (slot.beat < from || slot.beat >= to) continue;
        int base = (v.octave + 1) * 12 + slot.chord.root;
        const std::vector<int>& iv = slot.chord.intervals;
        switch (v.style) {
        case Style::chord:
            if (!v.has_rhythm) {
                for (int i : iv) add(slot.beat, slot.length, base + i, 1.0);
                break;
            }
            for (double t = 0, k = 0; t < slot.length - 1e-9; ++k) {
                double r = v.rhythm[size_t(k) % v.rhythm.size()];
                double len = std::min(std::fabs(r), slot.length - t);
                if (r > 0)
                    for (int i : iv) add(slot.beat + t, len, base + i, 1.0);
                t += len;
            }
            break;
        case Style::root: {
            double t = 0;
            size_t played = 0;
            for (size_t k = 0; t < slot.length - 1e-9; ++k) {
                double r = v.rhythm[k % v.rhythm.size()];
                double len = std::min(std::fabs(r), slot.length - t);
                if (r > 0) {
                    int tone = v.tones[played++ % v.tones.size()];
                    int n = int(iv.size());
                    int midi;
                    if (tone == 0 && slot.chord.bass >= 0) {
                        // The bass note sits at or below the root.
                        midi = base - ((slot.chord.root - slot.chord.bass + 12) % 12);
                    } else if (tone >= 0) {
                        midi = base + iv[size_t(tone % n)] + 12 * (tone / n);
                    } else {
                        int down = -tone;  // -1: the top tone an octave down
                        midi = base + iv[size_t((n - down % n) % n)] - 12 * ((down + n - 1) / n);
                    }
                    add(slot.beat + t, len, midi, 1.0);
                }
                t += len;
            }
            break;
        }
        case Style::arp: {
            size_t n = iv.size();
            double t = 0;
            for (size_t i = 0; t < slot.length - 1e-9; ++i) {
                int idx = v.order[i % v.order.size()];
                int octave_up = idx >= 0 ? idx / int(n) : 0;
                int tone = iv[size_t(std::abs(idx)) % n];
                double len = std::min(v.step, slot.length - t);
                add(slot.beat + t, len, base + tone + 12 * octave_up, 1.0);
                t += len;
            }
            break;
        }
        case Style::melody:
        case Style::drums:
            break;
        }
    }
}

// Moves a time in beats as swing plays it: in each pair of units the first
// lasts `swing` of the pair.
double swung(const Score& sc, double beat) {
    const double pair = 2 * sc.swing_unit;
    double k = std::floor(beat / pair + 1e-9);
    double x = beat - k * pair;
    if (x < sc.swing_unit) return k * pair + x / sc.swing_unit * sc.swing * pair;
    return k * pair + sc.swing * pair + (x - sc.swing_unit) / sc.swing_unit * (1 - sc.swing) * pair;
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
        // A comment starts with a word that starts with '#': "C#5" is a note.
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
                line.erase(i);
                break;
            }
        }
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
            if (sc.bars > 0) fail(where, "beats must come before the chords");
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
        } else if (cmd == "repeat" && w.size() >= 2) {
            auto [first, last] = parse_range(w[1], where);
            if (first < 1 || last < first || last > sc.bars) fail(where, "repeat: bars out of range");
            Repeat rep{double(first - 1) * sc.beats, double(last) * sc.beats, double(sc.bars) * sc.beats, 0};
            for (auto& [k, v] : parse_keys(w, 2, where)) {
                if (k == "transpose") rep.transpose = int(parse_number(v, where));
                else fail(where, "unknown repeat key '" + k + "'");
            }
            size_t count = sc.chords.size();
            for (size_t i = 0; i < count; ++i) {
                ChordSlot slot = sc.chords[i];
                if (slot.beat < rep.from || slot.beat >= rep.to) continue;
                slot.beat += rep.at - rep.from;
                slot.chord.root = ((slot.chord.root + rep.transpose) % 12 + 12) % 12;
                if (slot.chord.bass >= 0) slot.chord.bass = ((slot.chord.bass + rep.transpose) % 12 + 12) % 12;
                sc.chords.push_back(slot);
            }
            sc.bars += last - first + 1;
            sc.repeats.push_back(rep);
        } else if (cmd == "swing" && w.size() >= 2) {
            sc.swing = parse_number(w[1], where);
            if (sc.swing < 0.3 || sc.swing > 0.8) fail(where, "swing out of range (0.3 .. 0.8)");
            for (auto& [k, v] : parse_keys(w, 2, where)) {
                if (k == "unit") sc.swing_unit = parse_number(v, where);
                else fail(where, "unknown swing key '" + k + "'");
            }
            if (sc.swing_unit <= 0) fail(where, "swing unit must be positive");
        } else if (cmd == "instrument" && w.size() >= 3) {
            Instrument ins;
            auto it = std::find_if(std::begin(kWaves), std::end(kWaves),
                                   [&](const WaveInfo& info) { return w[2] == info.name; });
            if (it == std::end(kWaves)) fail(where, "unknown wave '" + w[2] + "'");
            ins.wave = it->wave;
            ins.cutoff = it->cutoff;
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
                else if (k == "cutoff") ins.cutoff = std::max(0.0, d);
                else if (k == "echo") ins.echo = std::clamp(d, 0.0, 1.0);
                else if (k == "reverb") ins.reverb = std::clamp(d, 0.0, 1.0);
                else fail(where, "unknown instrument key '" + k + "'");
            }
            ins.attack = std::max(ins.attack, 0.002);
            ins.release = std::max(ins.release, 0.005);
            if (it->percussion) ins.decay = std::max(ins.decay, 0.005);
            sc.instruments[w[1]] = ins;
        } else if (cmd == "voice" && w.size() >= 4) {
            Voice v;
            v.name = w[1];
            v.instrument = w[2];
            if (!sc.instruments.count(v.instrument)) fail(where, "unknown instrument '" + v.instrument + "'");
            static const std::map<std::string, Style> styles = {
                {"chord", Style::chord}, {"root", Style::root},     {"arp", Style::arp},
                {"melody", Style::melody}, {"drums", Style::drums}};
            auto it = styles.find(w[3]);
            if (it == styles.end()) fail(where, "unknown style '" + w[3] + "'");
            v.style = it->second;
            for (auto& [k, val] : parse_keys(w, 4, where)) {
                if (k == "octave") v.octave = int(parse_number(val, where));
                else if (k == "bars") {
                    if (val.find('-') == std::string::npos) fail(where, "bars=A-B expected");
                    std::tie(v.first_bar, v.last_bar) = parse_range(val, where);
                } else if (k == "rhythm") {
                    v.rhythm = parse_numbers(val, where);
                    v.has_rhythm = true;
                } else if (k == "step") {
                    v.step = parse_number(val, where);
                    v.has_step = true;
                } else if (k == "order") {
                    v.order.clear();
                    for (double d : parse_numbers(val, where)) v.order.push_back(int(d));
                } else if (k == "tones") {
                    v.tones.clear();
                    for (double d : parse_numbers(val, where)) v.tones.push_back(int(d));
                } else if (k == "pattern") {
                    std::stringstream ps(val);
                    for (std::string p; std::getline(ps, p, '|');) {
                        if (p.empty()) fail(where, "empty drum pattern");
                        for (char c : p)
                            if (pattern_velocity(c) < 0) fail(where, std::string("bad pattern step '") + c + "'");
                        v.patterns.push_back(p);
                    }
                } else if (k == "note") {
                    v.note = parse_note(val);
                    if (v.note < 0) fail(where, "bad note '" + val + "'");
                } else if (k == "gain") v.gain = std::max(0.0, parse_number(val, where));
                else if (k == "humanize") v.humanize = std::clamp(parse_number(val, where), 0.0, 1.0);
                else fail(where, "unknown voice key '" + k + "'");
            }
            if (v.style == Style::drums) {
                if (v.patterns.empty()) fail(where, "a drums voice needs pattern=...");
                if (!v.has_step) v.step = 0.25;
            } else if (!v.patterns.empty()) {
                fail(where, "only a drums voice takes a pattern");
            }
            // Rests (negative values) only mean something where a rhythm is
            // played.
            bool rests = v.style == Style::root || v.style == Style::chord;
            for (double r : v.rhythm)
                if (r == 0 || (r < 0 && !rests)) fail(where, "rhythm values must be positive");
            if (v.step <= 0) fail(where, "step must be positive");
            if (v.tones.empty()) fail(where, "tones needs at least one value");
            sc.voices.push_back(v);
        } else if (cmd == "melody" && w.size() >= 3) {
            PendingMelody m{w[1], int(parse_number(w[2], where)), {w.begin() + 3, w.end()}, where};
            melodies.push_back(m);
        } else if (cmd == "level" && w.size() == 2) {
            for (auto& [k, v] : parse_keys(w, 1, where)) {
                if (k == "rms") sc.level_rms = parse_number(v, where);
                else fail(where, "unknown level key '" + k + "'");
            }
            if (sc.level_rms <= 0 || sc.level_rms > 0.5) fail(where, "level rms out of range (0 .. 0.5)");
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

    // Voices that follow the chords.  Each has its own generator, so that
    // changing one voice leaves the others' spread alone.
    const double total = double(sc.bars) * sc.beats;
    for (size_t i = 0; i < sc.voices.size(); ++i) {
        Rng rng;
        rng.state ^= uint32_t(0x9E3779B9u * (i + 1));
        voice_notes(sc, sc.voices[i], rng, sc.notes);
    }
    std::vector<Note> melody_notes;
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
                melody_notes.push_back({vit->instrument, t, len, midi, vit->gain});
            }
            t += len;
        }
        if (t > total + 1e-9) fail(m.where, "melody runs past the end of the piece");
    }
    // Repeated bars take the melody notes of their source, in order, so that
    // a repeat of a repeat carries them on.
    for (const Repeat& rep : sc.repeats) {
        size_t count = melody_notes.size();
        for (size_t i = 0; i < count; ++i) {
            Note n = melody_notes[i];
            if (n.start < rep.from - 1e-9 || n.start >= rep.to - 1e-9) continue;
            n.start += rep.at - rep.from;
            n.midi += rep.transpose;
            if (n.start + n.length > total + 1e-9) n.length = total - n.start;
            melody_notes.push_back(n);
        }
    }
    sc.notes.insert(sc.notes.end(), melody_notes.begin(), melody_notes.end());
    if (sc.swing != 0.5) {
        for (Note& n : sc.notes) {
            double end = swung(sc, n.start + n.length);
            n.start = swung(sc, n.start);
            n.length = end - n.start;
        }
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

// How long a drum rings: until its exponential fall has reached about 0.25%.
double percussion_length(const Instrument& ins) { return ins.attack + 6.0 * ins.decay; }

// A drum's level: a linear rise over the attack, then an exponential fall
// shifted so that it reaches exactly zero at the end.
double percussion_envelope(const Instrument& ins, double t) {
    double rise = t < ins.attack ? t / ins.attack : 1.0;
    double x = std::max(0.0, t - ins.attack);
    double tail = std::exp(-6.0);
    double fall = (std::exp(-x / ins.decay) - tail) / (1.0 - tail);
    return rise * std::max(0.0, fall);
}

// Two-pole filter (the usual audio-cookbook forms).
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    enum Kind { lowpass, highpass, bandpass };
    Biquad() = default;
    Biquad(Kind kind, double f, double q, double rate) {
        double w = kTwoPi * std::min(f, 0.45 * rate) / rate;
        double alpha = std::sin(w) / (2 * q), c = std::cos(w);
        double a0 = 1 + alpha;
        switch (kind) {
        case lowpass: b0 = (1 - c) / 2; b1 = 1 - c; b2 = (1 - c) / 2; break;
        case highpass: b0 = (1 + c) / 2; b1 = -(1 + c); b2 = (1 + c) / 2; break;
        case bandpass: b0 = alpha; b1 = 0; b2 = -alpha; break;
        }
        b0 /= a0; b1 /= a0; b2 /= a0;
        a1 = -2 * c / a0;
        a2 = (1 - alpha) / a0;
    }
    double run(double x) {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The step correction that takes the alias out of a saw or square edge.
double poly_blep(double p, double dt) {
    if (p < dt) { p /= dt; return p + p - p * p - 1.0; }
    if (p > 1.0 - dt) { p = (p - 1.0) / dt; return p * p + p + p + 1.0; }
    return 0.0;
}

double soft_saw(double phase, double dt) {
    double p = phase / kTwoPi;
    return 2.0 * p - 1.0 - poly_blep(p, dt);
}

// The buffers notes are mixed into: the dry sum, and what the echo and the
// reverb get when an instrument sends them less than all of it.
struct Mix {
    std::vector<float> left, right;
    bool sends = false;
    std::vector<float> echo_l, echo_r, reverb_l, reverb_r;
};

// Adds one note into the mix (positions wrap).
void render_note(const Score& sc, const Note& n, Mix& mix, Rng& rng) {
    const Instrument& ins = sc.instruments.at(n.instrument);
    const WaveInfo& info = wave_info(ins.wave);
    const double rate = sc.rate;
    const double nyquist = 0.45 * rate;
    const double beat_sec = 60.0 / sc.tempo;
    const double start = n.start * beat_sec;
    const double held = n.length * beat_sec;
    const double f = midi_hz(n.midi);
    const size_t frames = mix.left.size();
    const double gain_l = ins.volume * std::sqrt(0.5 * (1.0 - ins.pan));
    const double gain_r = ins.volume * std::sqrt(0.5 * (1.0 + ins.pan));
    double extra = ins.release;
    if (info.rings_on) extra = std::max(extra, 1.5);
    const size_t count = size_t((info.percussion ? percussion_length(ins) : held + extra) * rate);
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
    // Noise shapes of the drums, and the two vowel formants of the choir.
    Biquad shape_a, shape_b;
    switch (ins.wave) {
    case Wave::snare: shape_a = Biquad(Biquad::bandpass, 3200, 0.7, rate); break;
    case Wave::brush: shape_a = Biquad(Biquad::bandpass, 4200, 0.6, rate); break;
    case Wave::hat: shape_a = Biquad(Biquad::highpass, 7000, 0.7, rate); break;
    case Wave::shaker:
        shape_a = Biquad(Biquad::bandpass, 6200, 1.1, rate);
        shape_b = Biquad(Biquad::highpass, 3000, 0.7, rate);
        break;
    case Wave::choir:
        shape_a = Biquad(Biquad::bandpass, 420, 3.0, rate);
        shape_b = Biquad(Biquad::bandpass, 900, 4.0, rate);
        break;
    default: break;
    }
    Biquad tone_1, tone_2;  // the instrument's low-pass, two poles twice
    if (ins.cutoff > 0) {
        tone_1 = Biquad(Biquad::lowpass, ins.cutoff, 0.6, rate);
        tone_2 = Biquad(Biquad::lowpass, ins.cutoff, 0.6, rate);
    }
    const double velocity = n.velocity;
    double phase = 0, phase2 = 0, phase3 = 0, mod_phase = 0, lp = 0;
    for (size_t i = 0; i < count; ++i) {
        double t = i / rate;
        double env = info.percussion ? percussion_envelope(ins, t) : envelope(ins, t, held);
        if (!info.percussion && env <= 0 && t > held) break;
        double vib = ins.vibrato > 0 ? std::pow(2.0, ins.depth / 12.0 * std::sin(kTwoPi * ins.vibrato * t) *
                                                         std::min(1.0, t / 0.6))
                                     : 1.0;
        double freq = f * vib;
        double dt = freq / rate;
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
        case Wave::square: {
            double p = phase / kTwoPi;
            double q = p + 0.5 - std::floor(p + 0.5);
            s = 0.6 * ((p < 0.5 ? 1.0 : -1.0) + poly_blep(p, dt) - poly_blep(q, dt));
            break;
        }
        case Wave::saw:
            s = 0.7 * soft_saw(phase, dt);
            break;
        case Wave::reed:
            s = 0.42 * (soft_saw(phase, dt) + soft_saw(phase2, dt * 1.004));
            break;
        case Wave::strings:
        case Wave::choir: {
            double ensemble = soft_saw(phase, dt) + soft_saw(phase2, dt * 1.004) + soft_saw(phase3, dt * 0.9966);
            if (ins.wave == Wave::strings) s = 0.36 * ensemble;
            else s = 1.1 * shape_a.run(ensemble) + 0.7 * shape_b.run(ensemble);
            break;
        }
        case Wave::flute:
            lp += 0.25 * (rng.next() - lp);
            s = 0.85 * std::sin(phase) + 0.12 * std::sin(2 * phase) + 0.04 * std::sin(3 * phase) +
                0.09 * lp * (0.5 + 0.5 * std::sin(phase));
            break;
        case Wave::marimba:
            s = std::sin(phase) * std::exp(-t * 2.6);
            if (4 * freq < nyquist) s += 0.22 * std::sin(4 * phase) * std::exp(-t * 14.0);
            if (10 * freq < nyquist) s += 0.05 * std::sin(10 * phase) * std::exp(-t * 40.0);
            if (t < 0.004) s += 0.12 * rng.next() * (1.0 - t / 0.004);
            break;
        case Wave::glass:
            s = std::sin(phase) * std::exp(-t * 1.5);
            if (4 * freq < nyquist) s += 0.28 * std::sin(4 * phase) * std::exp(-t * 6.0);
            if (7 * freq < nyquist) s += 0.07 * std::sin(7 * phase) * std::exp(-t * 15.0);
            break;
        case Wave::kick:
            freq = f * (1.0 + 2.5 * std::exp(-t / 0.025));
            lp += 0.3 * (rng.next() - lp);  // a soft felt beater, not a click
            s = std::sin(phase);
            if (t < 0.004) s += 0.3 * lp * (1.0 - t / 0.004);
            break;
        case Wave::tom:
            freq = f * (1.0 + 0.6 * std::exp(-t / 0.06));
            lp += 0.12 * (rng.next() - lp);
            s = 0.9 * std::sin(phase) + 0.5 * lp * std::exp(-t / 0.02);
            break;
        case Wave::snare:
            s = 0.55 * std::sin(phase) * std::exp(-t / 0.04) + 1.6 * shape_a.run(rng.next());
            break;
        case Wave::brush:
            s = 2.2 * shape_a.run(rng.next());
            break;
        case Wave::hat:
            s = 1.6 * shape_a.run(rng.next());
            break;
        case Wave::shaker:
            s = 2.8 * shape_b.run(shape_a.run(rng.next()));
            break;
        case Wave::wood:
            s = std::sin(phase) * std::exp(-t / 0.03);
            if (3 * freq < nyquist) s += 0.3 * std::sin(3 * phase) * std::exp(-t / 0.012);
            break;
        }
        phase = std::fmod(phase + kTwoPi * freq / rate, kTwoPi);
        phase2 = std::fmod(phase2 + kTwoPi * freq * 1.004 / rate, kTwoPi);
        if (ins.wave == Wave::strings || ins.wave == Wave::choir)
            phase3 = std::fmod(phase3 + kTwoPi * freq * 0.9966 / rate, kTwoPi);
        if (ins.wave != Wave::bell) mod_phase = 0;
        else mod_phase = std::fmod(mod_phase + kTwoPi * freq * 2.0 / rate, kTwoPi);
        if (ins.cutoff > 0) s = tone_2.run(tone_1.run(s));
        double v = s * env * velocity;
        size_t at = (first + i) % frames;  // the tail wraps onto the start
        mix.left[at] += float(v * gain_l);
        mix.right[at] += float(v * gain_r);
        if (mix.sends) {
            mix.echo_l[at] += float(v * gain_l * ins.echo);
            mix.echo_r[at] += float(v * gain_r * ins.echo);
            mix.reverb_l[at] += float(v * gain_l * ins.reverb);
            mix.reverb_r[at] += float(v * gain_r * ins.reverb);
        }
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
    Mix mix;
    mix.left.assign(frames, 0.f);
    mix.right.assign(frames, 0.f);
    for (const auto& [name, ins] : sc.instruments)
        if (ins.echo != 1.0 || ins.reverb != 1.0) mix.sends = true;
    if (mix.sends) {
        for (auto* bus : {&mix.echo_l, &mix.echo_r, &mix.reverb_l, &mix.reverb_r}) bus->assign(frames, 0.f);
    }
    Rng rng;
    for (const Note& n : sc.notes) render_note(sc, n, mix, rng);
    // Without sends the effects hear the dry mix itself.
    const std::vector<float>& send_echo_l = mix.sends ? mix.echo_l : mix.left;
    const std::vector<float>& send_echo_r = mix.sends ? mix.echo_r : mix.right;
    const std::vector<float>& send_rev_l = mix.sends ? mix.reverb_l : mix.left;
    const std::vector<float>& send_rev_r = mix.sends ? mix.reverb_r : mix.right;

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
            float l = mix.left[i], r = mix.right[i];
            float ql = send_rev_l[i], qr = send_rev_r[i];
            if (echo_len) {
                // Ping-pong: each repeat crosses to the other side.
                float el = echo_l[echo_pos], er = echo_r[echo_pos];
                echo_l[echo_pos] = send_echo_r[i] + er * float(sc.echo_feedback);
                echo_r[echo_pos] = send_echo_l[i] + el * float(sc.echo_feedback);
                echo_pos = (echo_pos + 1) % echo_len;
                l += float(sc.echo_mix) * el;
                r += float(sc.echo_mix) * er;
                ql += float(sc.echo_mix) * el;
                qr += float(sc.echo_mix) * er;
            }
            float in = 0.5f * (ql + qr);
            float wl = rev_l.process(in), wr = rev_r.process(in);
            out_l[i] = l + float(sc.reverb_mix) * wl;
            out_r[i] = r + float(sc.reverb_mix) * wr;
        }
    }

    // Normalise to -1 dBFS; a gentle soft clip guards the rare peak.
    float peak = 1e-6f;
    for (size_t i = 0; i < frames; ++i) peak = std::max({peak, std::fabs(out_l[i]), std::fabs(out_r[i])});
    float scale = 0.89f / peak;
    if (sc.level_rms > 0) {
        double sum = 0;
        for (size_t i = 0; i < frames; ++i) sum += double(out_l[i]) * out_l[i] + double(out_r[i]) * out_r[i];
        double rms = std::max(1e-9, std::sqrt(sum / (2.0 * double(frames))));
        // The soft clip below amplifies quiet signals by 1.1 / tanh(1.1).
        scale = float(sc.level_rms * std::tanh(1.1) / 1.1 / rms);
        if (peak * scale > 1.25f)
            std::fprintf(stderr, "%s: warning: peaks reach %.2f of full scale at this level and are clipped\n",
                         argv[1], double(peak * scale));
    }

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
