#include "kvx_splash_screen.h"

#include <SDL.h>
#include <cstring>
#include <string>
#include <string_view>

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "kvx_surface.h"
#include "kvx_video.h"
#include "movie.h"
#include "movie_library.h"
#include "pool.h"
#include "scene.h"
#include "text.h"

namespace {

constexpr const char* SPLASH_MOVIE = "SPLASH";
constexpr const char* SPLASH_UNLOAD_MOVIE = "SPLASH-UNLOAD";
constexpr const char* BEGIN_PRELOAD = "begin-preload";

// The splash: from start_splash until splash_finish.  `preloaded` stays set
// for the rest of the run.
struct SplashState {
    Movie* movie = nullptr;  // the playing "SPLASH" instance; owned
    Scene* scene = nullptr;  // the splash scene while it is on the stack
    bool preloaded = false;
};
SplashState splash;

void splash_on_update(Layer*, MovieClock* clock)
{
    if (splash.movie) {
        movie_update(splash.movie, clock);
        if (!movie_is_done(splash.movie))
            return;
    }
    splash_finish();
}

void splash_on_draw(Layer*, Surface* target)
{
    if (!target || !target->pixels)
        return;
    SDL_FillRect(target->pixels, nullptr, SDL_MapRGB(target->pixels->format, 0, 0, 0));
    full_redraw = 1;
    if (splash.movie)
        movie_draw(splash.movie, target);
}

bool begin_preload(Layer*, const MovieReportRecord*)
{
    // Loading twice would run the game's set-up twice; a splash movie that
    // reports the command again is taken to mean the first time.
    if (!splash.preloaded) {
        game_methods->preload();
        game_methods->post_preload();
        splash.preloaded = true;
    }
    return false;
}

constexpr LayerCommand SPLASH_COMMANDS[] = {
    {BEGIN_PRELOAD, begin_preload},
};

void splash_on_reports(Layer* self, dyn_array* reports)
{
    layer_dispatch_reports(self, reports, SPLASH_COMMANDS, true);
}

void splash_on_event(Layer*, const SDL_Event* event)
{
    if (!event)
        return;
    if (event->type == SDL_KEYDOWN && event->key.keysym.sym == SDLK_ESCAPE) {
        if (splash.preloaded)
            splash_finish();
    } else if (event->type == SDL_QUIT) {
        game_methods->request_quit();
    }
}

// Escapes a query name or value: everything but the unreserved characters
// of URLs (letters, digits, "-", ".", "_", "~") becomes "%" and two
// upper-case hexadecimal digits, so no tag can end the query, start a
// fragment or smuggle an escape sequence of its own.
void append_escaped(std::string& out, std::string_view s)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
}

void append_param(std::string& out, bool first, std::string_view name, std::string_view value)
{
    out += first ? '?' : '&';
    append_escaped(out, name);
    out += '=';
    append_escaped(out, value);
}

std::string_view or_empty(const char* s) { return s ? std::string_view(s) : std::string_view(); }

}  // namespace

void start_splash()
{
    splash.movie = movie_play_by_name(SPLASH_MOVIE);
    Layer* layer = layer_new(splash_on_event, splash_on_update, splash_on_draw, splash_on_reports);
    splash.scene = scene_new(layer);
    scene_push(splash.scene);
}

void splash_finish()
{
    if (!splash.scene)
        return;
    if (Movie* unload = game_methods->find_movie(SPLASH_UNLOAD_MOVIE))
        movie_unload_resources(unload);
    movie_free(splash.movie);
    splash.movie = nullptr;
    // Only the splash scene itself is removed; were another screen pushed
    // over it, popping the top would free the wrong one.
    if (scene_top() == splash.scene)
        scene_pop();
    else
        warning_log("splash scene is not on top of the scene stack");
    splash.scene = nullptr;
    game_methods->splash_done();
}

Movie* splash_movie() { return splash.movie; }

bool splash_preloaded() { return splash.preloaded; }

char* web_page_url(const char* tag)
{
    const std::string_view prefix = or_empty(game_methods->web_tag_prefix());
    const std::string_view t = or_empty(tag);
    std::string full_tag;
    if (t.starts_with(prefix))
        full_tag = t;
    else
        full_tag.append(prefix).append("-").append(t);

    std::string url(or_empty(game_methods->web_url()));
    append_param(url, true, "x", "game");
    append_param(url, false, "t", or_empty(game_methods->short_name()));
    append_param(url, false, "v", or_empty(game_methods->version()));
    append_param(url, false, "os", WEB_PAGE_OS);
    append_param(url, false, "b", full_tag);
    return text_dup(url.c_str());
}

void open_web_page(const char* tag)
{
    char* url = web_page_url(tag);
    game_methods->save_state();
    open_url(url, 0);
    pool_free(url);
}

void splash_reset()
{
    movie_free(splash.movie);
    splash = SplashState{};
}
