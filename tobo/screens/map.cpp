#include "screens/map.h"

#include <charconv>
#include <cstdio>

#include "kvx_game.h"
#include "kvx_game_methods.h"
#include "kvx_movie_play.h"
#include "movie.h"
#include "pool.h"
#include "scene.h"

#include "files/save.h"
#include "play/game.h"
#include "play/game_state.h"
#include "play/level.h"
#include "screens/flow.h"
#include "screens/menu.h"
#include "screens/panels.h"

namespace {

// One area on the map.  `available` is set for every slot while the map is
// open; exactly one slot is `selected` once it has opened.
struct MapSlot {
    Movie* icon = nullptr;
    bool selected = false;
    bool available = false;
};

// The map scene's state (its layer's `state`).
struct MapScreen {
    MapSlot slots[LEVEL_AREAS];
    uint8_t entry_area = 0;  // `game.area` when the map opened: the area that keeps its level
    dyn_array markers;       // the "Map_T_%02d" of found treasures
};

// The travel animation's state: its treasure markers.
struct TravelScreen {
    dyn_array markers;
};

void markers_fill(dyn_array* list)
{
    movie_list_free(list);
    for (int i = 0; i < LEVEL_AREAS; ++i)
        if (career.treasure_found[i]) {
            Movie* m = movie_instance(require_movie_f(MAP_TREASURE_FORMAT, i));
            movie_start(m, &real_clock);
            dyn_array_add(list, m);
        }
}

void slot_build(MapSlot& slot, int area)
{
    if (slot.icon)
        movie_free(slot.icon);
    slot.icon = nullptr;
    if (area == 0 || career.area_unlocked[area]) {
        slot.icon = movie_instance(require_movie_f(MAP_ICON_FORMAT, area, slot.selected ? 1 : 0,
                                                   slot.available ? 1 : 0));
        movie_start(slot.icon, &real_clock);
    }
}

void slot_select(MapScreen* map, int n)
{
    for (int i = 0; i < LEVEL_AREAS; ++i)
        if (map->slots[i].selected) {
            map->slots[i].selected = false;
            slot_build(map->slots[i], i);
        }
    map->slots[n].selected = true;
    slot_build(map->slots[n], n);
}

int slot_selected(const MapScreen* map)
{
    for (int i = 0; i < LEVEL_AREAS; ++i)
        if (map->slots[i].selected)
            return i;
    return -1;
}

void map_state_free(void* state)
{
    auto* map = static_cast<MapScreen*>(state);
    for (MapSlot& slot : map->slots)
        if (slot.icon)
            movie_free(slot.icon);
    movie_list_free(&map->markers);
    delete map;
}

void effects_update(MovieClock* clock)
{
    movie_list_update(movie_fx_list(), clock);
    engine_reap();
}

void effects_draw(Surface* target) { movie_list_draw(movie_fx_list(), target); }

// Closing the window quits as on the screens around play: what needs saving
// is saved first.  Keys do nothing here.
void map_event(Layer*, const SDL_Event* ev)
{
    if (ev->type == SDL_QUIT)
        game_methods->request_quit();
}

void map_update(Layer* self, MovieClock* clock)
{
    auto* map = static_cast<MapScreen*>(self->state);
    for (MapSlot& slot : map->slots)
        if (slot.icon)
            movie_update(slot.icon, clock);
    movie_list_update(&map->markers, clock);
    effects_update(clock);
}

void map_draw(Layer* self, Surface* target)
{
    auto* map = static_cast<MapScreen*>(self->state);
    for (MapSlot& slot : map->slots)
        if (slot.icon)
            movie_draw(slot.icon, target);
    movie_list_draw(&map->markers, target);
    effects_draw(target);
}

// Closing the map: the selected area becomes the game's (a different one
// from its first level); the scene goes with its slots and markers.
void map_close(MapScreen* map)
{
    int s = slot_selected(map);
    if (s < 0)
        s = 0;
    if (s != game.area) {
        game.area = uint8_t(s);
        game.level = 0;
    }
    scene_pop();
}

bool cmd_continue(Layer* self, const MovieReportRecord*)
{
    map_close(static_cast<MapScreen*>(self->state));
    // Without a game the old play scene (a "newgame" from the in-game menu
    // left it below) has nothing to show: it goes, and the menu opens.
    if (!game.game_running)
        while (scene_depth() > 0)
            scene_pop();
    show_main_menu();
    return true;
}

constexpr LayerCommand MAP_COMMANDS[] = {
    {"continue", cmd_continue},
};

void map_reports(Layer* self, dyn_array* reports)
{
    auto* map = static_cast<MapScreen*>(self->state);
    for (uint32_t i = 0; i < reports->count; ++i) {
        const MovieReportRecord* r = movie_report_at(reports, i);
        if (!r->text)
            continue;
        int n = map_select_area(r->text);
        if (n < 0)
            continue;
        if (!map->slots[n].selected) {
            slot_select(map, n);
            continue;
        }
        game.area = uint8_t(n);
        if (n != map->entry_area) {
            game.level = 0;
            map->entry_area = uint8_t(n);
        }
        map_close(map);
        if (game.area != 0 || game.game_running)
            start_level();
        else
            show_story();
        return;
    }
    layer_dispatch_reports(self, reports, MAP_COMMANDS, false);
}

// The travel animation --------------------------------------------------------

void travel_state_free(void* state)
{
    auto* travel = static_cast<TravelScreen*>(state);
    movie_list_free(&travel->markers);
    delete travel;
}

void travel_update(Layer* self, MovieClock* clock)
{
    movie_list_update(&static_cast<TravelScreen*>(self->state)->markers, clock);
}

void travel_draw(Layer* self, Surface* target)
{
    movie_list_draw(&static_cast<TravelScreen*>(self->state)->markers, target);
}

// The next area is reached: unlocked, saved at once, and the map opens.
void travel_arrive()
{
    if (game.area + 1 < LEVEL_AREAS)
        ++game.area;
    game.level = 0;
    career.area_unlocked[game.area] = 1;
    game_methods->save_state();
    open_map();
}

bool cmd_travel_done(Layer*, const MovieReportRecord*)
{
    scene_pop();
    travel_arrive();
    return true;
}

// Closing the window during the walk: the area reached is kept (unlocked,
// saved on its first level), then the game quits as on the map.
void travel_event(Layer*, const SDL_Event* ev)
{
    if (ev->type != SDL_QUIT)
        return;
    scene_pop();
    travel_arrive();
    game_methods->request_quit();
}

constexpr LayerCommand TRAVEL_COMMANDS[] = {
    {MAP_TRAVEL_DONE, cmd_travel_done},
};

void travel_reports(Layer* self, dyn_array* reports) { layer_dispatch_reports(self, reports, TRAVEL_COMMANDS, false); }

bool top_is(LayerReportsFn reports)
{
    Scene* s = scene_top();
    return s && s->base && s->base->on_reports == reports && s->dialogs.count == 0;
}

MapScreen* open_map_screen()
{
    Scene* s = scene_top();
    return s && s->base && s->base->on_reports == map_reports ? static_cast<MapScreen*>(s->base->state) : nullptr;
}

}  // namespace

int map_select_area(std::string_view command)
{
    std::string_view prefix(MAP_SELECT_PREFIX);
    if (!command.starts_with(prefix))
        return -1;
    std::string_view digits = command.substr(prefix.size());
    if (digits.empty() || digits.size() > 2)
        return -1;
    int n = -1;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || n < 0 || n >= LEVEL_AREAS)
        return -1;
    return n;
}

void open_map()
{
    Movie* island = movie_instance(require_movie(MAP_MOVIE));
    auto* map = new MapScreen;
    map->entry_area = game.area;
    Layer* layer = layer_new_with(map_event, map_update, map_draw, map_reports, island);
    layer->state = map;
    layer->free_state = map_state_free;
    scene_push(scene_new(layer));
    for (int i = 0; i < LEVEL_AREAS; ++i) {
        map->slots[i].available = true;
        slot_build(map->slots[i], i);
    }
    markers_fill(&map->markers);
    slot_select(map, game.area < LEVEL_AREAS ? game.area : 0);
}

void map_travel(unsigned from_area)
{
    if (from_area + 1 >= LEVEL_AREAS) {
        game_methods->save_state();
        show_congrats();
        return;
    }
    char name[32];
    std::snprintf(name, sizeof name, MAP_TRAVEL_FORMAT, int(from_area), int(from_area + 1));
    Movie* anim = movie_instance(require_movie(name));
    auto* travel = new TravelScreen;
    Layer* layer = layer_new_with(travel_event, travel_update, travel_draw, travel_reports, anim);
    layer->state = travel;
    layer->free_state = travel_state_free;
    scene_push(scene_new(layer));
    markers_fill(&travel->markers);
}

bool map_is_open() { return top_is(map_reports); }

int map_selected()
{
    MapScreen* map = open_map_screen();
    return map ? slot_selected(map) : -1;
}

bool map_icon_shown(unsigned area)
{
    MapScreen* map = open_map_screen();
    return map && area < LEVEL_AREAS && map->slots[area].icon != nullptr;
}

bool map_travel_showing() { return top_is(travel_reports); }
