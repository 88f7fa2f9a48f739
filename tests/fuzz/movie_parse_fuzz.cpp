// libFuzzer target over the movie language: any input must parse or be
// rejected without a crash, a leak, a hang or a read past its end.  Parsed
// templates are also linked, instanced, searched and freed, since those
// walks run over whatever the parser accepts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "movie.h"
#include "movie_library.h"
#include "movie_parse.h"

namespace {

void ignore_jam(const char*, const char*, int) {}

// Links each reference to the first element of that name in the parse
// result (what the library does with its index), so that the walks below
// meet resolved, possibly cyclic templates.
void link_references(dyn_array* list)
{
    struct Ctx {
        dyn_array* list;
    } ctx{list};
    movie_list_visit(
        list, [](Movie* m, void*) { return m->kind == MovieKind::reference; }, nullptr,
        [](Movie* m, void* d) {
            auto* r = movie_as<MovieReference>(m);
            if (!r->target && m->name)
                r->target = movie_list_find_by_name(static_cast<Ctx*>(d)->list, m->name);
        },
        &ctx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = (movie_parse_set_jam_handler(ignore_jam), true);
    (void)installed;
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    text.push_back('\0');
    dyn_array* list = movie_parse_buffer(text.data(), text.size(), "fuzz.kmv");
    if (list) {
        link_references(list);
        for (uint32_t i = 0; i < list->count; ++i) {
            auto* m = static_cast<Movie*>(dyn_array_at(list, i));
            Movie* copy = movie_instance(m);
            movie_find_by_name(copy, "x");
            movie_find_by_kind(copy, MovieKind::wait);
            if (movie_cargo_ref(copy))
                movie_set_cargo(copy, "slot", movie_new_delay(1));
            Movie* again = movie_instance(copy);
            movie_free(copy);
            movie_free(again);
        }
        movie_monad_cache_clear();
        movie_list_free(list);
        dyn_array_free(list);
    }
    engine_errors_clear();
    return 0;
}
