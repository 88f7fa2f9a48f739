#include "play/tobo-specials.h"

#include <new>

#include "kvx_movie_play.h"
#include "movie.h"
#include "play/phys.h"
#include "pool.h"

dyn_array item_list;

namespace {

item* item_at(uint32_t i) { return static_cast<item*>(dyn_array_at(&item_list, i)); }

void item_free(item* it)
{
    movie_free(it->movie);
    phys_destroy(phys_world, phys_space, it->geom);
    it->~item();
    pool_free(it);
}

}  // namespace

void items_update(MovieClock* clock)
{
    for (uint32_t i = 0; i < item_list.count; ++i) {
        item* it = item_at(i);
        if (!it || !(it->flags & ITEM_ALIVE) || !it->geom)
            continue;
        phys_flatten(it->geom, 1, 1, 0);
        phys_sync_movie(it->geom, it->movie);
        if (it->movie)
            movie_update(it->movie, clock);
    }
}

void items_draw(Surface* target)
{
    for (uint32_t i = 0; i < item_list.count; ++i) {
        item* it = item_at(i);
        if (it && (it->flags & ITEM_ALIVE) && it->movie)
            movie_draw(it->movie, target);
    }
}

void items_reap()
{
    for (uint32_t i = 0; i < item_list.count; ++i) {
        item* it = item_at(i);
        if (it && !(it->flags & ITEM_ALIVE)) {
            item_free(it);
            dyn_array_at(&item_list, i) = nullptr;
        }
    }
}

void items_clear_all()
{
    for (uint32_t i = 0; i < item_list.count; ++i)
        if (item* it = item_at(i))
            item_free(it);
    dyn_array_reset(&item_list);
}

bool items_any_alive()
{
    for (uint32_t i = 0; i < item_list.count; ++i)
        if (item* it = item_at(i); it && (it->flags & ITEM_ALIVE))
            return true;
    return false;
}

void specials_drop_lightning(float, float) {}
