// dyn_array: the one growable sequence of the engine and the game.
//
// The same four words hold either pointers (the plain calls) or fixed-size
// records (the *_rec calls, which take the record size).  Storage comes from
// the block pool and grows to the smallest multiple of grow_by strictly above
// the requested count.  A pointer array may hold null slots: dyn_array_add
// reuses them and dyn_array_compact removes them.  The array owns its
// storage, never what its pointers point to (except through
// dyn_array_free_items).
#pragma once

#include <cstddef>
#include <cstdint>

struct dyn_array {
    uint32_t count = 0;
    uint32_t capacity = 0;
    uint32_t grow_by = 16;
    void* items = nullptr;
};

// Pointer arrays ------------------------------------------------------------

// Prepares an embedded array: empty, no storage, grow_by 16.
void dyn_array_init(dyn_array* a);
// Allocates and prepares a free-standing array (release with dyn_array_free).
dyn_array* dyn_array_new();
// Makes room for n pointers (growing when n >= capacity); never shrinks.
void dyn_array_reserve(dyn_array* a, uint32_t n);
// Appends p; returns the new count.
uint32_t dyn_array_push(dyn_array* a, void* p);
// Removes and returns the last element; the caller checks emptiness first.
void* dyn_array_pop(dyn_array* a);
// The last element, left in place.
void* dyn_array_top(const dyn_array* a);
// Removes and returns the first element, keeping the order of the rest.
void* dyn_array_shift(dyn_array* a);
// True for null or an empty array.
bool dyn_array_is_empty(const dyn_array* a);
// Count becomes 0; storage stays.
void dyn_array_reset(dyn_array* a);
// Releases the storage; grow_by stays.
void dyn_array_clear(dyn_array* a);
// Clears and releases a free-standing array; null is accepted.
void dyn_array_free(dyn_array* a);
// Stores p in the lowest null slot, or pushes it.
void dyn_array_add(dyn_array* a, void* p);
// Removes every null slot keeping order; returns the new count.
uint32_t dyn_array_compact(dyn_array* a);
// pool_free()s every non-null element, then clears; null is accepted.
void dyn_array_free_items(dyn_array* a);
// Calls fn(element) for every slot in order, null slots included.
void dyn_array_each(const dyn_array* a, void (*fn)(void*));
// Random permutation with rand_int.
void dyn_array_shuffle(dyn_array* a);
// Pushes every element of src onto dst in order (null slots included).
void dyn_array_append(const dyn_array* src, dyn_array* dst);
// Appends src to dst, then clears src.
void dyn_array_take_all(dyn_array* src, dyn_array* dst);

// Element i of a pointer array.
inline void*& dyn_array_at(const dyn_array* a, uint32_t i) { return static_cast<void**>(a->items)[i]; }

// Record arrays -------------------------------------------------------------

void dyn_array_reserve_rec(dyn_array* a, uint32_t n, size_t size);
// Copies the record to the end; returns the new count.
uint32_t dyn_array_push_rec(dyn_array* a, const void* rec, size_t size);
// Removes the last record, copying it to out when out is given.
void dyn_array_pop_rec(dyn_array* a, void* out, size_t size);
// Address of the last record.
void* dyn_array_top_rec(const dyn_array* a, size_t size);
// Inserts rec before index (moving the rest up); at or beyond count, pushes.
void dyn_array_insert_rec(dyn_array* a, const void* rec, uint32_t index, size_t size);

// Typed access to record i.
template <typename T>
inline T* dyn_array_rec(const dyn_array* a, uint32_t i) { return static_cast<T*>(a->items) + i; }
