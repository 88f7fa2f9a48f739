// Movie elements: the one tree model behind everything the game shows or
// plays.
//
// A movie is a tree of typed elements.  The parser (movie_parse.h) builds
// read-only *templates* that the movie library (movie_library.h) owns for the
// whole run; movie_instance makes a deep, playable copy that belongs to
// whoever asked for it and is released with movie_free.  The player
// (kvx_movie_play) drives instances; this module only defines the records
// and the operations that copy, free, build and search trees.
//
// Every element starts with the common header `Movie`; the twenty kinds are
// records derived from it (MovieBox, MovieParallel, ...), so a `Movie*`
// whose `kind` says box may be turned into a `MovieBox*` with movie_as<>.
// Records are plain aggregates allocated from the block pool; their default
// member initialisers are the kinds' defaults.
//
// Ownership:
// - a template owns its children, strings, cargo and modifier list;
// - an instance owns its own copies, except that a sequence with a choose_k
//   below its child count starts out holding the template's child pointers
//   (instanced one by one when played), a display shares its `image` string
//   with the template, a display-text shares its glyph set, a tween-bezier
//   shares its segment array unless `owns_segments` is set, and a box with
//   `shares_child` does not own its child;
// - monads (MOVIE_MONAD) belong to the monad cache; movie_free ignores them;
// - a reference owns its `target` unless `borrowed` is set (the cargo slot
//   system owns it then).
#pragma once

#include <cassert>
#include <cstdint>

#include "dyn_array.h"
#include "geom.h"

#include "kvx_snd.h"  // SoundId

struct Surface;

// Kinds -----------------------------------------------------------------------

// Stored as a u32 in every element; the values are fixed.
enum class MovieKind : uint32_t {
    reference = 1,
    box = 2,
    parallel = 3,
    fork = 4,
    mouse_action = 5,
    sequence = 6,
    display = 7,
    fill_rect = 8,
    report = 9,
    cargo = 10,
    tween_linear = 11,
    tween_bezier = 12,
    tween_alpha = 13,
    tween_color = 14,
    delay = 15,
    glyph_set = 16,
    display_text = 17,
    sound = 18,
    music = 19,
    wait = 20,
};
constexpr uint32_t MOVIE_KIND_FIRST = 1;
constexpr uint32_t MOVIE_KIND_LAST = 20;

// The script keyword of a kind ("box", "mouse-action", ...); "?" when invalid.
const char* movie_kind_name(MovieKind kind);

// Flags (header field `flags`) --------------------------------------------------

constexpr uint32_t MOVIE_ABS = 1u << 0;           // position does not add the parent's
constexpr uint32_t MOVIE_INSTANCE = 1u << 1;      // made by instancing or a code constructor
constexpr uint32_t MOVIE_DONE = 1u << 2;          // finished: neither updated nor drawn
constexpr uint32_t MOVIE_MONAD = 1u << 3;         // one shared instance per name
constexpr uint32_t MOVIE_ACTION_CLOCK = 1u << 4;  // runs on game_clock, with everything below
// Keeps in step with its clock (-in-step): a run starts at the point of its
// duration that the clock has reached, as though it had been playing since
// the clock's zero (shifted by `step_phase`).  Every instance then shows the
// same moment, and a screen that starts one continues where the last one
// was, instead of starting over.
constexpr uint32_t MOVIE_IN_STEP = 1u << 5;

// Blend bits (display `blend`, fill-rect `rect_flags` bits 2..6).
constexpr uint32_t MOVIE_BLEND_ADDITIVE = 1u << 0;
constexpr uint32_t MOVIE_BLEND_MULTIPLY = 1u << 1;
constexpr uint32_t MOVIE_BLEND_DODGE = 1u << 2;

// fill-rect `rect_flags`.
constexpr uint32_t FILL_RECT_TOPLEFT = 1u << 0;
constexpr uint32_t FILL_RECT_FILL = 1u << 1;
constexpr uint32_t FILL_RECT_BLEND_SHIFT = 2;
constexpr uint32_t FILL_RECT_BLEND_MASK = 0x1Fu << FILL_RECT_BLEND_SHIFT;

// glyph-set `glyph_flags`.
constexpr uint32_t GLYPH_FOLDCASE = 1u << 0;
constexpr uint32_t GLYPH_USEGFX = 1u << 1;
// Each glyph advances by its own width plus the set's spacing (and the
// kerning of its pair) instead of the fixed glyph_width.
constexpr uint32_t GLYPH_PROPORTIONAL = 1u << 2;
constexpr uint32_t GLYPH_SET_SIZE = 128;

// display-text `text_flags`.
constexpr uint32_t TEXT_WRAP = 1u << 0;
constexpr uint32_t TEXT_EDITABLE = 1u << 1;
constexpr uint32_t TEXT_ALIGN_LEFT = 1u << 2;
constexpr uint32_t TEXT_ALIGN_RIGHT = 1u << 3;
constexpr uint32_t TEXT_VALIGN_TOP = 1u << 4;
constexpr uint32_t TEXT_VALIGN_BOTTOM = 1u << 5;
constexpr uint32_t TEXT_UPPERCASE = 1u << 6;  // typed letters upper-cased (set by code)
constexpr uint32_t TEXT_LOWERCASE = 1u << 7;  // typed letters lower-cased (set by code)

// Random modifiers --------------------------------------------------------------

// What a modifier sets at every start.
enum class MovieModTarget : uint8_t {
    pos0 = 1,
    vel0 = 2,
    gravity = 3,
    alpha_from = 4,    // tween-alpha `from`
    alpha_to = 5,      // tween-alpha `to`
    color = 6,         // fill-rect or glyph-set `color`
    color_to = 7,      // tween-color `to`
    color_from = 8,    // tween-color `from`
    linear_to = 9,     // tween-linear `to`
    duration = 10,
    bezier_t0 = 11,    // tween-bezier `t0`
    start_offset = 13, // music `start_offset`
};

// How the value is drawn.
enum class MovieModDist : uint8_t {
    random_scale = 0,
    random_range = 1,
    on_ellipse = 2,
    in_ellipse = 3,
    in_ring = 4,
};

// One parameter word: a float, an RGBA colour or whole milliseconds,
// depending on the target.
union MovieParam {
    float f;
    uint32_t u;
};

// A singly linked list in script order, owned by its element.
struct MovieModifier {
    MovieModifier* next = nullptr;
    uint8_t target : 4 = 0;        // MovieModTarget
    uint8_t distribution : 4 = 0;  // MovieModDist
    MovieParam a{0}, b{0}, c{0}, d{0};
};

// Appends a modifier to m's list (keeps script order); returns it.
MovieModifier* movie_add_modifier(struct Movie* m, MovieModTarget target, MovieModDist dist,
                                  MovieParam a, MovieParam b, MovieParam c, MovieParam d);

// Records ---------------------------------------------------------------------------

// Common header of every element.
struct Movie {
    MovieKind kind = MovieKind::delay;
    char* name = nullptr;       // owned; top-level definitions are looked up by it
    Vec2 pos0;                  // start position relative to the parent (-pos)
    Vec2 pos;                   // current position
    Vec2 vel0;                  // start velocity, units per second (-velocity)
    Vec2 vel;                   // current velocity
    Vec2 gravity;               // constant acceleration (-gravity)
    Vec2 force;                 // adds force / mass to the acceleration (code only)
    float angle0 = 0, angle = 0;
    float spin0 = 0, spin = 0;
    uint32_t start_time = 0;    // clock ms of the last start
    uint32_t last_update = 0;   // clock ms of the last motion step
    float mass = 1.0f;
    float radius = 1.0f;        // cull radius for free-running movies
    uint32_t frozen = 0;        // nonzero: the motion step leaves pos and vel alone
    uint32_t duration = 0;      // ms; 0 = no time limit
    uint32_t step_phase = 0;    // MOVIE_IN_STEP: ms added to the clock before taking it modulo the duration
    uint32_t head_start = 0;    // ms of its duration the current run began past (MOVIE_IN_STEP)
    int16_t z = 0;              // depth, added to the parent's
    float alpha = 1.0f;
    uint32_t flags = 0;         // MOVIE_ABS, MOVIE_INSTANCE, ...
    MovieModifier* modifiers = nullptr;  // owned
    uint32_t overshoot = 0;     // ms past its end when the element finished
    uint32_t glyph_code = 0;    // built-in-font glyph substitute only
    char* doc = nullptr;        // owned; the /** */ comment (templates only)
    uint32_t line = 0;          // script line of the element (templates; 0 when built by code)
};

// Kinds 3, 4, 5, 6, 11, 12, 13, 14 own a child array; all but fork may carry
// one cargo element (kind 10), which is not in the child array.
struct MovieContainer : Movie {
    dyn_array children;         // of Movie*; owned (see the banner for exceptions)
    Movie* cargo = nullptr;     // owned; always null for fork
};

struct MovieReference : Movie {
    Movie* target = nullptr;    // the element played in its place
    uint32_t borrowed = 0;      // 1: the target belongs to a cargo slot
};

struct MovieBox : Movie {
    uint32_t shares_child = 0;  // 0: the box owns its child
    Movie* child = nullptr;
    Movie* cargo = nullptr;
};

struct MovieParallel : MovieContainer {
    uint32_t choose_k = 0;      // 0 = all children
    int16_t loop = 1;           // 0 = forever
    int16_t loops_done = 0;
    uint32_t shuffle = 0;
};

struct MovieFork : MovieContainer {
    uint32_t count = 1;         // how many times the children are forked
};

struct MovieMouseAction : MovieContainer {
    Vec2 rect;                  // width, height; 0,0 = size of the largest image
    uint32_t topleft = 0;
    uint32_t auto_toggle = 1;
    uint8_t state = 0;          // 0 idle, 1 hover, 2 pressed, 3 clicked, 4 leaving
    uint8_t variant = 0;        // children are read as rows of five per variant
    uint8_t last_button = 0;    // the clock's button at the last update
    uint8_t armed = 0;          // the button held now went down inside this element
    uint8_t key_press = 0;      // a press by the keyboard: 1 pressed, 2 released (movie_mouse)
    uint8_t adjustable = 0;     // set by code: Left and Right belong to the screen while focused
};

struct MovieSequence : MovieContainer {
    uint32_t current = 0;       // index of the playing child
    uint32_t choose_k = 0;      // 0 = all
    int16_t loop = 1;           // 0 = forever
    int16_t loops_done = 0;
    uint32_t shuffle = 0;
};

struct MovieDisplay : Movie {
    Surface* surface = nullptr; // bound when resources are loaded
    char* image = nullptr;      // -f; owned by the template, shared by instances
    uint32_t salpha = 0;        // the image uses its own per-pixel alpha
    uint32_t topleft = 0;       // position is the top-left corner, not the centre
    uint32_t blend = 0;         // MOVIE_BLEND_* bits
    float prerotate = 0;        // applied once when the image is loaded
    Vec2 prescale{1.0f, 1.0f};  // applied once when the image is loaded
};

struct MovieFillRect : Movie {
    uint32_t color = 0x000000FF;
    Vec2 rect;                  // width, height
    uint32_t rect_flags = FILL_RECT_FILL;
};

struct MovieReport : Movie {
    char* command = nullptr;    // -cmd; owned
    uint32_t args[4] = {0, 0, 0, 0};
};

struct MovieCargo : Movie {
    dyn_array slots;            // of MovieReference* (name = slot name, target = bound element)
};

struct MovieTweenLinear : MovieContainer {
    Vec2 to;
};

// One cubic piece of a tween-bezier path, relative to where it starts.
struct BezierSegment {
    Vec2 c1;  // first control point
    Vec2 c2;  // second control point
    Vec2 e;   // end point
};

struct MovieTweenBezier : MovieContainer {
    uint32_t g0 = 0, g1 = 0, c0 = 0, c1 = 0;
    dyn_array segments;         // records of BezierSegment
    float t0 = 0;               // start parameter 0..1
    uint32_t owns_segments = 0; // bit 0: the segment storage belongs to this element
};

struct MovieTweenAlpha : MovieContainer {
    float from = 1.0f;
    float to = 0.0f;
};

struct MovieTweenColor : MovieContainer {
    uint32_t from = 0xFFFFFFFF;
    uint32_t to = 0x000000FF;
    uint32_t current = 0xFFFFFFFF;
};

struct MovieDelay : Movie {};

// One kerning pair of a proportional glyph set: the advance after `left`
// changes by `dx` when `right` follows.
struct GlyphKern {
    uint8_t left = 0, right = 0;
    float dx = 0;
};

struct MovieGlyphSet : Movie {
    uint32_t glyph_flags = 0;   // GLYPH_FOLDCASE, GLYPH_USEGFX, GLYPH_PROPORTIONAL
    uint32_t color = 0x7F7F7FFF;
    float glyph_width = 8.0f;   // the fixed advance; with GLYPH_PROPORTIONAL the advance of a blank
    float line_height = 14.0f;
    float spacing = 0;          // GLYPH_PROPORTIONAL: added to each glyph's own width
    dyn_array glyphs;           // exactly GLYPH_SET_SIZE slots of Movie*, empty slots null
    dyn_array kerning;          // GlyphKern records sorted by (left, right); owned
};

struct MovieDisplayText : Movie {
    uint32_t text_flags = 0;    // TEXT_*
    char* text = nullptr;       // owned
    char* allowed = nullptr;    // owned; accepted characters (null = all)
    uint32_t text_len = 0;
    uint32_t max_len = 0;       // 0 = none
    Vec2 rect;                  // width, height of the layout box
    Movie* glyph_set = nullptr; // shared with the template in instances
    Movie* cursor = nullptr;    // owned
    uint32_t cursor_pos = 0;
    uint32_t shown = 0;         // glyphs currently revealed
    float glyphs_per_second = 0;
    dyn_array laid_out;         // of Movie* glyph instances; owned
};

struct MovieSound : Movie {
    SoundId snd_id;
    char* file = nullptr;       // -f; owned
    uint8_t channel = 255;      // stored, not used by playback
    float volume = 1.0f;
    int16_t loop = 1;
    uint32_t coalesce = 0;      // ms
};

struct MovieMusic : Movie {
    char* file = nullptr;       // -f; owned; absent: starting fades the music out
    float volume = 1.0f;        // stored, not used by playback
    uint32_t start_offset = 0;  // ms
    uint32_t fade_in = 0;       // ms
    uint32_t fade_out = 0;      // ms
    int16_t cycle = 0;          // 0 = forever
};

struct MovieWait : Movie {
    char* command = nullptr;    // -cmd; owned
};

// True for kinds 3, 4, 5, 6, 11, 12, 13, 14 (records derived from MovieContainer).
bool movie_kind_is_container(MovieKind kind);
// True for kinds 2, 3, 5, 6, 11, 12, 13, 14.
bool movie_kind_has_cargo(MovieKind kind);

// Checked downcasts ------------------------------------------------------------------

template <typename T> struct MovieKindOf;
#define MOVIE_KIND_OF(T, K) \
    template <> struct MovieKindOf<T> { static constexpr MovieKind kind = MovieKind::K; }
MOVIE_KIND_OF(MovieReference, reference);
MOVIE_KIND_OF(MovieBox, box);
MOVIE_KIND_OF(MovieParallel, parallel);
MOVIE_KIND_OF(MovieFork, fork);
MOVIE_KIND_OF(MovieMouseAction, mouse_action);
MOVIE_KIND_OF(MovieSequence, sequence);
MOVIE_KIND_OF(MovieDisplay, display);
MOVIE_KIND_OF(MovieFillRect, fill_rect);
MOVIE_KIND_OF(MovieReport, report);
MOVIE_KIND_OF(MovieCargo, cargo);
MOVIE_KIND_OF(MovieTweenLinear, tween_linear);
MOVIE_KIND_OF(MovieTweenBezier, tween_bezier);
MOVIE_KIND_OF(MovieTweenAlpha, tween_alpha);
MOVIE_KIND_OF(MovieTweenColor, tween_color);
MOVIE_KIND_OF(MovieDelay, delay);
MOVIE_KIND_OF(MovieGlyphSet, glyph_set);
MOVIE_KIND_OF(MovieDisplayText, display_text);
MOVIE_KIND_OF(MovieSound, sound);
MOVIE_KIND_OF(MovieMusic, music);
MOVIE_KIND_OF(MovieWait, wait);
#undef MOVIE_KIND_OF

// m as the record of its kind; m must be non-null and of that kind.
template <typename T>
inline T* movie_as(Movie* m) {
    assert(m && m->kind == MovieKindOf<T>::kind);
    return static_cast<T*>(m);
}
template <typename T>
inline const T* movie_as(const Movie* m) {
    assert(m && m->kind == MovieKindOf<T>::kind);
    return static_cast<const T*>(m);
}
// m as a container; m must be of a container kind.
inline MovieContainer* movie_as_container(Movie* m) {
    assert(m && movie_kind_is_container(m->kind));
    return static_cast<MovieContainer*>(m);
}
// The same downcasts that answer null for null or another kind.
template <typename T>
inline T* movie_if(Movie* m) {
    return m && m->kind == MovieKindOf<T>::kind ? static_cast<T*>(m) : nullptr;
}

// Creating, copying, freeing ----------------------------------------------------------

// A new element of `kind` with that kind's defaults (a glyph-set gets its 128
// empty slots); no flags set.  The caller owns it (movie_free).
Movie* movie_new(MovieKind kind);
// Deep copy for playing (see the banner for shared parts).  Monads come from
// the monad cache.  `tmpl` must not be null.
Movie* movie_instance(Movie* tmpl);
// Frees an instance or template tree; nothing for null or a monad.
void movie_free(Movie* m);
// Frees every element of the list and empties it (storage released).
void movie_list_free(dyn_array* list);
// Frees every monad of the cache and empties it (shut-down and tests).
void movie_monad_cache_clear();

// Tree access -------------------------------------------------------------------------

// The child array: the children of a container kind, the 128 slots of a
// glyph-set, the laid-out glyphs of a display-text; null for other kinds.
dyn_array* movie_children(Movie* m);
// True when that array exists and is not empty.
bool movie_has_children(Movie* m);
// The cargo of kinds 2, 3, 5, 6, 11, 12, 13, 14; null otherwise.
Movie* movie_cargo(Movie* m);
// The address of that cargo field; null for kinds without one.
Movie** movie_cargo_ref(Movie* m);
// Appends child to a container's children (ignored when either is null or
// container has no child array of its own).
void movie_add_child(Movie* container, Movie* child);
// Moves every cargo child of a container into its cargo field (a later one
// replaces and frees an earlier one) and compacts the child array.  Kinds
// without cargo are left alone.
void movie_adopt_cargo(Movie* container);
// Binds slot `slot_name` of m's cargo to `element` (creating m's cargo when
// it has none); m takes ownership.  A nameless element is named `slot_name`;
// an element with another name is wrapped in a box named `slot_name`.  The
// first unbound slot of that name takes it, else a new slot is appended.
// An m of a kind without cargo frees the element.
void movie_set_cargo(Movie* m, const char* slot_name, Movie* element);
// The first unbound slot of `cargo` named `name`; null when none.
Movie* movie_find_slot(Movie* cargo, const char* name);
// The first slot of `cargo` named `name`, bound or not; null when none.
Movie* movie_find_slot_any(Movie* cargo, const char* name);
// Longest chain of references followed anywhere; a longer one is taken for
// a cycle.
constexpr int MOVIE_REFERENCE_CHAIN_MAX = 64;
// The element a chain of references plays: m itself when it is no
// reference; null for null, a link without target, or a chain longer than
// MOVIE_REFERENCE_CHAIN_MAX.  The one way every module follows references.
Movie* movie_follow(Movie* m);
const Movie* movie_follow(const Movie* m);
bool movie_is_reference(const Movie* m);
bool movie_is_cargo(const Movie* m);

// Searches (depth-first: the element, its child array, a display-text's glyph
// set and cursor, a box's child, a reference's target) -----------------------------------

// The first non-reference element named `name`; null when none.
Movie* movie_find_by_name(Movie* m, const char* name);
Movie* movie_list_find_by_name(const dyn_array* list, const char* name);
// The first non-reference element of `kind`; null when none.
Movie* movie_find_by_kind(Movie* m, MovieKind kind);
Movie* movie_list_find_by_kind(const dyn_array* list, MovieKind kind);

using MovieFilter = bool (*)(Movie* m, void* arg);
using MovieVisitor = void (*)(Movie* m, void* data);
// Calls callback(element, data) for each element accepted by filter(element,
// arg) (all when filter is null), in the search order above.
void movie_visit(Movie* m, MovieFilter filter, void* arg, MovieVisitor callback, void* data);
void movie_list_visit(const dyn_array* list, MovieFilter filter, void* arg, MovieVisitor callback,
                      void* data);
void movie_visit_kind(Movie* m, MovieKind kind, MovieVisitor callback, void* data);

// Constructors for code (all set MOVIE_INSTANCE; free with movie_free) ----------------

// A box around child; owns it when owns_child; copies its MOVIE_ACTION_CLOCK.
Movie* movie_new_box(int owns_child, Movie* child);
// Containers with a null-terminated list of children; x, y go to pos0 and pos.
Movie* movie_new_parallel(float x, float y, uint32_t duration, ...);
Movie* movie_new_sequence(float x, float y, uint32_t duration, ...);
Movie* movie_new_tween_alpha(float from, float to, uint32_t duration, ...);
// A filled rectangle; the frame variant clears the fill and blend bits (an outline).
Movie* movie_new_fill_rect(float x, float y, float width, float height, uint32_t color);
Movie* movie_new_frame_rect(float x, float y, float width, float height, uint32_t color);
// A report without command carrying four numbers.
Movie* movie_new_report(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
Movie* movie_new_delay(uint32_t duration);
// A reference named `name` (copied) playing target (owned); borrowed 0.
Movie* movie_new_reference(const char* name, Movie* target);
// The same with borrowed 1: a cargo slot.
Movie* movie_new_slot(const char* name, Movie* target);
