// Movie elements: creation, instancing, freeing, cargo slots and searches.
//
// Two safeguards go beyond a plain tree walk, because resolved templates are
// not trees: a template's `$name` reference points at another template, and
// scripts may (by mistake or on purpose) refer to themselves.
// - Searches and visits follow a reference's target at most once per call,
//   so they end on cycles and stay linear on shared targets.  The first hit
//   is the same as with a naive walk: a target searched once without a hit
//   holds none the second time.
// - Instancing a reference whose target template is already being instanced
//   further up leaves the copy's target empty; the player then instances it
//   lazily by name when the reference starts (one level per start instead of
//   an endless copy).
#include "movie.h"

#include <cstdarg>
#include <cstring>
#include <new>
#include <type_traits>
#include <unordered_set>

#include "fatal.h"
#include "hash.h"
#include "movie_mouse.h"
#include "pool.h"
#include "text.h"

namespace {

// The monad cache: one shared instance per name (the key includes the
// terminating zero), for the whole run.
hash_table monad_cache;

// Key length counts the terminating zero, so "abc" is hashed as 4 bytes and the nameless key "" as
// 1; every hash_get and hash_set on the cache uses this same length.
int32_t monad_key_len(const char* name) { return static_cast<int32_t>(std::strlen(name) + 1); }

// The cache's monads while movie_monad_cache_clear runs, else null.
const std::unordered_set<const Movie*>* monads_being_freed = nullptr;

// Declared ahead because movie_free, defined outside this namespace, calls it, and
// movie_monad_cache_clear calls it directly to get past movie_free's monad checks.
void free_element(Movie* m);

// The elements being instanced, outermost first (cycle guard for references).
dyn_array instancing_path;

// Indexed by the numeric kind; entry 0 is the fallback that movie_kind_name returns for any value
// outside MOVIE_KIND_FIRST..MOVIE_KIND_LAST.
constexpr const char* KIND_NAMES[MOVIE_KIND_LAST + 1] = {
    "?",           "reference",   "box",          "parallel",    "fork",
    "mouse-action", "sequence",   "display",      "fill-rect",   "report",
    "cargo",       "tween-linear", "tween-bezier", "tween-alpha", "tween-color",
    "delay",       "glyph-set",   "display-text", "sound",       "music",
    "wait",
};

// Builds a value-initialised T in pool memory with placement new, so every field starts at its
// default before the kind is stamped.
template <typename T>
Movie* alloc_kind(MovieKind kind)
{
    T* m = new (pool_alloc(sizeof(T))) T();
    m->kind = kind;
    return m;
}

// A null on either side never matches, so nameless elements are never found by name.
bool same_name(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// A reference target already searched in this walk is not searched again.
struct WalkGuard {
    // Allocated on the first call only, so a walk that meets no reference never builds the set;
    // the destructor frees it when the walk's guard goes out of scope.
    std::unordered_set<const Movie*>* seen = nullptr;
    ~WalkGuard() { delete seen; }
    bool first_visit(const Movie* target)
    {
        if (!seen)
            seen = new std::unordered_set<const Movie*>();
        // insert reports whether the pointer was new; a second visit of the same target returns
        // false and the caller skips it.
        return seen->insert(target).second;
    }
};

// Nulls the field after freeing, so the record no longer points at released memory.
void free_string(char*& s)
{
    pool_free(s);
    s = nullptr;
}

// Appends through a pointer to the last next field, so the copied chain keeps the source order.
MovieModifier* copy_modifiers(const MovieModifier* src)
{
    MovieModifier* head = nullptr;
    MovieModifier** tail = &head;
    for (; src; src = src->next) {
        auto* copy = new (pool_alloc(sizeof(MovieModifier))) MovieModifier(*src);
        // The byte copy brought the source's next along; cutting it keeps the copy from linking
        // into the source chain.
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    return head;
}

void free_modifiers(MovieModifier* mod)
{
    while (mod) {
        MovieModifier* next = mod->next;
        pool_free(mod);
        mod = next;
    }
}

// Null children stay null, so copied arrays keep the positions of the template's entries.
Movie* instance_or_null(Movie* m) { return m ? movie_instance(m) : nullptr; }

void instance_children(const dyn_array* from, dyn_array* to)
{
    // The destination comes from a byte copy and still holds the source array's fields;
    // re-initialising it first keeps the copy from sharing or freeing the template's storage.
    dyn_array_init(to);
    if (!from->count)
        return;
    dyn_array_reserve(to, from->count);
    for (uint32_t i = 0; i < from->count; ++i)
        dyn_array_push(to, instance_or_null(static_cast<Movie*>(dyn_array_at(from, i))));
}

// A container's cargo copied for an instance: the slots, all unbound.
Movie* instance_cargo(Movie* cargo)
{
    if (!cargo)
        return nullptr;
    auto* src = movie_as<MovieCargo>(cargo);
    // The copy is a fresh element rather than a byte copy, so only the name, the flags and the
    // slots are carried over; doc and modifiers are not.
    auto* copy = movie_as<MovieCargo>(movie_new(MovieKind::cargo));
    copy->name = text_dup(src->name);
    copy->flags = (src->flags & ~MOVIE_INSTANCE) | MOVIE_INSTANCE;
    // Each non-null slot becomes a new unbound reference with the same name and borrowed flag;
    // null slots are dropped, so a copy can have fewer entries than its source.
    for (uint32_t i = 0; i < src->slots.count; ++i) {
        auto* slot = static_cast<Movie*>(dyn_array_at(&src->slots, i));
        if (!slot)
            continue;
        auto* ref = movie_as<MovieReference>(slot);
        Movie* fresh = movie_new_reference(ref->name, nullptr);
        movie_as<MovieReference>(fresh)->borrowed = ref->borrowed;
        dyn_array_push(&copy->slots, fresh);
    }
    return copy;
}

void free_cargo(Movie* cargo)
{
    if (!cargo)
        return;
    auto* c = movie_as<MovieCargo>(cargo);
    for (uint32_t i = 0; i < c->slots.count; ++i) {
        auto* slot = static_cast<Movie*>(dyn_array_at(&c->slots, i));
        if (!slot)
            continue;
        // A slot owns what is bound to it, whatever its `borrowed` says.
        if (slot->kind == MovieKind::reference) {
            auto* ref = movie_as<MovieReference>(slot);
            movie_free(ref->target);
            ref->target = nullptr;
        }
        // Slots that are not references are freed like any element.
        movie_free(slot);
    }
    dyn_array_clear(&c->slots);
    free_string(cargo->name);
    free_string(cargo->doc);
    free_modifiers(cargo->modifiers);
    // The cargo record is released here directly rather than through movie_free, which is why its
    // name, doc and modifiers are freed by hand just above.
    pool_free(cargo);
}

// Frees the children a container owns: all of a template's; an instance's
// only those that are instances (a lazy sequence holds template pointers).
void free_children(dyn_array* children, bool is_template)
{
    for (uint32_t i = 0; i < children->count; ++i) {
        auto* child = static_cast<Movie*>(dyn_array_at(children, i));
        if (child && (is_template || (child->flags & MOVIE_INSTANCE)))
            movie_free(child);
    }
    dyn_array_clear(children);
}

Movie* find_by_name(Movie* m, const char* name, WalkGuard& guard);
Movie* find_by_kind(Movie* m, MovieKind kind, WalkGuard& guard);
void visit(Movie* m, MovieFilter filter, void* arg, MovieVisitor callback, void* data,
           WalkGuard& guard);

// Calls fn on every element after m in search order: its child array, then
// a display-text's glyph set and cursor, a box's child, a reference's target
// (the latter once per walk).  Stops at the first non-null result.
template <typename Fn>
Movie* walk_below(Movie* m, WalkGuard& guard, Fn fn)
{
    // Children first, in array order; null entries are skipped.
    if (dyn_array* children = movie_children(m)) {
        for (uint32_t i = 0; i < children->count; ++i) {
            auto* child = static_cast<Movie*>(dyn_array_at(children, i));
            if (!child)
                continue;
            if (Movie* hit = fn(child))
                return hit;
        }
    }
    switch (m->kind) {
    case MovieKind::display_text: {
        auto* t = movie_as<MovieDisplayText>(m);
        if (t->glyph_set)
            if (Movie* hit = fn(t->glyph_set))
                return hit;
        if (t->cursor)
            if (Movie* hit = fn(t->cursor))
                return hit;
        break;
    }
    case MovieKind::box: {
        auto* b = movie_as<MovieBox>(m);
        // Nothing follows a box's child in the search order, so its result is returned as it is.
        if (b->child)
            return fn(b->child);
        break;
    }
    case MovieKind::reference: {
        auto* r = movie_as<MovieReference>(m);
        // The guard lets a shared or cyclic target be entered once per walk; a later reference to
        // it adds nothing, because the target already failed the search.
        if (r->target && guard.first_visit(r->target))
            return fn(r->target);
        break;
    }
    // Every other kind is listed, so that the compiler can warn when a kind is added without
    // deciding its place in the walk.
    case MovieKind::parallel:
    case MovieKind::fork:
    case MovieKind::mouse_action:
    case MovieKind::sequence:
    case MovieKind::display:
    case MovieKind::fill_rect:
    case MovieKind::report:
    case MovieKind::cargo:
    case MovieKind::tween_linear:
    case MovieKind::tween_bezier:
    case MovieKind::tween_alpha:
    case MovieKind::tween_color:
    case MovieKind::delay:
    case MovieKind::glyph_set:
    case MovieKind::sound:
    case MovieKind::music:
    case MovieKind::wait:
        break;
    }
    return nullptr;
}

Movie* find_by_name(Movie* m, const char* name, WalkGuard& guard)
{
    // A reference is never a hit itself, even when named; the walk only passes through it to its
    // target.
    if (m->kind != MovieKind::reference && same_name(m->name, name))
        return m;
    return walk_below(m, guard, [&](Movie* c) { return find_by_name(c, name, guard); });
}

Movie* find_by_kind(Movie* m, MovieKind kind, WalkGuard& guard)
{
    if (m->kind != MovieKind::reference && m->kind == kind)
        return m;
    return walk_below(m, guard, [&](Movie* c) { return find_by_kind(c, kind, guard); });
}

void visit(Movie* m, MovieFilter filter, void* arg, MovieVisitor callback, void* data,
           WalkGuard& guard)
{
    // Pre-order: the callback runs on m before anything below it, and a null filter accepts every
    // element.
    if (!filter || filter(m, arg))
        callback(m, data);
    walk_below(m, guard, [&](Movie* c) -> Movie* {
        visit(c, filter, arg, callback, data, guard);
        // Returning null keeps walk_below from stopping early, so every reachable element is
        // visited.
        return nullptr;
    });
}

// Compares by pointer, so only the very same template counts as already being instanced.
bool on_instancing_path(const Movie* t)
{
    for (uint32_t i = 0; i < instancing_path.count; ++i)
        if (dyn_array_at(&instancing_path, i) == t)
            return true;
    return false;
}

// The variadic children end at the first null pointer, which the constructors' callers must pass
// as the last argument.
Movie* new_container(MovieKind kind, float x, float y, uint32_t duration, va_list children)
{
    Movie* m = movie_new(kind);
    // Code-built containers are flagged instances, so freeing them frees their instanced children.
    m->flags |= MOVIE_INSTANCE;
    m->pos0 = m->pos = Vec2{x, y};
    m->duration = duration;
    while (Movie* child = va_arg(children, Movie*))
        movie_add_child(m, child);
    return m;
}

// A byte-for-byte copy of a record of type T, in a block of its own.  The
// records are plain aggregates, so the copy holds every field, including
// any added later; movie_instance then gives it pointers of its own.
template <typename T>
Movie* copy_of(const Movie* t)
{
    // The byte copy is only sound for trivially copyable records; the assertion stops a record
    // with constructors or owning members from compiling here.
    static_assert(std::is_trivially_copyable_v<T>, "movie records are copied byte for byte");
    void* m = pool_alloc(sizeof(T));
    std::memcpy(m, static_cast<const T*>(t), sizeof(T));
    return static_cast<Movie*>(m);
}

Movie* copy_record(const Movie* t)
{
    switch (t->kind) {
    case MovieKind::reference: return copy_of<MovieReference>(t);
    case MovieKind::box: return copy_of<MovieBox>(t);
    case MovieKind::parallel: return copy_of<MovieParallel>(t);
    case MovieKind::fork: return copy_of<MovieFork>(t);
    case MovieKind::mouse_action: return copy_of<MovieMouseAction>(t);
    case MovieKind::sequence: return copy_of<MovieSequence>(t);
    case MovieKind::display: return copy_of<MovieDisplay>(t);
    case MovieKind::fill_rect: return copy_of<MovieFillRect>(t);
    case MovieKind::report: return copy_of<MovieReport>(t);
    case MovieKind::cargo: return copy_of<MovieCargo>(t);
    case MovieKind::tween_linear: return copy_of<MovieTweenLinear>(t);
    case MovieKind::tween_bezier: return copy_of<MovieTweenBezier>(t);
    case MovieKind::tween_alpha: return copy_of<MovieTweenAlpha>(t);
    case MovieKind::tween_color: return copy_of<MovieTweenColor>(t);
    case MovieKind::delay: return copy_of<MovieDelay>(t);
    case MovieKind::glyph_set: return copy_of<MovieGlyphSet>(t);
    case MovieKind::display_text: return copy_of<MovieDisplayText>(t);
    case MovieKind::sound: return copy_of<MovieSound>(t);
    case MovieKind::music: return copy_of<MovieMusic>(t);
    case MovieKind::wait: return copy_of<MovieWait>(t);
    }
    // Reached only for a value outside the enumeration, since every kind above returns.
    FATAL("movie_instance: invalid movie kind %u", static_cast<uint32_t>(t->kind));
}

// A container's own children and cargo for its copy.
void instance_container(const MovieContainer* src, MovieContainer* dst)
{
    instance_children(&src->children, &dst->children);
    dst->cargo = instance_cargo(src->cargo);
}

}  // namespace

// Kinds ---------------------------------------------------------------------------

const char* movie_kind_name(MovieKind kind)
{
    // For example a kind of 6 lies in range and yields "sequence"; any out-of-range value yields
    // "?".
    auto k = static_cast<uint32_t>(kind);
    return k >= MOVIE_KIND_FIRST && k <= MOVIE_KIND_LAST ? KIND_NAMES[k] : KIND_NAMES[0];
}

// Only the kinds whose record is a MovieContainer answer true; movie_children and movie_cargo_ref
// rely on this to cast.
bool movie_kind_is_container(MovieKind kind)
{
    switch (kind) {
    case MovieKind::parallel:
    case MovieKind::fork:
    case MovieKind::mouse_action:
    case MovieKind::sequence:
    case MovieKind::tween_linear:
    case MovieKind::tween_bezier:
    case MovieKind::tween_alpha:
    case MovieKind::tween_color:
        return true;
    case MovieKind::reference:
    case MovieKind::box:
    case MovieKind::display:
    case MovieKind::fill_rect:
    case MovieKind::report:
    case MovieKind::cargo:
    case MovieKind::delay:
    case MovieKind::glyph_set:
    case MovieKind::display_text:
    case MovieKind::sound:
    case MovieKind::music:
    case MovieKind::wait:
        return false;
    }
    return false;
}

bool movie_kind_has_cargo(MovieKind kind)
{
    // The box keeps its cargo in a field of its own; every container except the fork has one in
    // MovieContainer.
    return kind == MovieKind::box || (movie_kind_is_container(kind) && kind != MovieKind::fork);
}

MovieModifier* movie_add_modifier(Movie* m, MovieModTarget target, MovieModDist dist, MovieParam a,
                                  MovieParam b, MovieParam c, MovieParam d)
{
    auto* mod = new (pool_alloc(sizeof(MovieModifier))) MovieModifier();
    // Target and distribution are each kept to their low four bits.
    mod->target = static_cast<uint8_t>(target) & 0xF;
    mod->distribution = static_cast<uint8_t>(dist) & 0xF;
    mod->a = a;
    mod->b = b;
    mod->c = c;
    mod->d = d;
    // Walks to the end of the chain, so modifiers stay in the order they were added.
    MovieModifier** tail = &m->modifiers;
    while (*tail)
        tail = &(*tail)->next;
    *tail = mod;
    return mod;
}

// Creating, copying, freeing ------------------------------------------------------------

Movie* movie_new(MovieKind kind)
{
    switch (kind) {
    case MovieKind::reference: return alloc_kind<MovieReference>(kind);
    case MovieKind::box: return alloc_kind<MovieBox>(kind);
    case MovieKind::parallel: return alloc_kind<MovieParallel>(kind);
    case MovieKind::fork: return alloc_kind<MovieFork>(kind);
    case MovieKind::mouse_action: return alloc_kind<MovieMouseAction>(kind);
    case MovieKind::sequence: return alloc_kind<MovieSequence>(kind);
    case MovieKind::display: return alloc_kind<MovieDisplay>(kind);
    case MovieKind::fill_rect: return alloc_kind<MovieFillRect>(kind);
    case MovieKind::report: return alloc_kind<MovieReport>(kind);
    case MovieKind::cargo: return alloc_kind<MovieCargo>(kind);
    case MovieKind::tween_linear: return alloc_kind<MovieTweenLinear>(kind);
    case MovieKind::tween_bezier: return alloc_kind<MovieTweenBezier>(kind);
    case MovieKind::tween_alpha: return alloc_kind<MovieTweenAlpha>(kind);
    case MovieKind::tween_color: return alloc_kind<MovieTweenColor>(kind);
    case MovieKind::delay: return alloc_kind<MovieDelay>(kind);
    case MovieKind::glyph_set: {
        Movie* m = alloc_kind<MovieGlyphSet>(kind);
        dyn_array* glyphs = &movie_as<MovieGlyphSet>(m)->glyphs;
        // A glyph set always starts with GLYPH_SET_SIZE null entries, so every glyph index has a
        // slot to fill.
        dyn_array_reserve(glyphs, GLYPH_SET_SIZE);
        for (uint32_t i = 0; i < GLYPH_SET_SIZE; ++i)
            dyn_array_push(glyphs, nullptr);
        return m;
    }
    case MovieKind::display_text: return alloc_kind<MovieDisplayText>(kind);
    case MovieKind::sound: return alloc_kind<MovieSound>(kind);
    case MovieKind::music: return alloc_kind<MovieMusic>(kind);
    case MovieKind::wait: return alloc_kind<MovieWait>(kind);
    }
    FATAL("movie_new: invalid movie kind %u", static_cast<uint32_t>(kind));
}

Movie* movie_instance(Movie* t)
{
    // A monad is looked up by name first; a hit returns the one shared element, so every instance
    // of that monad is the same pointer.
    assert(t);
    const char* monad_key = t->name ? t->name : "";
    if (t->flags & MOVIE_MONAD)
        if (void* found = hash_get(&monad_cache, monad_key, monad_key_len(monad_key)))
            return static_cast<Movie*>(found);

    // The whole record first, so that no field is ever left behind; then
    // every pointer the copy must not share is made its own below.
    Movie* m = copy_record(t);
    m->name = text_dup(t->name);
    m->doc = nullptr;  // templates only
    // Of the template's flags only these five survive; the copy is always marked as an instance,
    // which decides what free_element releases for it.
    m->flags = (t->flags & (MOVIE_ABS | MOVIE_DONE | MOVIE_MONAD | MOVIE_ACTION_CLOCK | MOVIE_IN_STEP)) |
               MOVIE_INSTANCE;
    m->modifiers = copy_modifiers(t->modifiers);
    // A zero duration with a duration modifier gets a placeholder of 1000 so the element is
    // treated as timed; the modifier supplies the real value.
    if (m->duration == 0)
        for (const MovieModifier* mod = m->modifiers; mod; mod = mod->next)
            if (mod->target == static_cast<uint8_t>(MovieModTarget::duration)) {
                m->duration = 1000;  // drawn for real at every start
                break;
            }
    // The monad is cached before its children are copied, so that a monad
    // that contains itself ends on the cached element.
    if (t->flags & MOVIE_MONAD)
        hash_set(&monad_cache, monad_key, monad_key_len(monad_key), m);

    // The template stays on the path while its parts are copied, so a reference further down that
    // points back at it is left empty; the pop at the end must match this push.
    dyn_array_push(&instancing_path, t);
    switch (t->kind) {
    case MovieKind::reference: {
        auto* src = movie_as<MovieReference>(t);
        auto* dst = movie_as<MovieReference>(m);
        // Example: template A holds a reference to A; copying A reaches the reference with A on
        // the path, so the copy's target stays null and is filled lazily when it starts.
        dst->target = src->target && !on_instancing_path(src->target) ? movie_instance(src->target) : nullptr;
        break;
    }
    case MovieKind::box: {
        auto* src = movie_as<MovieBox>(t);
        auto* dst = movie_as<MovieBox>(m);
        dst->child = instance_or_null(src->child);
        dst->cargo = instance_cargo(src->cargo);
        break;
    }
    // These containers copy only their children and cargo; everything else came with the byte
    // copy.
    case MovieKind::parallel:
    case MovieKind::fork:
    case MovieKind::mouse_action:
    case MovieKind::tween_linear:
    case MovieKind::tween_alpha:
    case MovieKind::tween_color:
        instance_container(movie_as_container(t), movie_as_container(m));
        break;
    case MovieKind::sequence: {
        auto* src = movie_as<MovieSequence>(t);
        auto* dst = movie_as<MovieSequence>(m);
        // Only a pool larger than the number picked stays lazy; with choose_k zero or at least the
        // child count every child is instanced at once.
        if (src->choose_k && src->choose_k < src->children.count) {
            // Large random pools stay template pointers until played.  An
            // element already instanced (the source is itself an instance)
            // is copied, never shared, so each copy owns what it frees.
            dyn_array_init(&dst->children);
            dyn_array_reserve(&dst->children, src->children.count);
            for (uint32_t i = 0; i < src->children.count; ++i) {
                auto* child = static_cast<Movie*>(dyn_array_at(&src->children, i));
                if (child && (child->flags & MOVIE_INSTANCE))
                    child = movie_instance(child);
                dyn_array_push(&dst->children, child);
            }
            // The lazy copy still gets cargo of its own, with all slots unbound.
            dst->cargo = instance_cargo(src->cargo);
        } else {
            instance_container(src, dst);
        }
        break;
    }
    // These keep the byte copy as it is, so the display's image pointer is the template's own
    // string.
    case MovieKind::display:  // the image name and the surface belong to the template
    case MovieKind::fill_rect:
    case MovieKind::delay:
        break;
    case MovieKind::report:
        movie_as<MovieReport>(m)->command = text_dup(movie_as<MovieReport>(t)->command);
        break;
    case MovieKind::cargo: {
        // A free-standing cargo copies like a container's.
        Movie* copy = instance_cargo(t);
        movie_as<MovieCargo>(m)->slots = movie_as<MovieCargo>(copy)->slots;
        dyn_array_init(&movie_as<MovieCargo>(copy)->slots);
        free_cargo(copy);
        break;
    }
    case MovieKind::tween_bezier: {
        auto* src = movie_as<MovieTweenBezier>(t);
        auto* dst = movie_as<MovieTweenBezier>(m);
        // Segments parsed from a script belong to the template and are
        // shared; segments a template owns by itself are copied.
        dst->owns_segments = 0;
        if (src->owns_segments & 1) {
            dyn_array_init(&dst->segments);
            dst->segments.grow_by = src->segments.grow_by;
            for (uint32_t i = 0; i < src->segments.count; ++i)
                dyn_array_push_rec(&dst->segments, dyn_array_rec<BezierSegment>(&src->segments, i),
                                   sizeof(BezierSegment));
            dst->owns_segments = 1;
        }
        instance_container(src, dst);
        break;
    }
    case MovieKind::glyph_set: {
        auto* src = movie_as<MovieGlyphSet>(t);
        auto* dst = movie_as<MovieGlyphSet>(m);
        dyn_array_init(&dst->glyphs);
        dyn_array_reserve(&dst->glyphs, GLYPH_SET_SIZE);
        // Always GLYPH_SET_SIZE entries; indices the source lacks are filled with null.
        for (uint32_t i = 0; i < GLYPH_SET_SIZE; ++i)
            dyn_array_push(&dst->glyphs, i < src->glyphs.count
                                             ? instance_or_null(static_cast<Movie*>(dyn_array_at(&src->glyphs, i)))
                                             : nullptr);
        dyn_array_init(&dst->kerning);
        for (uint32_t i = 0; i < src->kerning.count; ++i)
            dyn_array_push_rec(&dst->kerning, dyn_array_rec<GlyphKern>(&src->kerning, i), sizeof(GlyphKern));
        break;
    }
    case MovieKind::display_text: {
        auto* src = movie_as<MovieDisplayText>(t);
        auto* dst = movie_as<MovieDisplayText>(m);
        // The glyph set pointer came with the byte copy and is shared; text, allowed characters,
        // cursor and laid-out glyphs become the copy's own.
        dst->text = text_dup(src->text);
        dst->allowed = text_dup(src->allowed);
        dst->cursor = instance_or_null(src->cursor);
        instance_children(&src->laid_out, &dst->laid_out);
        // A fresh copy shows nothing yet and types at the end of its text.
        dst->cursor_pos = src->text_len;
        dst->shown = 0;
        break;
    }
    case MovieKind::sound:
        movie_as<MovieSound>(m)->file = text_dup(movie_as<MovieSound>(t)->file);
        break;
    case MovieKind::music:
        movie_as<MovieMusic>(m)->file = text_dup(movie_as<MovieMusic>(t)->file);
        break;
    case MovieKind::wait:
        movie_as<MovieWait>(m)->command = text_dup(movie_as<MovieWait>(t)->command);
        break;
    }
    // Pops this call's own entry; nested calls have already popped theirs.
    dyn_array_pop(&instancing_path);
    return m;
}

void movie_free(Movie* m)
{
    // Null is accepted, so callers free optional fields without checking.
    if (!m)
        return;
    // While the cache is cleared, its monads may already be gone: never look
    // at them through another monad's tree.
    if (monads_being_freed && monads_being_freed->count(m))
        return;
    // A monad instance belongs to the cache; a template flagged monad is
    // still owned by its parent.
    if ((m->flags & MOVIE_MONAD) && (m->flags & MOVIE_INSTANCE))
        return;
    // Everything that reaches here is freed, templates and instances alike, with ownership decided
    // inside by the instance flag.
    free_element(m);
}

namespace {

void free_element(Movie* m)
{
    // Ownership differs by origin: an instance frees what it copied, a template frees what it
    // alone holds.
    const bool is_template = !(m->flags & MOVIE_INSTANCE);
    // The cargo goes first, releasing every element bound to its slots.
    if (Movie** cargo = movie_cargo_ref(m)) {
        free_cargo(*cargo);
        *cargo = nullptr;
    }
    free_modifiers(m->modifiers);
    m->modifiers = nullptr;

    switch (m->kind) {
    case MovieKind::reference: {
        auto* r = movie_as<MovieReference>(m);
        // A template reference points at another template that has its own owner; an instance owns
        // its copied target.
        if (!is_template)
            movie_free(r->target);
        break;
    }
    case MovieKind::box: {
        auto* b = movie_as<MovieBox>(m);
        // A box made with owns_child zero only points at its child, which is freed elsewhere.
        if (!b->shares_child)
            movie_free(b->child);
        break;
    }
    case MovieKind::mouse_action:
        mouse_focus_forget(m);  // the keyboard focus must not outlive its button
        free_children(&movie_as_container(m)->children, is_template);
        break;
    case MovieKind::parallel:
    case MovieKind::fork:
    case MovieKind::sequence:
    case MovieKind::tween_linear:
    case MovieKind::tween_alpha:
    case MovieKind::tween_color:
        free_children(&movie_as_container(m)->children, is_template);
        break;
    case MovieKind::tween_bezier: {
        auto* b = movie_as<MovieTweenBezier>(m);
        // Freed as a template would be: a bezier instance's children all come from
        // instance_children, so each is its own copy.
        free_children(&b->children, true);
        // A template's segments are its own even without the flag (instances
        // made from it share them and never free them).
        if ((b->owns_segments & 1) || is_template)
            dyn_array_clear(&b->segments);
        break;
    }
    case MovieKind::display: {
        auto* d = movie_as<MovieDisplay>(m);
        // An instance's image pointer is the template's string, so only the template frees it.
        if (is_template)
            free_string(d->image);
        break;
    }
    case MovieKind::fill_rect:
        break;
    case MovieKind::report:
        free_string(movie_as<MovieReport>(m)->command);
        break;
    case MovieKind::cargo: {
        // A cargo freed on its own (a child not yet adopted) frees like a slot list.
        auto* c = movie_as<MovieCargo>(m);
        // Like free_cargo, bound targets are freed before their slots.
        for (uint32_t i = 0; i < c->slots.count; ++i) {
            auto* slot = static_cast<Movie*>(dyn_array_at(&c->slots, i));
            if (slot && slot->kind == MovieKind::reference) {
                movie_free(movie_as<MovieReference>(slot)->target);
                movie_as<MovieReference>(slot)->target = nullptr;
            }
            movie_free(slot);
        }
        dyn_array_clear(&c->slots);
        break;
    }
    case MovieKind::delay:
        break;
    case MovieKind::glyph_set: {
        auto* g = movie_as<MovieGlyphSet>(m);
        // Every glyph slot is passed on; the null ones are left to movie_free's null check.
        for (uint32_t i = 0; i < g->glyphs.count; ++i)
            movie_free(static_cast<Movie*>(dyn_array_at(&g->glyphs, i)));
        dyn_array_clear(&g->glyphs);
        dyn_array_clear(&g->kerning);
        break;
    }
    case MovieKind::display_text: {
        auto* t = movie_as<MovieDisplayText>(m);
        free_string(t->text);
        free_string(t->allowed);
        for (uint32_t i = 0; i < t->laid_out.count; ++i)
            movie_free(static_cast<Movie*>(dyn_array_at(&t->laid_out, i)));
        dyn_array_clear(&t->laid_out);
        // The cursor is freed for both kinds, since instancing gives each copy its own.
        movie_free(t->cursor);
        // Instances share the template's glyph set; the template owns it.
        if (is_template)
            movie_free(t->glyph_set);
        break;
    }
    case MovieKind::sound:
        free_string(movie_as<MovieSound>(m)->file);
        break;
    case MovieKind::music:
        free_string(movie_as<MovieMusic>(m)->file);
        break;
    case MovieKind::wait:
        free_string(movie_as<MovieWait>(m)->command);
        break;
    }
    // Name and doc are freed last, after every kind-specific part that might still read the
    // record.
    free_string(m->name);
    free_string(m->doc);
    pool_free(m);
}

}  // namespace

// Entries are freed in order and the array is cleared, so the list can be reused empty.
void movie_list_free(dyn_array* list)
{
    if (!list)
        return;
    for (uint32_t i = 0; i < list->count; ++i)
        movie_free(static_cast<Movie*>(dyn_array_at(list, i)));
    dyn_array_clear(list);
}

void movie_monad_cache_clear()
{
    // The cached monads are taken out and the table cleared before any is freed, so a
    // movie_instance reached during freeing cannot return one of them.
    dyn_array all;
    hash_values(&monad_cache, &all);
    hash_clear(&monad_cache, 0);
    std::unordered_set<const Movie*> being_freed;
    for (uint32_t i = 0; i < all.count; ++i)
        being_freed.insert(static_cast<Movie*>(dyn_array_at(&all, i)));
    // While set, movie_free skips every cached monad met inside another's tree, so each one is
    // freed once, by the loop below.
    monads_being_freed = &being_freed;
    for (uint32_t i = 0; i < all.count; ++i)
        free_element(static_cast<Movie*>(dyn_array_at(&all, i)));
    monads_being_freed = nullptr;
    dyn_array_clear(&all);
}

// Tree access -------------------------------------------------------------------------------

dyn_array* movie_children(Movie* m)
{
    // Null and kinds without an element array answer null, which walk_below reads as no children.
    if (!m)
        return nullptr;
    if (movie_kind_is_container(m->kind))
        return &static_cast<MovieContainer*>(m)->children;
    // A glyph set's glyphs and a display-text's laid-out glyphs count as children for walks and
    // searches.
    if (m->kind == MovieKind::glyph_set)
        return &movie_as<MovieGlyphSet>(m)->glyphs;
    if (m->kind == MovieKind::display_text)
        return &movie_as<MovieDisplayText>(m)->laid_out;
    return nullptr;
}

bool movie_has_children(Movie* m)
{
    dyn_array* c = movie_children(m);
    return c && c->count > 0;
}

Movie** movie_cargo_ref(Movie* m)
{
    if (!m || !movie_kind_has_cargo(m->kind))
        return nullptr;
    // The box is the only non-container with cargo, held in its own field.
    if (m->kind == MovieKind::box)
        return &movie_as<MovieBox>(m)->cargo;
    return &static_cast<MovieContainer*>(m)->cargo;
}

Movie* movie_cargo(Movie* m)
{
    Movie** ref = movie_cargo_ref(m);
    return ref ? *ref : nullptr;
}

void movie_add_child(Movie* container, Movie* child)
{
    // Null arguments and non-container targets are ignored, so a bad call adds nothing.
    if (!container || !child || !movie_kind_is_container(container->kind))
        return;
    dyn_array_push(&static_cast<MovieContainer*>(container)->children, child);
}

void movie_adopt_cargo(Movie* container)
{
    Movie** cargo = movie_cargo_ref(container);
    // Boxes have a cargo field but no children array, so only containers adopt.
    if (!cargo || !movie_kind_is_container(container->kind))
        return;
    dyn_array* children = &static_cast<MovieContainer*>(container)->children;
    bool moved = false;
    for (uint32_t i = 0; i < children->count; ++i) {
        auto* child = static_cast<Movie*>(dyn_array_at(children, i));
        if (child && child->kind == MovieKind::cargo) {
            // Each cargo child found frees whatever was held before; with two cargo children the
            // second one ends up held.
            movie_free(*cargo);  // a later cargo replaces an earlier one
            *cargo = child;
            // Taken out of the children so the element has one owner; the null gaps are closed by
            // the compaction below.
            dyn_array_at(children, i) = nullptr;
            moved = true;
        }
    }
    if (moved)
        dyn_array_compact(children);
}

void movie_set_cargo(Movie* m, const char* slot_name, Movie* element)
{
    Movie** cargo = movie_cargo_ref(m);
    // Any failure frees the element, so the call always takes ownership of it.
    if (!cargo || !slot_name || !element) {
        warning_log("movie_set_cargo: no cargo slot \"%s\" on this element", slot_name ? slot_name : "NULL");
        movie_free(element);
        return;
    }
    // Example: binding an element named "cap" to slot "hat" wraps it in an owning box named "hat";
    // an unnamed element is simply renamed "hat".
    if (!element->name) {
        element->name = text_dup(slot_name);
    } else if (std::strcmp(element->name, slot_name) != 0) {
        element = movie_new_box(1, element);
        element->name = text_dup(slot_name);
    }
    // A missing cargo is created on demand as an instance.
    if (!*cargo) {
        *cargo = movie_new(MovieKind::cargo);
        (*cargo)->flags |= MOVIE_INSTANCE;
    }
    // Only an unbound slot of that name is reused; when every such slot is already bound, a new
    // bound slot is appended instead.
    if (Movie* slot = movie_find_slot(*cargo, slot_name)) {
        movie_as<MovieReference>(slot)->target = element;
        return;
    }
    dyn_array_push(&movie_as<MovieCargo>(*cargo)->slots, movie_new_slot(slot_name, element));
}

Movie* movie_find_slot(Movie* cargo, const char* name)
{
    if (!cargo || cargo->kind != MovieKind::cargo)
        return nullptr;
    dyn_array* slots = &movie_as<MovieCargo>(cargo)->slots;
    for (uint32_t i = 0; i < slots->count; ++i) {
        auto* slot = static_cast<Movie*>(dyn_array_at(slots, i));
        // Only reference slots without a target match, so this finds the next free place to bind.
        if (slot && slot->kind == MovieKind::reference && same_name(slot->name, name) &&
            !movie_as<MovieReference>(slot)->target)
            return slot;
    }
    return nullptr;
}

Movie* movie_find_slot_any(Movie* cargo, const char* name)
{
    if (!cargo || cargo->kind != MovieKind::cargo)
        return nullptr;
    dyn_array* slots = &movie_as<MovieCargo>(cargo)->slots;
    for (uint32_t i = 0; i < slots->count; ++i) {
        auto* slot = static_cast<Movie*>(dyn_array_at(slots, i));
        // Matches by name alone, bound or unbound, and of any kind.
        if (slot && same_name(slot->name, name))
            return slot;
    }
    return nullptr;
}

Movie* movie_follow(Movie* m)
{
    // Follows at most MOVIE_REFERENCE_CHAIN_MAX hops; a chain that is still a reference after
    // that, or ends in a null target, yields null.
    for (int i = 0; m && m->kind == MovieKind::reference && i < MOVIE_REFERENCE_CHAIN_MAX; ++i)
        m = movie_as<MovieReference>(m)->target;
    return m && m->kind == MovieKind::reference ? nullptr : m;
}

const Movie* movie_follow(const Movie* m) { return movie_follow(const_cast<Movie*>(m)); }

bool movie_is_reference(const Movie* m) { return m && m->kind == MovieKind::reference; }
bool movie_is_cargo(const Movie* m) { return m && m->kind == MovieKind::cargo; }

// Searches ----------------------------------------------------------------------------------

Movie* movie_find_by_name(Movie* m, const char* name)
{
    if (!m || !name)
        return nullptr;
    WalkGuard guard;
    // The root is marked as seen first, so a reference back to it is not walked into again.
    guard.first_visit(m);
    return find_by_name(m, name, guard);
}

Movie* movie_list_find_by_name(const dyn_array* list, const char* name)
{
    if (!list || !name)
        return nullptr;
    // One guard for the whole list: a target shared between entries is searched only once.
    WalkGuard guard;
    for (uint32_t i = 0; i < list->count; ++i)
        if (auto* m = static_cast<Movie*>(dyn_array_at(list, i))) {
            guard.first_visit(m);
            if (Movie* hit = find_by_name(m, name, guard))
                return hit;
        }
    return nullptr;
}

Movie* movie_find_by_kind(Movie* m, MovieKind kind)
{
    if (!m)
        return nullptr;
    WalkGuard guard;
    guard.first_visit(m);
    return find_by_kind(m, kind, guard);
}

Movie* movie_list_find_by_kind(const dyn_array* list, MovieKind kind)
{
    if (!list)
        return nullptr;
    WalkGuard guard;
    for (uint32_t i = 0; i < list->count; ++i)
        if (auto* m = static_cast<Movie*>(dyn_array_at(list, i))) {
            guard.first_visit(m);
            if (Movie* hit = find_by_kind(m, kind, guard))
                return hit;
        }
    return nullptr;
}

void movie_visit(Movie* m, MovieFilter filter, void* arg, MovieVisitor callback, void* data)
{
    if (!m || !callback)
        return;
    WalkGuard guard;
    guard.first_visit(m);
    visit(m, filter, arg, callback, data, guard);
}

void movie_list_visit(const dyn_array* list, MovieFilter filter, void* arg, MovieVisitor callback,
                      void* data)
{
    if (!list || !callback)
        return;
    WalkGuard guard;
    for (uint32_t i = 0; i < list->count; ++i)
        if (auto* m = static_cast<Movie*>(dyn_array_at(list, i))) {
            guard.first_visit(m);
            visit(m, filter, arg, callback, data, guard);
        }
}

void movie_visit_kind(Movie* m, MovieKind kind, MovieVisitor callback, void* data)
{
    // The kind travels through the filter's arg pointer, which points at this call's parameter and
    // stays valid for the whole visit.
    auto accept = [](Movie* e, void* arg) { return e->kind == *static_cast<MovieKind*>(arg); };
    movie_visit(m, accept, &kind, callback, data);
}

// Constructors for code -----------------------------------------------------------------------

Movie* movie_new_box(int owns_child, Movie* child)
{
    Movie* m = movie_new(MovieKind::box);
    auto* b = movie_as<MovieBox>(m);
    m->flags |= MOVIE_INSTANCE;
    // The flag is stored inverted: owns_child nonzero means the box frees its child.
    b->shares_child = owns_child ? 0 : 1;
    b->child = child;
    // The box inherits the child's MOVIE_ACTION_CLOCK, so movie_clock_for picks the same clock for
    // both.
    if (child)
        m->flags |= child->flags & MOVIE_ACTION_CLOCK;
    return m;
}

// Children follow duration and must end with a null pointer.
Movie* movie_new_parallel(float x, float y, uint32_t duration, ...)
{
    va_list ap;
    va_start(ap, duration);
    Movie* m = new_container(MovieKind::parallel, x, y, duration, ap);
    va_end(ap);
    return m;
}

Movie* movie_new_sequence(float x, float y, uint32_t duration, ...)
{
    va_list ap;
    va_start(ap, duration);
    Movie* m = new_container(MovieKind::sequence, x, y, duration, ap);
    va_end(ap);
    return m;
}

Movie* movie_new_tween_alpha(float from, float to, uint32_t duration, ...)
{
    va_list ap;
    va_start(ap, duration);
    // Alpha tweens are placed at the origin; only from, to and the duration are given.
    Movie* m = new_container(MovieKind::tween_alpha, 0, 0, duration, ap);
    va_end(ap);
    auto* t = movie_as<MovieTweenAlpha>(m);
    t->from = from;
    t->to = to;
    return m;
}

Movie* movie_new_fill_rect(float x, float y, float width, float height, uint32_t color)
{
    Movie* m = movie_new(MovieKind::fill_rect);
    auto* f = movie_as<MovieFillRect>(m);
    m->flags |= MOVIE_INSTANCE;
    m->pos0 = m->pos = Vec2{x, y};
    // The rect field holds width and height, not a second corner.
    f->rect = Vec2{width, height};
    f->color = color;
    return m;
}

Movie* movie_new_frame_rect(float x, float y, float width, float height, uint32_t color)
{
    Movie* m = movie_new_fill_rect(x, y, width, height, color);
    // Clears the fill and blend bits, leaving every other rect_flags bit as movie_new set it.
    movie_as<MovieFillRect>(m)->rect_flags &= ~(FILL_RECT_FILL | FILL_RECT_BLEND_MASK);
    return m;
}

Movie* movie_new_report(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    // The command stays null; the report queue accepts a null text.
    Movie* m = movie_new(MovieKind::report);
    m->flags |= MOVIE_INSTANCE;
    auto* r = movie_as<MovieReport>(m);
    r->args[0] = a;
    r->args[1] = b;
    r->args[2] = c;
    r->args[3] = d;
    return m;
}

Movie* movie_new_delay(uint32_t duration)
{
    Movie* m = movie_new(MovieKind::delay);
    m->flags |= MOVIE_INSTANCE;
    m->duration = duration;
    return m;
}

Movie* movie_new_reference(const char* name, Movie* target)
{
    Movie* m = movie_new(MovieKind::reference);
    // Marked an instance, so freeing this reference also frees its target.
    m->flags |= MOVIE_INSTANCE;
    m->name = text_dup(name);
    movie_as<MovieReference>(m)->target = target;
    return m;
}

Movie* movie_new_slot(const char* name, Movie* target)
{
    Movie* m = movie_new_reference(name, target);
    // The slot is marked borrowed; free_cargo frees whatever is bound to it all the same.
    movie_as<MovieReference>(m)->borrowed = 1;
    return m;
}
