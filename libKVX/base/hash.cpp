/*
 * Keeps a chained hash table keyed by byte strings, with key copies, entries and the chain array
 * all taken from the block pool. hash_add makes the chain array on first use and pushes each new
 * entry onto the head of chain hash_code % bucket count. hash_find_slot walks one chain, comparing
 * length and then bytes; hash_get, hash_set, hash_set_free and hash_delete_free are built on it.
 * hash_clear releases every entry and then the array through hash_free_buckets, and the next
 * insertion makes a new array.
 */
#include "hash.h"

#include "dyn_array.h"
#include "pool.h"

namespace {

// Byte i of a key is multiplied by WEIGHTS[i % 16], so byte 0 and byte 16 share a weight.
constexpr uint32_t WEIGHTS[16] = {61, 59, 53, 47, 43, 41, 37, 31, 29, 23, 17, 13, 11, 7, 3, 1};

// A record cleared to zero (pool_calloc) has no bucket count yet; it gets
// the default one, as hash_init(t, 0) would give.
uint32_t bucket_count(const hash_table* t) { return t->nbuckets ? t->nbuckets : HASH_DEFAULT_BUCKETS; }

// Lengths are compared first. Zero-length keys match each other without a byte compare.
bool key_matches(const hash_entry* e, const void* key, int32_t len)
{
    return e->key_len == len && (len <= 0 || std::memcmp(e->key, key, static_cast<size_t>(len)) == 0);
}

// Releases the table's key copy and the entry; the value is left alone.
void entry_free(hash_entry* e)
{
    pool_free(e->key);
    pool_free(e);
}

}  // namespace

uint32_t hash_code(const void* key, int32_t len)
{
    // A null key or a length of zero or less hashes to 0, so all such keys share bucket 0.
    if (!key || len <= 0)
        return 0;
    // Keys that share their first 64 bytes share a bucket; key_matches still tells them apart by
    // full length and bytes.
    if (len > HASH_KEY_CAP)
        len = HASH_KEY_CAP;
    const auto* bytes = static_cast<const signed char*>(key);
    uint32_t h = 0;
    for (int32_t i = 0; i < len; ++i)
        h = (h + static_cast<uint32_t>(static_cast<int32_t>(bytes[i])) * WEIGHTS[i % 16]) * 5u;
    return h;
}

void hash_init(hash_table* t, uint32_t n)
{
    if (!t)
        return;
    // Zero asks for the default count. The chain array is made by the first hash_add, not here.
    t->nbuckets = n ? n : HASH_DEFAULT_BUCKETS;
    t->buckets = nullptr;
}

uint32_t hash_index(const hash_table* t, const void* key, int32_t len)
{
    if (!key)
        return 0;
    return hash_code(key, len) % bucket_count(t);
}

void* hash_add(hash_table* t, const void* key, int32_t len, void* value)
{
    // A negative length is stored as 0, so only lookups with length 0 can find that entry.
    if (len < 0)
        len = 0;
    // The first insertion fixes nbuckets and makes zeroed chain heads.
    if (!t->buckets) {
        t->nbuckets = bucket_count(t);
        t->buckets = static_cast<hash_entry**>(pool_calloc(t->nbuckets, sizeof(hash_entry*)));
    }
    auto* e = static_cast<hash_entry*>(pool_alloc(sizeof(hash_entry)));
    *e = hash_entry{};
    e->key_len = len;
    // pool_alloc rounds a size of 0 up, so even an empty key gets a block.
    e->key = pool_alloc(static_cast<size_t>(len));
    if (len > 0)
        std::memcpy(e->key, key, static_cast<size_t>(len));
    e->value = value;
    uint32_t b = hash_index(t, key, len);
    // No duplicate check: re-adding a key shadows the older entry for lookups, and hash_remove
    // later drops both.
    e->next = t->buckets[b];
    t->buckets[b] = e;
    return value;
}

void** hash_find_slot(const hash_table* t, const void* key, int32_t len)
{
    if (!t || !t->buckets)
        return nullptr;
    for (hash_entry* e = t->buckets[hash_index(t, key, len)]; e; e = e->next)
        if (key_matches(e, key, len))
            return &e->value;
    return nullptr;
}

void* hash_get(const hash_table* t, const void* key, int32_t len)
{
    void** slot = hash_find_slot(t, key, len);
    return slot ? *slot : nullptr;
}

void* hash_set(hash_table* t, const void* key, int32_t len, void* value)
{
    if (void** slot = hash_find_slot(t, key, len)) {
        *slot = value;
        return value;
    }
    return hash_add(t, key, len, value);
}

void* hash_set_free(hash_table* t, const void* key, int32_t len, void* value)
{
    if (void** slot = hash_find_slot(t, key, len)) {
        // Setting the same pointer again must not release the value being stored.
        if (*slot != value)
            pool_free(*slot);
        *slot = value;
        return value;
    }
    return hash_add(t, key, len, value);
}

void hash_remove(hash_table* t, const void* key, int32_t len)
{
    if (!t || !t->buckets)
        return;
    hash_entry** link = &t->buckets[hash_index(t, key, len)];
    // link always addresses the pointer that leads to e. Unlinking is one store, and the walk goes
    // on from the same link.
    while (hash_entry* e = *link) {
        if (key_matches(e, key, len)) {
            *link = e->next;
            entry_free(e);
        } else {
            link = &e->next;
        }
    }
}

int hash_delete_free(hash_table* t, const void* key, int32_t len)
{
    void** slot = hash_find_slot(t, key, len);
    if (!slot)
        return 0;
    // Only the first match's value is released; hash_remove then drops every entry with this key.
    pool_free(*slot);
    *slot = nullptr;
    hash_remove(t, key, len);
    return 1;
}

void hash_values(const hash_table* t, dyn_array* arr)
{
    if (!t || !t->buckets || !arr)
        return;
    for (uint32_t b = 0; b < t->nbuckets; ++b)
        for (hash_entry* e = t->buckets[b]; e; e = e->next)
            dyn_array_push(arr, e->value);
}

void hash_clear(hash_table* t, int free_values)
{
    if (!t || !t->buckets)
        return;
    for (uint32_t b = 0; b < t->nbuckets; ++b) {
        hash_entry* e = t->buckets[b];
        while (e) {
            hash_entry* next = e->next;
            if (free_values)
                pool_free(e->value);
            entry_free(e);
            e = next;
        }
        t->buckets[b] = nullptr;
    }
    // nbuckets is kept, so the next hash_add makes a new array of the same size.
    hash_free_buckets(t);
}

void hash_free_buckets(hash_table* t)
{
    if (!t)
        return;
    pool_free(t->buckets);
    t->buckets = nullptr;
}
