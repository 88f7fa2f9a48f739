/*
 * Turns a scoreboard reply's counted-list fields into fixed board_list records. board_rows_read
 * empties both lists, then read_around fills the rows around the player and, for the full board
 * only, read_best fills the best entries. Both readers cap the row count with smallest_count and
 * fetch each item through Item, so it is freed at scope end. They drop rows whose numbers fail
 * board_parse_int and cut texts with board_copy_text.
 */
#include "screens/qnet_rows.h"

#include <algorithm>
#include <climits>

#include "pool.h"
#include "qnet.h"

namespace {

// Item i of a list field, owned by the caller's Item; null when missing.
struct Item {
    char* text = nullptr;
    // The text from qnet_get_item is released with pool_free when the Item leaves scope, so each
    // loop pass frees its items even on break or continue.
    Item(const hash_table* fields, const char* name, int i) : text(qnet_get_item(fields, name, i)) {}
    ~Item() { pool_free(text); }
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
};

// The smallest of the counts of the named lists, never above `limit`.
int smallest_count(const hash_table* fields, std::initializer_list<const char*> names, int limit)
{
    // Starting from limit keeps n within the board's rows, and the max with 0 turns a negative
    // count into no rows. Example: limit 5 and counts 3, 7, 4 give 3.
    int n = limit;
    for (const char* name : names)
        n = std::min(n, qnet_get_count(fields, name));
    return std::max(n, 0);
}

int32_t time_or_zero(const char* s)
{
    int32_t t = 0;
    // Non-numeric, zero and negative times all read as 0, the "not given" value.
    return s && board_parse_int(s, &t) && t > 0 ? t : 0;
}

void read_around(const hash_table* fields, BoardKind kind, board_list* rows)
{
    const bool full = kind == BoardKind::full;
    const int limit = full ? QNET_FULL_ROWS : QNET_SMALL_ROWS;
    // n never exceeds 33, the size of rows->rows, and board_rows_read sets count to 0 first, so
    // the append below stays in bounds. "ptm" is not among the capped lists: a missing time item
    // just reads as 0.
    const int n = full ? smallest_count(fields, {"pn", "pcs", "pr", "pl"}, limit)
                       : smallest_count(fields, {"pn", "pcs", "pr"}, limit);
    // The count reported for "cpr" is compared with each row index to mark the player's row.
    const int me = qnet_get_count(fields, "cpr");
    for (int i = 0; i < n; ++i) {
        Item name(fields, "pn", i), score(fields, "pcs", i), rank(fields, "pr", i);
        if (!name.text || !score.text || !rank.text)
            break;
        board_row row;
        if (!board_parse_int(rank.text, &row.rank) || !board_parse_int(score.text, &row.score))
            continue;
        board_copy_text(row.name, name.text, QNET_NAME_CHARS);
        if (full) {
            Item place(fields, "pl", i), time(fields, "ptm", i);
            board_copy_text(row.place, place.text, QNET_PLACE_CHARS);
            row.time = time_or_zero(time.text);
        }
        row.is_me = i == me;
        rows->rows[rows->count++] = row;
    }
}

void read_best(const hash_table* fields, board_list* best)
{
    const int n = smallest_count(fields, {"pbn", "pbs", "pbl", "pbt"}, QNET_FULL_ROWS);
    for (int i = 0; i < n; ++i) {
        Item name(fields, "pbn", i), score(fields, "pbs", i), place(fields, "pbl", i), time(fields, "pbt", i);
        if (!name.text || !score.text || !place.text || !time.text)
            break;
        board_row row;
        // The rank is the position in the reply, counted even for rows skipped below.
        row.rank = i + 1;
        if (!board_parse_int(score.text, &row.score))
            continue;
        board_copy_text(row.name, name.text, QNET_NAME_CHARS);
        board_copy_text(row.place, place.text, QNET_PLACE_CHARS);
        row.time = time_or_zero(time.text);
        best->rows[best->count++] = row;
    }
}

}  // namespace

void board_rows_read(const hash_table* fields, BoardKind kind, board_list* rows, board_list* best)
{
    // Counts are reset before the null check, so a missing reply leaves both lists empty.
    if (rows)
        rows->count = 0;
    if (best)
        best->count = 0;
    if (!fields)
        return;
    if (rows)
        read_around(fields, kind, rows);
    if (best && kind == BoardKind::full)
        read_best(fields, best);
}

bool board_parse_int(const char* s, int32_t* out)
{
    if (!s)
        return false;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    if (*s < '0' || *s > '9')
        return false;
    // Accumulate as a negative number, whose range reaches INT32_MIN.
    int64_t n = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        // Each digit subtracts, so "-2147483648" reaches INT32_MIN without overflow, and the
        // int64_t check stops a longer run at the first digit past it.
        n = n * 10 - (*s - '0');
        if (n < INT32_MIN)
            return false;
    }
    // Trailing text such as "12a" rejects the whole item; *out is written only on success.
    if (*s != 0)
        return false;
    if (!negative) {
        // A positive number must survive negation: "2147483648" accumulates to INT32_MIN and is
        // rejected here.
        if (-n > INT32_MAX)
            return false;
        n = -n;
    }
    *out = static_cast<int32_t>(n);
    return true;
}

void board_copy_text(char* out, const char* s, int max_chars)
{
    int n = 0;
    // A null s reads as an empty string; out gets at most max_chars bytes plus the terminator.
    for (const auto* p = reinterpret_cast<const unsigned char*>(s ? s : ""); *p && n < max_chars; ++p) {
        if (*p < 0x20 || *p == 0x7f)
            continue;
        if (*p < 0x80) {
            out[n++] = static_cast<char>(*p);
            continue;
        }
        // One "?" for a whole UTF-8 sequence: skip its continuation bytes.
        out[n++] = '?';
        // Continuation bytes have the top bits 10 and the terminator fails that test, so the skip
        // stops at the string's end. Example: "é" as 0xC3 0xA9 gives one "?".
        while ((p[1] & 0xc0) == 0x80)
            ++p;
    }
    out[n] = 0;
}
