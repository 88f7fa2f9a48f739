/*
 * Tests the sound module: a registry of named sound records, loading sounds and music from an
 * archive or the working directory, volumes, playing, and how music start arguments map onto the
 * mixer. Each fixture test starts from an empty registry, enters a fresh temporary folder so that
 * relative paths such as snd/a.wav resolve there, and opens SDL audio; TearDown undoes these
 * steps. Fatal errors go through the engine's exit function, which the fixture replaces with one
 * that throws Quit, so expect_fatal can catch the status and the captured standard error.
 */
#include "kvx_snd.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kvx_game_methods.h"
#include "pool.h"
#include "test_support.h"
#include "wad.h"

namespace fs = std::filesystem;

namespace {

// A tiny PCM WAV file: 16-bit mono at 22050 Hz, `samples` samples of a ramp.
std::string make_wav(uint32_t samples)
{
    // Little-endian encoding: each cast keeps only the low byte of the shifted value, so 22050
    // (0x5622) becomes the bytes 0x22, 0x56, 0, 0.
    auto le32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    auto le16 = [](uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
    std::string pcm;
    // Each sample is i * 300 cut to 16 bits, so the ramp wraps around: sample 219 gives 65700,
    // stored as 164.
    for (uint32_t i = 0; i < samples; ++i)
        pcm += le16(static_cast<uint16_t>(i * 300));
    // The fmt fields in order: PCM format 1, one channel, 22050 Hz, a byte rate of 22050 * 2 (two
    // bytes per mono frame), a block align of 2 and 16 bits per sample.
    std::string fmt = le16(1) + le16(1) + le32(22050) + le32(22050 * 2) + le16(2) + le16(16);
    // The fmt chunk is always 16 bytes; the data chunk's size is the PCM byte count, so 200 for
    // 100 samples.
    std::string body = "WAVE" + std::string("fmt ") + le32(16) + fmt + "data" + le32(static_cast<uint32_t>(pcm.size())) + pcm;
    // The RIFF size counts everything after its own field (36 + PCM bytes), so make_wav(100) gives
    // a size of 236 and a 244-byte string.
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

struct Quit {
    int status;
};
// Throwing unwinds out of the code under test instead of ending the test process, and it honours
// the exit function's no-return contract.
[[noreturn]] void throw_quit(int status) { throw Quit{status}; }

// Runs fn, expecting a fatal error; returns what it wrote on standard error.
template <typename Fn>
std::string expect_fatal(Fn fn)
{
    testing::internal::CaptureStderr();
    // If fn returns without a fatal error, status stays -1 and the check below fails.
    int status = -1;
    try {
        fn();
    } catch (const Quit& q) {
        status = q.status;
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1) << err;
    return err;
}

// An archive written into the test's folder and opened like data.wad.
class TestWad {
public:
    // The WadSource entries point into the strings of `entries`, which stay alive for the whole
    // write.
    TestWad(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
    {
        std::vector<WadSource> sources;
        for (auto& [name, data] : entries)
            sources.push_back({name.c_str(), data.data(), static_cast<uint32_t>(data.size())});
        EXPECT_TRUE(wad_write_file(path.c_str(), sources));
        file_ = std::fopen(path.c_str(), "rb");
        wad_ = wad_open(file_);
    }
    // The archive handle was opened on file_, so it is closed before the file.
    ~TestWad()
    {
        wad_close(wad_);
        std::fclose(file_);
    }
    Wad* wad() const { return wad_; }

private:
    FILE* file_ = nullptr;
    Wad* wad_ = nullptr;
};

class SndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty registry makes the first snd_add get id 0, which RegistryNamesAndIds relies on.
        snd_reset();
        engine_set_exit_function(throw_quit);
        old_dir_ = fs::current_path();
        dir_ = test_temp_dir("kvx_snd");
        fs::current_path(dir_);
        // The mixer runs at 16-bit stereo, so every loaded chunk takes four bytes per source
        // sample.
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 1024), 0) << Mix_GetError();
    }
    void TearDown() override
    {
        // Loaded chunks and music are released before the mixer closes.
        snd_reset();
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        fs::current_path(old_dir_);
        engine_set_exit_function(nullptr);
        // Some tests turn warnings on; unsetting the variable keeps that from reaching later
        // tests.
        unsetenv("KVX_WARNINGS");
    }
    fs::path old_dir_;
    std::string dir_;
};

// Registry ------------------------------------------------------------------

TEST_F(SndTest, RegistryNamesAndIds)
{
    // An unknown name gives SOUND_ID_NONE and a null name, and every lookup through that handle
    // finds nothing.
    SoundId none = snd_lookup("Audio-Nothing");
    EXPECT_EQ(none.id, SOUND_ID_NONE);
    EXPECT_EQ(none.name, nullptr);
    EXPECT_EQ(snd_get_by_id(none), nullptr);
    EXPECT_EQ(snd_find("Audio-Nothing"), nullptr);

    SoundId a = snd_add("Audio-A", "snd/a.wav");
    SoundId b = snd_add("Audio-B", "snd/b.wav");
    EXPECT_EQ(a.id, 0);
    EXPECT_EQ(b.id, 1);
    EXPECT_EQ(a.extra, nullptr);
    Sound* sb = snd_find("Audio-B");
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(b.name, sb->name);  // the handle shares the registry's text
    EXPECT_STREQ(sb->file, "snd/b.wav");
    EXPECT_EQ(sb->chunk, nullptr);
    EXPECT_EQ(snd_lookup("Audio-A").id, 0);
    EXPECT_EQ(snd_lookup("audio-a").id, SOUND_ID_NONE);  // case counts

    struct IdCase {
        SoundId id;
        Sound* expected;
    };
    // snd_get_by_id tries the handle's name first and uses the index only when the name is null or
    // unknown; SOUND_ID_NONE or an index at or past the registry's count gives null.
    const IdCase cases[] = {
        {{"Audio-B", 0, nullptr}, sb},                 // the name wins over a stale index
        {{"Unknown", 1, nullptr}, sb},                 // unknown name: the index serves
        {{nullptr, 0, nullptr}, snd_find("Audio-A")},
        {{"Unknown", SOUND_ID_NONE, nullptr}, nullptr},
        {{"Unknown", 2, nullptr}, nullptr},            // beyond the registry
    };
    for (const IdCase& c : cases)
        EXPECT_EQ(snd_get_by_id(c.id), c.expected) << (c.id.name ? c.id.name : "null") << " " << c.id.id;
}

TEST_F(SndTest, DuplicateNameIsFatal)
{
    snd_add("Audio-A", "snd/a.wav");
    std::string err = expect_fatal([] { snd_add("Audio-A", "snd/other.wav"); });
    // A result of 0 from rfind(..., 0) means the message starts with this text.
    EXPECT_EQ(err.rfind("Error: ADD_SOUND name \"Audio-A\" already added. (in function snd_add", 0), 0u) << err;
    // The rejected add leaves no second entry.
    EXPECT_EQ(sound_registry.count, 1u);
}

TEST_F(SndTest, SameFileFromTwoElementsIsRegisteredOnce)
{
    // What the movie library does for each sound element.
    auto register_file = [](const char* file) {
        // The file path doubles as the sound's name, so the second call finds the first record and
        // adds nothing.
        Sound* s = snd_find(file);
        if (!s)
            s = snd_get_by_id(snd_add(file, file));
        return s;
    };
    Sound* first = register_file("snd/click.wav");
    Sound* second = register_file("snd/click.wav");
    EXPECT_EQ(first, second);
    EXPECT_EQ(sound_registry.count, 1u);
}

TEST_F(SndTest, RecordsStayPutWhileTheRegistryGrows)
{
    // The pointer is taken before 99 more adds, to show that growth never moves an existing
    // record.
    Sound* first = snd_get_by_id(snd_add("s0", "f0"));
    for (int i = 1; i < 100; ++i)
        snd_add(("s" + std::to_string(i)).c_str(), "f");
    EXPECT_EQ(snd_find("s0"), first);
    EXPECT_STREQ(first->name, "s0");
    EXPECT_EQ(snd_find("s99")->id, 99);
}

// Loading -------------------------------------------------------------------

TEST_F(SndTest, SoundLoadsFromTheArchiveFirst)
{
    // The file system holds undecodable data under the same name: only the
    // archive's copy can load.
    ASSERT_TRUE(test_write_file(dir_ + "/snd/a.wav", "not a wav"));
    TestWad w(dir_ + "/data.wad", {{"snd/a.wav", make_wav(100)}});
    Sound* s = snd_get_by_id(snd_add("Audio-A", "snd/a.wav"));
    EXPECT_EQ(snd_load(s, w.wad()), 1);
    ASSERT_NE(s->chunk, nullptr);
    // 100 mono 16-bit samples become 100 * 2 channels * 2 bytes = 400 bytes.
    EXPECT_EQ(s->chunk->alen, 100u * 4);  // converted to 16-bit stereo
    Mix_Chunk* loaded = s->chunk;
    snd_load(s, w.wad());  // already loaded: kept
    EXPECT_EQ(s->chunk, loaded);
    snd_unload(s);
    EXPECT_EQ(s->chunk, nullptr);
    // Unloading twice, or unloading null, has no effect.
    snd_unload(s);
    snd_unload(nullptr);
}

TEST_F(SndTest, SoundFallsBackToTheWorkingDirectory)
{
    ASSERT_TRUE(test_write_file(dir_ + "/snd/b.wav", make_wav(50)));
    TestWad w(dir_ + "/data.wad", {{"snd/other.wav", make_wav(10)}});
    // Runs once with an archive that lacks the file and once with no archive; both fall back to
    // the file on disk and warn.
    for (Wad* wad : {w.wad(), static_cast<Wad*>(nullptr)}) {
        Sound* s = snd_get_by_id(snd_add(wad ? "with-wad" : "no-wad", "snd/b.wav"));
        // The "not in wad" warning only appears while KVX_WARNINGS is set.
        setenv("KVX_WARNINGS", "1", 1);
        testing::internal::CaptureStderr();
        snd_load(s, wad);
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(s->chunk, nullptr);
        EXPECT_EQ(s->chunk->alen, 50u * 4);
        EXPECT_NE(err.find("Sound file \"snd/b.wav\" not in wad."), std::string::npos) << err;
    }
}

TEST_F(SndTest, MissingOrUndecodableSoundIsFatal)
{
    // A bare RIFF header with no chunks, which the decoder cannot read.
    TestWad w(dir_ + "/data.wad", {{"snd/bad.wav", "RIFF\x04\0\0\0WAVE"}});
    struct Case {
        const char* file;
    };
    for (const char* file : {"snd/bad.wav", "snd/none.wav"}) {
        Sound* s = snd_get_by_id(snd_add(file, file));
        std::string err = expect_fatal([&] { snd_load(s, w.wad()); });
        std::string want = std::string("Error: Failed to read sound data for \"") + file + "\". ";
        EXPECT_EQ(err.rfind(want, 0), 0u) << err;
        // SDL's own error text sits between the expected prefix and the function note, so the note
        // must start past the prefix.
        EXPECT_GT(err.find(" (in function snd_load"), want.size()) << "SDL's error text follows: " << err;
        EXPECT_EQ(s->chunk, nullptr);
    }
}

TEST_F(SndTest, MusicLoadsFromTheArchiveAndFromFiles)
{
    ASSERT_TRUE(test_write_file(dir_ + "/music/file.wav", make_wav(2000)));
    TestWad w(dir_ + "/data.wad", {{"music/arch.wav", make_wav(4000)}});
    EXPECT_EQ(music_find("music/arch.wav"), nullptr);
    // music_load returns 1 on success, and the archive entry is found before any file.
    EXPECT_EQ(music_load("music/arch.wav", w.wad()), 1);
    Mix_Music* arch = music_find("music/arch.wav");
    ASSERT_NE(arch, nullptr);
    music_load("music/arch.wav", w.wad());
    EXPECT_EQ(music_find("music/arch.wav"), arch);  // loaded once

    music_load("music/file.wav", w.wad());
    ASSERT_NE(music_find("music/file.wav"), nullptr);

    music_play(arch, 0, 0, 0);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    // A fade of 0 ms stops the music at once.
    music_fade_out(0);
    EXPECT_EQ(Mix_PlayingMusic(), 0);

    music_unload("music/arch.wav");
    EXPECT_EQ(music_find("music/arch.wav"), nullptr);
    // Unloading again, with an empty name or with a name that was never loaded has no effect.
    music_unload("music/arch.wav");
    music_unload("");
    music_unload("never-loaded");
    // Loadable again after unloading: the table entry is reused.
    music_load("music/arch.wav", w.wad());
    EXPECT_NE(music_find("music/arch.wav"), nullptr);
}

TEST_F(SndTest, UnloadingMusicReleasesItsArchiveCopy)
{
    // A piece small enough for a pool size class of its own, so that the
    // class's free list shows the copy coming back.
    const std::string wav = make_wav(100);
    // The pool size class of the archive copy, (size - 1) / POOL_STEP; for this 244-byte file that
    // is 243 / POOL_STEP.
    const int k = static_cast<int>((wav.size() - 1) / POOL_STEP);
    ASSERT_LT(k, POOL_CLASSES);
    TestWad w(dir_ + "/data.wad", {{"music/small.wav", wav}});
    for (bool by_reset : {false, true}) {
        music_load("music/small.wav", w.wad());
        ASSERT_NE(music_find("music/small.wav"), nullptr);
        // The free count is read while the copy is in use; releasing the music must add exactly
        // one block back.
        size_t loaded = pool_free_count(k);
        if (by_reset)
            snd_reset();
        else
            music_unload("music/small.wav");
        EXPECT_EQ(pool_free_count(k), loaded + 1) << (by_reset ? "snd_reset" : "music_unload");
    }
}

TEST_F(SndTest, MissingOrUndecodableMusicIsFatal)
{
    TestWad w(dir_ + "/data.wad", {{"music/bad.ogg", "OggS but not really"}});
    for (const char* name : {"music/bad.ogg", "music/none.ogg"}) {
        std::string err = expect_fatal([&] { music_load(name, w.wad()); });
        std::string want = std::string("Error: Failed to read music data for \"") + name + "\". ";
        EXPECT_EQ(err.rfind(want, 0), 0u) << err;
        EXPECT_EQ(music_find(name), nullptr);
    }
}

TEST_F(SndTest, WithAudioOffEveryLoadQuietlyDoesNothing)
{
    audio_set_enabled(0);
    EXPECT_EQ(audio_enabled(), 0);
    TestWad w(dir_ + "/data.wad", {{"snd/a.wav", make_wav(10)}, {"snd/bad.wav", "junk"}});
    for (const char* file : {"snd/a.wav", "snd/bad.wav", "snd/missing.wav"}) {
        Sound* s = snd_get_by_id(snd_add(file, file));
        // With audio off, even junk or missing files report success and load no chunk.
        EXPECT_EQ(snd_load(s, w.wad()), 1);
        EXPECT_EQ(s->chunk, nullptr);
        snd_set_volume(s, 0.5f);
        snd_play(s);
    }
    EXPECT_EQ(music_load("music/missing.ogg", w.wad()), 1);
    EXPECT_EQ(music_find("music/missing.ogg"), nullptr);
    // Passing -1 reads the music volume without changing it; the target is chosen to differ from
    // it, so an unchanged value shows the call did nothing.
    int before = Mix_VolumeMusic(-1);
    music_set_volume(before ? 0.0f : 1.0f);
    EXPECT_EQ(Mix_VolumeMusic(-1), before);
    audio_set_enabled(1);
    EXPECT_EQ(audio_enabled(), 1);
}

// Volumes and playing -------------------------------------------------------

TEST_F(SndTest, VolumesUseTheMixerScale)
{
    TestWad w(dir_ + "/data.wad", {{"snd/a.wav", make_wav(10)}});
    Sound* s = snd_get_by_id(snd_add("Audio-A", "snd/a.wav"));
    snd_load(s, w.wad());
    ASSERT_NE(s->chunk, nullptr);
    struct VolumeCase {
        float volume;
        int mixer;
    };
    // Volumes are scaled by 128 with truncation and clamping: 0.75 gives 96, 0.999 gives 127.87,
    // cut to 127, 2.0 clamps to 128 and -1.0 to 0.
    const VolumeCase cases[] = {{0.75f, 96}, {1.0f, 128}, {0.0f, 0}, {0.5f, 64}, {0.999f, 127}, {2.0f, 128}, {-1.0f, 0}};
    for (const VolumeCase& c : cases) {
        snd_set_volume(s, c.volume);
        EXPECT_EQ(Mix_VolumeChunk(s->chunk, -1), c.mixer) << c.volume;
        music_set_volume(c.volume);
        EXPECT_EQ(Mix_VolumeMusic(-1), c.mixer) << c.volume;
    }
}

TEST_F(SndTest, PlayUsesAFreeChannelAndOnlyWarnsWithoutOne)
{
    // 22050 samples last one second at 22050 Hz, so earlier plays are still running when the next
    // one starts.
    TestWad w(dir_ + "/data.wad", {{"snd/a.wav", make_wav(22050)}});
    Sound* s = snd_get_by_id(snd_add("Audio-A", "snd/a.wav"));
    snd_load(s, w.wad());
    // Two channels let the third play find none free.
    Mix_AllocateChannels(2);
    snd_play(s);
    EXPECT_EQ(Mix_Playing(-1), 1);
    snd_play(s);
    EXPECT_EQ(Mix_Playing(-1), 2);
    setenv("KVX_WARNINGS", "1", 1);
    testing::internal::CaptureStderr();
    snd_play(s);  // no channel left
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Error while playing sound \"Audio-A\": ", 0), 0u) << err;
    Mix_HaltChannel(-1);
    // Puts back the default channel count for later tests.
    Mix_AllocateChannels(MIX_CHANNELS);
    snd_play(nullptr);
}

// No fixture: music_start_for only computes values and needs no audio device.
TEST(MusicStart, LoopsFadeAndPosition)
{
    struct Case {
        int16_t loops;
        uint32_t fade, position;
        MusicStartKind kind;
        int mixer_loops, fade_ms;
        double position_s;
    };
    // Loop counts of zero or below map to -1 (loop forever); positive counts pass through. A fade
    // with no position chooses fade_in; any position chooses fade_in_pos, even with no fade, in
    // seconds: 15000 ms gives 15.0 and 1500 ms gives 1.5.
    const Case cases[] = {
        {0, 0, 0, MusicStartKind::play, -1, 0, 0.0},
        {-3, 0, 0, MusicStartKind::play, -1, 0, 0.0},
        {3, 2000, 0, MusicStartKind::fade_in, 3, 2000, 0.0},
        {1, 0, 15000, MusicStartKind::fade_in_pos, 1, 0, 15.0},
        {0, 500, 1500, MusicStartKind::fade_in_pos, -1, 500, 1.5},
        {32767, 0, 0, MusicStartKind::play, 32767, 0, 0.0},
    };
    for (const Case& c : cases) {
        MusicStart s = music_start_for(c.loops, c.fade, c.position);
        EXPECT_EQ(s.kind, c.kind) << c.loops << "/" << c.fade << "/" << c.position;
        EXPECT_EQ(s.loops, c.mixer_loops);
        EXPECT_EQ(s.fade_ms, c.fade_ms);
        EXPECT_NEAR(s.position_s, c.position_s, 0.001);
    }
    // Null music is accepted even though no mixer is open.
    music_play(nullptr, 0, 0, 0);  // accepted
}

}  // namespace
