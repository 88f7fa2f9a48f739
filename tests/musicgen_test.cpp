// Runs the built score renderer (tools/musicgen) on small scores written by
// the tests and listens to the result with simple measurements: loudness,
// pitch by autocorrelation, the mean frequency of a sound, onsets, and the
// smoothness of the loop seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string TOOL = std::string(KVX_TEST_BINARY_DIR) + "/tools/musicgen/musicgen";
constexpr double kRate = 22050;

struct Render {
    int status = -1;
    std::string errors;           // what the tool wrote to standard error
    std::string bytes;            // the WAV file
    std::vector<double> left, right;
};

// Writes the score to a file, renders it and reads the WAV back.
Render render(const std::string& score, const std::string& name = "piece")
{
    std::string dir = test_temp_dir("musicgen_" + name);
    std::string score_path = dir + "/" + name + ".score";
    std::string wav_path = dir + "/" + name + ".wav";
    std::string err_path = dir + "/stderr";
    EXPECT_TRUE(test_write_file(score_path, score));
    Render r;
    r.status = test_run(TOOL, {score_path, wav_path}, "", err_path);
    r.errors = test_read_file(err_path);
    if (r.status != 0) return r;
    r.bytes = test_read_file(wav_path);
    // The tool writes the canonical 44-byte header: 16-bit stereo PCM.
    EXPECT_GE(r.bytes.size(), 44u);
    EXPECT_EQ(r.bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(r.bytes.substr(36, 4), "data");
    const auto* p = reinterpret_cast<const unsigned char*>(r.bytes.data());
    for (size_t i = 44; i + 3 < r.bytes.size(); i += 4) {
        r.left.push_back(int16_t(p[i] | p[i + 1] << 8) / 32768.0);
        r.right.push_back(int16_t(p[i + 2] | p[i + 3] << 8) / 32768.0);
    }
    return r;
}

// A score's usual head: 22050 Hz, `tempo`, 2 beats a bar.
std::string head(int tempo = 60, int beats = 2)
{
    return "rate 22050\ntempo " + std::to_string(tempo) + "\nbeats " + std::to_string(beats) + "\n";
}

uint64_t fnv1a(const std::string& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::vector<double> slice(const std::vector<double>& x, double from_s, double to_s)
{
    size_t a = std::min(x.size(), size_t(from_s * kRate)), b = std::min(x.size(), size_t(to_s * kRate));
    return {x.begin() + long(a), x.begin() + long(b)};
}

double rms(const std::vector<double>& x)
{
    double s = 0;
    for (double v : x) s += v * v;
    return x.empty() ? 0 : std::sqrt(s / double(x.size()));
}

double peak(const std::vector<double>& x)
{
    double p = 0;
    for (double v : x) p = std::max(p, std::fabs(v));
    return p;
}

// The fundamental in Hz by autocorrelation: the shortest lag whose
// correlation comes close to the best one, so an octave below never wins.
double pitch(const std::vector<double>& x)
{
    const size_t min_lag = size_t(kRate / 2000), max_lag = size_t(kRate / 30);
    const size_t n = x.size() - max_lag;
    std::vector<double> r(max_lag + 1, 0.0);
    double best = 0;
    for (size_t lag = min_lag; lag <= max_lag; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = 0; i < n; ++i) {
            xy += x[i] * x[i + lag];
            xx += x[i] * x[i];
            yy += x[i + lag] * x[i + lag];
        }
        r[lag] = xy / std::sqrt(xx * yy + 1e-30);
        best = std::max(best, r[lag]);
    }
    for (size_t lag = min_lag + 1; lag < max_lag; ++lag)
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) return kRate / double(lag);
    return 0;
}

// The mean frequency of a sound in Hz: for a sine of frequency f, the RMS of
// its sample-to-sample differences is 2 sin(pi f / rate) times its own RMS.
double mean_frequency(const std::vector<double>& x)
{
    std::vector<double> d(x.size() - 1);
    for (size_t i = 1; i < x.size(); ++i) d[i - 1] = x[i] - x[i - 1];
    double ratio = std::min(2.0, rms(d) / rms(x));
    return kRate / M_PI * std::asin(ratio / 2);
}

// Times in seconds where the sound reaches `threshold` after having stayed
// below a tenth of it for at least 50 ms.
std::vector<double> onsets(const std::vector<double>& x, double threshold)
{
    std::vector<double> found;
    const size_t quiet = size_t(0.05 * kRate);
    size_t run = quiet;
    bool armed = true;
    for (size_t i = 0; i < x.size(); ++i) {
        double a = std::fabs(x[i]);
        run = a < threshold / 10 ? run + 1 : 0;
        if (run >= quiet) armed = true;
        if (armed && a >= threshold) {
            found.push_back(double(i) / kRate);
            armed = false;
        }
    }
    return found;
}

class Musicgen : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(TOOL)) << "build the musicgen target first: " << TOOL; }
};

// The menus' music must not change when the renderer learns new tricks: the
// archive is reproducible and players know the piece.  A deliberate change
// to the score or to the existing instruments updates this figure.
TEST_F(Musicgen, MenuMusicRendersToTheSameBytesAsBefore)
{
    Render r = render(test_read_file(std::string(KVX_TEST_SOURCE_DIR) + "/data/music/menu.score"), "menu");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.bytes.size(), 7798780u);
    EXPECT_EQ(fnv1a(r.bytes), 0xe11e60bd45376724ull);
}

// Every feature at once: all waves, drums with a random spread, swing, a
// transposed repeat, effect sends and a loudness target.
const std::string kEverything = head(100, 4) +
    "swing 0.6\n"
    "chords Am7 F C/G G7sus4\n"
    "repeat 1-4 transpose=3\n"
    "instrument sq square volume=0.05 echo=0.5\n"
    "instrument sw saw volume=0.04 cutoff=1200\n"
    "instrument rd reed volume=0.04\n"
    "instrument st strings volume=0.03 reverb=0.2\n"
    "instrument ch choir volume=0.03\n"
    "instrument fl flute volume=0.06 vibrato=5 depth=0.1\n"
    "instrument ma marimba volume=0.06\n"
    "instrument gl glass volume=0.05\n"
    "instrument pl pluck volume=0.05\n"
    "instrument kk kick decay=0.1 volume=0.1 echo=0\n"
    "instrument tm tom decay=0.2 volume=0.06\n"
    "instrument sn snare decay=0.08 volume=0.04\n"
    "instrument br brush decay=0.1 volume=0.03\n"
    "instrument ht hat decay=0.03 volume=0.02\n"
    "instrument sh shaker decay=0.05 volume=0.02\n"
    "instrument wd wood volume=0.04\n"
    "voice a st chord octave=3\n"
    "voice b ch chord octave=4 bars=5-8\n"
    "voice c ma arp octave=4 step=0.5 order=0,2,1,3 humanize=0.2\n"
    "voice d pl root octave=2 rhythm=1.5,-0.5,2 tones=0,-1\n"
    "voice e rd chord octave=4 rhythm=-1,1 bars=1-4\n"
    "voice f sw root octave=2 rhythm=0.5 tones=0,2 bars=5-8\n"
    "voice g gl arp octave=5 step=1 order=3,2,1,0\n"
    "voice k kk drums pattern=X.....x.x.......\n"
    "voice t tm drums pattern=........|x.o.x... note=A2\n"
    "voice s sn drums pattern=....x.......x...\n"
    "voice r br drums pattern=..o...o...o...o. humanize=0.3\n"
    "voice h ht drums pattern=x.x.x.x.x.x.x.xo humanize=0.3\n"
    "voice z sh drums pattern=xoxoxoxoxoxoxoxo\n"
    "voice w wd drums pattern=x...|..x. note=E5\n"
    "voice m sq melody\n"
    "voice n fl melody\n"
    "melody m 1 E5/1 G5/1 A5/1 C6/1\n"
    "melody n 2 F#5/1.5 A5/0.5 C6/2\n"
    "echo time=0.3 feedback=0.3 mix=0.2\n"
    "reverb room=0.8 damp=0.5 mix=0.3\n"
    "level rms=0.15\n";

TEST_F(Musicgen, TheSameScoreGivesTheSameBytes)
{
    Render a = render(kEverything, "same_a");
    Render b = render(kEverything, "same_b");
    ASSERT_EQ(a.status, 0) << a.errors;
    ASSERT_EQ(b.status, 0) << b.errors;
    EXPECT_EQ(a.bytes, b.bytes);
    // Eight bars of four beats at 100 beats per minute.
    EXPECT_EQ(a.left.size(), size_t(8 * 4 * 60.0 / 100 * kRate));
    EXPECT_GT(rms(a.left), 0.05);
    EXPECT_LE(peak(a.left), 1.0);
}

// A sound that ends after the last bar, and the echo and reverb, carry over
// the loop's end onto its start: joined end to start, the file is as smooth
// there as anywhere else, for waves that ring long and for drums.  The first
// bar plays nothing of its own, so all that sounds there is what wrapped.
TEST_F(Musicgen, TheLoopSeamIsAsSmoothAsTheMusic)
{
    const char* const waves[] = {"warm", "strings", "choir", "glass", "marimba", "square", "tom"};
    for (const char* wave : waves) {
        SCOPED_TRACE(wave);
        std::string score = head(90, 4) + "chords C Am F G\n"
                            "instrument p " + wave + " attack=0.3 release=1.5 decay=0.5 cutoff=900 volume=0.2\n"
                            "voice p p " + (std::string(wave) == "tom" ? "drums pattern=x..." : "arp") +
                            " octave=3 step=1 bars=2-4\n"
                            "echo time=0.4 feedback=0.5 mix=0.3\nreverb room=0.9 damp=0.3 mix=0.4\n";
        Render r = render(score, "seam");
        ASSERT_EQ(r.status, 0) << r.errors;
        for (const std::vector<double>* ch : {&r.left, &r.right}) {
            const std::vector<double>& x = *ch;
            const size_t n = x.size();
            auto d2 = [&](size_t i) { return std::fabs(x[(i + 1) % n] - 2 * x[i % n] + x[(i + n - 1) % n]); };
            double inside = 0;
            for (size_t i = 2; i + 2 < n; ++i) inside = std::max(inside, d2(i));
            double seam = std::max({d2(n - 1), d2(n), d2(n + 1)});
            EXPECT_LE(seam, inside);
            EXPECT_GT(rms(slice(x, 0, 0.2)), 0.002) << "the tail should reach the start";
        }
    }
}

struct PitchCase {
    const char* wave;
    const char* note;
    double hz;
};

// Each pitched wave sounds at the note it is given, loud enough and within
// full scale.
TEST_F(Musicgen, PitchedWavesPlayTheirNote)
{
    const PitchCase cases[] = {
        {"sine", "A3", 220.0},      {"square", "A3", 220.0},   {"saw", "A3", 220.0},
        {"reed", "C4", 261.63},     {"strings", "A3", 220.0},  {"choir", "F#3", 185.0},
        {"flute", "E5", 659.26},    {"marimba", "C4", 261.63}, {"glass", "A4", 440.0},
        {"pluck", "G3", 196.0},
    };
    for (const PitchCase& c : cases) {
        SCOPED_TRACE(c.wave);
        Render r = render(head(60, 2) + "chords C C\ninstrument i " + c.wave +
                              " attack=0.01 decay=0.2 sustain=0.8 release=0.1 volume=0.2\n"
                              "voice v i melody\nmelody v 1 " + c.note + "/2\n",
                          "pitch");
        ASSERT_EQ(r.status, 0) << r.errors;
        std::vector<double> note = slice(r.left, 0.1, 0.6);
        EXPECT_NEAR(pitch(note), c.hz, c.hz * 0.02);
        EXPECT_GT(rms(note), 0.05);
        EXPECT_LE(peak(r.left), 1.0);
        EXPECT_LT(rms(slice(r.left, 3.0, 4.0)), 0.01) << "the note should end";
    }
}

struct BandCase {
    const char* wave;
    double low_hz, high_hz;   // where the mean frequency of a hit lies
};

// Each drum sits where it belongs: kick and tom low, the wood block in the
// middle, snare and brush higher, hi-hat and shaker at the top.
TEST_F(Musicgen, DrumsSoundInTheirBand)
{
    const BandCase cases[] = {
        {"kick", 30, 150},     {"tom", 80, 300},       {"wood", 500, 1500}, {"snare", 1500, 5000},
        {"brush", 3000, 6000}, {"hat", 6500, 10500},   {"shaker", 5000, 8000},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.wave);
        Render r = render(head(60, 2) + "chords C C\ninstrument d " + c.wave + " decay=0.1 volume=0.2\n"
                              "voice v d drums pattern=x... step=0.5\n",
                          "drum");
        ASSERT_EQ(r.status, 0) << r.errors;
        std::vector<double> hit = slice(r.left, 0.0, 0.6);
        double f = mean_frequency(hit);
        EXPECT_GE(f, c.low_hz);
        EXPECT_LE(f, c.high_hz);
        EXPECT_GT(rms(hit), 0.02);
        EXPECT_LE(peak(r.left), 1.0);
        // One hit in each of the two bars.
        EXPECT_EQ(onsets(r.left, 0.3 * peak(r.left)).size(), 2u);
    }
}

// Swing moves every second eighth later; the beats stay where they are.
TEST_F(Musicgen, SwingDelaysTheOffbeats)
{
    struct Case { const char* swing; double offbeat_s; };
    const Case cases[] = {{"", 0.5}, {"swing 0.67\n", 0.67}, {"swing 0.6 unit=0.5\n", 0.6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swing);
        Render r = render(head(60, 2) + c.swing + "chords C\ninstrument w wood volume=0.2\n"
                              "voice v w drums pattern=x.x.\n",
                          "swing");
        ASSERT_EQ(r.status, 0) << r.errors;
        std::vector<double> at = onsets(r.left, 0.3 * peak(r.left));
        ASSERT_EQ(at.size(), 4u);
        EXPECT_NEAR(at[0], 0.0, 0.005);
        EXPECT_NEAR(at[1], c.offbeat_s, 0.005);
        EXPECT_NEAR(at[2], 1.0, 0.005);
        EXPECT_NEAR(at[3], 1.0 + c.offbeat_s, 0.005);
    }
}

// "repeat" plays bars again, their melody too, in a new key when asked.
TEST_F(Musicgen, RepeatPlaysBarsAgainTransposed)
{
    Render r = render(head(60, 2) + "chords C\nrepeat 1-1 transpose=12\nrepeat 2-2 transpose=-19\n"
                          "instrument i sine attack=0.01 release=0.05 volume=0.2\n"
                          "voice v i melody\nmelody v 1 A3/2\n",
                      "repeat");
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.left.size(), size_t(6 * kRate));
    EXPECT_NEAR(pitch(slice(r.left, 0.2, 1.2)), 220.0, 3.0);
    EXPECT_NEAR(pitch(slice(r.left, 2.2, 3.2)), 440.0, 6.0);
    EXPECT_NEAR(pitch(slice(r.left, 4.2, 5.2)), 146.83, 2.0);  // D3: a fifth below A3
}

struct BassCase {
    const char* chord;
    const char* tones;
    double hz;
};

// The root style plays the chord tone it is told, or the named bass note.
TEST_F(Musicgen, RootVoicePlaysChosenToneOrBassNote)
{
    const BassCase cases[] = {
        {"C", "0", 65.41},     // C2
        {"C", "2", 98.0},      // G2, the fifth
        {"C", "-1", 49.0},     // G1, the top tone an octave down
        {"C/G", "0", 49.0},    // the named bass note, below the root
        {"Am7", "3", 196.0},   // G3, the seventh above A2
    };
    for (const BassCase& c : cases) {
        SCOPED_TRACE(std::string(c.chord) + " tones=" + c.tones);
        Render r = render(head(60, 2) + "chords " + c.chord + "\ninstrument b sine volume=0.2\n"
                              "voice b b root octave=2 rhythm=2 tones=" + c.tones + "\n",
                          "bass");
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_NEAR(pitch(slice(r.left, 0.2, 1.6)), c.hz, c.hz * 0.02);
    }
}

// A bass that walks root, fifth below, third over rests: the tones go to the
// notes in turn, rests not counted.
TEST_F(Musicgen, RootTonesGoToTheNotesInTurn)
{
    Render r = render(head(60, 4) + "chords C\ninstrument b sine volume=0.2 release=0.05\n"
                          "voice b b root octave=2 rhythm=1,-1,1,1 tones=0,-1,1\n",
                      "walk");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NEAR(pitch(slice(r.left, 0.2, 0.9)), 65.41, 1.5);   // C2
    EXPECT_LT(rms(slice(r.left, 1.2, 1.9)), 0.01);             // the rest
    EXPECT_NEAR(pitch(slice(r.left, 2.2, 2.9)), 49.0, 1.0);    // G1
    EXPECT_NEAR(pitch(slice(r.left, 3.2, 3.9)), 82.41, 1.7);   // E2
}

// Negative rhythm values rest: two strikes in a bar of "-1,1" at 60 bpm with
// 4 beats fall on beats 2 and 4.
TEST_F(Musicgen, RhythmRestsLeaveSilence)
{
    Render r = render(head(60, 4) + "chords C\ninstrument p marimba volume=0.2 release=0.05\n"
                          "voice p p chord octave=4 rhythm=-1,1\n",
                      "rests");
    ASSERT_EQ(r.status, 0) << r.errors;
    std::vector<double> at = onsets(r.left, 0.3 * peak(r.left));
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(at[0], 1.0, 0.01);
    EXPECT_NEAR(at[1], 3.0, 0.01);
}

// "level rms=R" sets the loudness, whatever the piece's peaks.
TEST_F(Musicgen, LevelSetsTheLoudness)
{
    for (double target : {0.1, 0.18}) {
        SCOPED_TRACE(target);
        Render r = render(head(120, 4) + "chords C F G C\ninstrument p warm volume=0.1\n"
                              "instrument k kick volume=0.3 decay=0.1\nvoice p p chord octave=4\n"
                              "voice k k drums pattern=x...\nlevel rms=" + std::to_string(target) + "\n",
                          "level");
        ASSERT_EQ(r.status, 0) << r.errors;
        double both = std::sqrt(0.5 * (rms(r.left) * rms(r.left) + rms(r.right) * rms(r.right)));
        EXPECT_NEAR(both, target, target * 0.1);
    }
}

// An instrument that sends nothing to the effects stays dry: once it stops,
// nothing of it is left, while a wet twin keeps ringing.
TEST_F(Musicgen, EffectSendsKeepAnInstrumentDry)
{
    double tail[2];
    for (int wet = 0; wet < 2; ++wet) {
        Render r = render(head(60, 2) + "chords C C C\ninstrument i sine release=0.05 volume=0.2 echo=" +
                              std::to_string(wet) + " reverb=" + std::to_string(wet) +
                              "\nvoice v i melody\nmelody v 1 A4/1\n"
                              "echo time=0.5 feedback=0.5 mix=0.5\nreverb room=0.9 mix=0.5\n",
                          "sends");
        ASSERT_EQ(r.status, 0) << r.errors;
        tail[wet] = rms(slice(r.left, 1.5, 3.0));
    }
    EXPECT_LT(tail[0], 1e-4);
    EXPECT_GT(tail[1], 0.01);
}

// Scores with mistakes are refused with the line that has them.
TEST_F(Musicgen, MistakesAreReportedWithTheirLine)
{
    const std::string base = head(60, 2) + "chords C Am\ninstrument k kick\n";  // lines 1-5
    const char* const bad[] = {
        "voice d k drums pattern=x?x.",   // not a step
        "voice d k drums",                // no pattern
        "voice d k chord pattern=x...",   // a pattern where none is played
        "repeat 2-3",                     // past the end
        "swing 0.95",                     // out of range
        "chords C/H",                     // no such bass note
        "voice d k root rhythm=1,0",      // a zero-length note
        "voice d k arp rhythm=-1",        // a rest where none can be
        "level rms=2",                    // louder than full scale
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        Render r = render(base + line + "\n", "bad");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.errors.find("bad.score:6:"), std::string::npos) << r.errors;
    }
    // A comment starts with a word that starts with '#' (in "F#5" it is a
    // sharp).
    Render ok = render(base + "voice d k drums pattern=x... # a comment\n", "comment");
    EXPECT_EQ(ok.status, 0) << ok.errors;
}

}  // namespace
