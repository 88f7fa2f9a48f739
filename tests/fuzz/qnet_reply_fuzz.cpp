// Fuzz target: the online board's reply handling.  The input is a reply
// body as the scoreboard service sends it (a form of name=value pairs); it
// is split and decoded as the client does, then read into the rows of the
// small board and of the full board.  The rows must stay within what the
// boards show, with their texts cut to size, whatever the counts, items and
// numbers claim.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hash.h"
#include "pool.h"
#include "qnet_codec.h"
#include "screens/qnet_rows.h"
#include "text.h"

namespace {

void add_field(void* ctx, const char* name, const char* value)
{
    hash_set_free(static_cast<hash_table*>(ctx), name, static_cast<int32_t>(std::strlen(name) + 1), text_dup(value));
}

void check(const board_list& list, int limit)
{
    if (list.count < 0 || list.count > limit)
        std::abort();
    for (int i = 0; i < list.count; ++i) {
        const board_row& r = list.rows[i];
        if (std::strlen(r.name) > QNET_NAME_CHARS || std::strlen(r.place) > QNET_PLACE_CHARS)
            std::abort();
        for (const char* p = r.name; *p; ++p)
            if (static_cast<unsigned char>(*p) < 0x20 || static_cast<unsigned char>(*p) >= 0x7f)
                std::abort();
        if (r.time < 0)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char* body = static_cast<char*>(pool_alloc(size + 1));
    std::memcpy(body, data, size);
    body[size] = 0;
    hash_table fields;
    hash_init(&fields, 43);
    qnet_form_split(body, size, add_field, &fields);
    pool_free(body);

    board_list rows, best;
    board_rows_read(&fields, BoardKind::small, &rows, nullptr);
    check(rows, QNET_SMALL_ROWS);
    board_rows_read(&fields, BoardKind::full, &rows, &best);
    check(rows, QNET_FULL_ROWS);
    check(best, QNET_FULL_ROWS);
    // The best entries are ranked by their place in the reply's lists.
    for (int i = 0; i < best.count; ++i)
        if (best.rows[i].rank < i + 1 || best.rows[i].rank > QNET_FULL_ROWS || best.rows[i].is_me ||
            (i > 0 && best.rows[i].rank <= best.rows[i - 1].rank))
            std::abort();
    hash_clear(&fields, 1);
    return 0;
}
