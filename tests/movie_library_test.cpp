// Tests of the movie library: loading from a wad, the name index, lookup,
// reference resolution, resources and the sanity check.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "kvx_game_methods.h"
#include "kvx_snd.h"
#include "kvx_surface.h"
#include "movie.h"
#include "movie_library.h"
#include "movie_parse.h"
#include "test_support.h"
#include "wad.h"

namespace {

// Thrown by throw_quit, which SetUp installs as the engine's exit function, so a fatal stop
// unwinds into a test's catch block instead of ending the process; status carries the exit code,
// which the start-up tests expect to be 1.
struct Quit {
    int status;
};
[[noreturn]] void throw_quit(int status) { throw Quit{status}; }

void add_script(const std::string& text, const char* file = "lib.kmv")
{
    // The parser is handed the script text followed by two zero bytes, and the size it is given
    // counts those two bytes; buf stays alive for the whole call.
    std::string buf = text + std::string(2, '\0');
    movie_library_add(movie_parse_buffer(buf.data(), buf.size(), file));
}

// Collects the text of every recorded engine error in recording order, so a test can compare the
// whole list in one expectation.
std::vector<std::string> error_texts()
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < engine_errors()->count; ++i)
        out.push_back(dyn_array_rec<EngineError>(engine_errors(), i)->text);
    return out;
}

// The bytes of a small BMP image.
std::string bmp_bytes(int w, int h)
{
    // The four masks select the red, green, blue and alpha byte of each 32-bit pixel.
    SDL_Surface* img = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    // Room for the pixel data plus 1024 bytes of headers; bmp_bytes(4, 2) gives 4 * 2 * 4 + 1024 =
    // 1056 bytes.
    std::vector<char> buf(w * h * 4 + 1024);
    SDL_RWops* rw = SDL_RWFromMem(buf.data(), static_cast<int>(buf.size()));
    SDL_SaveBMP_RW(img, rw, 0);
    // SDL_RWtell reports how many bytes SDL_SaveBMP_RW wrote, so the returned string holds the
    // real BMP file and not the spare tail of buf.
    int n = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(img);
    return std::string(buf.data(), n);
}

// Every test works on shared globals such as the_wad, movie_library and the error list, so SetUp
// and TearDown put them back to a known empty state.
class MovieLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine_settings_reset();
        // Installed before anything can fail, so any fatal stop during a test throws Quit.
        engine_set_exit_function(throw_quit);
        audio_set_enabled(0);
        movie_library_reset();
        engine_errors_clear();
        game_methods = &engine_methods;
    }
    void TearDown() override
    {
        close_wad();
        movie_library_reset();
        engine_errors_clear();
        movie_monad_cache_clear();
        surface_registry_reset();
        snd_reset();
        unsetenv("KVX_WARNINGS");
        // Cleared only after the resets above, so a fatal stop outside these tests is not turned
        // into a Quit throw.
        engine_set_exit_function(nullptr);
        engine_settings_reset();
    }

    // engine_quit closes the_wad and its file as well.
    void close_wad()
    {
        // The null check lets close_wad run more than once: MissingPreloadMoviesAreFatal calls it
        // for each case, and TearDown calls it again.
        if (the_wad) {
            std::fclose(the_wad->file);
            wad_close(the_wad);
            // Cleared so that TearDown and the next open_wad both find no archive open.
            the_wad = nullptr;
        }
    }

    // Writes an archive of (name, bytes) entries and opens it as the_wad.
    void open_wad(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        std::string dir = test_temp_dir("movie_library");
        std::string path = dir + "/data.wad";
        // Each WadSource points into the strings held by entries, so entries must outlive
        // wad_write_file.
        std::vector<WadSource> sources;
        for (const auto& [name, bytes] : entries)
            sources.push_back({name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size())});
        // An ASSERT inside this void helper returns from open_wad only; the calling test keeps
        // running afterwards.
        ASSERT_TRUE(wad_write_file(path.c_str(), sources));
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        the_wad = wad_open(file);
        ASSERT_NE(the_wad, nullptr);
    }
};

// Scripts prepend these two movies so that loading and preloading get past their checks for these
// names, which MissingPreloadMoviesAreFatal shows to be fatal when missing.
constexpr const char* PRELOADS =
    "parallel %Preload-Before-Splash { fill-rect { } }\n"
    "parallel %Preload-After-Splash { delay { -dur 1 } }\n";

// Index and lookup --------------------------------------------------------------------

TEST_F(MovieLibrary, NestedDefinitionsAreFoundAndReferenced)
{
    // Inner sits under an unnamed sequence and Boxed under a box; both still get their own index
    // entries.
    add_script("parallel Outer { sequence { delay Inner { -dur 5 } } box { display Boxed { -f a.png } } }");
    // A second file whose references point into the first, so resolution crosses script
    // boundaries.
    add_script("sequence User { $Inner $Boxed }", "other.kmv");
    movie_index_names();
    Movie* inner = movie_lookup("Inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->duration, 5u);
    EXPECT_EQ(movie_index_get("Inner"), inner);
    EXPECT_EQ(movie_index_get("Boxed"), movie_lookup("Boxed"));
    EXPECT_NE(movie_index_get("Boxed"), nullptr);
    EXPECT_EQ(movie_index_get("User"), movie_lookup("User"));

    // With movie_lookup as the find function, each $Name child gets its target from the index; the
    // call returns false as soon as any target is missing.
    ASSERT_TRUE(movie_resolve_all(&movie_library, movie_lookup));
    Movie* user = movie_lookup("User");
    auto* ref = movie_as<MovieReference>(static_cast<Movie*>(dyn_array_at(movie_children(user), 0)));
    EXPECT_EQ(ref->target, inner);
    EXPECT_FALSE(engine_errors_pending());
}

TEST_F(MovieLibrary, LookupFallsBackToSearchWithAWarning)
{
    add_script("delay Known { -dur 1 }");
    movie_index_names();
    // LateChild is absent from the index, so the lookup falls back to a search of the trees and
    // prints the warning because KVX_WARNINGS is set.
    add_script("parallel Late { delay LateChild { -dur 2 } }");  // added after indexing
    setenv("KVX_WARNINGS", "1", 1);
    testing::internal::CaptureStderr();
    Movie* late = movie_lookup("LateChild");
    // A name found nowhere prints the same warning and still returns null.
    Movie* none = movie_lookup("Nowhere");
    Movie* known = movie_lookup("Known");
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->duration, 2u);
    EXPECT_EQ(none, nullptr);
    EXPECT_NE(known, nullptr);
    EXPECT_NE(err.find("movie `LateChild' not in fast lookup table."), std::string::npos);
    EXPECT_NE(err.find("movie `Nowhere' not in fast lookup table."), std::string::npos);
    EXPECT_EQ(err.find("Known"), std::string::npos);
    EXPECT_EQ(movie_lookup(nullptr), nullptr);
    // Very short and very long names work the same way.
    add_script("delay ab { -dur 3 }\ndelay abcdefghijklmnopqrstuvwx { -dur 4 }");
    movie_index_names();
    EXPECT_EQ(movie_lookup("ab")->duration, 3u);
    EXPECT_EQ(movie_lookup("abcdefghijklmnopqrstuvwx")->duration, 4u);
    // A 400-character name finds nothing in the index and gives null.
    std::string huge(400, 'n');
    EXPECT_EQ(movie_index_get(huge), nullptr);
}

TEST_F(MovieLibrary, DuplicateNamesResolveToTheIndexedOne)
{
    // The same name is defined twice, and S refers to it by name.
    add_script("delay Twin { -dur 1 }\ndelay Twin { -dur 2 }\nsequence S { $Twin }");
    movie_index_names();
    Movie* twin = movie_lookup("Twin");
    ASSERT_NE(twin, nullptr);
    ASSERT_TRUE(movie_resolve_all(&movie_library, movie_lookup));
    Movie* s = movie_lookup("S");
    EXPECT_EQ(movie_as<MovieReference>(static_cast<Movie*>(dyn_array_at(movie_children(s), 0)))->target, twin);
    // The walk takes elements off the end of a stack: the first definition
    // is taken last and wins its slot.
    EXPECT_EQ(twin->duration, 1u);
}

TEST_F(MovieLibrary, IndexSetReplaces)
{
    Movie* a = movie_new_delay(1);
    Movie* b = movie_new_delay(2);
    // A second set under the same name replaces the first; the set with a null name leaves the
    // entry unchanged.
    movie_index_set("Name", a);
    movie_index_set("Name", b);
    movie_index_set(nullptr, a);
    EXPECT_EQ(movie_lookup("Name"), b);
    // These movies are not in the library, so the test frees them itself.
    movie_free(a);
    movie_free(b);
}

// Resolution ---------------------------------------------------------------------------

TEST_F(MovieLibrary, UnresolvedReferenceIsRecorded)
{
    add_script("sequence S { $Missing $AlsoMissing }");
    movie_index_names();
    EXPECT_FALSE(movie_resolve_all(&movie_library, movie_lookup));
    EXPECT_EQ(error_texts(), std::vector<std::string>{"unresolved reference $Missing"});  // stops at the first
}

TEST_F(MovieLibrary, ResolveWithoutFindSearchesTheTrees)
{
    // $Here is used twice, once as the cursor of display-text and once as the glyph for A, and no
    // index is built before resolving.
    add_script("parallel P { delay Here { -dur 9 } display-text { -cursor $Here glyph-set G { -ascii-A $Here } } }");
    // With a null find function, resolution searches the library trees for each name.
    EXPECT_TRUE(movie_resolve_all(&movie_library, nullptr));
    Movie* text = movie_list_find_by_kind(&movie_library, MovieKind::display_text);
    auto* cursor = movie_as<MovieReference>(movie_as<MovieDisplayText>(text)->cursor);
    ASSERT_NE(cursor->target, nullptr);
    EXPECT_EQ(cursor->target->duration, 9u);
    Movie* g = movie_list_find_by_name(&movie_library, "G");
    // Glyph children are indexed by character code, so 'A' (65) reaches the child given by
    // -ascii-A.
    auto* glyph = movie_as<MovieReference>(static_cast<Movie*>(dyn_array_at(movie_children(g), 'A')));
    EXPECT_EQ(glyph->target, cursor->target);
}

TEST_F(MovieLibrary, ResolveReportCollectsEveryFailure)
{
    // Known is defined after S and still resolves; only A and B fail.
    add_script("sequence S { $A $Known $B }\ndelay Known { -dur 1 }");
    std::vector<std::string> missing;
    // The callback runs once for each unresolved reference and receives that reference; the count
    // returned is the number of failures, here 2.
    uint32_t n = movie_resolve_report(&movie_library, nullptr,
                                      [](Movie* ref, void* d) {
                                          static_cast<std::vector<std::string>*>(d)->push_back(ref->name);
                                      },
                                      &missing);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(missing, (std::vector<std::string>{"A", "B"}));
    // Unlike movie_resolve_all, this call records nothing in the engine error list.
    EXPECT_FALSE(engine_errors_pending());
}

// Start-up ------------------------------------------------------------------------------

TEST_F(MovieLibrary, LoadAndPreloadFromTheWad)
{
    // Only the .kmv files under mvs/ are scripts; notes.txt sits in the same folder, and dot.bmp
    // is data for Img.
    open_wad({{"mvs/a.kmv", std::string(PRELOADS) + "display Img { -f gfx/dot.bmp }\n"},
              {"mvs/notes.txt", "[ not a script ]"},
              {"gfx/dot.bmp", bmp_bytes(4, 2)},
              {"mvs/b.kmv", "sequence Show { $Img sound { -f snd/beep.wav } }\n"}});
    EXPECT_EQ(movie_library_load(), 0);
    // Four movies: the two preload movies, Img and Show; notes.txt adds nothing.
    EXPECT_EQ(movie_library.count, 4u);
    EXPECT_EQ(movie_library_preload(), 0);

    Movie* show = movie_lookup("Show");
    ASSERT_NE(show, nullptr);
    // Loading Show follows its $Img reference into Img and reads gfx/dot.bmp from the wad.
    ASSERT_TRUE(movie_load_resources(show, the_wad));
    auto* img = movie_as<MovieDisplay>(movie_lookup("Img"));
    ASSERT_NE(img->surface, nullptr);
    ASSERT_NE(img->surface->pixels, nullptr);
    EXPECT_FLOAT_EQ(surface_size(img->surface).w, 4);
    EXPECT_EQ(img->surface->use_alpha_channel, 1);
    EXPECT_EQ(img->surface->has_alpha, 0);
    auto* snd = movie_as<MovieSound>(movie_find_by_kind(show, MovieKind::sound));
    ASSERT_NE(snd_get_by_id(snd->snd_id), nullptr);
    EXPECT_STREQ(snd_get_by_id(snd->snd_id)->file, "snd/beep.wav");

    // Unloading through Show frees the pixels of Img, but the surface record itself stays in
    // place.
    movie_unload_resources(show);
    EXPECT_EQ(img->surface->pixels, nullptr);
}

TEST_F(MovieLibrary, ReferenceCyclesDoNotHangResourceLoading)
{
    // A and B refer to each other; the test passes by returning at all.
    add_script("sequence A { $B fill-rect { } }\nsequence B { $A }");
    movie_index_names();
    ASSERT_TRUE(movie_resolve_all(&movie_library, movie_lookup));
    EXPECT_TRUE(movie_load_resources(movie_lookup("A"), nullptr));
    movie_list_unload_resources(&movie_library);
}

TEST_F(MovieLibrary, UnresolvedReferenceStopsStartUp)
{
    open_wad({{"mvs/a.kmv", std::string(PRELOADS) + "sequence S { $Nowhere }\n"}});
    int status = -1;
    testing::internal::CaptureStderr();
    try {
        movie_library_load();
    } catch (const Quit& q) {
        status = q.status;
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("could not resolve references"), std::string::npos) << err;
    // An rfind starting at position 0 that returns 0 means err begins with this line.
    EXPECT_EQ(err.rfind("unresolved reference $Nowhere\n", 0), 0u) << "the recorded error comes first: " << err;
    EXPECT_EQ(error_texts(), std::vector<std::string>{"unresolved reference $Nowhere"});
}

TEST_F(MovieLibrary, SyntaxErrorFailsTheSanityCheckAfterPreloading)
{
    open_wad({{"mvs/a.kmv", PRELOADS}, {"mvs/broken.kmv", "delay Fine { -dur 1 }\nparallel { }\n"}});
    EXPECT_EQ(movie_library_load(), 0);  // start-up goes on
    EXPECT_EQ(movie_library.count, 2u);  // the broken file adds nothing
    EXPECT_EQ(movie_lookup("Fine"), nullptr);
    ASSERT_EQ(error_texts().size(), 2u);
    // The recorded text ends in a space before the newline, while the stderr line checked below
    // has no space there.
    EXPECT_EQ(error_texts()[0], "movie parse error: syntax error in file mvs/broken.kmv near line 2 \n");
    int status = -1;
    testing::internal::CaptureStderr();
    try {
        movie_library_preload();
    } catch (const Quit& q) {
        status = q.status;
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("Failed sanity check"), std::string::npos) << err;
    EXPECT_NE(err.find("movie parse error: syntax error in file mvs/broken.kmv near line 2\n"), std::string::npos)
        << "the recorded errors are shown before the stop: " << err;
}

TEST_F(MovieLibrary, MissingPreloadMoviesAreFatal)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> entries;
        bool preload;
        const char* message;
    };
    // In the first case there is no script at all, so loading stops on the splash movie; in the
    // second, loading passes and preloading stops on the after-splash movie.
    const Case cases[] = {
        {{{"other/x.txt", "x"}}, false, "splash movie \"%Preload-Before-Splash\" not found."},
        {{{"mvs/a.kmv", "parallel %Preload-Before-Splash { delay { -dur 1 } }"}}, true,
         "preload movie \"%Preload-After-Splash\" not found."},
    };
    for (const Case& c : cases) {
        // The loop reuses one fixture, so the library and the wad are reset by hand for each case.
        movie_library_reset();
        close_wad();
        open_wad(c.entries);
        int status = -1;
        testing::internal::CaptureStderr();
        try {
            movie_library_load();
            if (c.preload)
                movie_library_preload();
        } catch (const Quit& q) {
            status = q.status;
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

TEST_F(MovieLibrary, ScriptCutShortIsRecorded)
{
    std::string dir = test_temp_dir("movie_library_cut");
    std::string path = dir + "/cut.wad";
    std::string a = "delay A { -dur 1 }";
    std::string b = "delay B { -dur 2 }";
    std::vector<WadSource> sources = {{"mvs/a.kmv", a.data(), static_cast<uint32_t>(a.size())},
                                      {"mvs/b.kmv", b.data(), static_cast<uint32_t>(b.size())}};
    ASSERT_TRUE(wad_write_file(path.c_str(), sources));
    std::string bytes = test_read_file(path);
    size_t end = bytes.rfind("delay B");
    ASSERT_NE(end, std::string::npos);
    // Cutting 5 bytes past the last "delay B" keeps only "delay", so the directory of the archive
    // says b.kmv is longer than the data left.
    ASSERT_TRUE(test_write_file(path, bytes.substr(0, end + 5)));  // the last script loses its tail
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    the_wad = wad_open(file);
    ASSERT_NE(the_wad, nullptr);
    // Both scripts are counted, even though only A parses.
    EXPECT_EQ(movie_library_parse_wad(the_wad), 2u);
    movie_index_names();
    EXPECT_NE(movie_lookup("A"), nullptr);
    EXPECT_EQ(movie_index_get("B"), nullptr);
    EXPECT_EQ(error_texts(), std::vector<std::string>{"movie script mvs/b.kmv could not be read in full"});
}

TEST_F(MovieLibrary, ErrorList)
{
    EXPECT_FALSE(engine_errors_pending());
    engine_error_add("first", "f.kmv", 3);
    engine_error_addf("number %d", 42);
    // An entry with a null text is still counted, giving three entries.
    engine_error_add(nullptr, nullptr, 0);
    ASSERT_TRUE(engine_errors_pending());
    ASSERT_EQ(engine_errors()->count, 3u);
    const EngineError* e0 = dyn_array_rec<EngineError>(engine_errors(), 0);
    EXPECT_STREQ(e0->text, "first");
    EXPECT_STREQ(e0->file, "f.kmv");
    EXPECT_EQ(e0->line, 3);
    const EngineError* e1 = dyn_array_rec<EngineError>(engine_errors(), 1);
    EXPECT_STREQ(e1->text, "number 42");
    EXPECT_EQ(e1->file, nullptr);
    EXPECT_EQ(e1->line, 0);
    engine_errors_clear();
    EXPECT_FALSE(engine_errors_pending());
}

}  // namespace
