#include "play/tobo-brick.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "kvx_surface.h"
#include "movie.h"
#include "movie_library.h"
#include "play/phys.h"
#include "play/score.h"
#include "play/tobo-palette.h"
#include "screens/menu.h"
#include "text.h"
#include "wad.h"

Movie* brick_movies[BRICK_PICTURES][BRICK_PICTURE_HITS];
int clearing = 0;

namespace {

// The look of a plain brick: "Brick_Plain_WxH_L" for a brick of W x H cells
// at crack level L (0 whole .. 3 nearly broken), a movie whose fill-rects take
// the brick's colour and whose pictures (outline, shine, shading, cracks)
// keep their own.  Bricks larger than the looks drawn, or an archive without
// them, get the bare look: the colour in a black frame.
constexpr int PLAIN_LOOK_CELLS = 3;
constexpr int PLAIN_LOOK_LEVELS = 4;
Movie* plain_looks[PLAIN_LOOK_CELLS][PLAIN_LOOK_CELLS][PLAIN_LOOK_LEVELS];

constexpr uint32_t FRAME_COLOUR = 0x000000FF;  // the plain brick's 2-pixel frame
constexpr int FRAME_WIDTH = 2;
constexpr int PICTURE_DEBRIS_PIECES = 4;
constexpr const char* DEBRIS_PICTURE = "Brick_Debris_Tiny";
constexpr const char* DEBRIS_PLAIN = "Brick_Debris_Tiny_G";

// Pictures that burst with an explosion movie of their own instead of debris.
struct PictureExplosion {
    uint16_t movie_id;
    const char* movies[2];  // one is picked at random; the second may be null
};
constexpr PictureExplosion picture_explosions[] = {
    {10, {"ACR010_0", "ACR010_1"}},
    {11, {"ACR011_0", nullptr}},
    {12, {"ACR012_0", nullptr}},
    {15, {"ACR015_0", "ACR015_1"}},
};

const PictureExplosion* picture_explosion(uint16_t movie_id)
{
    for (const PictureExplosion& e : picture_explosions)
        if (e.movie_id == movie_id)
            return &e;
    return nullptr;
}

bool present(const brick* b) { return b->movie != nullptr; }

int cell_index(int col, int row) { return level_cell_index(col, row); }

// Where b's picture and geom go this update, and the picture's rest anchor.
struct Placement {
    Vec2 anchor;
    Vec2 centre;
};

Placement placement(const brick_def& def)
{
    return {brick_anchor(def), brick_centre(def.col, def.row, def.width, def.height)};
}

// The nudge offset at time now; ends the nudge when its time is up.
Vec2 nudge_offset(brick* b, uint32_t now)
{
    if (!(b->flags & BRICK_NUDGING))
        return {};
    uint32_t t = now - b->nudge_start_ms;
    if (t < NUDGE_MS) {
        float s = std::sin(float(t) * std::numbers::pi_v<float> / float(NUDGE_MS));
        return {b->nudge_x * s, b->nudge_y * s};
    }
    // The record stays for the steps (step_nudge_offset clears it).
    b->flags &= ~BRICK_NUDGING;
    return {};
}

// The breathing offset at time now: a figure-eight whose vertical motion runs
// at twice the frequency with half the amplitude.
Vec2 breath_offset(const brick_def& def, uint32_t now)
{
    if (def.breath_dur == 0 || (def.breath_x == 0 && def.breath_y == 0))
        return {};
    double a = std::fmod(double(now) + def.breath_phase, double(def.breath_dur)) * 2 * std::numbers::pi /
               def.breath_dur;
    return {float(def.breath_x * std::sin(a)), float(def.breath_y * std::sin(a) * std::cos(a))};
}

void place(brick* b, const brick_def& def, Vec2 offset)
{
    Placement p = placement(def);
    b->movie->pos0 = b->movie->pos = {p.anchor.x + offset.x, p.anchor.y + offset.y};
    if (b->geom)
        phys_set_position(b->geom, p.centre.x + offset.x, p.centre.y + offset.y);
}

// The nudge offset at a step's time: from the nudge's own record, whether
// or not an update has already ended it (an update may come up to a step
// later); the record is cleared once the step's time is past the nudge.
Vec2 step_nudge_offset(brick* b, uint32_t now)
{
    if (b->nudge_x == 0 && b->nudge_y == 0)
        return {};
    uint32_t t = now - b->nudge_start_ms;
    if (t < NUDGE_MS) {
        float s = std::sin(float(t) * std::numbers::pi_v<float> / float(NUDGE_MS));
        return {b->nudge_x * s, b->nudge_y * s};
    }
    b->flags &= ~BRICK_NUDGING;
    b->nudge_x = b->nudge_y = 0;
    b->nudge_start_ms = 0;
    return {};
}

// The surface of the first display element of m; null when it has none loaded.
Surface* first_surface(Movie* m)
{
    auto* d = movie_if<MovieDisplay>(movie_find_by_kind(m, MovieKind::display));
    return d && d->surface && d->surface->pixels ? d->surface : nullptr;
}

// Colour (alpha forced opaque) of the k-th pixel of s whose alpha is not 0,
// in row order; s must be locked.  The count of such pixels when k is -1.
uint32_t opaque_pixel(Surface* s, int k, int* count)
{
    Rect size = surface_size(s);
    int seen = 0;
    for (int y = 0; y < int(size.h); ++y) {
        for (int x = 0; x < int(size.w); ++x) {
            uint8_t r, g, bl, a;
            surface_get_pixel(s, x, y, &r, &g, &bl, &a);
            if (a == 0)
                continue;
            if (seen == k)
                return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(bl) << 8 | 0xFF;
            ++seen;
        }
    }
    if (count)
        *count = seen;
    return 0;
}

void set_fill_colour(Movie* m, void* colour)
{
    movie_as<MovieFillRect>(m)->color = *static_cast<uint32_t*>(colour);
}

// The plain look of def after `hits` hits, null when there is none.
Movie* plain_look(const brick_def& def, unsigned hits)
{
    if (def.width < 1 || def.width > PLAIN_LOOK_CELLS || def.height < 1 || def.height > PLAIN_LOOK_CELLS)
        return nullptr;
    unsigned level = plain_crack_level(hits, def.nhits);
    Movie*& slot = plain_looks[def.width - 1][def.height - 1][level];
    if (slot)
        return slot;
    char name[32];
    std::snprintf(name, sizeof name, "Brick_Plain_%ux%u_%u", unsigned(def.width), unsigned(def.height), level);
    Movie* tmpl = game_methods->find_movie(name);
    if (!tmpl)
        return nullptr;
    if (!movie_load_resources(tmpl, the_wad))
        FATAL("Failed to load movie \"%s\".", name);
    slot = tmpl;
    return tmpl;
}

// One debris piece of movie `name` in `colour` at (x, y), handed to the
// engine's effect list.
void debris_piece(const char* name, uint32_t colour, float x, float y)
{
    Movie* m = movie_instance(require_movie(name));
    movie_visit_kind(m, MovieKind::fill_rect, set_fill_colour, &colour);
    m->pos0 = m->pos = {x, y};
    movie_play_fx(m);
}

}  // namespace

// Geometry ---------------------------------------------------------------------

level_def* current_level_def() { return &level_table[game.area % LEVEL_AREAS][game.level % LEVEL_LEVELS]; }

brick* brick_at(int col, int row) { return &game.bricks[cell_index(col, row)]; }

brick_def* brick_def_of(const brick* b) { return &current_level_def()->cells[cell_index(b->col, b->row)]; }

Vec2 brick_centre(int col, int row, int w, int h)
{
    return {CELL_SIZE * col + 20.5f + 12.5f * (w - 1), CELL_SIZE * row + 21.5f + 12.5f * (h - 1)};
}

Vec2 brick_anchor(const brick_def& def)
{
    if (def.movie_id != 0)
        return brick_centre(def.col, def.row, def.width, def.height);
    return {GRID_LEFT + CELL_SIZE * def.col, GRID_TOP + CELL_SIZE * def.row};
}

int16_t brick_depth(int col, int row) { return int16_t((-24 * row - col - 25) * 4); }

// Pictures ------------------------------------------------------------------------

unsigned plain_crack_level(unsigned hits, unsigned nhits)
{
    if (hits == 0)
        return 0;
    if (nhits <= 2)
        return 2;
    if (nhits == 3)
        return hits == 1 ? 1 : 3;
    return std::min(hits, 3u);
}

void bricks_init()
{
    std::fill(&brick_movies[0][0], &brick_movies[0][0] + BRICK_PICTURES * BRICK_PICTURE_HITS, nullptr);
    std::fill(&plain_looks[0][0][0], &plain_looks[0][0][0] + sizeof plain_looks / sizeof(Movie*), nullptr);
    clearing = 0;
    for (int col = 0; col < LEVEL_COLS; ++col) {
        for (int row = 0; row < LEVEL_ROWS; ++row) {
            brick_at(col, row)->col = col;
            brick_at(col, row)->row = row;
        }
    }
}

Movie* brick_movie(uint16_t movie_id, unsigned hits)
{
    // Level checks keep both numbers in range; anything else is looked up
    // without the cache rather than written past it.
    bool cached = movie_id < BRICK_PICTURES && hits < BRICK_PICTURE_HITS;
    if (cached && brick_movies[movie_id][hits])
        return brick_movies[movie_id][hits];
    char name[16];
    std::snprintf(name, sizeof name, "B%03hu%u", movie_id, hits);
    Movie* tmpl = game_methods->find_movie(name);
    if (!tmpl)
        FATAL("ensure_brick_movie_id_exists failed for brick id=%hu, mnam=%s, hits=%u\n", movie_id, name, hits);
    if (!movie_load_resources(tmpl, the_wad))
        FATAL("Failed to load movie \"%s\".", name);
    if (cached)
        brick_movies[movie_id][hits] = tmpl;
    return tmpl;
}

Movie* brick_make_movie(const brick_def& def, const brick* b)
{
    Movie* m;
    if (def.movie_id != 0) {
        m = movie_instance(brick_movie(def.movie_id, b->hits));
        const brick_nudge& n = brick_nudges[def.movie_id % BRICK_PICTURES];
        if (n.x != 0 || n.y != 0) {
            m->pos0 = m->pos = {float(n.x), float(n.y)};
            m = movie_new_box(1, m);
        }
    } else if (Movie* look = plain_look(def, b->hits)) {
        m = movie_instance(look);
        uint32_t colour = def.rgba;
        movie_visit_kind(m, MovieKind::fill_rect, set_fill_colour, &colour);
    } else {
        float w = def.width * CELL_SIZE - 1;
        float h = def.height * CELL_SIZE - 1;
        Movie* frame = movie_new_fill_rect(0, 0, w, h, FRAME_COLOUR);
        Movie* colour = movie_new_fill_rect(FRAME_WIDTH, FRAME_WIDTH, w - 2 * FRAME_WIDTH, h - 2 * FRAME_WIDTH, def.rgba);
        movie_as<MovieFillRect>(frame)->rect_flags |= FILL_RECT_TOPLEFT;
        movie_as<MovieFillRect>(colour)->rect_flags |= FILL_RECT_TOPLEFT;
        colour->z = -1;
        m = movie_new_parallel(0, 0, 0, frame, colour, nullptr);
    }
    m->pos0 = m->pos = brick_anchor(def);
    m->z = brick_depth(def.col, def.row);
    m->flags |= MOVIE_ACTION_CLOCK;
    return m;
}

// The field --------------------------------------------------------------------------

void bricks_spawn_level(uint32_t now)
{
    bricks_clear_all();
    level_def* def = current_level_def();
    for (const brick_def& cell : def->cells)
        if (cell.movie_id != 0 && !cell.owner)
            brick_movie(cell.movie_id, 0);
    for (int row = 0; row < LEVEL_ROWS; ++row)
        for (int col = 0; col < LEVEL_COLS; ++col)
            brick_spawn(brick_at(col, row));

    // The cascade: bottom-right first, the whole field within CASCADE_MS.
    int n = 0;
    for (const brick& b : game.bricks)
        n += present(&b);
    if (n == 0)
        return;
    uint32_t step = CASCADE_MS / uint32_t(n);
    uint32_t s = 0;
    for (int row = LEVEL_ROWS - 1; row >= 0; --row) {
        for (int col = LEVEL_COLS - 1; col >= 0; --col) {
            brick* b = brick_at(col, row);
            if (!present(b))
                continue;
            b->flags |= BRICK_HIDDEN;
            b->appear_ms = now + s;
            s += step;
        }
    }
}

void brick_spawn(brick* b)
{
    brick_clear(b);
    b->kind = KIND_BRICK;
    b->hits = 0;
    const brick_def& def = *brick_def_of(b);
    // A span of zero cells never passes the level checks; it would give ODE a
    // box of size -1, so it is not spawned at all.
    if (def.owner || brick_def_is_empty(def) || def.width == 0 || def.height == 0)
        return;
    b->movie = brick_make_movie(def, b);
    movie_start(b->movie, &game_clock);

    float w = def.width * CELL_SIZE - 1;
    float h = def.height * CELL_SIZE - 1;
    switch (def.shape) {
    case 0:
        b->geom = phys_box_geom(phys_world, phys_space, w, h, BRICK_DEPTH);
        break;
    case 1:
        b->geom = phys_capsule_geom(phys_world, phys_space, w / 2, BRICK_DEPTH);
        break;
    default:
        return;  // drawn, but nothing can hit it
    }
    Vec2 c = brick_centre(def.col, def.row, def.width, def.height);
    phys_set_position(b->geom, c.x, c.y);
    phys_set_class(b->geom, KIND_BRICK);
    dGeomSetData(b->geom, b);
}

void brick_refresh_movie(brick* b)
{
    if (!present(b))
        return;
    const brick_def& def = *brick_def_of(b);
    if (def.movie_id == 0 && !plain_look(def, b->hits))
        return;  // the bare plain look is the same at every hit count
    Vec2 pos = b->movie->pos;
    movie_free(b->movie);
    b->movie = brick_make_movie(def, b);
    movie_start(b->movie, &game_clock);
    b->movie->pos0 = b->movie->pos = pos;
}

void brick_clear(brick* b)
{
    movie_free(b->movie);
    if (b->geom)
        phys_destroy(phys_world, phys_space, b->geom);
    int32_t col = b->col;
    int32_t row = b->row;
    *b = brick{};
    b->col = col;
    b->row = row;
}

void bricks_clear_all()
{
    for (brick& b : game.bricks)
        brick_clear(&b);
}

void bricks_update(MovieClock* clock)
{
    uint32_t now = clock->now;
    for (brick& b : game.bricks) {
        if (!present(&b))
            continue;
        const brick_def& def = *brick_def_of(&b);
        Vec2 nudge = nudge_offset(&b, now);
        Vec2 breath = breath_offset(def, now);
        place(&b, def, {nudge.x + breath.x, nudge.y + breath.y});
        movie_update(b.movie, clock);
    }
    for (brick& b : game.bricks)
        if ((b.flags & BRICK_HIDDEN) && now >= b.appear_ms)
            b.flags &= ~BRICK_HIDDEN;
}

void bricks_step(uint32_t now)
{
    for (brick& b : game.bricks) {
        if (!present(&b) || !b.geom)
            continue;
        const brick_def& def = *brick_def_of(&b);
        if (def.breath_dur == 0 && b.nudge_x == 0 && b.nudge_y == 0)
            continue;
        Vec2 nudge = step_nudge_offset(&b, now);
        Vec2 breath = breath_offset(def, now);
        Vec2 c = placement(def).centre;
        phys_set_position(b.geom, c.x + nudge.x + breath.x, c.y + nudge.y + breath.y);
    }
}

void bricks_draw(Surface* target)
{
    for (brick& b : game.bricks)
        if (present(&b) && !(b.flags & BRICK_HIDDEN))
            movie_draw(b.movie, target);
}

// Hits and breaking -------------------------------------------------------------

void brick_hit(brick* b, float x, float y, float dx, float dy, uint8_t damage)
{
    if (!present(b))
        return;
    const brick_def& def = *brick_def_of(b);
    if (def.nhits == 0) {
        if (!clearing)
            play_sound_movie("Audio-Brick-Solid");
        return;
    }
    // Saturating: a counter that wrapped would let a brick survive its last hit.
    b->hits = uint8_t(std::min(255, b->hits + damage));
    game.last_brick_hit_ms = game_clock.now;
    if (b->hits >= def.nhits) {
        if (def.special_id != SPECIAL_ANIMAL)
            brick_explode(b, x, y, dx, dy);
        if (!clearing)
            brick_drop(b, def, x, y);
        brick_clear(b);
        add_score(BRICK_POINTS);
        ++game.bricks_broken;
        ++game.bricks_total;
        return;
    }
    brick_refresh_movie(b);
    if (!clearing)
        play_sound_movie("Audio-Brick-Crack");
}

void brick_explode(brick* b, float x, float y, float dx, float dy)
{
    const brick_def& def = *brick_def_of(b);
    if (const PictureExplosion* e = def.movie_id ? picture_explosion(def.movie_id) : nullptr) {
        const char* name = e->movies[e->movies[1] ? rand_int(2) : 0];
        Movie* m = movie_instance(require_movie(name));
        m->pos0 = m->pos = b->movie->pos;
        m->z = brick_depth(def.col, def.row);
        movie_play_fx(m);
    } else if (x != 0 || y != 0) {
        brick_debris(b, x, y);
    }
    bricks_shockwave(b, x, y, dx, dy);
    if (!clearing)
        play_sound_movie("Audio-Brick-Explode");
}

void brick_debris(brick* b, float x, float y)
{
    const brick_def& def = *brick_def_of(b);
    const char* name = def.movie_id ? DEBRIS_PICTURE : DEBRIS_PLAIN;
    if (def.rgba != 0) {
        debris_piece(name, def.rgba, x, y);
        return;
    }
    // A picture brick: pieces in the colours of random opaque pixels of its
    // picture.  Counting them first means a picture without any gives no
    // debris instead of an endless search.
    Surface* s = b->movie ? first_surface(b->movie) : nullptr;
    if (!s || !surface_lock(s))
        return;
    int count = 0;
    opaque_pixel(s, -1, &count);
    uint32_t colours[PICTURE_DEBRIS_PIECES] = {};
    for (uint32_t& c : colours)
        c = count > 0 ? opaque_pixel(s, rand_int(count), nullptr) : 0;
    surface_unlock(s);
    for (uint32_t c : colours)
        if (c != 0)
            debris_piece(name, c, x, y);
}

void bricks_shockwave(brick* source, float x, float y, float dx, float dy)
{
    if ((dx == 0 && dy == 0) || clearing)
        return;
    float len = std::sqrt(dx * dx + dy * dy);
    Vec2 dir = {dx / len, dy / len};
    uint32_t now = game_clock.now;
    for (brick& b : game.bricks) {
        if (&b == source || !present(&b))
            continue;
        float d = std::hypot(b.movie->pos.x - x, b.movie->pos.y - y);
        if (d >= SHOCKWAVE_RADIUS)
            continue;
        float strength = (SHOCKWAVE_RADIUS - d) / SHOCKWAVE_RADIUS * SHOCKWAVE_STRENGTH;
        b.flags |= BRICK_NUDGING;
        b.nudge_start_ms = now;
        b.nudge_x = dir.x * strength;
        b.nudge_y = dir.y * strength;
    }
}

void bricks_destroy_all()
{
    clearing = 1;
    for (brick& b : game.bricks) {
        if (!present(&b)) {
            brick_clear(&b);
            continue;
        }
        const brick_def& def = *brick_def_of(&b);
        Vec2 a = brick_anchor(def);
        brick_hit(&b, a.x, a.y, 0, 0, def.nhits);
    }
    clearing = 0;
}

int bricks_breakable_left()
{
    int n = 0;
    for (const brick& b : game.bricks)
        n += present(&b) && brick_def_of(&b)->nhits != 0;
    return n;
}
