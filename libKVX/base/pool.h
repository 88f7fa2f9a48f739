// Block pool: the engine's allocator.
//
// Every allocation of the engine and the game goes through here.  Small
// blocks (up to 520 usable bytes) come in 65 size classes of 8-byte steps;
// a freed small block goes back on its class's free list and is never
// returned to the system, so steady-state frames allocate nothing new.
// Each block carries its usable size in a 32-bit word just before the
// address handed out; pool_grow and pool_free read it.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int POOL_CLASSES = 65;       // classes of 8, 16, ..., 520 bytes
constexpr uint32_t POOL_STEP = 8;
constexpr size_t POOL_HEADER = 8;   // bytes each block takes from the system before its usable ones

// Returns a block of at least `size` bytes (0 counts as 1), not cleared.
void* pool_alloc(size_t size);
// Returns a block of count*size bytes, not cleared.
void* pool_alloc_n(size_t count, size_t size);
// Returns a block of count*size bytes, cleared to zero.
void* pool_calloc(size_t count, size_t size);
// Returns a new block of count*size bytes holding a copy of `old`'s contents
// (as many bytes as old's size word says).  `old` is not released.
void* pool_grow(void* old, size_t count, size_t size);
// Releases a block; null is accepted.
void pool_free(void* p);
// Allocates `count` blocks of `size` bytes and frees them again, so that the
// class's free list starts with `count` ready blocks.
void pool_prewarm(size_t count, size_t size);
// The size word of a block: its usable size rounded up to its class.
uint32_t pool_block_size(const void* p);
// Number of blocks waiting on the free list of class k (for tests and stats).
size_t pool_free_count(int k);

// What the pool has taken from the system, counted by the pool itself (a
// sanitizer's allocator hides it from the C library's statistics).
struct PoolCounters {
    uint64_t system_blocks = 0;  // blocks taken from the system so far
    uint64_t system_bytes = 0;   // bytes of system blocks held now
    uint64_t free_blocks = 0;    // small blocks waiting on the free lists now
    uint64_t free_bytes = 0;     // their usable bytes (each also holds POOL_HEADER more)
};
// The counters (tests and statistics).
PoolCounters pool_counters();
