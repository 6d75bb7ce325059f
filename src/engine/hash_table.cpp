// Chained hash table of untyped items with string keys by default.
#include "engine/hash_table.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Each byte is shifted left by (5 i) mod 16, which cycles 0, 5, 10, 15, 4, 9, 14, 3, and so on,
// and the shifted bytes are combined by exclusive or. For "ab", 97 shifted by 0 gives 97 and 98
// shifted by 5 gives 3136, so the hash is 97 ^ 3136 = 3233.
int default_hash(const void *key)
{
    const char *text = static_cast<const char *>(key);
    uint32_t hash = 0;
    for (unsigned i = 0; text[i]; ++i) {
        // Each character taken as an unsigned byte, so names with bytes
        // above 127 (non-ASCII) hash inside the table like any other.
        uint32_t v = static_cast<unsigned char>(text[i]);
        // A byte shifted by at most 15 reaches at most bit 22, so only bits 0-22 can be set here.
        v <<= (5 * i) % 16;
        // Bits 16-22 move down into bits 0-6, so every hash stays below 65536 whatever the bytes
        // are. That fits the default table of 65536 buckets.
        uint32_t fold = v & 0x007F0000u;
        v = (v & ~0x007F0000u) | (fold >> 16);
        hash ^= v;
    }
    return static_cast<int32_t>(hash);
}

namespace {
const void *item_is_key(const void *item)
{
    return item;
}

int string_compare(const void *a, const void *b)
{
    return strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}

// The bucket of a key, or -1 when its hash lies outside the table.
long bucket_of(const hash_table *table, const void *key)
{
    // A negative hash from a caller's own function turns into a large unsigned value here. For
    // example, -1 becomes 4294967295, which fails the size test and gives -1.
    unsigned h = static_cast<unsigned>(table->hash(key));
    return h < table->size ? static_cast<long>(h) : -1;
}

// The node of the bucket whose item's key compares equal to `key`, or null.
hash_node *node_in_bucket(const hash_table *table, long bucket, const void *key)
{
    for (hash_node *node = table->buckets[bucket]; node; node = node->next)
        if (table->compare(table->key(node->item), key) == 0)
            return node;
    return nullptr;
}
} // namespace

hash_table *init_table(unsigned count, hash_fn hash, hash_key_fn key, hash_compare_fn compare)
{
    // A count of 0 means 65536 buckets, exactly the range default_hash can produce.
    if (count == 0)
        count = 65536;
    hash_table *table = static_cast<hash_table *>(calloc(1, sizeof(hash_table)));
    if (!table)
        return nullptr;
    table->buckets = static_cast<hash_node **>(calloc(count, sizeof(hash_node *)));
    if (!table->buckets) {
        free(table);
        return nullptr;
    }
    table->size = count;
    table->hash = hash ? hash : default_hash;
    table->key = key ? key : item_is_key;
    table->compare = compare ? compare : string_compare;
    return table;
}

void *table_insert(hash_table *table, void *item)
{
    const void *key = table->key(item);
    long bucket = bucket_of(table, key);
    if (bucket < 0)
        return nullptr;
    // A duplicate key inserts nothing and returns the item already stored, so callers detect it by
    // comparing pointers.
    if (hash_node *present = node_in_bucket(table, bucket, key))
        return present->item;
    hash_node *node = static_cast<hash_node *>(malloc(sizeof(hash_node)));
    if (!node)
        return nullptr;
    if (table->buckets[bucket])
        ++table->collisions;
    node->item = item;
    // The new node goes at the head of its bucket's chain, so insertion takes constant time after
    // the duplicate scan.
    node->next = table->buckets[bucket];
    table->buckets[bucket] = node;
    ++table->items;
    return item;
}

void *table_lookup(hash_table *table, const void *key)
{
    long bucket = bucket_of(table, key);
    if (bucket < 0)
        return nullptr;
    hash_node *node = node_in_bucket(table, bucket, key);
    return node ? node->item : nullptr;
}

void *table_delete(hash_table *table, const void *item)
{
    const void *key = table->key(item);
    long bucket = bucket_of(table, key);
    if (bucket < 0)
        return nullptr;
    // Walking the links themselves lets one assignment unlink the head node or any later node
    // alike.
    for (hash_node **link = &table->buckets[bucket]; *link; link = &(*link)->next) {
        hash_node *node = *link;
        if (table->compare(table->key(node->item), key) == 0) {
            void *found = node->item;
            *link = node->next;
            free(node);
            return found;
        }
    }
    return nullptr;
}

void free_table(hash_table *table)
{
    if (!table)
        return;
    // Only the nodes are released; the items belong to the caller.
    for (unsigned i = 0; i < table->size; ++i) {
        hash_node *node = table->buckets[i];
        while (node) {
            hash_node *next = node->next;
            free(node);
            node = next;
        }
    }
    free(table->buckets);
    free(table);
}
