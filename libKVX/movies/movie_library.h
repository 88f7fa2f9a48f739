// The movie library: every movie template of the game.
//
// At start-up movie_library_load parses every "mvs/*.kmv" script of the wad
// into one list of templates (files in wad order, definitions in file
// order), indexes the name of every named element of every tree in a hash
// table (so a lookup by name costs one hash and one compare), links every
// `$name` reference to the template it names and loads the resources of the
// splash preload movie.  movie_library_preload later loads the main preload
// movie and turns any error recorded so far (parse errors, bad cargo items,
// unresolved references) into the fatal "Failed sanity check".
//
// The library owns its templates for the whole run; movie_lookup hands out
// template pointers that callers instance (movie_instance) before playing.
// Errors go to the engine's error list (errors.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "dyn_array.h"
#include "errors.h"

struct Movie;
struct Wad;

// Names of the two preload movies.
constexpr const char* MOVIE_PRELOAD_BEFORE_SPLASH = "%Preload-Before-Splash";
constexpr const char* MOVIE_PRELOAD_AFTER_SPLASH = "%Preload-After-Splash";

// The library: top-level template elements of every script.
extern dyn_array movie_library;

// Start-up ------------------------------------------------------------------------

// The default `load_movies` hook: parse, index, resolve, load the splash
// preload movie.  Fatal on a missing or unloadable splash preload movie or
// unresolved references.  Returns 0.
int movie_library_load();
// The default `preload` hook: resolve again, load the main preload movie,
// then fatal "Failed sanity check" when any error was recorded.  Returns 0.
int movie_library_preload();
// Parses every script entry of `wad` (entries named "mvs/...kmv") and appends
// the definitions to movie_library; returns the number of scripts parsed.
uint32_t movie_library_parse_wad(Wad* wad);
// Appends the elements of a parse result to movie_library and frees the
// result array; null is accepted.
void movie_library_add(dyn_array* parsed);
// Frees the monad cache and every template, empties the name index and the
// library (tests, tools).
void movie_library_reset();

// Lookup ---------------------------------------------------------------------------

// Every lookup by name in this layer (the library's start-up, the player's
// forks by name) goes through one finder: movie_lookup, unless the layer
// above installs another (the game object's find_movie hook).  Null
// restores movie_lookup.
void movie_set_finder(Movie* (*find)(const char* name));
// The installed finder's answer for name; null for null.
Movie* movie_find(const char* name);

// The default `find_movie` hook: the indexed element of that name, else (with
// the warning "movie `NAME' not in fast lookup table.") the first element of
// that name found by a depth-first search of the library.  Null for null.
Movie* movie_lookup(const char* name);
// Stores element in the name index under `name` (a later call for the same
// name replaces the element).
void movie_index_set(const char* name, Movie* element);
// The indexed element of that name without the fallback search; null when
// the index does not know it.
Movie* movie_index_get(std::string_view name);
// Fills the name index from the whole library: every named non-reference
// element of every tree.
void movie_index_names();
// Links every reference without target in the trees of `list`: first
// through find(name), then by searching the flattened trees; records
// "unresolved reference $NAME" and returns false at the first failure.
bool movie_resolve_all(dyn_array* list, Movie* (*find)(const char* name));
// Called for each reference that nothing resolves.
using MovieUnresolvedFn = void (*)(Movie* reference, void* data);
// The same link pass that goes on after a failure: every reference that can
// be linked is, and report(reference, data) is called for each one that
// cannot (nothing is recorded in the error list).  Returns the count of
// those (checking tools).
uint32_t movie_resolve_report(dyn_array* list, Movie* (*find)(const char* name), MovieUnresolvedFn report,
                              void* data);

// Resources -----------------------------------------------------------------------

// Loads the images, sounds and music a tree shows or plays (following
// references); false at the first failure.  Also runs the tween-bezier
// continuity pass.
bool movie_load_resources(Movie* m, Wad* wad);
// Releases what movie_load_resources loaded for the tree.
void movie_unload_resources(Movie* m);
void movie_list_unload_resources(dyn_array* list);
