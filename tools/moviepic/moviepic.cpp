// moviepic: screenshots of movies, drawn by the game's own engine, so that an
// artist can look at a screen (a scorecard, the map, a panel) at any moment of
// its animation without playing the game up to it.
//
//   moviepic [-w WAD] [-o DIR] [--text NAME=TEXT]... [--cargo SLOT=MOVIE]...
//            SHOT...
//   SHOT = FILE=MOVIE[+MOVIE...]@MS[,MS...]     MOVIE = NAME[:X:Y[:Z]]
//
// Every movie of a shot is instanced and started at time 0, all of them on
// one screen, and run in 10 ms steps; at each MS given the screen is written
// as DIR/FILE.png (DIR/FILE_MS.png when several times are given).  NAME:X:Y
// puts the movie's root at (X, Y) (and :Z at depth Z), as the game places a
// rescued animal on its scorecard.  --text
// sets the text of a display-text template (a "%" slot the game fills;
// NAME.I names child I of the container NAME);
// --cargo binds cargo slot SLOT of every shot's movies to a new instance of
// MOVIE (as the game binds "SCTHUMB").  Reports are printed with their time,
// so a movie's interface can be checked too.  WAD defaults to data.wad in
// the current folder, DIR to the current folder.  Sounds are not played.
#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "kvx_surface.h"
#include "kvx_video.h"
#include "kvx_xsdl.h"
#include "movie.h"
#include "movie_library.h"
#include "movie_text.h"
#include "tool_picture.h"
#include "wad.h"

namespace {

constexpr const char* USAGE =
    "usage: moviepic [-w WAD] [-o DIR] [--text NAME=TEXT]... [--cargo SLOT=MOVIE]...\n"
    "                FILE=MOVIE[+MOVIE...]@MS[,MS...]...   (MOVIE = NAME[:X:Y[:Z]])\n"
    "Starts the movies of each shot together at time 0 and writes the screen at\n"
    "each time MS (milliseconds) to DIR/FILE.png (DIR/FILE_MS.png for several).\n";

constexpr uint32_t STEP_MS = 10;
constexpr uint32_t BACKDROP = 0x0B2550FF;  // the house's dark blue

struct Shot {
    std::string file;
    std::vector<std::string> movies;
    std::vector<uint32_t> times;
};

struct Options {
    std::string wad = "data.wad";
    std::string out = ".";
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::pair<std::string, std::string>> cargo;
    std::vector<Shot> shots;
};

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "moviepic: %s\n", what.c_str());
    std::exit(1);
}

[[noreturn]] void usage()
{
    std::fputs(USAGE, stderr);
    std::exit(2);
}

std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

std::pair<std::string, std::string> key_value(const std::string& s)
{
    size_t eq = s.find('=');
    if (eq == std::string::npos || eq == 0)
        usage();
    return {s.substr(0, eq), s.substr(eq + 1)};
}

Shot parse_shot(const std::string& s)
{
    auto [file, rest] = key_value(s);
    size_t at = rest.rfind('@');
    if (at == std::string::npos)
        usage();
    Shot shot;
    shot.file = file;
    shot.movies = split(rest.substr(0, at), '+');
    for (const std::string& t : split(rest.substr(at + 1), ',')) {
        char* end = nullptr;
        long ms = std::strtol(t.c_str(), &end, 10);
        if (t.empty() || *end || ms < 0)
            usage();
        shot.times.push_back(uint32_t(ms));
    }
    return shot;
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "-w" || a == "-o") && i + 1 < argc)
            (a == "-w" ? o.wad : o.out) = argv[++i];
        else if (a == "--text" && i + 1 < argc)
            o.texts.push_back(key_value(argv[++i]));
        else if (a == "--cargo" && i + 1 < argc)
            o.cargo.push_back(key_value(argv[++i]));
        else if (a == "-h" || a == "--help")
            std::fputs(USAGE, stdout), std::exit(0);
        else
            o.shots.push_back(parse_shot(a));
    }
    if (o.shots.empty())
        usage();
    return o;
}

Movie* template_of(const std::string& name)
{
    Movie* t = game_methods->find_movie(name.c_str());
    if (!t)
        fail("no movie named " + name);
    if (!movie_load_resources(t, the_wad))
        fail("cannot load what " + name + " shows");
    return t;
}

// NAME, or NAME.I: child I of the container NAME (the game fills the rows
// of a statistics panel that way).
Movie* text_element(const std::string& spec)
{
    size_t dot = spec.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return template_of(spec);
    Movie* m = movie_follow(template_of(spec.substr(0, dot)));
    dyn_array* children = m ? movie_children(m) : nullptr;
    size_t i = std::strtoul(spec.c_str() + dot + 1, nullptr, 10);
    if (!children || i >= children->count)
        fail("no child " + spec);
    return movie_follow(static_cast<Movie*>(dyn_array_at(children, uint32_t(i))));
}

void print_reports(const std::string& file, uint32_t now)
{
    dyn_array* q = movie_reports();
    for (uint32_t i = 0; i < q->count; ++i) {
        MovieReportRecord* r = movie_report_at(q, i);
        std::printf("%s: %u ms: report \"%s\"\n", file.c_str(), now, r->text ? r->text : "");
    }
    movie_reports_clear();
}

void run_shot(const Options& o, const Shot& shot)
{
    game_clock.now = real_clock.now = 0;
    std::vector<Movie*> movies;
    for (const std::string& spec : shot.movies) {
        // NAME, NAME:X:Y or NAME:X:Y:Z, placed as the game places a movie.
        std::vector<std::string> parts = split(spec, ':');
        if (parts.size() == 2 || parts.size() > 4)
            usage();
        Movie* m = movie_instance(template_of(parts[0]));
        if (parts.size() >= 3) {
            m->pos0.x = m->pos.x = std::strtof(parts[1].c_str(), nullptr);
            m->pos0.y = m->pos.y = std::strtof(parts[2].c_str(), nullptr);
        }
        if (parts.size() == 4)
            m->z = int16_t(std::strtol(parts[3].c_str(), nullptr, 10));
        Movie** cargo = movie_cargo_ref(m);
        for (const auto& [slot, target] : o.cargo)
            if (cargo && *cargo && movie_find_slot_any(*cargo, slot.c_str()))
                movie_set_cargo(m, slot.c_str(), movie_instance(template_of(target)));
        movie_start(m, movie_clock_for(m));
        movies.push_back(m);
    }
    uint32_t now = 0;
    for (uint32_t t : shot.times) {
        while (now < t) {
            now = std::min(now + STEP_MS, t);
            game_clock.delta = real_clock.delta = STEP_MS;
            game_clock.now = real_clock.now = now;
            for (Movie* m : movies)
                movie_update(m, movie_clock_for(m));
            movie_list_update(movie_fx_list(), &real_clock);
            movie_list_reap(movie_fx_list());
            print_reports(shot.file, now);
        }
        for (Movie* m : movies)
            movie_update(m, movie_clock_for(m));
        draw_lists_clear();
        fill_rect(Rect{0, 0, 800, 600}, screen, BACKDROP, 0);
        for (Movie* m : movies)
            movie_draw(m, screen);
        movie_list_draw(movie_fx_list(), screen);
        draw_list_sort(&draw_list);
        draw_list_render(&draw_list);
        draw_list_render(&overlay_list);
        SDL_Flip(screen->pixels);
        std::string path = o.out + "/" + shot.file;
        if (shot.times.size() > 1)
            path += "_" + std::to_string(t);
        path += ".png";
        if (!tool_picture_write_png(screen->pixels, path))
            fail("cannot write " + path);
        std::printf("%s\n", path.c_str());
    }
    for (Movie* m : movies)
        movie_free(m);
    engine_movies_reset();
    movie_player_reset();
}

}  // namespace

int main(int argc, char** argv)
{
    Options o = parse(argc, argv);
    tool_picture_engine_start("moviepic", o.wad, false);
    for (const auto& [name, text] : o.texts)
        display_text_set(text_element(name), text.c_str());
    for (const Shot& shot : o.shots)
        run_shot(o, shot);
    tool_picture_engine_stop();
    return 0;
}
