// The movie library, its name index, reference resolution, resource loading
// and the engine's error list (see movie_library.h).
//
// The name index is an engine hash table filled at indexing time; a name it
// does not know falls back to a depth-first search of every template (slow
// with two thousand definitions, hence the warning).  Walks that follow
// references (resource loading) visit each target once per call: resolved
// templates point at each other and may form cycles.
#include "movie_library.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "fatal.h"
#include "hash.h"
#include "kvx_snd.h"
#include "kvx_surface.h"
#include "movie.h"
#include "movie_parse.h"
#include "pool.h"
#include "text.h"
#include "tween.h"
#include "wad.h"

// Holds the top-level movie templates, indexes their names, links each reference element to its
// target and loads or unloads the images, sounds and music the templates use. Start-up runs
// movie_library_load (parse the wad scripts, index names, resolve, load the splash tree) and later
// movie_library_preload. Both need movie_index_names to have run before movie_find is used.
// Resolver and ResourceWalk are built fresh for each call. Resolver fills empty reference targets
// through the finder and then a flattened search; ResourceWalk descends through children and
// resolved targets, loading or unloading as it goes.
dyn_array movie_library;

namespace {

// Buckets of the name index: a prime well above the ~2000 names of the game,
// so that chains stay about one entry long.
constexpr uint32_t NAME_INDEX_BUCKETS = 4099;
// Initial reservation for the explicit walk stacks and the flattened search list.
constexpr uint32_t WALK_INITIAL = 1024;
// Regular expression passed to wad_select: entries under mvs/ whose path ends in .kmv.
constexpr const char* SCRIPT_PATTERN = "mvs/.+\\.kmv$";

// Library state: built once at start-up, lives for the run.
hash_table name_index{NAME_INDEX_BUCKETS, nullptr};

// The length counts the terminating zero, so keys stored here hash the same bytes as the
// size-plus-one keys built by movie_index_get.
int32_t key_len(const char* name) { return static_cast<int32_t>(std::strlen(name) + 1); }

// The elements a walk descends into below m (not reference targets, not
// cargo slots): the child array, a display-text's glyph set and cursor, a
// box's child.
template <typename Fn>
bool each_below(Movie* m, Fn fn)
{
    // Visits children in array order, then the glyph set, then the cursor, skipping null slots. It
    // returns false as soon as fn does, which lets Resolver stop a whole walk early.
    if (dyn_array* children = movie_children(m))
        for (uint32_t i = 0; i < children->count; ++i)
            if (auto* c = static_cast<Movie*>(dyn_array_at(children, i)))
                if (!fn(c))
                    return false;
    if (m->kind == MovieKind::display_text) {
        auto* t = movie_as<MovieDisplayText>(m);
        if (t->glyph_set && !fn(t->glyph_set))
            return false;
        if (t->cursor && !fn(t->cursor))
            return false;
    } else if (m->kind == MovieKind::box) {
        auto* b = movie_as<MovieBox>(m);
        if (b->child && !fn(b->child))
            return false;
    }
    return true;
}

// Appends every element reachable under list to out in pre-order. For example, list [A, B] with
// A's children [C, D] yields A, C, D, B: the stack is loaded in reverse so A pops first, then C
// and D are pushed as D, C.
void flatten(dyn_array* list, dyn_array* out)
{
    dyn_array stack;
    dyn_array_reserve(&stack, WALK_INITIAL);
    for (uint32_t i = list->count; i-- > 0;)
        if (auto* m = static_cast<Movie*>(dyn_array_at(list, i)))
            dyn_array_push(&stack, m);
    // Depth-first, pre-order, children in order (pushed in reverse).
    dyn_array below;
    while (stack.count) {
        auto* m = static_cast<Movie*>(dyn_array_pop(&stack));
        dyn_array_push(out, m);
        // below is emptied for each element so it holds only m's direct descendants before they
        // are pushed in reverse.
        dyn_array_reset(&below);
        each_below(m, [&](Movie* c) {
            dyn_array_push(&below, c);
            return true;
        });
        for (uint32_t i = below.count; i-- > 0;)
            dyn_array_push(&stack, dyn_array_at(&below, i));
    }
    dyn_array_clear(&below);
    dyn_array_clear(&stack);
}

// One resolution pass over list. flat is built lazily, only the first time a name misses the
// finder, and is released at the end of run. failures counts every reference left without a
// target.
struct Resolver {
    Movie* (*find)(const char*) = nullptr;
    dyn_array flat;
    bool flattened = false;
    dyn_array* list = nullptr;
    bool stop_at_first = true;
    MovieUnresolvedFn report = nullptr;
    void* report_data = nullptr;
    uint32_t failures = 0;

    // Returns the first element, in flattened pre-order, for which movie_find_by_name finds the
    // name.
    Movie* search_flat(const char* name)
    {
        if (!flattened) {
            dyn_array_reserve(&flat, WALK_INITIAL);
            flatten(list, &flat);
            flattened = true;
        }
        for (uint32_t i = 0; i < flat.count; ++i)
            if (Movie* hit = movie_find_by_name(static_cast<Movie*>(dyn_array_at(&flat, i)), name))
                return hit;
        return nullptr;
    }

    // Only references with a name and no target are looked up, so a second pass leaves
    // already-linked references alone. The recursion goes through each_below, never into targets,
    // so cycles between templates cannot loop it. In stop_at_first mode the false return unwinds
    // the whole walk.
    bool resolve(Movie* m)
    {
        if (m->kind == MovieKind::reference) {
            auto* r = movie_as<MovieReference>(m);
            if (!r->target && m->name) {
                r->target = find ? find(m->name) : nullptr;
                if (!r->target)
                    r->target = search_flat(m->name);
                if (!r->target) {
                    ++failures;
                    if (report)
                        report(m, report_data);
                    else
                        engine_error_addf("unresolved reference $%s", m->name);
                    if (stop_at_first)
                        return false;
                }
            }
        }
        return each_below(m, [&](Movie* c) { return resolve(c); });
    }

    // In report mode resolve never returns false, so the result there depends on failures alone.
    bool run()
    {
        bool ok = true;
        for (uint32_t i = 0; i < list->count; ++i)
            if (auto* m = static_cast<Movie*>(dyn_array_at(list, i)))
                if (!resolve(m)) {
                    ok = false;
                    if (stop_at_first)
                        break;
                }
        dyn_array_clear(&flat);
        return ok && failures == 0;
    }
};

// Loads, or when unload is set releases, the resources under one tree. targets_seen makes each
// reference target visited once per walk object. In unload mode a failing branch does not stop the
// walk, so everything reachable is released.
struct ResourceWalk {
    Wad* wad = nullptr;
    bool unload = false;
    std::unordered_set<const Movie*> targets_seen;

    // A surface is shared by every display with the same image, rotation and scale. The alpha
    // flags are set only when the surface is created, so a later display with a different -salpha
    // keeps the first one's settings. A display without an image counts as a failure.
    bool load_display(MovieDisplay* d)
    {
        if (!d->image)
            return false;
        Surface* s = surface_find(d->image, d->prerotate, d->prescale.x, d->prescale.y);
        if (!s) {
            s = surface_add(d->image, d->prerotate, d->prescale.x, d->prescale.y);
            // `-salpha` asks for blending the whole image with one alpha;
            // otherwise the image keeps its own alpha channel.
            s->has_alpha = d->salpha ? 1 : 0;
            s->use_alpha_channel = d->salpha ? 0 : 1;
        }
        d->surface = s;
        return surface_load(s, wad) != 0;
    }

    bool load_sound(MovieSound* snd)
    {
        if (!snd->file)
            return false;
        // An id that does not map to a sound means the file is not registered yet, so it is added
        // under its file name before loading.
        SoundId id = snd_lookup(snd->file);
        if (!snd_get_by_id(id))
            id = snd_add(snd->file, snd->file);
        snd->snd_id = id;
        Sound* s = snd_get_by_id(id);
        return s && snd_load(s, wad) != 0;
    }

    // In load mode the first failing child or text part ends the walk with false. A reference with
    // no target, or one already seen, counts as success.
    bool walk(Movie* m)
    {
        if (m->kind == MovieKind::reference) {
            Movie* target = movie_as<MovieReference>(m)->target;
            if (!target || !targets_seen.insert(target).second)
                return true;
            return walk(target);
        }
        if (dyn_array* children = movie_children(m))
            for (uint32_t i = 0; i < children->count; ++i)
                if (auto* c = static_cast<Movie*>(dyn_array_at(children, i)))
                    if (!walk(c) && !unload)
                        return false;
        switch (m->kind) {
        case MovieKind::box:
            if (Movie* child = movie_as<MovieBox>(m)->child)
                walk(child);
            return true;
        case MovieKind::display: {
            auto* d = movie_as<MovieDisplay>(m);
            if (unload) {
                surface_unload(d->surface);
                return true;
            }
            return load_display(d);
        }
        case MovieKind::tween_bezier:
            // Bezier continuity is computed during loading only; unloading leaves the tween as it
            // is.
            if (!unload)
                tween_bezier_continuity(movie_as<MovieTweenBezier>(m));
            return true;
        case MovieKind::display_text: {
            auto* t = movie_as<MovieDisplayText>(m);
            if (t->glyph_set && !walk(t->glyph_set) && !unload)
                return false;
            if (t->cursor && !walk(t->cursor) && !unload)
                return false;
            return true;
        }
        case MovieKind::sound: {
            auto* snd = movie_as<MovieSound>(m);
            if (unload) {
                snd_unload(snd_get_by_id(snd->snd_id));
                return true;
            }
            return load_sound(snd);
        }
        case MovieKind::music: {
            const char* file = movie_as<MovieMusic>(m)->file;
            if (!file)
                return true;
            if (unload) {
                music_unload(file);
                return true;
            }
            return music_load(file, wad) != 0;
        }
        case MovieKind::reference:
        case MovieKind::parallel:
        case MovieKind::fork:
        case MovieKind::mouse_action:
        case MovieKind::sequence:
        case MovieKind::fill_rect:
        case MovieKind::report:
        case MovieKind::cargo:
        case MovieKind::tween_linear:
        case MovieKind::tween_alpha:
        case MovieKind::tween_color:
        case MovieKind::delay:
        case MovieKind::glyph_set:
        case MovieKind::wait:
            return true;
        }
        return true;
    }
};

// The finder of movie_find; null means movie_lookup.  Lives for the run.
Movie* (*finder)(const char* name) = nullptr;

}  // namespace

// Start-up ------------------------------------------------------------------------------

void movie_library_add(dyn_array* parsed)
{
    // Elements are appended to movie_library and then the parsed container is freed; a null result
    // from the parser is ignored.
    if (!parsed)
        return;
    dyn_array_append(parsed, &movie_library);
    dyn_array_free(parsed);
}

// The count covers every entry that could be sought, even when parsing it produced nothing; a null
// entry list yields zero.
uint32_t movie_library_parse_wad(Wad* wad)
{
    if (!wad)
        return 0;
    dyn_array* entries = wad_select(wad, SCRIPT_PATTERN);
    uint32_t parsed = 0;
    for (uint32_t i = 0; entries && i < entries->count; ++i) {
        auto* entry = static_cast<WadEntry*>(dyn_array_at(entries, i));
        if (!wad_seek_entry(wad, entry))
            continue;
        movie_library_add(movie_parse_wad_entry(entry));
        ++parsed;
    }
    dyn_array_free(entries);
    return parsed;
}

// The order matters. Indexing comes before movie_find so lookups do not fall back to the slow
// search. Resolution comes before loading because ResourceWalk follows only targets that are
// already set. Any failure here is fatal.
int movie_library_load()
{
    if (movie_library_parse_wad(the_wad) == 0)
        warning_log("No movie files found in wad.");
    movie_index_names();
    Movie* splash = movie_find(MOVIE_PRELOAD_BEFORE_SPLASH);
    if (!splash)
        FATAL("splash movie \"%s\" not found.", MOVIE_PRELOAD_BEFORE_SPLASH);
    if (!movie_resolve_all(&movie_library, movie_find)) {
        engine_errors_print(stderr);
        FATAL("could not resolve references");
    }
    if (!movie_load_resources(splash, the_wad))
        FATAL("unable to load splash movie \"%s\".", MOVIE_PRELOAD_BEFORE_SPLASH);
    return 0;
}

// Resolving again links references added since start-up; ones already linked are skipped. The
// final check makes any error recorded so far fatal, not only those from this call.
int movie_library_preload()
{
    Movie* preload = movie_find(MOVIE_PRELOAD_AFTER_SPLASH);
    if (!preload)
        FATAL("preload movie \"%s\" not found.", MOVIE_PRELOAD_AFTER_SPLASH);
    if (!movie_resolve_all(&movie_library, movie_find)) {
        engine_errors_print(stderr);
        FATAL("could not resolve references");
    }
    if (!movie_load_resources(preload, the_wad))
        FATAL("unable to load main preload movie \"%s\".", MOVIE_PRELOAD_AFTER_SPLASH);
    if (engine_errors_pending()) {
        engine_errors_print(stderr);
        FATAL("Failed sanity check");
    }
    return 0;
}

void movie_library_reset()
{
    // Monad instances may still hold template pointers (lazy sequences):
    // they go first.
    movie_monad_cache_clear();
    movie_list_free(&movie_library);
    // The index still points at the freed templates, so it must be emptied before any later
    // lookup.
    hash_clear(&name_index, 0);
}

// Lookup ----------------------------------------------------------------------------------

void movie_index_set(const char* name, Movie* element)
{
    if (!name)
        return;
    hash_set(&name_index, name, key_len(name), element);
}

// A name of 256 bytes or more is reported as absent. For "title" (size 5), the five bytes and a
// zero are copied and six bytes are hashed, matching key_len("title").
Movie* movie_index_get(std::string_view name)
{
    // The key includes the terminating zero; names are short.
    char key[256];
    if (name.size() >= sizeof key)
        return nullptr;
    std::memcpy(key, name.data(), name.size());
    key[name.size()] = '\0';
    return static_cast<Movie*>(hash_get(&name_index, key, static_cast<int32_t>(name.size() + 1)));
}

// References are not indexed, so a reference carrying its target's name never takes that name's
// slot. The walk uses each_below and does not follow targets.
void movie_index_names()
{
    dyn_array stack;
    dyn_array_reserve(&stack, WALK_INITIAL);
    for (uint32_t i = 0; i < movie_library.count; ++i)
        if (void* m = dyn_array_at(&movie_library, i))
            dyn_array_push(&stack, m);
    while (stack.count) {
        auto* m = static_cast<Movie*>(dyn_array_pop(&stack));
        if (m->name && m->kind != MovieKind::reference)
            movie_index_set(m->name, m);
        each_below(m, [&](Movie* c) {
            dyn_array_push(&stack, c);
            return true;
        });
    }
    dyn_array_clear(&stack);
}

void movie_set_finder(Movie* (*find)(const char* name)) { finder = find; }

// An installed finder replaces movie_lookup entirely; a null name returns null without calling
// either.
Movie* movie_find(const char* name)
{
    if (!name)
        return nullptr;
    return finder ? finder(name) : movie_lookup(name);
}

// A name missing from the index is logged and then searched through the whole library.
Movie* movie_lookup(const char* name)
{
    if (!name)
        return nullptr;
    if (void** slot = hash_find_slot(&name_index, name, key_len(name)))
        return static_cast<Movie*>(*slot);
    warning_log("movie `%s' not in fast lookup table.", name);
    return movie_list_find_by_name(&movie_library, name);
}

// Stops at the first unresolved reference, recording it in the engine error list; a null list
// counts as resolved.
bool movie_resolve_all(dyn_array* list, Movie* (*find)(const char* name))
{
    if (!list)
        return true;
    Resolver r;
    r.find = find;
    r.list = list;
    return r.run();
}

// Keeps going past failures, handing each unresolved reference to report (or the error list when
// report is null), and returns how many were left unresolved.
uint32_t movie_resolve_report(dyn_array* list, Movie* (*find)(const char* name), MovieUnresolvedFn report,
                              void* data)
{
    if (!list)
        return 0;
    Resolver r;
    r.find = find;
    r.list = list;
    r.stop_at_first = false;
    r.report = report;
    r.report_data = data;
    r.run();
    return r.failures;
}

// Resources --------------------------------------------------------------------------------

bool movie_load_resources(Movie* m, Wad* wad)
{
    // A null tree counts as a failed load.
    if (!m)
        return false;
    ResourceWalk w;
    w.wad = wad;
    return w.walk(m);
}

void movie_unload_resources(Movie* m)
{
    if (!m)
        return;
    ResourceWalk w;
    w.unload = true;
    w.walk(m);
}

// One walk object serves the whole list, so a target reached from several templates is unloaded
// once.
void movie_list_unload_resources(dyn_array* list)
{
    if (!list)
        return;
    ResourceWalk w;
    w.unload = true;
    for (uint32_t i = 0; i < list->count; ++i)
        if (auto* m = static_cast<Movie*>(dyn_array_at(list, i)))
            w.walk(m);
}
