// hash_table: byte-string keys to untyped pointer values, by separate chaining.
//
// Keys are byte strings with an explicit length; text keys are passed with
// the length of the text plus one, so the terminating zero is part of the
// key ("abc" with length 4 differs from "abc" with length 3).  The table
// copies keys, never values: values belong to the caller except through the
// *_free calls and hash_clear with its flag, which release them with
// pool_free.  The number of chains is fixed for the table's life (no
// rehashing); the chain array is not allocated until the first insertion.
// New entries go to the head of their chain, so with duplicate keys (only
// hash_add makes them) lookups find the most recent one.
#pragma once

#include <cstdint>
#include <cstring>

struct dyn_array;

constexpr uint32_t HASH_DEFAULT_BUCKETS = 43;
constexpr int32_t HASH_KEY_CAP = 64;  // only the first 64 key bytes are hashed

struct hash_entry {
    int32_t key_len = 0;
    void* key = nullptr;     // the table's copy, exactly key_len bytes
    void* value = nullptr;   // the caller's
    hash_entry* next = nullptr;
};

struct hash_table {
    uint32_t nbuckets = HASH_DEFAULT_BUCKETS;
    hash_entry** buckets = nullptr;  // nbuckets chain heads, or null
};

// The prime-weighted hash of the key before the modulo: bytes are signed,
// only the first 64 count.  Null key or len <= 0: 0.  Tables of other
// modules that need the same bucket order use this.
uint32_t hash_code(const void* key, int32_t len);
// nbuckets = n (43 for 0), no chains yet.  Null t: nothing.
void hash_init(hash_table* t, uint32_t n);
// hash_code modulo the table's bucket count; a null key gives 0.
uint32_t hash_index(const hash_table* t, const void* key, int32_t len);
// Adds a new entry at the head of its chain without looking for the key;
// returns value.
void* hash_add(hash_table* t, const void* key, int32_t len, void* value);
// Address of the value of the first matching entry; null when absent.
void** hash_find_slot(const hash_table* t, const void* key, int32_t len);
// The value of the key, or null.
void* hash_get(const hash_table* t, const void* key, int32_t len);
// Overwrites the value of an existing key (the old value is not released)
// or adds the key; returns value.
void* hash_set(hash_table* t, const void* key, int32_t len, void* value);
// As hash_set, but pool_free()s the value it replaces; returns value.
void* hash_set_free(hash_table* t, const void* key, int32_t len, void* value);
// Unlinks and releases every entry with this key; values are not released.
void hash_remove(hash_table* t, const void* key, int32_t len);
// Releases the key's value and removes its entries; 0 when absent, else 1.
int hash_delete_free(hash_table* t, const void* key, int32_t len);
// Pushes every value onto arr: bucket 0 first, each chain head to tail.
void hash_values(const hash_table* t, dyn_array* arr);
// Releases every entry (and its value when free_values is set), then the
// chain array.  The table can be used again afterwards.
void hash_clear(hash_table* t, int free_values);
// Releases the chain array (not the entries) and sets buckets to null.
void hash_free_buckets(hash_table* t);

// Text-key conveniences: the key is the text with its terminating zero.
inline void* hash_get_text(const hash_table* t, const char* s)
{
    return hash_get(t, s, static_cast<int32_t>(std::strlen(s) + 1));
}
inline void* hash_set_text(hash_table* t, const char* s, void* value)
{
    return hash_set(t, s, static_cast<int32_t>(std::strlen(s) + 1), value);
}
