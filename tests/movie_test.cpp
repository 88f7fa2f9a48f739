// Tests of the movie element model: instancing, freeing, cargo slots,
// searches and the constructors for code.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "movie.h"
#include "movie_library.h"
#include "movie_parse.h"
#include "text.h"

namespace {

// Templates parsed from a script, freed at the end.
struct Templates {
    // Null when the script failed to parse; each test asserts it is set before using it.
    dyn_array* list = nullptr;
    explicit Templates(const std::string& text)
    {
        // Appends the same two terminating zero bytes as the parse tests and passes the full
        // length.
        std::string buf = text + std::string(2, '\0');
        list = movie_parse_buffer(buf.data(), buf.size(), "movie_test.kmv");
    }
    ~Templates()
    {
        if (list) {
            movie_list_free(list);
            dyn_array_free(list);
        }
    }
    // The i-th top-level template, in source order.
    Movie* operator[](uint32_t i) const { return static_cast<Movie*>(dyn_array_at(list, i)); }
    Movie* named(const char* name) const { return movie_list_find_by_name(list, name); }
};

// The i-th entry in a container's children array.
Movie* child(Movie* m, uint32_t i) { return static_cast<Movie*>(dyn_array_at(movie_children(m), i)); }

class MovieTest : public ::testing::Test {
protected:
    void SetUp() override { engine_errors_clear(); }
    // Fails any test that left errors recorded, then clears them. Clearing the monad cache stops a
    // monad instance made in one test from being handed to the next.
    void TearDown() override
    {
        EXPECT_FALSE(engine_errors_pending());
        engine_errors_clear();
        movie_monad_cache_clear();
    }
};

// Kinds and defaults ---------------------------------------------------------------

TEST_F(MovieTest, KindsHaveTheirDefaults)
{
    // Every kind in range starts with mass, radius and alpha at 1 and no flags. A children array
    // exists for container kinds and for two further numbered kinds, and a cargo field only for
    // the numbered kinds listed. Each kind in range has a real name.
    for (uint32_t k = MOVIE_KIND_FIRST; k <= MOVIE_KIND_LAST; ++k) {
        Movie* m = movie_new(static_cast<MovieKind>(k));
        EXPECT_EQ(static_cast<uint32_t>(m->kind), k);
        EXPECT_FLOAT_EQ(m->mass, 1.0f);
        EXPECT_FLOAT_EQ(m->radius, 1.0f);
        EXPECT_FLOAT_EQ(m->alpha, 1.0f);
        EXPECT_EQ(m->flags, 0u);
        EXPECT_EQ(movie_children(m) != nullptr,
                  movie_kind_is_container(m->kind) || k == 16 || k == 17);
        EXPECT_EQ(movie_cargo_ref(m) != nullptr, k == 2 || k == 3 || k == 5 || k == 6 || (k >= 11 && k <= 14));
        EXPECT_STRNE(movie_kind_name(m->kind), "?");
        movie_free(m);
    }
    EXPECT_STREQ(movie_kind_name(MovieKind::mouse_action), "mouse-action");
    // A number outside the kind range gets the name "?".
    EXPECT_STREQ(movie_kind_name(static_cast<MovieKind>(21)), "?");

    // Defaults particular to single kinds, checked on fresh records.
    Movie* p = movie_new(MovieKind::parallel);
    EXPECT_EQ(movie_as<MovieParallel>(p)->loop, 1);
    movie_free(p);
    Movie* ma = movie_new(MovieKind::mouse_action);
    EXPECT_EQ(movie_as<MovieMouseAction>(ma)->auto_toggle, 1u);
    movie_free(ma);
    Movie* d = movie_new(MovieKind::display);
    EXPECT_FLOAT_EQ(movie_as<MovieDisplay>(d)->prescale.y, 1.0f);
    movie_free(d);
    Movie* tc = movie_new(MovieKind::tween_color);
    EXPECT_EQ(movie_as<MovieTweenColor>(tc)->to, 0x000000FFu);
    EXPECT_EQ(movie_as<MovieTweenColor>(tc)->current, 0xFFFFFFFFu);
    movie_free(tc);
    Movie* g = movie_new(MovieKind::glyph_set);
    EXPECT_EQ(movie_as<MovieGlyphSet>(g)->glyphs.count, GLYPH_SET_SIZE);
    EXPECT_EQ(movie_as<MovieGlyphSet>(g)->color, 0x7F7F7FFFu);
    EXPECT_FLOAT_EQ(movie_as<MovieGlyphSet>(g)->line_height, 14.0f);
    movie_free(g);
    Movie* s = movie_new(MovieKind::sound);
    EXPECT_EQ(movie_as<MovieSound>(s)->channel, 255);
    movie_free(s);
}

// Instancing -----------------------------------------------------------------------------

TEST_F(MovieTest, InstanceIsADeepCopyWithTheInstanceFlag)
{
    // The display-text's cursor and glyph set are written as inline movies, so instancing has to
    // decide for each one whether to copy or share.
    Templates t("parallel P { -pos (3,4) -z 7 -abs true -dur 900"
                " display D { -f a.png -blend additive }"
                " report R { -cmd go }"
                " display-text T { -text \"hey\" -cursor fill-rect { } glyph-set { -ascii-A delay { -dur 1 } } } }");
    ASSERT_NE(t.list, nullptr);
    Movie* tmpl = t[0];
    Movie* inst = movie_instance(tmpl);
    ASSERT_NE(inst, tmpl);
    // The instance keeps the template's flags (ABS here) and adds the instance flag; the name is
    // duplicated, not shared.
    EXPECT_EQ(inst->flags, MOVIE_ABS | MOVIE_INSTANCE);
    EXPECT_STREQ(inst->name, "P");
    EXPECT_NE(inst->name, tmpl->name);
    EXPECT_FLOAT_EQ(inst->pos0.y, 4);
    EXPECT_EQ(inst->z, 7);
    EXPECT_EQ(inst->duration, 900u);
    ASSERT_EQ(movie_children(inst)->count, 3u);

    auto* d = movie_as<MovieDisplay>(child(inst, 0));
    EXPECT_NE(child(inst, 0), child(tmpl, 0));
    EXPECT_EQ(d->image, movie_as<MovieDisplay>(child(tmpl, 0))->image);  // shared with the template
    EXPECT_EQ(d->blend, MOVIE_BLEND_ADDITIVE);
    EXPECT_TRUE(d->flags & MOVIE_INSTANCE);

    auto* r = movie_as<MovieReport>(child(inst, 1));
    EXPECT_STREQ(r->command, "go");
    // The report command is duplicated, so the instance owns its own copy.
    EXPECT_NE(r->command, movie_as<MovieReport>(child(tmpl, 1))->command);

    auto* tx = movie_as<MovieDisplayText>(child(inst, 2));
    auto* tt = movie_as<MovieDisplayText>(child(tmpl, 2));
    EXPECT_STREQ(tx->text, "hey");
    EXPECT_NE(tx->text, tt->text);
    // The instance places the cursor after the text: 3 for "hey".
    EXPECT_EQ(tx->cursor_pos, 3u);
    EXPECT_EQ(tx->glyph_set, tt->glyph_set);  // shared
    ASSERT_NE(tx->cursor, nullptr);
    EXPECT_NE(tx->cursor, tt->cursor);
    movie_free(inst);
}

// Byte ranges of a record that instancing gives values of its own: the
// pointers it copies or clears, the flags and the display-text's run state.
struct Span {
    // Offset of a field from the start of its record, and its size in bytes.
    size_t at, size;
};

template <typename T>
std::vector<Span> own_fields()
{
    // A value-initialized static record used only to take field addresses; offsets are address
    // differences from its start.
    static const T probe{};
    const auto* base = reinterpret_cast<const char*>(&probe);
// Offset and size of one field of `probe`. The first macro argument only labels the record for the
// reader and is unused in the expansion.
#define SPAN(T, field) \
    Span{static_cast<size_t>(reinterpret_cast<const char*>(&probe.field) - base), sizeof(probe.field)}
    // Header fields common to every kind; the type-specific checks below add the fields of the
    // kind's own record.
    std::vector<Span> v = {SPAN(Movie, kind), SPAN(Movie, name), SPAN(Movie, flags), SPAN(Movie, modifiers),
                           SPAN(Movie, doc)};
    // Matches every container record, since each derives from `MovieContainer`.
    if constexpr (std::is_base_of_v<MovieContainer, T>)
        v.insert(v.end(), {SPAN(MovieContainer, children), SPAN(MovieContainer, cargo)});
    if constexpr (std::is_same_v<T, MovieReference>)
        v.push_back(SPAN(MovieReference, target));
    if constexpr (std::is_same_v<T, MovieBox>)
        v.insert(v.end(), {SPAN(MovieBox, child), SPAN(MovieBox, cargo)});
    if constexpr (std::is_same_v<T, MovieDisplay>)
        v.insert(v.end(), {SPAN(MovieDisplay, surface), SPAN(MovieDisplay, image)});
    if constexpr (std::is_same_v<T, MovieReport>)
        v.push_back(SPAN(MovieReport, command));
    if constexpr (std::is_same_v<T, MovieCargo>)
        v.push_back(SPAN(MovieCargo, slots));
    if constexpr (std::is_same_v<T, MovieTweenBezier>)
        v.insert(v.end(), {SPAN(MovieTweenBezier, segments), SPAN(MovieTweenBezier, owns_segments)});
    if constexpr (std::is_same_v<T, MovieGlyphSet>)
        v.insert(v.end(), {SPAN(MovieGlyphSet, glyphs), SPAN(MovieGlyphSet, kerning)});
    if constexpr (std::is_same_v<T, MovieDisplayText>)
        v.insert(v.end(), {SPAN(MovieDisplayText, text), SPAN(MovieDisplayText, allowed),
                           SPAN(MovieDisplayText, glyph_set), SPAN(MovieDisplayText, cursor),
                           SPAN(MovieDisplayText, cursor_pos), SPAN(MovieDisplayText, shown),
                           SPAN(MovieDisplayText, laid_out)});
    if constexpr (std::is_same_v<T, MovieSound>)
        v.insert(v.end(), {SPAN(MovieSound, snd_id), SPAN(MovieSound, file)});
    if constexpr (std::is_same_v<T, MovieMusic>)
        v.push_back(SPAN(MovieMusic, file));
    if constexpr (std::is_same_v<T, MovieWait>)
        v.push_back(SPAN(MovieWait, command));
    return v;
}
#undef SPAN

// Every other byte of an instance equals its template's: a template whose
// plain fields all hold an unusual pattern is copied exactly, whatever
// fields a kind has now or gets later.
template <typename T>
void expect_instance_equals_template()
{
    const MovieKind kind = MovieKindOf<T>::kind;
    Movie* t = movie_new(kind);
    // One flag per byte of the record, set for bytes that instancing writes with values of its
    // own.
    std::vector<bool> own(sizeof(T), false);
    for (const Span& f : own_fields<T>())
        for (size_t i = 0; i < f.size; ++i)
            own[f.at + i] = true;
    // Fills every other byte, padding included, with 0x5A XOR its offset. Neighbouring bytes then
    // differ, so a field copied from the wrong offset or left zeroed shows up.
    auto* bytes = reinterpret_cast<unsigned char*>(t);
    for (size_t i = 0; i < sizeof(T); ++i)
        if (!own[i])
            bytes[i] = static_cast<unsigned char>(0x5A ^ i);
    Movie* m = movie_instance(t);
    const auto* copy = reinterpret_cast<const unsigned char*>(m);
    size_t differ = 0;
    // Compares only the unflagged bytes and stops after four failures to keep the report short.
    for (size_t i = 0; i < sizeof(T); ++i)
        if (!own[i] && copy[i] != bytes[i]) {
            ADD_FAILURE() << movie_kind_name(kind) << ": byte " << i << " of the record was not copied";
            if (++differ == 4)
                break;
        }
    // The kind and the instance flag are checked apart, since their bytes are excluded from the
    // comparison.
    EXPECT_EQ(m->kind, kind);
    EXPECT_TRUE(m->flags & MOVIE_INSTANCE);
    movie_free(m);
    movie_free(t);
}

TEST_F(MovieTest, InstanceOfEveryKindEqualsItsTemplate)
{
    // One call per record type, covering every kind the model has.
    expect_instance_equals_template<MovieReference>();
    expect_instance_equals_template<MovieBox>();
    expect_instance_equals_template<MovieParallel>();
    expect_instance_equals_template<MovieFork>();
    expect_instance_equals_template<MovieMouseAction>();
    expect_instance_equals_template<MovieSequence>();
    expect_instance_equals_template<MovieDisplay>();
    expect_instance_equals_template<MovieFillRect>();
    expect_instance_equals_template<MovieReport>();
    expect_instance_equals_template<MovieCargo>();
    expect_instance_equals_template<MovieTweenLinear>();
    expect_instance_equals_template<MovieTweenBezier>();
    expect_instance_equals_template<MovieTweenAlpha>();
    expect_instance_equals_template<MovieTweenColor>();
    expect_instance_equals_template<MovieDelay>();
    expect_instance_equals_template<MovieGlyphSet>();
    expect_instance_equals_template<MovieDisplayText>();
    expect_instance_equals_template<MovieSound>();
    expect_instance_equals_template<MovieMusic>();
    expect_instance_equals_template<MovieWait>();
}

// The field an earlier copy lost: a re-instanced name field keeps its limit.
TEST_F(MovieTest, InstanceKeepsTheTextLengthLimit)
{
    // `max_len` must survive two rounds of instancing, so an instance has to copy it just as a
    // template does.
    Movie* t = movie_new(MovieKind::display_text);
    movie_as<MovieDisplayText>(t)->max_len = 20;
    Movie* once = movie_instance(t);
    Movie* twice = movie_instance(once);
    EXPECT_EQ(movie_as<MovieDisplayText>(twice)->max_len, 20u);
    movie_free(twice);
    movie_free(once);
    movie_free(t);
}

TEST_F(MovieTest, MonadIsInstancedOnce)
{
    // A monad template yields the same instance on every call. That instance stays cached until
    // TearDown clears the monad cache.
    Templates t("display-text %Score { -monad true -text \"0\" $Font }");
    ASSERT_NE(t.list, nullptr);
    Movie* a = movie_instance(t[0]);
    Movie* b = movie_instance(t[0]);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a->flags & MOVIE_MONAD);
    movie_free(a);  // a no-op
    EXPECT_STREQ(movie_as<MovieDisplayText>(b)->text, "0");
    // Even after the free, the next instance is the same pointer, so it is still valid and cached.
    EXPECT_EQ(movie_instance(t[0]), a);
}

TEST_F(MovieTest, MonadInsideAnInstanceSurvivesItsParent)
{
    // The long monad spelling on a child works as `-monad true` does.
    Templates t("parallel P { display-text %T { -There-can-be-only-one! $F } delay { -dur 1 } }");
    ASSERT_NE(t.list, nullptr);
    Movie* p1 = movie_instance(t[0]);
    Movie* shared = child(p1, 0);
    // Freeing the parent leaves the monad child alive, and the next instance of the parent reuses
    // it.
    movie_free(p1);
    Movie* p2 = movie_instance(t[0]);
    EXPECT_EQ(child(p2, 0), shared);
    movie_free(p2);
}

TEST_F(MovieTest, LazySequenceHoldsTemplatePointers)
{
    // With choose_k 2 of 5 the instance keeps the template's child pointers without copying. With
    // choose_k 5 of 5, every child is instanced at once.
    Templates t("sequence S { -choosek 2 delay A { -dur 1 } delay B { -dur 1 } delay C { -dur 1 }"
                " delay D { -dur 1 } delay E { -dur 1 } }\n"
                "sequence All { -choosek 5 delay { -dur 1 } delay { -dur 1 } delay { -dur 1 } delay { -dur 1 }"
                " delay { -dur 1 } }");
    ASSERT_NE(t.list, nullptr);
    Movie* lazy = movie_instance(t[0]);
    ASSERT_EQ(movie_children(lazy)->count, 5u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(child(lazy, i), child(t[0], i));

    // The player instances a child when it first plays it; a copy of that
    // instance copies the played child instead of sharing it.
    dyn_array_at(movie_children(lazy), 1) = movie_instance(child(t[0], 1));
    Movie* copy = movie_instance(lazy);
    EXPECT_EQ(child(copy, 0), child(t[0], 0));
    EXPECT_NE(child(copy, 1), child(lazy, 1));
    EXPECT_TRUE(child(copy, 1)->flags & MOVIE_INSTANCE);
    movie_free(copy);
    movie_free(lazy);  // frees only the instanced child

    Movie* all = movie_instance(t[1]);  // choose_k not below the count: all instanced
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_TRUE(child(all, i)->flags & MOVIE_INSTANCE);
    movie_free(all);
}

TEST_F(MovieTest, RandomDurationDefaultsTo1000)
{
    // With no fixed `-dur`, a random duration leaves the template at 0 and the instance at 1000. A
    // fixed `-dur` given earlier keeps its value (50) in the instance.
    Templates t("tween-alpha { -dur random-range 100 200 delay { -dur 1 } }\n"
                "tween-alpha { -dur 50 -dur random-range 100 200 delay { -dur 1 } }");
    ASSERT_NE(t.list, nullptr);
    EXPECT_EQ(t[0]->duration, 0u);
    Movie* a = movie_instance(t[0]);
    EXPECT_EQ(a->duration, 1000u);
    ASSERT_NE(a->modifiers, nullptr);
    // The instance gets its own copy of the modifier list with the same bounds.
    EXPECT_NE(a->modifiers, t[0]->modifiers);
    EXPECT_EQ(a->modifiers->a.u, 100u);
    Movie* b = movie_instance(t[1]);
    EXPECT_EQ(b->duration, 50u);
    movie_free(a);
    movie_free(b);
}

TEST_F(MovieTest, InstanceCargoHasUnboundCopiesOfTheSlots)
{
    // Only the second template is instanced. Its instance gets a new cargo whose slots are unbound
    // copies of the template's.
    Templates t("box B { cargo { $Title $Body } }\nparallel P { cargo { $X } delay { -dur 1 } }");
    ASSERT_NE(t.list, nullptr);
    Movie* p = movie_instance(t[1]);
    Movie* cargo = movie_cargo(p);
    ASSERT_NE(cargo, nullptr);
    EXPECT_NE(cargo, movie_cargo(t[1]));
    Movie* slot = movie_find_slot(cargo, "X");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(movie_as<MovieReference>(slot)->target, nullptr);
    movie_free(p);
}

// Instances share the template's segment array until `owns_segments` is set on the template. After
// that, each instance gets a copied array with the same values and the flag set.
TEST_F(MovieTest, BezierSegmentsSharedUnlessOwned)
{
    Templates t("tween-bezier { -control-points #v2 ((0,0) (1,1) (2,2)) delay { -dur 1 } }");
    ASSERT_NE(t.list, nullptr);
    auto* tmpl = movie_as<MovieTweenBezier>(t[0]);
    auto* shared = movie_as<MovieTweenBezier>(movie_instance(t[0]));
    EXPECT_EQ(shared->segments.items, tmpl->segments.items);
    EXPECT_EQ(shared->owns_segments, 0u);
    tmpl->owns_segments = 1;
    auto* own = movie_as<MovieTweenBezier>(movie_instance(t[0]));
    EXPECT_NE(own->segments.items, tmpl->segments.items);
    EXPECT_EQ(own->owns_segments, 1u);
    ASSERT_EQ(own->segments.count, 1u);
    EXPECT_FLOAT_EQ(dyn_array_rec<BezierSegment>(&own->segments, 0)->e.x, 2);
    movie_free(shared);
    movie_free(own);
}

TEST_F(MovieTest, SelfReferenceDoesNotInstanceForever)
{
    // Resolving links `$Loop` back to its own sequence. Instancing the sequence leaves the inner
    // reference unbound. Instancing the reference copies its target once, and the reference inside
    // that copy stays unbound, so instancing stops after one level.
    Templates t("sequence Loop { delay { -dur 1 } $Loop }");
    ASSERT_NE(t.list, nullptr);
    ASSERT_TRUE(movie_resolve_all(t.list, nullptr));
    auto* ref = movie_as<MovieReference>(child(t[0], 1));
    EXPECT_EQ(ref->target, t[0]);
    Movie* inst = movie_instance(t[0]);
    EXPECT_EQ(movie_as<MovieReference>(child(inst, 1))->target, nullptr);  // played lazily by name

    Movie* via_ref = movie_instance(child(t[0], 1));  // $Loop -> Loop -> $Loop stops there
    Movie* target = movie_as<MovieReference>(via_ref)->target;
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(movie_as<MovieReference>(child(target, 1))->target, nullptr);
    movie_free(via_ref);
    movie_free(inst);
}

// Cargo slots ----------------------------------------------------------------------------

TEST_F(MovieTest, SetCargoNamesOrBoxesTheElement)
{
    // A named element is wrapped in a box named after the slot, so it keeps its own name. Slots
    // filled this way are borrowed references.
    Movie* p = movie_new_parallel(0, 0, 0, movie_new_delay(1), nullptr);
    Movie* foo = movie_new_delay(5);
    foo->name = text_dup("Foo");
    movie_set_cargo(p, "Title", foo);
    Movie* slot = movie_find_slot_any(movie_cargo(p), "Title");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(movie_as<MovieReference>(slot)->borrowed, 1u);
    Movie* box = movie_as<MovieReference>(slot)->target;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind, MovieKind::box);
    EXPECT_STREQ(box->name, "Title");
    EXPECT_EQ(movie_as<MovieBox>(box)->child, foo);
    EXPECT_EQ(movie_as<MovieBox>(box)->shares_child, 0u);
    // `movie_find_slot` returns only unbound slots; `movie_find_slot_any` also returns bound ones.
    EXPECT_EQ(movie_find_slot(movie_cargo(p), "Title"), nullptr);  // bound

    // An unnamed element needs no box: it is renamed to the slot name and bound directly.
    Movie* plain = movie_new_delay(1);
    movie_set_cargo(p, "Body", plain);
    EXPECT_STREQ(plain->name, "Body");
    EXPECT_EQ(movie_as<MovieReference>(movie_find_slot_any(movie_cargo(p), "Body"))->target, plain);
    movie_free(p);  // frees the bound elements with their slots
}

TEST_F(MovieTest, SetCargoFillsAnUnboundSlotFirst)
{
    // Binding fills an unbound slot with the same name first, keeping the slot count at 2. A
    // second bind to the name, with no unbound slot left, appends a third slot. Lookup by name
    // then returns the first slot.
    Templates t("parallel P { cargo { $Title $Other } delay { -dur 1 } }");
    ASSERT_NE(t.list, nullptr);
    Movie* p = movie_instance(t[0]);
    auto* cargo = movie_as<MovieCargo>(movie_cargo(p));
    ASSERT_EQ(cargo->slots.count, 2u);
    Movie* e = movie_new_delay(1);
    movie_set_cargo(p, "Title", e);
    EXPECT_EQ(cargo->slots.count, 2u);
    EXPECT_EQ(movie_as<MovieReference>(static_cast<Movie*>(dyn_array_at(&cargo->slots, 0)))->target, e);
    Movie* e2 = movie_new_delay(2);
    movie_set_cargo(p, "Title", e2);  // no unbound slot left: appended
    EXPECT_EQ(cargo->slots.count, 3u);
    EXPECT_EQ(movie_find_slot_any(movie_cargo(p), "Title"), dyn_array_at(&cargo->slots, 0));
    movie_free(p);
}

TEST_F(MovieTest, SetCargoCreatesTheCargoAndCopiesActionClock)
{
    // A sequence built in code has no cargo until a slot is set. The wrapping box copies the
    // element's action-clock flag and is marked as an instance.
    Movie* s = movie_new_sequence(0, 0, 0, movie_new_delay(1), nullptr);
    EXPECT_EQ(movie_cargo(s), nullptr);
    Movie* e = movie_new_delay(1);
    e->name = text_dup("Named");
    e->flags |= MOVIE_ACTION_CLOCK;
    movie_set_cargo(s, "Slot", e);
    ASSERT_NE(movie_cargo(s), nullptr);
    Movie* box = movie_as<MovieReference>(movie_find_slot_any(movie_cargo(s), "Slot"))->target;
    EXPECT_TRUE(box->flags & MOVIE_ACTION_CLOCK);
    EXPECT_TRUE(box->flags & MOVIE_INSTANCE);
    movie_free(s);

    Movie* d = movie_new_delay(1);  // no cargo possible: the element is released
    movie_set_cargo(d, "Slot", movie_new_delay(2));
    EXPECT_EQ(movie_cargo(d), nullptr);
    movie_free(d);
}

TEST_F(MovieTest, AdoptCargoKeepsTheLastOne)
{
    // Adoption takes every cargo out of the children and keeps the last one as the container's
    // cargo; a null child is never added.
    Movie* p = movie_new_parallel(0, 0, 0, nullptr);
    Movie* c1 = movie_new(MovieKind::cargo);
    Movie* c2 = movie_new(MovieKind::cargo);
    movie_add_child(p, c1);
    movie_add_child(p, movie_new_delay(1));
    movie_add_child(p, c2);
    movie_add_child(p, nullptr);  // ignored
    movie_adopt_cargo(p);
    EXPECT_EQ(movie_cargo(p), c2);
    ASSERT_EQ(movie_children(p)->count, 1u);
    EXPECT_EQ(child(p, 0)->kind, MovieKind::delay);
    movie_free(p);
}

// Searches --------------------------------------------------------------------------------

TEST_F(MovieTest, FindByNameIsDepthFirstAndSkipsReferences)
{
    // The search is depth first in child order, so the X inside Inner (duration 1) is found before
    // the later X (duration 2). It enters boxes, a display-text's cursor and glyph set, and glyph
    // entries. An unresolved reference leads nowhere; once resolved, the search follows its
    // target.
    Templates t("parallel Root { sequence Inner { delay X { -dur 1 } } delay X { -dur 2 } $Y"
                " box { delay Boxed { -dur 3 } }"
                " display-text { -cursor delay Cursor { -dur 4 } glyph-set Font { -ascii-A delay G { -dur 5 } } } }\n"
                "delay Y { -dur 6 }");
    ASSERT_NE(t.list, nullptr);
    Movie* root = t[0];
    EXPECT_EQ(movie_find_by_name(root, "Root"), root);
    EXPECT_EQ(movie_find_by_name(root, "X")->duration, 1u);
    EXPECT_EQ(movie_find_by_name(root, "Y"), nullptr);  // only a reference so far
    EXPECT_EQ(movie_find_by_name(root, "Boxed")->duration, 3u);
    EXPECT_EQ(movie_find_by_name(root, "Cursor")->duration, 4u);
    EXPECT_EQ(movie_find_by_name(root, "G")->duration, 5u);
    EXPECT_EQ(movie_find_by_name(root, "Font")->kind, MovieKind::glyph_set);
    EXPECT_EQ(movie_find_by_name(root, nullptr), nullptr);
    EXPECT_EQ(movie_find_by_name(nullptr, "X"), nullptr);
    ASSERT_TRUE(movie_resolve_all(t.list, nullptr));
    EXPECT_EQ(movie_find_by_name(root, "Y"), t[1]);  // through the reference's target
    EXPECT_EQ(movie_list_find_by_name(t.list, "Y"), t[1]);

    // A kind search returns the first match in the same order, and returns no references
    // themselves, even with `$Y` present.
    EXPECT_EQ(movie_find_by_kind(root, MovieKind::delay)->duration, 1u);
    EXPECT_EQ(movie_find_by_kind(root, MovieKind::glyph_set), movie_find_by_name(root, "Font"));
    EXPECT_EQ(movie_find_by_kind(root, MovieKind::reference), nullptr);
    EXPECT_EQ(movie_list_find_by_kind(t.list, MovieKind::music), nullptr);
}

TEST_F(MovieTest, SearchesEndOnReferenceCycles)
{
    // The two sequences reference each other, so after resolution a search that followed every
    // target would loop without end.
    Templates t("sequence A { $B } sequence B { $A }");
    ASSERT_NE(t.list, nullptr);
    ASSERT_TRUE(movie_resolve_all(t.list, nullptr));
    EXPECT_EQ(movie_find_by_name(t[0], "nothing"), nullptr);
    EXPECT_EQ(movie_find_by_name(t[0], "B"), t[1]);
    int visits = 0;
    // The lambda counts calls through the `void*` user data; each movie is visited once, so the
    // cycle stops at A.
    movie_visit(t[0], nullptr, nullptr, [](Movie*, void* n) { ++*static_cast<int*>(n); }, &visits);
    EXPECT_EQ(visits, 4);  // A, $B, B, $A (A again is not revisited)
}

TEST_F(MovieTest, VisitOrderAndFilters)
{
    // The display-text lists its cursor before its glyph set, yet the visit order puts the glyph
    // set (G) first.
    Templates t("parallel P { box Bx { delay D1 { -dur 1 } } display-text T { -cursor delay C { -dur 1 }"
                " glyph-set G { } } delay D2 { -dur 1 } }");
    ASSERT_NE(t.list, nullptr);
    std::vector<std::string> seen;
    movie_visit(t[0], nullptr, nullptr,
                [](Movie* m, void* d) {
                    static_cast<std::vector<std::string>*>(d)->push_back(m->name ? m->name : "-");
                },
                &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"P", "Bx", "D1", "T", "G", "C", "D2"}));

    seen.clear();
    // Only delays are reported, in the same pre-order, including the cursor delay inside the
    // display-text.
    movie_visit_kind(t[0], MovieKind::delay,
                     [](Movie* m, void* d) { static_cast<std::vector<std::string>*>(d)->push_back(m->name); },
                     &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"D1", "C", "D2"}));

    seen.clear();
    // Filter predicate: names starting with D. Applied over the whole template list, it skips C.
    auto named_d = [](Movie* m, void*) { return m->name && m->name[0] == 'D'; };
    movie_list_visit(t.list, named_d, nullptr,
                     [](Movie* m, void* d) { static_cast<std::vector<std::string>*>(d)->push_back(m->name); },
                     &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"D1", "D2"}));
}

// Constructors ---------------------------------------------------------------------------

TEST_F(MovieTest, CodeConstructors)
{
    // Code constructors build instances directly. The container constructors take x, y, a duration
    // in ms, then a null-terminated list of children.
    Movie* a = movie_new_delay(10);
    Movie* b = movie_new_report(1, 2, 3, 4);
    Movie* p = movie_new_parallel(5, 6, 700, a, b, nullptr);
    EXPECT_EQ(p->kind, MovieKind::parallel);
    EXPECT_TRUE(p->flags & MOVIE_INSTANCE);
    EXPECT_FLOAT_EQ(p->pos0.x, 5);
    EXPECT_FLOAT_EQ(p->pos0.y, 6);
    EXPECT_EQ(p->duration, 700u);
    ASSERT_EQ(movie_children(p)->count, 2u);
    EXPECT_EQ(child(p, 0), a);
    // A report built from code has numeric arguments and no command text.
    EXPECT_EQ(movie_as<MovieReport>(b)->command, nullptr);
    EXPECT_EQ(movie_as<MovieReport>(b)->args[3], 4u);

    Movie* fade = movie_new_tween_alpha(1.0f, 0.0f, 300, movie_new_delay(1), nullptr);
    EXPECT_FLOAT_EQ(movie_as<MovieTweenAlpha>(fade)->from, 1.0f);
    EXPECT_EQ(fade->duration, 300u);
    Movie* seq = movie_new_sequence(0, 0, 0, fade, nullptr);

    // The fill and frame constructors differ only in `FILL_RECT_FILL`: set for fill, clear for
    // frame.
    Movie* fill = movie_new_fill_rect(1, 2, 30, 40, 0xFF0000FF);
    EXPECT_EQ(movie_as<MovieFillRect>(fill)->rect_flags, FILL_RECT_FILL);
    Movie* frame = movie_new_frame_rect(1, 2, 30, 40, 0xFF0000FF);
    EXPECT_EQ(movie_as<MovieFillRect>(frame)->rect_flags, 0u);
    EXPECT_FLOAT_EQ(movie_as<MovieFillRect>(frame)->rect.y, 40);

    // A box built around an existing element marks it shared, so freeing the box leaves that
    // element to its own owner.
    Movie* shared = movie_new_box(0, fill);
    EXPECT_EQ(movie_as<MovieBox>(shared)->shares_child, 1u);
    movie_free(shared);  // does not free fill

    // A reference made by `movie_new_reference` owns its target (borrowed 0), while a slot borrows
    // its target (borrowed 1).
    Movie* ref = movie_new_reference("Name", frame);
    EXPECT_EQ(movie_as<MovieReference>(ref)->borrowed, 0u);
    EXPECT_TRUE(movie_is_reference(ref));
    Movie* slot = movie_new_slot("Slot", nullptr);
    EXPECT_EQ(movie_as<MovieReference>(slot)->borrowed, 1u);
    EXPECT_FALSE(movie_is_cargo(slot));

    // Each root is freed once: p owns a and b, seq owns fade, and fill had only the shared box
    // around it, so it is freed on its own.
    movie_free(p);
    movie_free(seq);
    movie_free(fill);
    movie_free(ref);  // frees frame, its target
    movie_free(slot);
    // Freeing null does nothing.
    movie_free(nullptr);
}

TEST_F(MovieTest, ListFreeEmptiesTheList)
{
    dyn_array list;
    // A null entry in the list is allowed; `movie_list_free` frees the movies and leaves the count
    // at 0.
    dyn_array_push(&list, movie_new_delay(1));
    dyn_array_push(&list, nullptr);
    dyn_array_push(&list, movie_new_delay(2));
    movie_list_free(&list);
    EXPECT_EQ(list.count, 0u);
    // A null list is accepted and does nothing.
    movie_list_free(nullptr);
}

}  // namespace
