/*
 * Tests the string hash and the chained hash table built on it. default_hash is checked against
 * hand-worked shift-and-fold values and must stay below 65536 for the keys tried. Tables are made
 * with init_table, filled and queried with table_insert, table_lookup and table_delete, and
 * released with free_table. The cases cover equal keys, a four-bucket table with a custom hash,
 * and keys with bytes above 0x7F.
 */
#include "engine/hash_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
struct Site {
    const char *name;
    int number;
};
// Gives the table a Site's name as its key, so lookups by a plain string find the record.
const void *site_name(const void *item)
{
    return static_cast<const Site *>(item)->name;
}
} // namespace

TEST(DefaultHash, KnownValues)
{
    struct Case {
        const char *key;
        int expected;
    } cases[] = {
        {"", 0},
        {"a", 'a'},
        {"ab", 'a' ^ ('b' << 5)},
        // 'c' << 10 = 0x18C00: bit 16 folds back to bit 0 -> 0x8C01.
        {"abc", 0x61 ^ 0xC40 ^ 0x8C01},
        // 'd' << 15 = 0x320000: bits 16-22 fold back to 0x32.
        {"abcd", 0x61 ^ 0xC40 ^ 0x8C01 ^ 0x32},
        // Position 4 shifts by 20 mod 16 = 4: 'a' << 15 = 0x308000 -> 0x8030.
        {"aaaab", 0x61 ^ 0xC20 ^ 0x8401 ^ 0x8030 ^ 0x620},
    };
    for (const Case &c : cases)
        EXPECT_EQ(default_hash(c.key), c.expected) << c.key;
}

TEST(DefaultHash, SevenBitKeysFitTheDefaultTable)
{
    std::string key;
    // Each prefix, from 1 to 40 characters of falling 7-bit values, must hash below the default
    // table's 65536 buckets.
    for (int i = 0; i < 40; ++i) {
        key += char(0x7F - i);
        EXPECT_LT(unsigned(default_hash(key.c_str())), 65536u) << key;
    }
}

TEST(HashTable, InsertLookupDelete)
{
    hash_table *table = init_table(0, nullptr, site_name, nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->size, 65536u);
    Site first{"Lower Granite", 1}, again{"Lower Granite", 2}, other{"Ice Harbor", 3};

    EXPECT_EQ(table_insert(table, &first), &first);
    EXPECT_EQ(table_insert(table, &again), &first); // equal key: the one already there
    EXPECT_EQ(table->items, 1);
    EXPECT_EQ(table_insert(table, &other), &other);
    EXPECT_EQ(table_lookup(table, "Lower Granite"), &first);
    EXPECT_EQ(table_lookup(table, "Ice Harbor"), &other);
    EXPECT_EQ(table_lookup(table, "Lower"), nullptr);

    EXPECT_EQ(table_delete(table, &again), &first); // found by key
    EXPECT_EQ(table_lookup(table, "Lower Granite"), nullptr);
    // The record was already removed by key above, so a second delete finds nothing and returns
    // null.
    EXPECT_EQ(table_delete(table, &first), nullptr);
    EXPECT_EQ(table_lookup(table, "Ice Harbor"), &other);
    free_table(table);
}

TEST(HashTable, CollisionsShareABucket)
{
    // Four buckets and a hash of the first letter: "a1" and "e1" collide.
    hash_table *table = init_table(4, [](const void *k) { return *static_cast<const char *>(k) % 4; },
                                   nullptr, nullptr);
    // With the hash taken mod 4, 'a' (97) and 'e' (101) both land in bucket 1 and 'b' (98) in
    // bucket 2, so exactly one collision is counted.
    char a1[] = "a1", e1[] = "e1", b1[] = "b1";
    table_insert(table, a1);
    table_insert(table, b1);
    table_insert(table, e1);
    EXPECT_EQ(table->collisions, 1);
    EXPECT_EQ(table_lookup(table, "a1"), a1);
    EXPECT_EQ(table_lookup(table, "e1"), e1);
    // Deleting from the middle and head of a chain.
    EXPECT_EQ(table_delete(table, "a1"), a1);
    EXPECT_EQ(table_lookup(table, "e1"), e1);
    EXPECT_EQ(table_delete(table, "e1"), e1);
    EXPECT_EQ(table_lookup(table, "b1"), b1);
    free_table(table);
}

TEST(HashTable, NonAsciiNamesAreStored)
{
    // With no key callback each char array serves as its own key, so it is looked up by itself.
    hash_table *table = init_table(0, nullptr, nullptr, nullptr);
    char high[] = "caf\xE9";
    char all_high[] = "\xFF\xFF\xFF\xFF\xFF\xFF\xFF";
    for (char *key : {high, all_high}) {
        EXPECT_LT(unsigned(default_hash(key)), 65536u);
        EXPECT_EQ(table_insert(table, key), key);
        EXPECT_EQ(table_lookup(table, key), key);
    }
    EXPECT_EQ(table->items, 2);
    EXPECT_EQ(table_delete(table, high), high);
    EXPECT_EQ(table_lookup(table, high), nullptr);
    free_table(table);
}
