// The game's archive as the build makes it (build/data.wad): the entries the
// engine and the game ask for by name are there, every script parses and
// links, every image, sound and music file a script names is packed, sounds
// are the mixer's format (22050 Hz, 16-bit PCM WAV), music is Ogg Vorbis,
// glyph sets are complete and the window icon is a small square PNG; the
// level files and the brick palette load as the game reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "clock.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "movie_library.h"
#include "movie_parse.h"
#include "play/level.h"
#include "play/tobo-palette.h"
#include "wad.h"

namespace {

const char* const kWadPath = KVX_TEST_BINARY_DIR "/data.wad";

// The archive, read once for the whole suite.
class DataWad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        file_ = std::fopen(kWadPath, "rb");
        if (file_)
            wad_ = wad_open(file_);
    }
    static void TearDownTestSuite()
    {
        wad_close(wad_);
        wad_ = nullptr;
        if (file_)
            std::fclose(file_);
        file_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(wad_, nullptr) << kWadPath << " is missing: build the data_wad target";
        ASSERT_GT(wad_->count, 0u) << kWadPath << " holds no entries";
    }

    // The whole entry, or nullopt-like empty with ok = false.
    static std::vector<uint8_t> read_entry(const char* name, bool* ok)
    {
        std::vector<uint8_t> bytes;
        WadEntry* e = wad_find(wad_, name);
        *ok = e != nullptr;
        if (!e)
            return bytes;
        bytes.resize(e->size);
        *ok = wad_read(e, bytes.data(), e->size) == e->size;
        return bytes;
    }

    static std::vector<std::string> names_matching(const char* pattern)
    {
        std::vector<std::string> names;
        dyn_array* found = wad_select(wad_, pattern);
        for (uint32_t i = 0; i < found->count; ++i)
            names.emplace_back(static_cast<WadEntry*>(dyn_array_at(found, i))->name);
        dyn_array_free(found);
        return names;
    }

    static FILE* file_;
    static Wad* wad_;
};
FILE* DataWad::file_ = nullptr;
Wad* DataWad::wad_ = nullptr;

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Width and height from a PNG's IHDR chunk; false when it is not a PNG.
bool png_size(const std::vector<uint8_t>& b, uint32_t* w, uint32_t* h)
{
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (b.size() < 24 || std::memcmp(b.data(), sig, 8) != 0 || std::memcmp(b.data() + 12, "IHDR", 4) != 0)
        return false;
    *w = be32(b.data() + 16);
    *h = be32(b.data() + 20);
    return true;
}

// What in a PNG would differ from one build to the next: a tIME chunk, or a
// text chunk whose keyword is a date (ImageMagick writes "date:create" and
// "date:modify" unless told not to).  Empty when there is none.
std::string png_build_stamp(const std::vector<uint8_t>& b)
{
    for (size_t at = 8; at + 12 <= b.size();) {
        uint32_t len = be32(b.data() + at);
        std::string type(reinterpret_cast<const char*>(b.data() + at + 4), 4);
        if (len > b.size() - at - 12)
            break;
        if (type == "tIME")
            return type;
        if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            std::string keyword(reinterpret_cast<const char*>(b.data() + at + 8), std::min<size_t>(len, 79));
            keyword = keyword.c_str();
            if (keyword.rfind("date", 0) == 0 || keyword.rfind("Creation Time", 0) == 0)
                return type + " " + keyword;
        }
        at += 12 + size_t{len};
    }
    return "";
}

// The format chunk of a RIFF WAVE file, and whether its data chunk lies
// inside the file.
struct WavInfo {
    bool ok = false;
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0, data_bytes = 0;
};

WavInfo wav_info(const std::vector<uint8_t>& b)
{
    WavInfo info;
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return info;
    bool have_fmt = false;
    for (size_t pos = 12; pos + 8 <= b.size();) {
        uint32_t len = le32(b.data() + pos + 4);
        if (len > b.size() - pos - 8)
            return info;  // a chunk running past the end
        const uint8_t* body = b.data() + pos + 8;
        if (std::memcmp(b.data() + pos, "fmt ", 4) == 0 && len >= 16) {
            info.format = le16(body);
            info.channels = le16(body + 2);
            info.rate = le32(body + 4);
            info.bits = le16(body + 14);
            have_fmt = true;
        } else if (std::memcmp(b.data() + pos, "data", 4) == 0) {
            info.data_bytes = len;
            info.ok = have_fmt;
            return info;
        }
        pos += 8 + len + (len & 1);
    }
    return info;
}

// Collects the strings of one kind of element over a tree or the library.
struct Collected {
    std::set<std::string> names;
};

void collect_command(Movie* m, void* data)
{
    if (auto* r = movie_if<MovieReport>(m); r && r->command)
        static_cast<Collected*>(data)->names.insert(r->command);
}

void collect_resource(Movie* m, void* data)
{
    auto* out = static_cast<Collected*>(data);
    if (auto* d = movie_if<MovieDisplay>(m); d && d->image)
        out->names.insert(d->image);
    if (auto* s = movie_if<MovieSound>(m); s && s->file)
        out->names.insert(s->file);
    if (auto* mu = movie_if<MovieMusic>(m); mu && mu->file)
        out->names.insert(mu->file);
}

std::set<std::string> commands_of(Movie* m)
{
    Collected c;
    movie_visit(m, nullptr, nullptr, collect_command, &c);
    return c.names;
}

TEST_F(DataWad, HoldsTheEntriesTheGameAsksFor)
{
    static const char* const required[] = {
        "gfx/icon.png",        "music/menu.ogg",      "sfx/button_hover.wav", "sfx/button_click.wav",
        "mvs/splash.kmv",      "mvs/main_menu.kmv",   "mvs/options.kmv",      "mvs/high_scores.kmv",
        "mvs/instructions.kmv", "mvs/sounds.kmv",     "mvs/buttons.kmv",      "mvs/hs_rows.kmv",
        "mvs/font_title.kmv",  "mvs/font_body.kmv",   "mvs/font_score.kmv",
    };
    for (const char* name : required)
        EXPECT_NE(wad_find(wad_, name), nullptr) << name;
    // No sources or build intermediates slip into the archive.
    static const char* const leftovers[] = {".tmp", ".metrics", ".stamp", "manifest.txt", ".svg",
                                            ".score", ".recipe", ".face", ".sh"};
    for (uint32_t i = 0; i < wad_->count; ++i) {
        std::string name = wad_->entries[i]->name;
        for (const char* suffix : leftovers) {
            size_t n = std::strlen(suffix);
            EXPECT_FALSE(name.size() >= n && name.compare(name.size() - n, n, suffix) == 0)
                << "unexpected entry " << name;
        }
    }
}

TEST_F(DataWad, WindowIconIsASmallSquarePng)
{
    bool ok = false;
    std::vector<uint8_t> icon = read_entry("gfx/icon.png", &ok);
    ASSERT_TRUE(ok);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(png_size(icon, &w, &h));
    EXPECT_EQ(w, h);
    EXPECT_TRUE(w == 32 || w == 64) << w;
}

TEST_F(DataWad, EveryImageIsAPng)
{
    std::vector<std::string> images = names_matching("\\.png$");
    ASSERT_GT(images.size(), 100u);
    for (const std::string& name : images) {
        bool ok = false;
        std::vector<uint8_t> bytes = read_entry(name.c_str(), &ok);
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(ok) << name;
        EXPECT_TRUE(png_size(bytes, &w, &h)) << name;
        EXPECT_TRUE(w > 0 && h > 0 && w <= 2048 && h <= 2048) << name << ": " << w << "x" << h;
    }
}

// A fresh build gives the same archive byte for byte: no picture carries
// the time it was drawn.
TEST_F(DataWad, ImagesCarryNoBuildTime)
{
    for (const std::string& name : names_matching("\\.png$")) {
        bool ok = false;
        std::vector<uint8_t> bytes = read_entry(name.c_str(), &ok);
        ASSERT_TRUE(ok) << name;
        EXPECT_EQ(png_build_stamp(bytes), "") << name;
    }
}

TEST_F(DataWad, GlyphSetsAreCompleteAndUniform)
{
    // The faces are proportional: every glyph has the face's height (one
    // baseline), and its own width ("W" wider than "i").
    for (const char* face : {"title", "body", "score", "small"}) {
        uint32_t wide = 0, narrow = 0;
        uint32_t first_h = 0;
        for (int code = 33; code < 127; ++code) {
            char name[64];
            std::snprintf(name, sizeof name, "fonts/%s/%03d.png", face, code);
            bool ok = false;
            std::vector<uint8_t> bytes = read_entry(name, &ok);
            ASSERT_TRUE(ok) << name;
            uint32_t w = 0, h = 0;
            ASSERT_TRUE(png_size(bytes, &w, &h)) << name;
            if (code == 33)
                first_h = h;
            EXPECT_GT(w, 0u) << name;
            EXPECT_EQ(h, first_h) << name;
            if (code == 'W')
                wide = w;
            if (code == 'i')
                narrow = w;
        }
        EXPECT_GT(wide, narrow) << face;
    }
}

TEST_F(DataWad, SoundsAreMixerReadyWav)
{
    std::vector<std::string> sounds = names_matching("^sfx/.+\\.wav$");
    ASSERT_GE(sounds.size(), 20u);
    for (const std::string& name : sounds) {
        bool ok = false;
        std::vector<uint8_t> bytes = read_entry(name.c_str(), &ok);
        ASSERT_TRUE(ok) << name;
        WavInfo info = wav_info(bytes);
        ASSERT_TRUE(info.ok) << name << " is not a well-formed WAV file";
        EXPECT_EQ(info.format, 1) << name << ": not PCM";
        EXPECT_EQ(info.rate, 22050u) << name;
        EXPECT_EQ(info.bits, 16) << name;
        EXPECT_GT(info.data_bytes, 0u) << name;
        EXPECT_EQ(info.data_bytes % (2u * info.channels), 0u) << name << ": partial sample frame";
    }
}

TEST_F(DataWad, MusicIsOggVorbisAtTheMixerRate)
{
    std::vector<std::string> pieces = names_matching("^music/.+\\.ogg$");
    ASSERT_FALSE(pieces.empty());
    for (const std::string& name : pieces) {
        bool ok = false;
        std::vector<uint8_t> b = read_entry(name.c_str(), &ok);
        ASSERT_TRUE(ok) << name;
        ASSERT_GT(b.size(), 58u) << name;
        EXPECT_EQ(std::memcmp(b.data(), "OggS", 4), 0) << name;
        // The first page carries the Vorbis identification header: packet
        // type 1, "vorbis", version, channels, sample rate.
        uint8_t segments = b[26];
        size_t packet = 27 + segments;
        ASSERT_LT(packet + 16, b.size()) << name;
        ASSERT_EQ(b[packet], 1) << name;
        ASSERT_EQ(std::memcmp(b.data() + packet + 1, "vorbis", 6), 0) << name;
        EXPECT_EQ(le32(b.data() + packet + 12), 22050u) << name;
        uint8_t channels = b[packet + 11];
        EXPECT_TRUE(channels == 1 || channels == 2) << name;
    }
}

// The scripts as the engine reads them at start-up: parsed from the archive,
// indexed and linked.
class DataScripts : public DataWad {
protected:
    void SetUp() override
    {
        DataWad::SetUp();
        if (HasFatalFailure())
            return;
        movie_library_reset();
        engine_errors_clear();
        ASSERT_GT(movie_library_parse_wad(wad_), 10u);
        movie_index_names();
        ASSERT_TRUE(movie_resolve_all(&movie_library, movie_lookup));
    }
    void TearDown() override
    {
        movie_monad_cache_clear();
        movie_library_reset();
        engine_errors_clear();
    }

    static Movie* movie_named(const char* name, MovieKind kind)
    {
        Movie* m = movie_index_get(name);
        EXPECT_NE(m, nullptr) << name;
        if (m) {
            EXPECT_EQ(static_cast<uint32_t>(m->kind), static_cast<uint32_t>(kind)) << name;
        }
        return m;
    }

    // Checks that the picture `d` of movie `name` is packed and exactly
    // (w x 25 - 1) by (h x 25 - 1) pixels: a brick of w x h cells.
    static void expect_cells_picture(const MovieDisplay* d, unsigned w, unsigned h, const char* name)
    {
        bool ok = false;
        std::vector<uint8_t> png = read_entry(d->image, &ok);
        ASSERT_TRUE(ok) << name << ": " << d->image;
        uint32_t pw = 0, ph = 0;
        ASSERT_TRUE(png_size(png, &pw, &ph)) << d->image;
        EXPECT_EQ(pw, w * 25 - 1) << name;
        EXPECT_EQ(ph, h * 25 - 1) << name;
    }

    // Checks the pictures "B%03u%u" of brick picture `id`: one per hit it can
    // take (one for a solid brick), each with the brick itself as its first
    // display, placed by its centre and exactly (w x 25 - 1) by (h x 25 - 1)
    // pixels, and none past the last hit.
    static void expect_brick_pictures(unsigned id, unsigned w, unsigned h, unsigned nhits)
    {
        unsigned last = nhits ? nhits - 1 : 0;
        for (unsigned hits = 0; hits <= last; ++hits) {
            char name[16];
            std::snprintf(name, sizeof name, "B%03u%u", id, hits);
            Movie* m = movie_index_get(name);
            ASSERT_NE(m, nullptr) << name;
            // The first display is the brick itself: the game colours the
            // debris from its pixels.
            auto* d = movie_if<MovieDisplay>(movie_find_by_kind(m, MovieKind::display));
            ASSERT_NE(d, nullptr) << name;
            EXPECT_EQ(d->pos0.x, 0.0f) << name;
            EXPECT_EQ(d->pos0.y, 0.0f) << name;
            EXPECT_FALSE(d->topleft) << name << " is placed by its centre";
            expect_cells_picture(d, w, h, name);
        }
        char past[16];
        std::snprintf(past, sizeof past, "B%03u%u", id, last + 1);
        EXPECT_EQ(movie_index_get(past), nullptr) << past << ": more pictures than hits";
    }
};

TEST_F(DataScripts, ParseAndLinkWithoutErrors)
{
    const dyn_array* errors = engine_errors();
    for (uint32_t i = 0; i < errors->count; ++i) {
        const EngineError* e = dyn_array_rec<EngineError>(errors, i);
        ADD_FAILURE() << (e->file ? e->file : "?") << ":" << e->line << ": " << e->text;
    }
}

TEST_F(DataScripts, EveryNamedResourceIsPacked)
{
    Collected used;
    movie_list_visit(&movie_library, nullptr, nullptr, collect_resource, &used);
    ASSERT_GT(used.names.size(), 50u);
    for (const std::string& name : used.names)
        EXPECT_NE(wad_find(wad_, name.c_str()), nullptr) << name << " is named by a script but not packed";
}

TEST_F(DataScripts, StartUpMoviesKeepTheirContract)
{
    movie_named("%Preload-Before-Splash", MovieKind::parallel);
    movie_named("%Preload-After-Splash", MovieKind::parallel);
    movie_named("SPLASH-UNLOAD", MovieKind::parallel);
    Movie* splash = movie_named("SPLASH", MovieKind::parallel);
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(commands_of(splash), std::set<std::string>{"begin-preload"});
    // The splash must end by itself: it may not be endless.
    bool has_finite = false;
    dyn_array* kids = movie_children(splash);
    for (uint32_t i = 0; i < kids->count; ++i) {
        Movie* k = static_cast<Movie*>(dyn_array_at(kids, i));
        if (k->kind == MovieKind::sequence || k->kind == MovieKind::delay)
            has_finite = true;
    }
    EXPECT_TRUE(has_finite);
    EXPECT_EQ(static_cast<MovieParallel*>(splash)->loop, 1);
    movie_named("Music-Menu", MovieKind::music);
}

// The play scene starts "Music-In-Game-%02d" with the area number: every
// area has its own piece, packed, and it loops until something else plays.
TEST_F(DataScripts, EveryAreaHasItsOwnLoopingMusic)
{
    std::set<std::string> files;
    for (int area = 0; area < 15; ++area) {
        char name[32];
        std::snprintf(name, sizeof name, "Music-In-Game-%02d", area);
        auto* music = movie_if<MovieMusic>(movie_named(name, MovieKind::music));
        ASSERT_NE(music, nullptr) << name;
        ASSERT_NE(music->file, nullptr) << name;
        EXPECT_EQ(music->cycle, 0) << name << " should loop forever";
        EXPECT_NE(wad_find(wad_, music->file), nullptr) << music->file;
        files.insert(music->file);
    }
    EXPECT_EQ(files.size(), 15u) << "two areas share a piece";
}

TEST_F(DataScripts, ScreensReportTheCommandsTheGameHandles)
{
    struct Case {
        const char* movie;
        std::set<std::string> commands;
    };
    const Case cases[] = {
        {"Main_Menu",
         {"newgame", "backtogame", "quit", "options", "highscores", "instructions", "check_for_updates",
          "quillogames.com"}},
        {"Options",
         {"continue", "toggle-fullscreen", "music-slider-grab", "music-slider-release", "effects-slider-grab",
          "effects-slider-release"}},
        {"High_Scores", {"continue"}},
        {"Instructions", {"continue"}},
        {"NHS_Dialog_In", {"in-done"}},
        {"NHS_Dialog", {"continue"}},
        {"NHS_Dialog_Out", {"out-done"}},
    };
    for (const Case& c : cases) {
        Movie* m = movie_index_get(c.movie);
        ASSERT_NE(m, nullptr) << c.movie;
        EXPECT_EQ(commands_of(m), c.commands) << c.movie;
    }
}

TEST_F(DataScripts, ElementsTheGameFillsOrMoves)
{
    auto* newgame = movie_if<MovieMouseAction>(movie_named(".mm_newgame", MovieKind::mouse_action));
    ASSERT_NE(newgame, nullptr);
    EXPECT_TRUE(newgame->flags & MOVIE_MONAD);
    EXPECT_EQ(newgame->children.count, 10u) << "two variants: new game, back to game";
    EXPECT_FALSE(newgame->auto_toggle) << "the game picks the variant, not the click";

    auto* toggle = movie_if<MovieMouseAction>(movie_named("%Fullscreen-Toggle", MovieKind::mouse_action));
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->flags & MOVIE_MONAD);
    EXPECT_EQ(toggle->children.count, 10u);

    for (const char* slider : {"%Music-Slider", "%Effects-Slider"}) {
        Movie* knob = movie_named(slider, MovieKind::mouse_action);
        std::string params_name = std::string(slider) + "-Params";
        auto* params = movie_if<MovieFillRect>(movie_named(params_name.c_str(), MovieKind::fill_rect));
        ASSERT_TRUE(knob && params) << slider;
        EXPECT_TRUE(knob->flags & MOVIE_MONAD) << slider;
        // The track runs from the params' start x to the end x in rect.x.
        EXPECT_GT(params->rect.x, params->pos0.x + 100) << slider;
        EXPECT_FLOAT_EQ(knob->pos0.y, params->pos0.y) << slider;
    }

    for (int i = 0; i < 12; ++i) {
        for (const char* format : {"%%HS_Name_%d", "%%HS_Score_%d", "%%HS_Input_Name_%d", "%%HS_Input_Score_%d"}) {
            char name[64];
            std::snprintf(name, sizeof name, format, i);
            auto* text = movie_if<MovieDisplayText>(movie_named(name, MovieKind::display_text));
            ASSERT_NE(text, nullptr) << name;
            EXPECT_TRUE(text->flags & MOVIE_MONAD) << name;
            EXPECT_NE(text->glyph_set, nullptr) << name;
            if (std::strstr(format, "Input_Name")) {
                EXPECT_NE(text->cursor, nullptr) << name << " needs an editing cursor";
            }
        }
    }
    for (const char* name : {"Preload-highscoreInput", "NHS_Background", "High_Scores", "Instructions", "Options",
                             "Main_Menu"})
        EXPECT_NE(movie_index_get(name), nullptr) << name;
}

// The cursor of every editable text stands clear of the letter before it:
// the engine puts the cursor's place at the middle of a slot as wide as a
// blank of the text's glyph set, starting where that letter's advance ends
// (the face's side bearing adds to the gap); its bar starts at least a
// pixel into the slot.
TEST_F(DataScripts, EditingCursorsKeepClearOfTheLetterBefore)
{
    std::vector<MovieDisplayText*> texts;
    movie_list_visit(
        &movie_library, nullptr, nullptr,
        [](Movie* m, void* data) {
            if (auto* t = movie_if<MovieDisplayText>(m); t && t->cursor)
                static_cast<std::vector<MovieDisplayText*>*>(data)->push_back(t);
        },
        &texts);
    ASSERT_GE(texts.size(), 12u);  // at least the new high score's rows
    for (MovieDisplayText* t : texts) {
        const char* name = t->name ? t->name : "(a text)";
        auto* set = movie_if<MovieGlyphSet>(movie_follow(t->glyph_set));
        ASSERT_NE(set, nullptr) << name;
        auto* bar = movie_if<MovieFillRect>(movie_find_by_kind(movie_follow(t->cursor), MovieKind::fill_rect));
        ASSERT_NE(bar, nullptr) << name << ": its cursor has no bar";
        const float bar_left = set->glyph_width / 2 + bar->pos0.x - bar->rect.x / 2;
        EXPECT_GE(bar_left, 1.0f) << name;
    }
}

TEST_F(DataScripts, EverySoundTheGamePlaysExists)
{
    static const char* const sounds[] = {
        "Audio-Button",       "Audio-Brick-Solid",   "Audio-Brick-Crack",    "Audio-Brick-Explode",
        "Audio-Catch",        "Audio-Earns-Fireball", "Audio-SlowDown",      "Audio-Disrupt",
        "Audio-Ball-x-Ball",  "Audio-Ball-x-Wall",   "Audio-Ball-x-Bat",     "Audio-AnimalFree",
        "Audio-TreasureFree", "Audio-CatchCaught",   "Audio-Lightning",      "Audio-Laser-Fire",
        "Audio-Shield-Up",    "Audio-Catch-Gem",     "Audio-LoseBall",       "Audio-Points-Tally",
        "Audio-Perfect-Item",
    };
    for (const char* name : sounds) {
        auto* s = movie_if<MovieSound>(movie_named(name, MovieKind::sound));
        ASSERT_NE(s, nullptr) << name;
        EXPECT_NE(wad_find(wad_, s->file), nullptr) << name << ": " << s->file;
    }
}

TEST_F(DataScripts, GlyphSetsCoverPrintableAscii)
{
    for (const char* face : {"Font_Title", "Font_Body", "Font_Score"}) {
        auto* set = movie_if<MovieGlyphSet>(movie_named(face, MovieKind::glyph_set));
        ASSERT_NE(set, nullptr) << face;
        EXPECT_GT(set->glyph_width, 4.0f) << face;
        EXPECT_GE(set->line_height, set->glyph_width) << face;
        for (int code = 33; code < 127; ++code)
            EXPECT_NE(movie_if<MovieDisplay>(static_cast<Movie*>(dyn_array_at(&set->glyphs, code))), nullptr)
                << face << " lacks '" << char(code) << "'";
    }
}

// The level files and the brick palette, read the way the game reads them at
// start-up: every level present loads and can be won, the palette loads and
// each of its pictures has a movie for every hit it can take.
TEST_F(DataScripts, LevelsAndPaletteLoadAsTheGameReadsThem)
{
    Wad* saved = the_wad;
    the_wad = wad_;
    levels_load_all();
    palette_load();
    the_wad = saved;

    ASSERT_EQ(names_matching("^levels/").size(), size_t{LEVEL_AREAS * LEVEL_LEVELS});
    int animal_area[ANIMALS], treasure_area[TREASURES];
    std::fill(std::begin(animal_area), std::end(animal_area), -1);
    std::fill(std::begin(treasure_area), std::end(treasure_area), -1);
    for (int a = 0; a < LEVEL_AREAS; ++a) {
        for (int l = 0; l < LEVEL_LEVELS; ++l) {
            char name[30];
            level_entry_name(name, sizeof name, a, l);
            const level_def& def = level_table[a][l];
            EXPECT_EQ((def.flags & LEVEL_LOADED) != 0, wad_find(wad_, name) != nullptr) << name;
            if (!(def.flags & LEVEL_LOADED))
                continue;
            int breakable = 0;
            for (const brick_def& d : def.cells) {
                if (d.owner || brick_def_is_empty(d))
                    continue;
                breakable += d.nhits != 0;
                int* area_of = d.special_id == SPECIAL_ANIMAL     ? &animal_area[d.special_k % ANIMALS]
                               : d.special_id == SPECIAL_TREASURE ? &treasure_area[d.special_k % TREASURES]
                                                                  : nullptr;
                if (area_of) {
                    EXPECT_EQ(*area_of, -1) << name << ": special " << unsigned{d.special_id} << " number "
                                            << unsigned{d.special_k} << " is placed twice";
                    *area_of = a;
                }
                for (unsigned h = 0; d.movie_id && h < std::max<unsigned>(d.nhits, 1); ++h) {
                    char movie[32];
                    std::snprintf(movie, sizeof movie, "B%03u%u", unsigned{d.movie_id}, h);
                    EXPECT_NE(movie_index_get(movie), nullptr) << name << " needs " << movie;
                }
            }
            EXPECT_GT(breakable, 0) << name;
        }
    }
    for (int a = 0; a < LEVEL_AREAS; ++a)
        for (int l = 0; l < LEVEL_LEVELS; ++l)
            EXPECT_TRUE(level_table[a][l].flags & LEVEL_LOADED) << "area " << a << ", level " << l;
    // The campaign: animals 2N and 2N+1 and treasure N live in area N.
    for (int k = 0; k < ANIMALS; ++k)
        EXPECT_EQ(animal_area[k], k / 2) << "animal " << k;
    for (int k = 0; k < TREASURES; ++k)
        EXPECT_EQ(treasure_area[k], k) << "treasure " << k;

    for (int i = 0; i < palette_pictures; ++i) {
        const brick_def& p = palette[PALETTE_COLOURS + i];
        for (unsigned h = 0; h < std::max<unsigned>(p.nhits, 1); ++h) {
            char movie[32];
            std::snprintf(movie, sizeof movie, "B%03u%u", unsigned{p.movie_id}, h);
            EXPECT_NE(movie_index_get(movie), nullptr) << "editor/palette.txt names picture " << p.movie_id;
        }
    }
}

// The play field's movies: what the play code starts by name, the commands
// they report, which of them end by themselves, and the brick pictures'
// exact sizes.
TEST_F(DataScripts, PlayFieldMoviesKeepTheirContract)
{
    struct Case {
        const char* movie;
        std::set<std::string> commands;
        bool endless;  // the picture stays until the game replaces it
    };
    const Case cases[] = {
        {"Ball_Normal", {}, true},
        {"Ball_Fire", {}, true},
        {"Ball_Normal_Ghost", {}, false},
        {"Bat_0_0", {}, true},
        {"Bat_1_0", {}, true},
        {"Bat_2_0", {}, true},
        {"Bat_2_1", {}, true},
        {"Bat_2_2", {}, true},
        {"Bat_2_3", {}, true},
        {"Bat_0_to_1", {}, false},
        {"Bat_1_to_0", {}, false},
        {"Bat_0_to_2", {}, false},
        {"Bat_2_to_0", {}, false},
        {"Bat_Explode_0", {"bat_explode_done"}, false},
        {"Bat_Explode_1", {"bat_explode_done"}, false},
        {"Bat_Explode_2", {"bat_explode_done"}, false},
        {"Bat_Arise", {"bat_arise_done"}, false},
        {"Bat_Debris", {}, false},
        {"Ready-Go", {"go"}, false},
        {"Game_Area_00", {}, true},
        {"Score_Box", {}, true},
        {"Lives_Left", {}, true},
        {"Background",
         {"treasures_button_clicked", "rescue_button_clicked", "pause_button_clicked", "menu_button_clicked"},
         true},
    };
    for (const Case& c : cases) {
        Movie* m = movie_index_get(c.movie);
        ASSERT_NE(m, nullptr) << c.movie;
        EXPECT_EQ(commands_of(m), c.commands) << c.movie;
        EXPECT_EQ(movie_is_endless(m), c.endless) << c.movie;
    }

    // The in-game buttons: shared, two looks (working and greyed out) picked
    // by the game, and only the working look reports.
    const std::pair<const char*, const char*> buttons[] = {
        {"InGame_Treasures_Button", "treasures_button_clicked"},
        {"InGame_Animals_Button", "rescue_button_clicked"},
        {"InGame_Pause_Button", "pause_button_clicked"},
        {"InGame_Menu_Button", "menu_button_clicked"},
    };
    for (const auto& [name, command] : buttons) {
        auto* b = movie_if<MovieMouseAction>(movie_named(name, MovieKind::mouse_action));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_TRUE(b->flags & MOVIE_MONAD) << name;
        EXPECT_FALSE(b->auto_toggle) << name;
        ASSERT_EQ(b->children.count, 10u) << name;
        for (uint32_t i = 0; i < 10; ++i) {
            std::set<std::string> expected;
            if (i == 3)
                expected.insert(command);
            EXPECT_EQ(commands_of(static_cast<Movie*>(dyn_array_at(&b->children, i))), expected) << name << " " << i;
        }
    }

    // The score box's number slot.
    Movie* score = movie_index_get("Score_Box");
    ASSERT_NE(score, nullptr);
    auto* number = movie_if<MovieDisplayText>(movie_find_by_name(score, "%Score_Box_Text"));
    ASSERT_NE(number, nullptr);
    EXPECT_NE(number->glyph_set, nullptr);
    EXPECT_FALSE(number->flags & MOVIE_MONAD) << "each new score box shows its own number";
}

// The screens around play: the map, the travel walks, the scorecards, the
// panels.  Each reports what the game's flow waits for, and what must stay on
// screen until the game replaces it never ends by itself.
TEST_F(DataScripts, FlowScreensKeepTheirContract)
{
    struct Case {
        std::string movie;
        std::set<std::string> commands;
        bool endless;
    };
    std::vector<Case> cases = {
        {"Map_Bare", {"continue"}, true},
        {"Resume_Game", {"yes", "no"}, true},
        {"Pause_Scene", {}, true},
        {"Story", {"continue"}, true},
        {"Congrats", {"continue"}, true},
        {"SC_Background", {}, true},
        {"GO_Background", {}, true},
        {"GO_Stats_In", {"in-done"}, true},
        {"GO_Stats", {"continue"}, true},
        {"GO_Stats_Out", {"out-done"}, false},
        {"sc_gems_perfect", {}, true},
        {"SC_Animal_Glow_1", {}, true},
        {"SC_Animal_Glow_2", {}, true},
    };
    char name[32];
    for (const char* card : {"Stats", "Gems", "Animals", "Treasures", "Travel"}) {
        cases.push_back({std::string("SC_") + card + "_In", {"in-done"}, true});
        cases.push_back({std::string("SC_") + card, {"continue"}, true});
        cases.push_back({std::string("SC_") + card + "_Out", {"out-done"}, false});
    }
    for (int area = 0; area < 15; ++area) {
        std::string select = "map-select/" + std::to_string(area);
        for (int selected = 0; selected < 2; ++selected) {
            std::snprintf(name, sizeof name, "L%02d%d1", area, selected);
            cases.push_back({name, {select}, true});
        }
        std::snprintf(name, sizeof name, "Map_T_%02d", area);
        cases.push_back({name, {}, true});
        std::snprintf(name, sizeof name, "scthumb%02d", area);
        cases.push_back({name, {}, true});
        if (area < 14) {
            std::snprintf(name, sizeof name, "Map_Anim_%02d_%02d", area, area + 1);
            cases.push_back({name, {"map-anim-done"}, true});
        }
    }
    for (int k = 0; k < 7; ++k) {
        if (k < 6) {
            cases.push_back({"SC_Gem_Highlight_" + std::to_string(k), {}, true});
            cases.push_back({"sc_gems_100_" + std::to_string(k), {}, true});
        }
        cases.push_back({"SC_Travel_" + std::to_string(k), {}, true});
    }
    for (const Case& c : cases) {
        Movie* m = movie_index_get(c.movie.c_str());
        ASSERT_NE(m, nullptr) << c.movie;
        EXPECT_EQ(commands_of(m), c.commands) << c.movie;
        if (c.endless) {
            EXPECT_TRUE(movie_is_endless(m)) << c.movie;
            continue;
        }
        // A sound counts as endless to movie_is_endless, so the ones that
        // must end are played: within a second on a clock of their own.
        Movie* run = movie_instance(m);
        MovieClock clock;
        clock.now = 1;
        movie_start(run, &clock);
        for (; clock.now <= 1000 && !movie_is_done(run); clock.now += 10)
            movie_update(run, &clock);
        EXPECT_TRUE(movie_is_done(run)) << c.movie << " should end by itself";
        movie_free(run);
        movie_reports_clear();
    }

    // The texts the game fills: one display-text per number.
    const std::pair<const char*, uint32_t> slots[] = {
        {"%SC_Stats_Text", 5}, {"%SC_Gems_Text", 6}, {"%GO_Stats_Text", 6}};
    for (const auto& [slot, count] : slots) {
        Movie* m = movie_named(slot, MovieKind::parallel);
        ASSERT_NE(m, nullptr) << slot;
        EXPECT_TRUE(m->flags & MOVIE_MONAD) << slot;
        dyn_array* kids = movie_children(m);
        ASSERT_EQ(kids->count, count) << slot;
        for (uint32_t i = 0; i < count; ++i) {
            auto* text = movie_if<MovieDisplayText>(static_cast<Movie*>(dyn_array_at(kids, i)));
            ASSERT_NE(text, nullptr) << slot << " " << i;
            EXPECT_NE(text->glyph_set, nullptr) << slot << " " << i;
        }
    }
    Movie* next = movie_named("sctravel_nam", MovieKind::display_text);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->flags & MOVIE_MONAD);

    // The area picture goes into the travel card's "SCTHUMB" slot.
    for (const char* panel : {"SC_Travel_In", "SC_Travel", "SC_Travel_Out"}) {
        Movie* m = movie_index_get(panel);
        ASSERT_NE(m, nullptr) << panel;
        EXPECT_NE(movie_find_slot_any(movie_cargo(m), "SCTHUMB"), nullptr) << panel;
    }
    // The spots whose positions the game copies, on the card's panel.
    for (const char* spot : {"SC_Animal_1_of_1", "SC_Animal_1_of_2", "SC_Animal_2_of_2", "SC_Treasure_1_of_1"}) {
        Movie* m = movie_index_get(spot);
        ASSERT_NE(m, nullptr) << spot;
        EXPECT_GT(m->pos0.x, 150.f) << spot;
        EXPECT_LT(m->pos0.x, 650.f) << spot;
        EXPECT_GT(m->pos0.y, 150.f) << spot;
        EXPECT_LT(m->pos0.y, 450.f) << spot;
    }
    EXPECT_NE(movie_index_get("Preload-game_over"), nullptr);
    for (const char* sound : {"Audio-Map-Travel", "Audio-Map-Unlock", "Audio-Perfect-All", "Audio-Congrats"}) {
        auto* s = movie_if<MovieSound>(movie_named(sound, MovieKind::sound));
        ASSERT_NE(s, nullptr) << sound;
        EXPECT_NE(wad_find(wad_, s->file), nullptr) << sound;
    }
}

TEST_F(DataScripts, BrickPicturesHaveOnePerHitAtTheBrickSize)
{
    struct Picture {
        unsigned id, w, h, nhits;
    };
    const Picture pictures[] = {
        {1, 1, 1, 2}, {2, 2, 2, 3}, {3, 1, 1, 0}, {4, 2, 1, 2}, {5, 2, 2, 2},
        {6, 1, 1, 1}, {7, 1, 1, 2}, {8, 1, 1, 2}, {9, 1, 2, 2}, {20, 2, 1, 1}, {21, 2, 1, 1},
        {22, 2, 1, 1}, {23, 2, 1, 1}, {24, 2, 1, 1}, {25, 2, 1, 1},
    };
    for (const Picture& p : pictures)
        expect_brick_pictures(p.id, p.w, p.h, p.nhits);
}

// The plain coloured bricks' looks: every size up to 3 x 3 cells at every
// crack level, each the brick's colour in fill-rects under a picture of the
// brick's exact size placed by its top-left corner; and no plain brick of a
// level is larger, so none falls back to the bare frame.
TEST_F(DataScripts, PlainBricksHaveALookForEverySizeTheLevelsUse)
{
    for (unsigned w = 1; w <= 3; ++w) {
        for (unsigned h = 1; h <= 3; ++h) {
            for (unsigned level = 0; level <= 3; ++level) {
                char name[32];
                std::snprintf(name, sizeof name, "Brick_Plain_%ux%u_%u", w, h, level);
                Movie* m = movie_index_get(name);
                ASSERT_NE(m, nullptr) << name;
                EXPECT_NE(movie_find_by_kind(m, MovieKind::fill_rect), nullptr) << name << " shows no colour";
                auto* d = movie_if<MovieDisplay>(movie_find_by_kind(m, MovieKind::display));
                ASSERT_NE(d, nullptr) << name;
                EXPECT_TRUE(d->topleft) << name;
                expect_cells_picture(d, w, h, name);
            }
        }
    }
    Wad* saved = the_wad;
    the_wad = wad_;
    levels_load_all();
    the_wad = saved;
    for (int a = 0; a < LEVEL_AREAS; ++a) {
        for (int l = 0; l < LEVEL_LEVELS; ++l) {
            for (const brick_def& d : level_table[a][l].cells) {
                if (!d.owner && !brick_def_is_empty(d) && d.movie_id == 0) {
                    EXPECT_TRUE(d.width <= 3 && d.height <= 3)
                        << "level " << a << "_" << l << ": a plain brick of " << unsigned{d.width} << " x "
                        << unsigned{d.height} << " cells has no look";
                }
            }
        }
    }
}

// Every picture the palette offers a level designer is drawn for every hit
// at the size the palette gives it.
TEST_F(DataScripts, EveryPalettePictureIsDrawnAtItsPaletteSize)
{
    Wad* saved = the_wad;
    the_wad = wad_;
    palette_load();
    the_wad = saved;
    ASSERT_GT(palette_pictures, 0);
    std::set<unsigned> seen;
    for (int i = 0; i < palette_pictures; ++i) {
        const brick_def& p = palette[PALETTE_COLOURS + i];
        EXPECT_TRUE(seen.insert(p.movie_id).second) << "editor/palette.txt lists picture " << p.movie_id << " twice";
        expect_brick_pictures(p.movie_id, p.width, p.height, p.nhits);
    }
}

// Each area's field backdrop stays until the game replaces it; a picture
// brick with a burst of its own (pictures 10, 11, 12 and 15) has its bursts,
// which end by themselves and report nothing.
TEST_F(DataScripts, AreasHaveTheirBackdropsAndSpecialBricksTheirBursts)
{
    for (int a = 0; a < LEVEL_AREAS; ++a) {
        char name[16];
        std::snprintf(name, sizeof name, "Game_Area_%02d", a);
        Movie* m = movie_index_get(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_TRUE(movie_is_endless(m)) << name;
        EXPECT_TRUE(commands_of(m).empty()) << name;
    }
    struct Special {
        unsigned id;
        std::vector<const char*> bursts;
    };
    const Special specials[] = {
        {10, {"ACR010_0", "ACR010_1"}},
        {11, {"ACR011_0"}},
        {12, {"ACR012_0"}},
        {15, {"ACR015_0", "ACR015_1"}},
    };
    for (const Special& s : specials) {
        char first[16];
        std::snprintf(first, sizeof first, "B%03u0", s.id);
        ASSERT_NE(movie_index_get(first), nullptr) << first;
        for (const char* burst : s.bursts) {
            Movie* m = movie_index_get(burst);
            ASSERT_NE(m, nullptr) << first << " breaks with " << burst;
            EXPECT_FALSE(movie_is_endless(m)) << burst;
            EXPECT_TRUE(commands_of(m).empty()) << burst;
        }
    }
}

}  // namespace
