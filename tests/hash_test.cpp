/*
 * Exercises hash_code, the bucket index taken from it, and the chained table built on both. The
 * first two tests pin the code itself: its known values, its signed byte reading, and its 64-byte
 * limit. The rest drive a table from hash_init through add, set, get, remove and clear. They check
 * that buckets are allocated lazily, that keys are copied and compared with their length, and that
 * values come back in a fixed order. Some tests fill the table with pool blocks of an otherwise
 * unused size class, then compare pool_free_count before and after a call to see whether the table
 * released a value.
 */
#include "hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dyn_array.h"
#include "pool.h"

namespace {

// Known answers, worked out by hand from the weights 61, 59, 53, ... and
// the multiplier 5, with bytes read as signed.
TEST(HashCode, KnownAnswers)
{
    // Each key's length is the std::string size, so keys built with an explicit size keep their
    // trailing NUL; code is the expected hash_code, index43 and index11 the expected buckets in a
    // 43- and an 11-bucket table.
    struct Case {
        std::string key;
        uint32_t code, index43, index11;
    };
    // The buckets are the code modulo the bucket count: 147925 = 43 * 3440 + 5 and 11 * 13447 + 8,
    // giving 5 and 8 for the first case.
    const Case cases[] = {
        {std::string("a\0", 2), 147925u, 5, 8},          // (97*61*5 + 0*59)*5
        {"\xE9", 4294960281u, 10, 7},                     // -23*61*5 wrapped, not 233*61*5
        {std::string("pref-audio\0", 11), 3812407580u, 17, 3},
        {std::string("Audio-Click.wav\0", 16), 1482417u, 35, 2},
        {"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14", 58867524u, 8,
         1},  // the weights start again at byte 16
    };
    hash_table t43, t11;
    // A bucket count of 0 asks for the default, which FreshTableAllocatesNothing shows to be 43.
    hash_init(&t43, 0);
    hash_init(&t11, 11);
    for (const Case& c : cases) {
        int32_t len = static_cast<int32_t>(c.key.size());
        EXPECT_EQ(hash_code(c.key.data(), len), c.code) << c.key;
        EXPECT_EQ(hash_index(&t43, c.key.data(), len), c.index43) << c.key;
        EXPECT_EQ(hash_index(&t11, c.key.data(), len), c.index11) << c.key;
    }
    // Read unsigned, the single byte would give this product; the expected code above comes from
    // the signed reading instead.
    EXPECT_NE(hash_code("\xE9", 1), static_cast<uint32_t>(233 * 61 * 5));
    // A zero length or a null key both hash to 0, and so to bucket 0.
    EXPECT_EQ(hash_code("abc", 0), 0u);
    EXPECT_EQ(hash_code(nullptr, 5), 0u);
    EXPECT_EQ(hash_index(&t43, nullptr, 5), 0u);
}

TEST(HashCode, OnlyTheFirst64BytesCount)
{
    std::string a(70, 'k'), b(70, 'k');
    // Index 65 lies past the 64 bytes that feed the code.
    b[65] = 'X';
    EXPECT_EQ(hash_code(a.data(), 70), hash_code(b.data(), 70));
    EXPECT_EQ(hash_code(a.data(), 64), hash_code(a.data(), 70));
    // Index 63 is the last byte that counts, so this change does alter the code.
    b[63] = 'X';
    EXPECT_NE(hash_code(a.data(), 70), hash_code(b.data(), 70));

    // Same first 64 bytes, same bucket, still told apart.
    hash_table t;
    hash_init(&t, 0);
    std::string c = a;
    c[69] = 'Z';
    int va = 1, vc = 2, vshort = 3;
    hash_add(&t, a.data(), 70, &va);
    hash_add(&t, c.data(), 70, &vc);
    // The same bytes with a shorter length are a separate key in the same bucket, since the length
    // is compared as well as the bytes.
    hash_add(&t, a.data(), 66, &vshort);
    EXPECT_EQ(hash_get(&t, a.data(), 70), &va);
    EXPECT_EQ(hash_get(&t, c.data(), 70), &vc);
    EXPECT_EQ(hash_get(&t, a.data(), 66), &vshort);
    // Length 65 was never added, even though its first 64 bytes match all three keys.
    EXPECT_EQ(hash_get(&t, a.data(), 65), nullptr);
    hash_clear(&t, 0);
}

TEST(HashTable, FreshTableAllocatesNothing)
{
    hash_table t;
    hash_init(&t, 0);
    // Until the first insertion, lookups, removes and delete_free only read a null bucket array
    // and allocate nothing.
    EXPECT_EQ(t.nbuckets, 43u);
    EXPECT_EQ(t.buckets, nullptr);
    EXPECT_EQ(hash_get(&t, "x", 2), nullptr);
    EXPECT_EQ(hash_find_slot(&t, "x", 2), nullptr);
    hash_remove(&t, "x", 2);
    EXPECT_EQ(hash_delete_free(&t, "x", 2), 0);
    EXPECT_EQ(t.buckets, nullptr);
    hash_init(nullptr, 3);  // accepted
}

TEST(HashTable, KeysLandInTheirBucketAndTheLengthIsPartOfTheKey)
{
    hash_table t;
    hash_init(&t, 0);
    int v4 = 4, v3 = 3;
    EXPECT_EQ(hash_add(&t, "abc", 4, &v4), &v4);
    ASSERT_NE(t.buckets, nullptr);
    hash_entry* head = t.buckets[hash_index(&t, "abc", 4)];
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->value, &v4);
    EXPECT_EQ(head->key_len, 4);
    // The stored key's address differs from the literal's, so the entry holds its own copy of the
    // bytes.
    EXPECT_NE(head->key, static_cast<const void*>("abc"));  // a copy

    // "abc" with length 3 and "abc" with length 4 (the NUL included) are different keys.
    EXPECT_EQ(hash_get(&t, "abc", 3), nullptr);
    hash_set(&t, "abc", 3, &v3);
    EXPECT_EQ(hash_get(&t, "abc", 4), &v4);
    EXPECT_EQ(hash_get(&t, "abc", 3), &v3);
    EXPECT_EQ(hash_get(&t, "abd", 4), nullptr);
    // The text helpers match the 4-byte key, so they count the terminating NUL in the length.
    EXPECT_EQ(hash_get_text(&t, "abc"), &v4);

    // The key is copied: changing the caller's buffer changes nothing.
    char key[] = "mutable";
    int vm = 9;
    hash_set_text(&t, key, &vm);
    key[0] = 'X';
    EXPECT_EQ(hash_get_text(&t, "mutable"), &vm);
    // The changed buffer now spells a key that was never stored.
    EXPECT_EQ(hash_get_text(&t, key), nullptr);
    hash_clear(&t, 0);
    EXPECT_EQ(t.buckets, nullptr);
}

TEST(HashTable, DuplicatesFromAddAndRemoveOfAll)
{
    hash_table t;
    hash_init(&t, 7);
    int first = 1, second = 2, other = 3;
    // hash_add does not replace: after these two calls "dup" has two entries, and the lookup finds
    // the later one.
    hash_add(&t, "dup", 4, &first);
    hash_add(&t, "dup", 4, &second);
    hash_add(&t, "other", 6, &other);
    EXPECT_EQ(hash_get(&t, "dup", 4), &second);
    // One remove takes out every entry for "dup", which is why the value list afterwards holds
    // only "other".
    hash_remove(&t, "dup", 4);
    EXPECT_EQ(hash_get(&t, "dup", 4), nullptr);
    EXPECT_EQ(hash_get(&t, "other", 6), &other);
    dyn_array values;
    dyn_array_init(&values);
    hash_values(&t, &values);
    EXPECT_EQ(values.count, 1u);
    dyn_array_clear(&values);
    hash_clear(&t, 0);
}

// A pool block of a size class nothing else in these tests uses, so the
// class's free count shows whether the table released a value.
constexpr size_t PROBE_SIZE = 432;
// The class index here is (size - 1) / 8, so 431 / 8 = 53; blocks of 425 to 432 bytes share this
// class.
constexpr int PROBE_CLASS = (PROBE_SIZE - 1) / 8;

TEST(HashTable, SetKeepsOneEntryAndOnlySetFreeReleasesTheOldValue)
{
    hash_table t;
    hash_init(&t, 0);
    void* a = pool_alloc(PROBE_SIZE);
    void* b = pool_alloc(PROBE_SIZE);
    void* c = pool_alloc(PROBE_SIZE);
    // The count is read after all three allocations, so only releases by the table can move it.
    size_t free_before = pool_free_count(PROBE_CLASS);

    hash_set(&t, "k", 2, a);
    // hash_set replaces the value inside the existing entry and returns the new one; the old value
    // stays allocated.
    EXPECT_EQ(hash_set(&t, "k", 2, b), b);
    EXPECT_EQ(pool_free_count(PROBE_CLASS), free_before);  // a not released
    EXPECT_EQ(hash_get(&t, "k", 2), b);
    hash_remove(&t, "k", 2);
    // A single remove leaves nothing, proving that the second set added no second entry.
    EXPECT_EQ(hash_get(&t, "k", 2), nullptr);  // there was only one entry

    hash_set(&t, "k", 2, b);
    hash_set_free(&t, "k", 2, c);
    EXPECT_EQ(pool_free_count(PROBE_CLASS), free_before + 1);  // b released
    EXPECT_EQ(hash_get(&t, "k", 2), c);
    // Releasing a value that is also the new one would leave the entry pointing at freed memory.
    hash_set_free(&t, "k", 2, c);  // the same value again is kept, not released
    EXPECT_EQ(pool_free_count(PROBE_CLASS), free_before + 1);

    // delete_free returns 1 when it found and released an entry, and 0 when the key was absent.
    EXPECT_EQ(hash_delete_free(&t, "k", 2), 1);
    EXPECT_EQ(pool_free_count(PROBE_CLASS), free_before + 2);  // c released
    EXPECT_EQ(hash_get(&t, "k", 2), nullptr);
    EXPECT_EQ(hash_delete_free(&t, "k", 2), 0);
    // Block a was displaced by a plain set, so the table never released it.
    pool_free(a);
    hash_clear(&t, 0);
}

TEST(HashTable, ValuesGoBucketByBucketHeadFirstAndClearCanReleaseThem)
{
    hash_table t;
    // With 40 keys in only 5 buckets, every bucket holds a chain, so both bucket order and chain
    // order are tested.
    hash_init(&t, 5);
    const int n = 40;
    std::vector<std::string> keys;
    std::vector<void*> blocks;
    for (int i = 0; i < n; ++i) {
        keys.push_back("key-" + std::to_string(i));
        blocks.push_back(pool_alloc(PROBE_SIZE));
        // The length includes the NUL, matching how the text helpers store keys.
        hash_add(&t, keys.back().c_str(), static_cast<int32_t>(keys.back().size() + 1), blocks.back());
    }
    // Expected order: bucket 0 first; within a bucket, latest insertion first.
    std::vector<void*> expected;
    // The newest key is taken first within each bucket, since an added entry goes to the head of
    // its chain.
    for (uint32_t b = 0; b < 5; ++b)
        for (int i = n - 1; i >= 0; --i)
            if (hash_index(&t, keys[i].c_str(), static_cast<int32_t>(keys[i].size() + 1)) == b)
                expected.push_back(blocks[i]);
    dyn_array values;
    dyn_array_init(&values);
    hash_values(&t, &values);
    ASSERT_EQ(values.count, static_cast<uint32_t>(n));
    for (uint32_t i = 0; i < values.count; ++i)
        EXPECT_EQ(dyn_array_at(&values, i), expected[i]) << i;
    dyn_array_clear(&values);

    size_t free_before = pool_free_count(PROBE_CLASS);
    // A second argument of 1 releases every value as the table is cleared, so the class gains
    // exactly n free blocks.
    hash_clear(&t, 1);
    EXPECT_EQ(pool_free_count(PROBE_CLASS), free_before + n);
    EXPECT_EQ(t.buckets, nullptr);
    // Usable again afterwards.
    int v = 1;
    hash_set_text(&t, "again", &v);
    EXPECT_EQ(hash_get_text(&t, "again"), &v);
    hash_clear(&t, 0);
}

TEST(HashTable, ZeroedRecordGetsTheDefaultBucketCount)
{
    hash_table t;
    // Only the bucket count is set; a count of 0 is replaced by the default on the first set.
    t.nbuckets = 0;  // as a record cleared with pool_calloc
    int v = 1;
    hash_set_text(&t, "z", &v);
    EXPECT_EQ(t.nbuckets, 43u);
    EXPECT_EQ(hash_get_text(&t, "z"), &v);
    hash_clear(&t, 0);
}

}  // namespace
