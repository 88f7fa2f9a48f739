/*
 * Opens panel scenes that keep the screen below them showing, and closes them in two steps:
 * panel_close swaps the layer's first movie for a started instance of the out movie, and
 * panel_closed pops the scene once that movie reports its end. Whether a layer is closing is read
 * only from its first movie's name, so no flag is stored.
 */
#include "screens/panel.h"

#include <cstring>

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "movie.h"
#include "scene.h"

namespace {

// The out movie's name ends so; a layer whose movie bears it is closing.
constexpr const char* OUT_SUFFIX = "_Out";

Movie* first_movie(const Layer* layer)
{
    return layer && layer->movies.count > 0 ? static_cast<Movie*>(dyn_array_at(&layer->movies, 0)) : nullptr;
}

}  // namespace

void panel_push(Layer* layer)
{
    Scene* scene = scene_new(layer);
    scene->over_below = true;
    scene_push(scene);
}

bool panel_closing(const Layer* self)
{
    const Movie* m = first_movie(self);
    if (!m || !m->name)
        return false;
    const size_t n = std::strlen(m->name), k = std::strlen(OUT_SUFFIX);
    // The name must be longer than the suffix: "Options_Out" counts as closing, a movie named just
    // "_Out" does not.
    return n > k && std::strcmp(m->name + n - k, OUT_SUFFIX) == 0;
}

bool panel_closed(Layer*, const MovieReportRecord*)
{
    scene_pop();
    return true;
}

bool panel_close(Layer* self, const char* out_movie)
{
    if (panel_closing(self))
        return false;
    Movie* out = out_movie ? game_methods->find_movie(out_movie) : nullptr;
    if (!out || !self || self->movies.count == 0) {
        scene_pop();
        return true;
    }
    Movie* playing = first_movie(self);
    dyn_array_at(&self->movies, 0) = movie_instance(require_movie(out_movie));
    movie_free(playing);
    movie_start(first_movie(self), &real_clock);
    return false;
}
