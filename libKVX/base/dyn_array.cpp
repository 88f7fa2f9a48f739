/*
 * Implements the pointer and record arrays over one storage block from the pool. The *_rec calls
 * index bytes as count times the record size, while the plain calls treat the block as pointer
 * slots. Any call that adds an element goes through dyn_array_reserve_rec, which grows capacity to
 * the next multiple of grow_by. Emptiness is checked only by dyn_array_is_empty and the callers;
 * pop, top and shift index from count directly.
 */
#include "dyn_array.h"

#include <cstring>

#include "pool.h"
#include "text.h"

namespace {

void** slots(const dyn_array* a) { return static_cast<void**>(a->items); }

}  // namespace

void dyn_array_init(dyn_array* a) { *a = dyn_array{}; }

dyn_array* dyn_array_new()
{
    auto* a = static_cast<dyn_array*>(pool_alloc(sizeof(dyn_array)));
    dyn_array_init(a);
    return a;
}

void dyn_array_reserve_rec(dyn_array* a, uint32_t n, size_t size)
{
    // A request equal to the capacity still grows: pushing the 16th element
    // of a fresh array leaves room for 32.
    if (n < a->capacity)
        return;
    // Rounds up to the multiple of grow_by strictly above n: with grow_by 16, n 17 gives 17 + 16 -
    // 1 = 32, and n 32 gives 48.
    uint32_t cap = n + a->grow_by - (n % a->grow_by);
    void* fresh = pool_grow(a->items, cap, size);
    // The old block is released only after pool_grow has been handed it, so it is still valid
    // during that call.
    pool_free(a->items);
    a->items = fresh;
    a->capacity = cap;
}

void dyn_array_reserve(dyn_array* a, uint32_t n) { dyn_array_reserve_rec(a, n, sizeof(void*)); }

uint32_t dyn_array_push(dyn_array* a, void* p)
{
    dyn_array_reserve(a, a->count + 1);
    slots(a)[a->count] = p;
    return ++a->count;
}

void* dyn_array_pop(dyn_array* a) { return slots(a)[--a->count]; }

void* dyn_array_top(const dyn_array* a) { return slots(a)[a->count - 1]; }

void* dyn_array_shift(dyn_array* a)
{
    void* first = slots(a)[0];
    // Moves the remaining count - 1 slots down one place; with a single element the move is zero
    // bytes.
    std::memmove(slots(a), slots(a) + 1, (a->count - 1) * sizeof(void*));
    --a->count;
    return first;
}

// A null array counts as empty, so callers may test an array that was never allocated.
bool dyn_array_is_empty(const dyn_array* a) { return !a || a->count == 0; }

void dyn_array_reset(dyn_array* a) { a->count = 0; }

void dyn_array_clear(dyn_array* a)
{
    pool_free(a->items);
    a->items = nullptr;
    a->count = 0;
    a->capacity = 0;
}

void dyn_array_free(dyn_array* a)
{
    if (!a)
        return;
    dyn_array_clear(a);
    pool_free(a);
}

void dyn_array_add(dyn_array* a, void* p)
{
    // Linear scan for the lowest null slot: [a, null, b] plus c gives [a, c, b] with the count
    // unchanged.
    for (uint32_t i = 0; i < a->count; ++i) {
        if (!slots(a)[i]) {
            slots(a)[i] = p;
            return;
        }
    }
    dyn_array_push(a, p);
}

uint32_t dyn_array_compact(dyn_array* a)
{
    uint32_t i = 0;
    // Skips the leading run of non-null slots, which need no move; i is then the first hole.
    while (i < a->count && slots(a)[i])
        ++i;
    // Each later non-null slot slides down to i: [a, null, b, null, c] moves b to 1 and c to 2,
    // leaving count 3.
    for (uint32_t j = i + 1; j < a->count; ++j) {
        if (slots(a)[j]) {
            slots(a)[i++] = slots(a)[j];
            slots(a)[j] = nullptr;
        }
    }
    a->count = i;
    return i;
}

void dyn_array_free_items(dyn_array* a)
{
    if (!a)
        return;
    for (uint32_t i = 0; i < a->count; ++i) {
        pool_free(slots(a)[i]);
        slots(a)[i] = nullptr;
    }
    dyn_array_clear(a);
}

void dyn_array_each(const dyn_array* a, void (*fn)(void*))
{
    if (!a || !fn)
        return;
    for (uint32_t i = 0; i < a->count; ++i)
        fn(slots(a)[i]);
}

void dyn_array_shuffle(dyn_array* a)
{
    if (!a || a->count < 2)
        return;
    for (uint32_t i = 0; i < a->count; ++i) {
        uint32_t j = static_cast<uint32_t>(rand_int(static_cast<int>(a->count)));
        void* t = slots(a)[i];
        slots(a)[i] = slots(a)[j];
        slots(a)[j] = t;
    }
}

void dyn_array_append(const dyn_array* src, dyn_array* dst)
{
    // One reservation up front, so the pushes that follow do not regrow one block at a time.
    dyn_array_reserve(dst, dst->count + src->count);
    for (uint32_t i = 0; i < src->count; ++i)
        dyn_array_push(dst, slots(src)[i]);
}

void dyn_array_take_all(dyn_array* src, dyn_array* dst)
{
    dyn_array_append(src, dst);
    // Only the slots are released; the pointed-to objects are now reachable through dst alone.
    dyn_array_clear(src);
}

uint32_t dyn_array_push_rec(dyn_array* a, const void* rec, size_t size)
{
    dyn_array_reserve_rec(a, a->count + 1, size);
    std::memcpy(static_cast<char*>(a->items) + a->count * size, rec, size);
    return ++a->count;
}

void dyn_array_pop_rec(dyn_array* a, void* out, size_t size)
{
    // Decrementing first makes count the index of the removed record, the one copied to out.
    --a->count;
    if (out)
        std::memcpy(out, static_cast<char*>(a->items) + a->count * size, size);
}

void* dyn_array_top_rec(const dyn_array* a, size_t size)
{
    return static_cast<char*>(a->items) + (a->count - 1) * size;
}

void dyn_array_insert_rec(dyn_array* a, const void* rec, uint32_t index, size_t size)
{
    // An index at or beyond count appends, so inserting into an empty array works like a push.
    if (index >= a->count) {
        dyn_array_push_rec(a, rec, size);
        return;
    }
    dyn_array_reserve_rec(a, a->count + 1, size);
    char* base = static_cast<char*>(a->items);
    // Shifts records index through count - 1 up by one: with count 3 and index 1, records 1 and 2
    // move to 2 and 3.
    std::memmove(base + (index + 1) * size, base + index * size, (a->count - index) * size);
    std::memcpy(base + index * size, rec, size);
    ++a->count;
}
