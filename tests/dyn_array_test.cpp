/*
 * Exercises a growable array that holds either pointers or fixed-size records. The array grows to
 * the next multiple of grow_by strictly above the request. The tests cover stack and queue access,
 * reuse of null slots, compaction, moving one array into another, calls on null arrays, and record
 * insert and pop. Each test releases its storage with dyn_array_clear, dyn_array_free or
 * dyn_array_free_items, so no test leaves memory behind.
 */
#include "dyn_array.h"

#include <gtest/gtest.h>

#include "pool.h"

namespace {

// Turns small integers into distinct, non-null pointer values, so elements can be compared by
// identity without allocating anything.
void* ptr(uintptr_t v) { return reinterpret_cast<void*>(v); }

TEST(DynArray, GrowthRuleGivesNextMultipleStrictlyAbove)
{
    struct Case {
        uint32_t request, capacity;
    };
    // With grow_by at 16, each request rounds up strictly past a multiple: 15 gives 16, 16 gives
    // 32 rather than 16, and 40 gives 48.
    for (Case c : {Case{1, 16}, Case{15, 16}, Case{16, 32}, Case{17, 32}, Case{40, 48}}) {
        dyn_array a;
        dyn_array_reserve(&a, c.request);
        EXPECT_EQ(a.capacity, c.capacity) << "request " << c.request;
        dyn_array_clear(&a);
    }
}

TEST(DynArray, PushPastSixteenGrowsAndKeepsContents)
{
    dyn_array a;
    for (uintptr_t i = 1; i <= 16; ++i)
        dyn_array_push(&a, ptr(i));
    // Sixteen pushes end at capacity 32, the same result the strictly-above rule gives for a
    // request of 16.
    EXPECT_EQ(a.capacity, 32u);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(dyn_array_at(&a, i), ptr(i + 1));
    EXPECT_EQ(dyn_array_pop(&a), ptr(16));
    EXPECT_EQ(dyn_array_top(&a), ptr(15));
    // Shift takes the front element and moves the rest down one slot, so index 0 now holds 2.
    // After one pop and one shift, 16 elements become 14.
    EXPECT_EQ(dyn_array_shift(&a), ptr(1));
    EXPECT_EQ(dyn_array_at(&a, 0), ptr(2));
    EXPECT_EQ(a.count, 14u);
    dyn_array_clear(&a);
    EXPECT_EQ(a.items, nullptr);
    EXPECT_EQ(a.grow_by, 16u);
}

TEST(DynArray, ResetKeepsStorage)
{
    dyn_array a;
    for (uintptr_t i = 1; i <= 40; ++i)
        dyn_array_push(&a, ptr(i));
    void* items = a.items;
    // Reset drops the count but keeps the buffer: 40 pushes gave capacity 48, and that capacity
    // and the same items pointer survive.
    dyn_array_reset(&a);
    EXPECT_EQ(a.capacity, 48u);
    EXPECT_EQ(a.items, items);
    dyn_array_push(&a, ptr(99));
    EXPECT_EQ(dyn_array_at(&a, 0), ptr(99));
    dyn_array_clear(&a);
}

TEST(DynArray, AddReusesLowestNullSlotAndCompactKeepsOrder)
{
    dyn_array a;
    dyn_array_push(&a, ptr(1));
    dyn_array_push(&a, nullptr);
    dyn_array_push(&a, ptr(3));
    // Add fills the null at index 1 instead of appending, so the count stays at 3.
    dyn_array_add(&a, ptr(2));
    EXPECT_EQ(a.count, 3u);
    EXPECT_EQ(dyn_array_at(&a, 1), ptr(2));

    dyn_array b;
    for (void* p : {static_cast<void*>(nullptr), ptr(7), static_cast<void*>(nullptr), ptr(8)})
        dyn_array_push(&b, p);
    // Compact returns the new count and closes the gaps left by nulls without reordering the
    // survivors.
    EXPECT_EQ(dyn_array_compact(&b), 2u);
    EXPECT_EQ(dyn_array_at(&b, 0), ptr(7));
    EXPECT_EQ(dyn_array_at(&b, 1), ptr(8));

    // The contents of b are appended to a (3 + 2 = 5, ending with 8), and b is left empty with its
    // storage released.
    dyn_array_take_all(&b, &a);
    EXPECT_EQ(a.count, 5u);
    EXPECT_EQ(dyn_array_at(&a, 4), ptr(8));
    EXPECT_TRUE(dyn_array_is_empty(&b));
    EXPECT_EQ(b.items, nullptr);
    dyn_array_clear(&a);
}

TEST(DynArray, NullArraysAreAccepted)
{
    EXPECT_TRUE(dyn_array_is_empty(nullptr));
    // FAIL inside the callback would mark the test failed, so this line checks that each never
    // calls back for a null array.
    dyn_array_each(nullptr, [](void*) { FAIL(); });
    dyn_array_free(nullptr);
    dyn_array_free_items(nullptr);
    dyn_array_shuffle(nullptr);
}

TEST(DynArray, EachVisitsNullSlotsAndShuffleKeepsElements)
{
    dyn_array* a = dyn_array_new();
    for (uintptr_t i = 1; i <= 20; ++i)
        dyn_array_push(a, i == 5 ? nullptr : ptr(i));
    // These are static so the captureless lambda below can update them.
    static int visits, nulls;
    visits = nulls = 0;
    dyn_array_each(a, [](void* p) {
        ++visits;
        nulls += p == nullptr;
    });
    EXPECT_EQ(visits, 20);
    EXPECT_EQ(nulls, 1);
    dyn_array_shuffle(a);
    uintptr_t sum = 0;
    for (uint32_t i = 0; i < a->count; ++i)
        sum += reinterpret_cast<uintptr_t>(dyn_array_at(a, i));
    // The values 1..20 sum to 210, and slot 5 holds null, which adds 0. The sum is unchanged only
    // if shuffle reorders without losing or duplicating elements.
    EXPECT_EQ(sum, 210u - 5u);
    dyn_array_free(a);
}

TEST(DynArray, FreeItemsReleasesElements)
{
    dyn_array a;
    dyn_array_push(&a, pool_alloc(24));
    dyn_array_push(&a, nullptr);
    dyn_array_push(&a, pool_alloc(24));
    // Both pool blocks are released, the null slot is passed over, and the array ends with no
    // storage.
    dyn_array_free_items(&a);
    EXPECT_EQ(a.count, 0u);
    EXPECT_EQ(a.items, nullptr);
}

struct Rec {
    int a;
    double b;
};

TEST(DynArray, RecordOperations)
{
    dyn_array a;
    for (int i = 0; i < 20; ++i) {
        Rec r{i, i * 0.5};
        // push_rec copies sizeof r bytes and returns the new count.
        EXPECT_EQ(dyn_array_push_rec(&a, &r, sizeof r), static_cast<uint32_t>(i + 1));
    }
    Rec mid{100, 1.0};
    // Inserting at index 3 moves records 3..19 up one place, so old record 3 is now at index 4 and
    // old record 19 at index 20.
    dyn_array_insert_rec(&a, &mid, 3, sizeof mid);
    EXPECT_EQ(dyn_array_rec<Rec>(&a, 3)->a, 100);
    EXPECT_EQ(dyn_array_rec<Rec>(&a, 4)->a, 3);
    EXPECT_EQ(dyn_array_rec<Rec>(&a, 20)->a, 19);

    Rec end{200, 2.0};
    dyn_array_insert_rec(&a, &end, a.count, sizeof end);  // at count: a push
    EXPECT_EQ(static_cast<Rec*>(dyn_array_top_rec(&a, sizeof(Rec)))->a, 200);

    Rec out{};
    // pop_rec copies the top record into out. With a null destination, as on the next pop, the
    // record is simply dropped.
    dyn_array_pop_rec(&a, &out, sizeof out);
    EXPECT_EQ(out.a, 200);
    dyn_array_pop_rec(&a, nullptr, sizeof out);
    EXPECT_EQ(a.count, 20u);
    EXPECT_EQ(static_cast<Rec*>(dyn_array_top_rec(&a, sizeof(Rec)))->a, 18);
    dyn_array_clear(&a);
}

}  // namespace
