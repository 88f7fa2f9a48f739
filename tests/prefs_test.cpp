#include "files/prefs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <sys/resource.h>

#include "dyn_array.h"
#include "kvx_game_methods.h"
#include "pool.h"
#include "test_support.h"
#include "text.h"
#include "tobo.h"

namespace {

namespace fs = std::filesystem;

struct Quit {
    int status;
};
[[noreturn]] void throw_quit(int status) { throw Quit{status}; }

std::string scrambled(const std::string& plain)
{
    std::string s = plain;
    for (char& c : s)
        if (c != '\n')
            c = static_cast<char>(c | 0x80);
    return s;
}

std::string unscrambled(const std::string& bytes)
{
    std::string s = bytes;
    for (char& c : s)
        c = static_cast<char>(c & 0x7f);
    return s;
}

// Every key=value line of a file's content, the order ignored.
std::map<std::string, std::string> lines_of(const std::string& text)
{
    std::map<std::string, std::string> m;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            m[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    return m;
}

const char* table_value(const char* key) { return static_cast<const char*>(hash_get_text(&prefs_table, key)); }

class PrefsTest : public ::testing::Test {
protected:
    std::string dir;
    std::string file;
    void SetUp() override
    {
        dir = test_temp_dir("prefs");
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        file = dir + "/quillo-games/tamsi-voro/tamsi.cnf";
        engine_settings_reset();
        engine_set_exit_function(throw_quit);
        prefs_reset();
    }
    void TearDown() override
    {
        prefs_reset();
        engine_set_exit_function(nullptr);
        engine_settings_reset();
    }
    void load(const std::string& bytes)
    {
        ASSERT_TRUE(test_write_file(file, bytes));
        prefs_load();
    }
    // The status prefs_save ended the program with; -1 when it returned.
    static int save_exit_status()
    {
        try {
            prefs_save();
        } catch (const Quit& q) {
            return q.status;
        }
        return -1;
    }
};

TEST_F(PrefsTest, MissingFileKeepsTheInitialValues)
{
    screen_width = 1024;
    screen_height = 768;
    prefs_load();
    EXPECT_EQ(fullscreen, 1);
    EXPECT_EQ(audio_on, 1);
    EXPECT_FLOAT_EQ(music_volume, 0.75f);
    EXPECT_FLOAT_EQ(effects_volume, 0.75f);
    EXPECT_EQ(screen_depth, 0);
    EXPECT_EQ(screen_name, nullptr);
    EXPECT_EQ(location, nullptr);
    EXPECT_EQ(screen_width, 800);  // the size is always forced
    EXPECT_EQ(screen_height, 600);
    EXPECT_STREQ(prefs_path, file.c_str());
}

TEST_F(PrefsTest, ScrambledAndPlainFilesReadAlike)
{
    const std::string plain =
        "pref-bpp=0x20\n"
        "pref-fullscreen=false\n"
        "pref-audio=true\n"
        "pref-music-volume=0.25\n"
        "pref-effects-volume=0.5\n"
        "pref-screen-name=Mira K\n"
        "pref-location=Lisbon\n";
    for (const std::string& bytes : {plain, scrambled(plain)}) {
        prefs_reset();
        engine_settings_reset();
        load(bytes);
        EXPECT_EQ(screen_depth, 32);
        EXPECT_EQ(fullscreen, 0);
        EXPECT_EQ(audio_on, 1);
        EXPECT_FLOAT_EQ(music_volume, 0.25f);
        EXPECT_FLOAT_EQ(effects_volume, 0.5f);
        ASSERT_NE(screen_name, nullptr);
        EXPECT_STREQ(screen_name, "Mira K");
        ASSERT_NE(location, nullptr);
        EXPECT_STREQ(location, "Lisbon");
    }
}

TEST_F(PrefsTest, ValueParsing)
{
    struct Case {
        const char* line;
        int depth, full, audio;
        float music;
    };
    const Case cases[] = {
        {"pref-fullscreen=TRUE\n", 0, 0, 1, 0.75f},   // only the exact "true" counts
        {"pref-fullscreen=true\n", 0, 1, 1, 0.75f},
        {"pref-fullscreen=1\n", 0, 0, 1, 0.75f},
        {"  pref-audio  =  false  \n", 0, 1, 0, 0.75f},  // trimmed key and value
        {"pref-audio\t=\tfalse\r\n", 0, 1, 0, 0.75f},
        {"pref-bpp=16\n", 16, 1, 1, 0.75f},
        {"pref-bpp=010\n", 8, 1, 1, 0.75f},            // a leading zero is octal
        {"pref-bpp=-24bits\n", -24, 1, 1, 0.75f},      // up to the first misfit
        {"pref-bpp=\n", 0, 1, 1, 0.75f},               // empty value ignored
        {"=pref-bpp=16\n", 0, 1, 1, 0.75f},            // empty key ignored
        {"pref-bpp 16\n", 0, 1, 1, 0.75f},             // no "=" ignored
        {"pref-music-volume=0.125\n", 0, 1, 1, 0.125f},
        {"pref-music-volume=7\n", 0, 1, 1, 1.0f},      // kept within 0..1
        {"pref-music-volume=-1\n", 0, 1, 1, 0.0f},
        {"pref-music-volume=nan\n", 0, 1, 1, 0.75f},   // not a usable number
        {"pref-music-volume=inf\n", 0, 1, 1, 0.75f},
        {"pref-audio=true\npref-audio=false\n", 0, 1, 0, 0.75f},  // the later line wins
    };
    for (const Case& c : cases) {
        prefs_reset();
        engine_settings_reset();
        load(c.line);
        EXPECT_EQ(screen_depth, c.depth) << c.line;
        EXPECT_EQ(fullscreen, c.full) << c.line;
        EXPECT_EQ(audio_on, c.audio) << c.line;
        EXPECT_FLOAT_EQ(music_volume, c.music) << c.line;
    }
}

TEST_F(PrefsTest, TrimmedAudioLineKeepsKeyAndValue)
{
    load(" pref-audio = false \n");
    ASSERT_NE(table_value("pref-audio"), nullptr);
    EXPECT_STREQ(table_value("pref-audio"), "false");
    EXPECT_EQ(audio_on, 0);
}

TEST_F(PrefsTest, GarbageLinesAreIgnored)
{
    std::string bytes;
    bytes += "\x01\x02\xff\xfe garbage\n";
    bytes += "no equals sign here\n";
    bytes += "=\n";
    bytes += "   =value\n";
    bytes += "key=   \n";
    bytes += std::string(300, 'k') + "\n";  // long line without "="
    bytes += std::string(4, '\0') + "\n";
    bytes += "pref-audio=false\n";
    load(bytes);
    EXPECT_EQ(audio_on, 0);
    // Only the one good line reached the table.
    dyn_array values;
    hash_values(&prefs_table, &values);
    EXPECT_EQ(values.count, 1u);
    dyn_array_clear(&values);
}

TEST_F(PrefsTest, OverLongLinePlantsNothing)
{
    // The first 127 bytes are the line; the rest of it, however it looks,
    // is dropped instead of being read as a line of its own.
    const std::string value(127 - 14, 'a');
    struct Case {
        const char* name;
        std::string tail;
    };
    const Case cases[] = {
        {"a key right at the cut", "pref-audio=false"},
        {"a key one buffer further on", std::string(127, 'b') + "pref-audio=false"},
        {"a key after a cut inside a scrambled tail", "\xf0\xf2\xe5\xe6=\xe6\xe1\xec\xf3\xe5"},
    };
    for (const Case& c : cases) {
        prefs_reset();
        engine_settings_reset();
        load("pref-location=" + value + c.tail + "\npref-fullscreen=false\n");
        ASSERT_NE(location, nullptr) << c.name;
        EXPECT_EQ(std::string(location), value) << c.name;
        EXPECT_EQ(audio_on, 1) << c.name;
        EXPECT_EQ(table_value("pref-audio"), nullptr) << c.name;
        EXPECT_EQ(table_value("pref"), nullptr) << c.name;
        EXPECT_EQ(fullscreen, 0) << c.name;  // the next line is read as usual
    }
}

TEST_F(PrefsTest, ZeroByteOrLineEndInsideALineEndsOnlyThatLinesValue)
{
    std::string bytes = "pref-location=Mars";
    bytes += '\0';
    bytes += "pref-audio=false\n";
    bytes += "pref-screen-name=Ann";
    bytes += '\x80';  // a scrambled zero
    bytes += "pref-music-volume=0.1\n";
    bytes += "pref-fullscreen=false\n";
    bytes += "mystery=one\x8a" "pref-bpp=8\n";  // a scrambled line feed ends a value too
    load(bytes);
    EXPECT_STREQ(table_value("mystery"), "one");
    EXPECT_EQ(screen_depth, 0);
    ASSERT_NE(location, nullptr);
    EXPECT_STREQ(location, "Mars");
    ASSERT_NE(screen_name, nullptr);
    EXPECT_STREQ(screen_name, "Ann");
    EXPECT_EQ(audio_on, 1);
    EXPECT_FLOAT_EQ(music_volume, 0.75f);
    EXPECT_EQ(fullscreen, 0);
}

TEST_F(PrefsTest, ManyUnknownKeysAreBounded)
{
    std::string bytes;
    for (uint32_t i = 0; i < CONFIG_MAX_NEW_KEYS + 500; ++i)
        bytes += "junk-" + std::to_string(i) + "=x\n";
    bytes += "junk-3=replaced\n";  // a key already read still takes its new value
    load(bytes);
    dyn_array values;
    hash_values(&prefs_table, &values);
    EXPECT_EQ(values.count, CONFIG_MAX_NEW_KEYS);
    dyn_array_clear(&values);
    EXPECT_STREQ(table_value("junk-3"), "replaced");
    EXPECT_EQ(table_value(("junk-" + std::to_string(CONFIG_MAX_NEW_KEYS)).c_str()), nullptr);
}

TEST_F(PrefsTest, LoadRemovesWhatACrashedSaveLeft)
{
    ASSERT_TRUE(test_write_file(file + ".Qx7aB2", "pref-audio=false\n"));  // a save killed before its rename
    load("pref-fullscreen=false\n");
    EXPECT_FALSE(std::filesystem::exists(file + ".Qx7aB2"));
    EXPECT_EQ(audio_on, 1);
    EXPECT_EQ(fullscreen, 0);
}

TEST_F(PrefsTest, HighBitBytesAreReadAsSevenBit)
{
    // A mixture: some bytes scrambled, some not, read as the plain text.
    std::string line = "pref-fullscreen=false\n";
    for (size_t i = 0; i + 1 < line.size(); i += 2)
        line[i] = static_cast<char>(line[i] | 0x80);
    load(line);
    EXPECT_EQ(fullscreen, 0);
}

TEST_F(PrefsTest, SaveWritesScrambledLinesAndKeepsUnknownKeys)
{
    load("pref-bpp=16\nmystery-key = kept value\n");
    fullscreen = 0;
    audio_on = 0;
    music_volume = 0.5f;
    effects_volume = 0.3333f;
    prefs_save();
    std::string bytes = test_read_file(file);
    ASSERT_FALSE(bytes.empty());
    // Every byte but the line feed has its high bit set; no carriage return.
    for (char c : bytes) {
        if (c == '\n')
            continue;
        EXPECT_TRUE(static_cast<unsigned char>(c) & 0x80);
    }
    EXPECT_EQ(bytes.find('\r' | 0x80), std::string::npos);
    auto m = lines_of(unscrambled(bytes));
    const std::map<std::string, std::string> expected = {
        {"pref-bpp", "16"},
        {"pref-fullscreen", "false"},
        {"pref-audio", "false"},
        {"pref-music-volume", "0.500"},
        {"pref-effects-volume", "0.333"},
        {"mystery-key", "kept value"},
    };
    EXPECT_EQ(m, expected);  // no scoreboard name or place without one
    // The written file reads back to the same settings.
    prefs_reset();
    engine_settings_reset();
    prefs_load();
    EXPECT_EQ(fullscreen, 0);
    EXPECT_EQ(audio_on, 0);
    EXPECT_EQ(screen_depth, 16);
    EXPECT_FLOAT_EQ(music_volume, 0.5f);
    EXPECT_STREQ(table_value("mystery-key"), "kept value");
}

TEST_F(PrefsTest, ScoreboardTextsAreWrittenOnlyWhenSet)
{
    load("pref-screen-name=Old Name\npref-location=Here\n");
    pool_free(screen_name);
    screen_name = nullptr;  // the player logged out
    prefs_save();
    auto m = lines_of(unscrambled(test_read_file(file)));
    EXPECT_EQ(m.count("pref-screen-name"), 0u);
    EXPECT_EQ(m["pref-location"], "Here");
    // A name with a line end would smuggle in a line of its own: not written.
    pool_free(location);
    location = text_dup("Here\npref-fullscreen=false");
    prefs_save();
    m = lines_of(unscrambled(test_read_file(file)));
    EXPECT_EQ(m.count("pref-location"), 0u);
    EXPECT_EQ(m["pref-fullscreen"], "true");
}

TEST_F(PrefsTest, PlainWriteAndStripMode)
{
    hash_table t;
    hash_init(&t, 0);
    hash_set_text(&t, "a", text_dup("1 2"));
    hash_set_text(&t, "b", text_dup(""));  // empty values are not written
    std::string path = dir + "/plain.cnf";
    ASSERT_EQ(config_file_write(path.c_str(), &t, 0), 1);
    EXPECT_EQ(test_read_file(path), "a=1 2\n");
    hash_clear(&t, 1);

    ASSERT_TRUE(test_write_file(path, " k e y = v\ta l \n"));
    hash_init(&t, 0);
    ASSERT_EQ(config_file_read(path.c_str(), CONFIG_STRIP, &t), 1);
    EXPECT_STREQ(static_cast<const char*>(hash_get_text(&t, "key")), "val");
    hash_clear(&t, 1);

    // Unopenable file: 0 and the table untouched.
    hash_init(&t, 0);
    EXPECT_EQ(config_file_read((dir + "/none.cnf").c_str(), CONFIG_TRIM, &t), 0);
    EXPECT_EQ(t.buckets, nullptr);
}

TEST_F(PrefsTest, FailedWriteLeavesTheOldFile)
{
    load("pref-audio=false\n");
    prefs_save();
    const std::string before = test_read_file(file);
    // A file-size limit makes every write past 8 bytes fail, as a full disk
    // would.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit tight = old_limit;
    tight.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    audio_on = 1;
    int result = config_file_write(prefs_path, &prefs_table, 1);
    int status = save_exit_status();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(test_read_file(file), before);
    // No temporary file is left behind.
    int files = 0;
    for (const auto& e : fs::directory_iterator(fs::path(file).parent_path()))
        files += e.path().filename().string().starts_with("tamsi.cnf") ? 1 : 0;
    EXPECT_EQ(files, 1);
}

// The per-user folder deleted while the game runs is made again before a
// save, which then writes the settings; a folder that cannot be made still
// makes the save fail loudly.
TEST_F(PrefsTest, SaveMakesTheFolderAgainWhenItWasDeleted)
{
    load("pref-audio=false\n");
    fs::remove_all(dir + "/quillo-games");
    ASSERT_FALSE(fs::exists(fs::path(file).parent_path()));
    music_volume = 0.25f;
    prefs_save();
    EXPECT_EQ(lines_of(unscrambled(test_read_file(file)))["pref-music-volume"], "0.250");
    EXPECT_EQ(lines_of(unscrambled(test_read_file(file)))["pref-audio"], "false");

    // A plain file where the folder belongs: the folder cannot be made.
    fs::remove_all(dir + "/quillo-games");
    ASSERT_TRUE(test_write_file(dir + "/quillo-games", "in the way"));
    EXPECT_EQ(save_exit_status(), 1);
    fs::remove(dir + "/quillo-games");
}

TEST_F(PrefsTest, GameHooksLoadAndSave)
{
    game_methods = &engine_methods;
    resolve_game_methods();
    load("pref-fullscreen=false\n");
    prefs_reset();
    engine_settings_reset();
    game_methods->load_config();
    EXPECT_EQ(fullscreen, 0);
    effects_volume = 0.1f;
    game_methods->save_state();
    EXPECT_EQ(lines_of(unscrambled(test_read_file(file)))["pref-effects-volume"], "0.100");
    game_methods = &engine_methods;
}

}  // namespace
